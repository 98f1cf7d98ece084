import QtQuick
import QtQuick.Controls
import Conference 1.0
import "../Skins"

// Draws a MyPopupComponent: heading, message, the optional check box and the close button.
MyPopupSkin {
    id: root

    property var popup

    skinState: popup && popup.isOpen ? "normal" : "closed"
    implicitHeight: column.implicitHeight + 2 * padding

    Column {
        id: column
        width: parent.width
        spacing: 12 * Scaling.SCALING_FACTOR

        Label {
            id: lblHeading
            objectName: "lblHeading"
            width: parent.width
            text: root.popup ? root.popup.title : ""
            font.family: "Tahoma"
            font.bold: true
            font.pixelSize: 18 * Scaling.SCALING_FACTOR
            color: "#122b4a"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        Label {
            id: labelMessage
            objectName: "labelMessage"
            width: parent.width
            text: root.popup ? root.popup.message : ""
            font.family: "Tahoma"
            font.pixelSize: 15 * Scaling.SCALING_FACTOR
            color: "#333333"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            visible: text.length > 0
        }

        // Hidden and taking no room except in the check-box mode.
        CheckBox {
            id: chkNoShow
            objectName: "chkNoShow"
            visible: root.popup ? root.popup.checkBoxVisible : false
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.popup ? root.popup.noShowMessage : ""
            font.family: "Tahoma"
            font.pixelSize: 14 * Scaling.SCALING_FACTOR
            checked: root.popup ? root.popup.checked : false
            onToggled: root.popup.checkBoxPressed(checked)
        }

        Button {
            id: buttonClose
            objectName: "buttonClose"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(implicitWidth, parent.width * 0.4)
            text: root.popup ? root.popup.closeLabel : ""
            font.family: "Tahoma"
            font.bold: true
            font.pixelSize: 15 * Scaling.SCALING_FACTOR
            onClicked: root.popup.buttonClosePressed()
        }
    }
}
