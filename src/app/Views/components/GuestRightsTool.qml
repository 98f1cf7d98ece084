import QtQuick
import QtQuick.Controls
import Conference 1.0

// Draws the host's per-guest rights panel: the attendees, and under them the tapped one's
// boxes. On short screens the boxes take the height the tool gives them.
Rectangle {
    id: panel

    property var tool
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property color ink: "#14283d"
    readonly property bool boxesShown: tool ? tool.singleGuestRightListVisible : false

    radius: 8 * unit
    color: "#ffffff"
    border.color: "#8fb3d6"
    clip: true

    Label {
        id: rightsTitle
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10 * panel.unit
        text: qsTr("Rights per guest")
        font.family: "Tahoma"
        font.bold: true
        font.pixelSize: 15 * panel.unit
        color: panel.ink
        elide: Text.ElideRight
    }

    ListView {
        id: lstGuestRights
        objectName: "lstGuestRights"
        anchors.top: rightsTitle.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: panel.boxesShown ? singleGuestRightList.top : parent.bottom
        anchors.margins: 8 * panel.unit
        clip: true
        model: panel.tool ? panel.tool.lstGuestRights : null
        // The tapped guest stays in view when the boxes leave the list little room.
        currentIndex: panel.tool ? panel.tool.selectedIndex : -1
        delegate: ItemDelegate {
            required property int index
            required property string name
            width: lstGuestRights.width
            height: 48 * panel.unit
            text: name
            highlighted: panel.tool && panel.tool.selectedIndex === index
            font.family: "Verdana"
            font.pixelSize: 14 * panel.unit
            onClicked: panel.tool.rowTapped(index)
        }
    }

    Flickable {
        id: singleGuestRightList
        objectName: "singleGuestRightList"
        visible: panel.boxesShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8 * panel.unit
        readonly property real ownHeight: boxColumn.implicitHeight
        height: panel.tool && panel.tool.singleGuestRightListHeight >= 0
                ? Math.min(panel.tool.singleGuestRightListHeight, panel.height * 0.6)
                : Math.min(ownHeight, panel.height * 0.7)
        contentHeight: boxColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator { }
        Rectangle {
            width: parent.width
            height: 1
            color: "#c8d6e5"
        }
        Column {
            id: boxColumn
            width: singleGuestRightList.width
            Repeater {
                model: panel.tool ? panel.tool.singleGuestRightList : null
                delegate: CheckBox {
                    required property int index
                    required property string boxName
                    required property string label
                    // The role shares its name with the box's own final property.
                    required property var model
                    objectName: boxName
                    width: boxColumn.width
                    height: 48 * panel.unit
                    text: label
                    checkState: model.checked ? Qt.Checked : Qt.Unchecked
                    nextCheckState: () => checkState
                    font.family: "Verdana"
                    font.pixelSize: 13 * panel.unit
                    onClicked: panel.tool.singleGuestRightList.toggle(index)
                }
            }
        }
    }
}
