import QtQuick
import Conference.Theme 1.0

// One swatch of the palette, a finger wide; touching or rolling over it previews it, a tap
// commits it.
Rectangle {
    id: cell
    objectName: "paletteSwatch"
    required property int index
    required property color swatchColor
    property var outerDocument
    width: Theme.finger
    height: Theme.finger
    color: swatchColor
    border.width: Math.max(1, Theme.unit)
    border.color: Qt.rgba(0, 0, 0, 0.35)
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Colour %1").arg(swatchColor.toString().substring(1))
    state: mouse.pressed ? "selected" : (outerDocument && outerDocument.hoveredIndex === index ? "hovered" : "normal")
    states: [
        State { name: "normal" },
        State { name: "hovered"; PropertyChanges { target: cell; border.color: Theme.ink; border.width: 2 * Theme.unit } },
        State { name: "selected"; PropertyChanges { target: cell; border.color: Theme.focusRing; border.width: Theme.focusRingWidth } }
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
