import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0
import Conference.Skins 1.0

// Draws an InviteGuestView: a veil over the whole screen and the bordered box (`content`) with
// the addresses, the message, the validity, the guest login link and the buttons.
Item {
    id: root

    property var popup
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool on: popup ? popup.fieldsEnabled : false

    implicitHeight: popup ? popup.height : 0

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
    }

    Rectangle {
        id: content
        objectName: "content"
        x: root.popup ? root.popup.contentX : 0
        y: root.popup ? root.popup.contentY : 0
        width: root.popup ? root.popup.contentWidth : 0
        height: root.popup ? root.popup.contentHeight : 0
        color: "#ffffff"
        border.color: "#3a6ea5"
        border.width: 2
        radius: 6 * root.unit
        clip: true

        Column {
            id: column
            anchors.fill: parent
            anchors.margins: 8 * root.unit
            spacing: 5 * root.unit

            Item {
                width: parent.width
                height: Theme.finger
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Invite guests")
                    font.family: "Tahoma"
                    font.bold: true
                    font.pixelSize: 15 * root.unit
                    color: "#122b4a"
                }
                SkinnedButton {
                    id: btnClose
                    objectName: "btnClose"
                    anchors.right: parent.right
                    width: Theme.finger
                    height: Theme.finger
                    text: qsTr("Close")
                    enabled: root.on
                    onClicked: root.popup.btnClose_clickHandler()
                    contentItem: CloseButtonSkin {}
                }
            }

            TextArea {
                id: taEmails
                objectName: "taEmails"
                width: parent.width
                height: 56 * root.unit
                placeholderText: qsTr("Guest e-mail addresses, separated by commas")
                wrapMode: TextEdit.Wrap
                font.family: "Tahoma"
                font.pixelSize: 12 * root.unit
                enabled: root.on
                text: root.popup ? root.popup.taEmails : ""
                onTextChanged: if (root.popup && text !== root.popup.taEmails) root.popup.taEmails = text
                background: Rectangle { border.color: "#a0a0a0"; radius: 3 }
            }

            TextArea {
                id: taMessage
                objectName: "taMessage"
                width: parent.width
                height: 56 * root.unit
                placeholderText: qsTr("Message")
                wrapMode: TextEdit.Wrap
                font.family: "Tahoma"
                font.pixelSize: 12 * root.unit
                enabled: root.on
                text: root.popup ? root.popup.taMessage : ""
                onTextChanged: if (root.popup && text !== root.popup.taMessage) root.popup.taMessage = text
                background: Rectangle { border.color: "#a0a0a0"; radius: 3 }
            }

            Row {
                width: parent.width
                height: 30 * root.unit
                spacing: 6 * root.unit
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Valid for")
                    font.family: "Tahoma"
                    font.pixelSize: 12 * root.unit
                }
                Button {
                    id: spinnerList
                    objectName: "spinnerList"
                    height: parent.height
                    width: 110 * root.unit
                    enabled: root.on
                    text: (root.popup ? root.popup.spinnerListSelectedLabel : "") + "  \u25BE"
                    font.family: "Tahoma"
                    font.pixelSize: 12 * root.unit
                    onClicked: root.popup.spinnerList_clickHandler()
                }
            }

            Row {
                width: parent.width
                height: 30 * root.unit
                spacing: 6 * root.unit
                TextField {
                    id: tfGuestUrl
                    objectName: "tfGuestUrl"
                    width: parent.width - btn_copyToClipboard.width - parent.spacing
                    height: parent.height
                    readOnly: true
                    text: root.popup ? root.popup.guestUrl : ""
                    // The start of the link tells the host what it is.
                    onTextChanged: cursorPosition = 0
                    Component.onCompleted: cursorPosition = 0
                    font.family: "Tahoma"
                    font.pixelSize: 11 * root.unit
                }
                Button {
                    id: btn_copyToClipboard
                    objectName: "btn_copyToClipboard"
                    height: parent.height
                    text: qsTr("Copy link")
                    font.family: "Tahoma"
                    font.pixelSize: 12 * root.unit
                    onClicked: root.popup.btn_copyToClipboard_clickHandler()
                }
            }

            Button {
                id: btn_sendInvitation
                objectName: "btn_sendInvitation"
                width: parent.width
                height: 34 * root.unit
                enabled: root.on
                text: qsTr("Send invitation")
                font.family: "Tahoma"
                font.bold: true
                font.pixelSize: 13 * root.unit
                onClicked: root.popup.btn_sendInvitation_clickHandler()
            }
        }
    }
}
