import QtQuick

// One swatch of the palette; touching or rolling over it previews it, a tap commits it.
Rectangle {
    id: cell
    required property int index
    required property color swatchColor
    property var outerDocument
    width: 14
    height: 14
    color: swatchColor
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.35)
    state: mouse.pressed ? "selected" : (outerDocument && outerDocument.hoveredIndex === index ? "hovered" : "normal")
    states: [
        State { name: "normal" },
        State { name: "hovered"; PropertyChanges { target: cell; border.color: Qt.rgba(0, 0, 0, 1) } },
        State { name: "selected"; PropertyChanges { target: cell; border.color: "white"; border.width: 2 } }
    ]
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onEntered: cell.outerDocument.swatchHovered(cell.index)
        onPressed: cell.outerDocument.swatchHovered(cell.index)
        onClicked: cell.outerDocument.swatchTapped(cell.index)
    }
}
