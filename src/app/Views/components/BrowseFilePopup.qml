import QtQuick
import QtQuick.Controls
import Conference 1.0
import "../Skins"

// Draws a BrowseFilePopup: the heading, the folder shown, its entries, go-up and close.
MyPopupSkin {
    id: root

    property var popup
    readonly property real unit: Scaling.SCALING_FACTOR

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
            font.family: "Tahoma"
            font.bold: true
            font.pixelSize: 18 * root.unit
            color: "#122b4a"
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
        Label {
            id: currentDirLabel
            objectName: "currentDirLabel"
            anchors.top: heading.bottom
            anchors.topMargin: 6 * root.unit
            width: parent.width
            text: root.popup ? root.popup.currentDirLabel : ""
            font.family: "Verdana"
            font.pixelSize: 12 * root.unit
            color: "#51657a"
            // A deep path wraps rather than losing the "Browsing: " in front of it.
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        ListView {
            id: fileListing
            objectName: "fileListing"
            anchors.top: currentDirLabel.bottom
            anchors.topMargin: 6 * root.unit
            anchors.bottom: buttons.top
            anchors.bottomMargin: 8 * root.unit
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
                height: 40 * root.unit
                text: label
                font.family: "Verdana"
                font.pixelSize: 14 * root.unit
                font.bold: isDirectory
                highlighted: ListView.isCurrentItem
                // Long names keep their ending, which tells the kind of file.
                contentItem: Label {
                    text: parent.text
                    font: parent.font
                    color: "#14283d"
                    elide: Text.ElideMiddle
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.popup.entryTapped(index)
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.color: "#c8d6e5"
                z: -1
            }
        }
        Row {
            id: buttons
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10 * root.unit
            Button {
                id: btn_goUp
                objectName: "btn_goUp"
                height: 44 * root.unit
                text: qsTr("Up")
                enabled: root.popup ? root.popup.btnGoUpEnabled : false
                font.family: "Tahoma"
                font.pixelSize: 15 * root.unit
                onClicked: root.popup.btn_goUp_clickHandler()
            }
            Button {
                id: btnClose
                objectName: "btnClose"
                height: 44 * root.unit
                text: root.popup ? root.popup.closeLabel : ""
                font.family: "Tahoma"
                font.bold: true
                font.pixelSize: 15 * root.unit
                onClicked: root.popup.btnClose_clickHandler()
            }
        }
    }
}
