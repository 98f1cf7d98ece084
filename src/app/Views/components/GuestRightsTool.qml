import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0

// Draws the host's per-guest rights panel: the attendees, and under them the tapped one's
// boxes. On short screens the boxes take the height the tool gives them.
Rectangle {
    id: panel

    property var tool
    readonly property real unit: Theme.unit
    readonly property color ink: Theme.ink
    readonly property bool boxesShown: tool ? tool.singleGuestRightListVisible : false

    radius: Theme.radius
    color: Theme.surface
    border.color: Theme.outline
    clip: true
    Accessible.role: Accessible.Pane
    Accessible.name: rightsTitle.text

    Label {
        id: rightsTitle
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Theme.gap
        text: qsTr("Rights per guest")
        font.family: Theme.titleFamily
        font.bold: true
        font.pixelSize: Theme.subtitleSize
        color: Theme.ink
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
    }
    Label {
        id: rightsHint
        anchors.top: rightsTitle.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: Theme.gap
        anchors.rightMargin: Theme.gap
        visible: !panel.boxesShown
        height: visible ? implicitHeight : 0
        text: qsTr("Tap a guest to set what that guest may do.")
        font.family: Theme.textFamily
        font.pixelSize: Theme.smallSize
        color: Theme.inkMuted
        wrapMode: Text.Wrap
    }

    ListView {
        id: lstGuestRights
        objectName: "lstGuestRights"
        anchors.top: rightsHint.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: panel.boxesShown ? singleGuestRightList.top : parent.bottom
        anchors.margins: Theme.gapSmall
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Attendees")
        ScrollIndicator.vertical: ScrollIndicator { }
        model: panel.tool ? panel.tool.lstGuestRights : null
        // The tapped guest stays in view when the boxes leave the list little room.
        currentIndex: panel.tool ? panel.tool.selectedIndex : -1
        delegate: ItemDelegate {
            id: guestRow
            required property int index
            required property string name
            width: lstGuestRights.width
            height: Theme.control
            text: name
            highlighted: panel.tool && panel.tool.selectedIndex === index
            font.family: Theme.textFamily
            font.pixelSize: Theme.bodySize
            Accessible.role: Accessible.ListItem
            Accessible.name: name
            onClicked: panel.tool.rowTapped(index)
            background: Rectangle {
                radius: Theme.radius
                color: guestRow.highlighted ? Theme.brand
                     : guestRow.down ? Theme.window : "transparent"
                border.color: Theme.focusRing
                border.width: guestRow.visualFocus ? Theme.focusRingWidth : 0
            }
            contentItem: Text {
                // A long name in the narrow panel is shortened on purpose.
                property bool mayElide: true
                text: guestRow.text
                font: guestRow.font
                color: guestRow.highlighted ? Theme.inkOnBrand : Theme.ink
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Flickable {
        id: singleGuestRightList
        objectName: "singleGuestRightList"
        visible: panel.boxesShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.gapSmall
        readonly property real ownHeight: boxColumn.implicitHeight
        height: panel.tool && panel.tool.singleGuestRightListHeight >= 0
                ? Math.min(panel.tool.singleGuestRightListHeight, panel.height * 0.6)
                : Math.min(ownHeight, panel.height * 0.7)
        contentHeight: boxColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.Grouping
        Accessible.name: qsTr("Rights of the chosen guest")
        ScrollIndicator.vertical: ScrollIndicator { }
        Rectangle {
            width: parent.width
            height: Math.max(1, panel.unit)
            color: Theme.outline
        }
        Column {
            id: boxColumn
            width: singleGuestRightList.width
            Repeater {
                model: panel.tool ? panel.tool.singleGuestRightList : null
                delegate: RightsCheckBox {
                    required property int index
                    required property string boxName
                    required property string label
                    // The role shares its name with the box's own final property.
                    required property var model
                    objectName: boxName
                    width: boxColumn.width
                    text: label
                    ticked: model.checked
                    onClicked: panel.tool.singleGuestRightList.toggle(index)
                }
            }
        }
    }
}
