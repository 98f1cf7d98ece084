import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0
import "../Skins"
import "podparts"

// Draws a BrowseFilePopup: the heading, the folder shown, its entries, go-up and close.
MyPopupSkin {
    id: root

    property var popup
    readonly property real unit: Scaling.SCALING_FACTOR
    // Like every popup, it darkens what lies below it.
    readonly property bool dimsBehind: true

    skinState: popup && popup.isOpen ? "normal" : "closed"
    implicitHeight: popup ? popup.boxHeight : 0

    Item {
        width: parent.width
        height: root.height - 2 * root.padding

        Label {
            id: heading
            objectName: "lblHeading"
            width: parent.width
            text: root.popup ? root.popup.heading : ""
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Theme.titleSize
            color: Theme.ink
            horizontalAlignment: Text.AlignHCenter
            // A narrow browser breaks the heading rather than cutting it.
            wrapMode: Text.Wrap
        }
        Label {
            id: currentDirLabel
            objectName: "currentDirLabel"
            anchors.top: heading.bottom
            anchors.topMargin: Theme.gapTiny
            width: parent.width
            text: root.popup ? root.popup.currentDirLabel : ""
            font.family: Theme.textFamily
            font.pixelSize: Theme.bodySize
            color: Theme.ink
            // A deep folder breaks its path between folders rather than cutting it.
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            elide: Text.ElideRight
            property bool mayElide: true
        }
        ListView {
            id: fileListing
            objectName: "fileListing"
            anchors.top: currentDirLabel.bottom
            anchors.topMargin: Theme.gapSmall
            anchors.bottom: buttons.top
            anchors.bottomMargin: Theme.gapSmall
            width: parent.width
            clip: true
            model: root.popup ? root.popup.fileListing : null
            currentIndex: root.popup ? root.popup.selectedIndex : -1
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                objectName: "fileEntry"
                required property int index
                required property string label
                required property bool isDirectory
                width: fileListing.width
                height: Theme.finger
                text: label
                font.family: Theme.textFamily
                font.pixelSize: Theme.bodySize
                font.bold: isDirectory
                highlighted: ListView.isCurrentItem
                Accessible.role: Accessible.ListItem
                Accessible.name: label
                background: Rectangle {
                    color: parent.highlighted ? Theme.selectedRow
                                              : (parent.down ? Theme.window : "transparent")
                    border.width: parent.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.focusRing
                }
                // Long names keep their ending, which tells the kind of file.
                contentItem: Label {
                    text: parent.text
                    font: parent.font
                    color: Theme.ink
                    elide: Text.ElideMiddle
                    property bool mayElide: true
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.popup.entryTapped(index)
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.color: Theme.outline
                z: -1
            }
            Label {
                objectName: "folderEmpty"
                visible: root.popup ? root.popup.folderEmpty : false
                anchors.centerIn: parent
                width: parent.width - 2 * Theme.gap
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("This folder has no files to upload")
                font.family: Theme.textFamily
                font.pixelSize: Theme.bodySize
                color: Theme.inkMuted
            }
        }
        Row {
            id: buttons
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Theme.gap
            PodButton {
                id: btn_goUp
                objectName: "btn_goUp"
                text: qsTr("Up")
                Accessible.name: qsTr("Up one folder")
                // Level with the close button beside it.
                height: btnClose.height
                enabled: root.popup ? root.popup.btnGoUpEnabled : false
                onClicked: root.popup.btn_goUp_clickHandler()
            }
            PodButton {
                id: btnClose
                objectName: "btnClose"
                primary: true
                text: root.popup ? root.popup.closeLabel : ""
                onClicked: root.popup.btnClose_clickHandler()
            }
        }
    }
}
