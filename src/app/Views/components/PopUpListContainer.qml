import QtQuick
import QtQuick.Controls
import Conference 1.0
import "../Skins"

// Draws a PopUpListContainer: the heading, one row per text, the close button.
MyPopupSkin {
    id: root

    property var popup
    readonly property real unit: Scaling.SCALING_FACTOR

    skinState: popup && popup.isOpen ? "normal" : "closed"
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
            font.family: "Tahoma"
            font.bold: true
            font.pixelSize: 18 * root.unit
            color: "#122b4a"
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }

        Repeater {
            id: listView
            objectName: "listView"
            model: root.popup ? root.popup.items : []
            delegate: Button {
                required property int index
                required property string modelData
                objectName: "listItem" + index
                width: column.width
                height: 48 * root.unit
                text: modelData
                font.family: "Tahoma"
                font.pixelSize: 16 * root.unit
                Accessible.name: modelData
                onClicked: root.popup.itemTapped(index)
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
