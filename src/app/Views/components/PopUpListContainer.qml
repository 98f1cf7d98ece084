import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0
import "../Skins"

// Draws a PopUpListContainer: the heading, one row per text, the close button.
MyPopupSkin {
    id: root

    property var popup
    readonly property real unit: Theme.unit

    skinState: popup && popup.isOpen ? "normal" : "closed"

    // Dims the screen behind the popup (the layer the shell opens it in), so that the popup
    // reads as the one thing to answer now.
    Rectangle {
        objectName: "popupBackdrop"
        parent: root.parent ? root.parent.parent : null
        anchors.fill: parent
        z: -1
        visible: root.popup ? root.popup.isOpen : false
        color: Theme.backdrop
    }
    implicitHeight: column.implicitHeight + 2 * padding

    Column {
        id: column
        width: parent.width
        spacing: 8 * root.unit

        Label {
            id: lblHeading
            objectName: "lblHeading"
            width: parent.width
            text: root.popup ? root.popup.heading : ""
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Theme.titleSize
            color: Theme.ink
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Repeater {
            id: listView
            objectName: "listView"
            model: root.popup ? root.popup.items : []
            delegate: ItemDelegate {
                id: choice
                required property int index
                required property string modelData
                objectName: "listItem" + index
                width: column.width
                height: Math.max(Theme.control, choiceText.implicitHeight + 2 * Theme.gapSmall)
                text: modelData
                font.family: Theme.textFamily
                font.pixelSize: Theme.labelSize
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData
                onClicked: root.popup.itemTapped(index)
                background: Rectangle {
                    radius: Theme.radius
                    color: choice.down ? Theme.window : Theme.surfaceAlt
                    border.color: choice.visualFocus ? Theme.focusRing : Theme.outline
                    border.width: choice.visualFocus ? Theme.focusRingWidth : Math.max(1, root.unit)
                }
                contentItem: Text {
                    id: choiceText
                    text: choice.text
                    font: choice.font
                    color: Theme.ink
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                }
            }
        }

        Button {
            id: buttonClose
            objectName: "buttonClose"
            width: column.width
            height: 48 * root.unit
            text: root.popup ? root.popup.closeLabel : ""
            font.family: "Tahoma"
            font.bold: true
            font.pixelSize: 16 * root.unit
            onClicked: root.popup.buttonClosePressed()
        }
    }
}
