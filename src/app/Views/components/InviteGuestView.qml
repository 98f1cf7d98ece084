import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0
import Conference.Skins 1.0
import "podparts"

// Draws an InviteGuestView: a veil over the whole screen and the bordered box (`content`) with
// the addresses, the message, the validity, the guest login link and the buttons. The box has
// a fixed height, so its rows are a finger high and no more; a wide box sets the send button
// beside the validity.
Item {
    id: root

    property var popup
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool on: popup ? popup.fieldsEnabled : false

    implicitHeight: popup ? popup.height : 0

    Rectangle {
        anchors.fill: parent
        color: Theme.backdrop
    }

    Rectangle {
        id: content
        objectName: "content"
        x: root.popup ? root.popup.contentX : 0
        y: root.popup ? root.popup.contentY : 0
        width: root.popup ? root.popup.contentWidth : 0
        height: root.popup ? root.popup.contentHeight : 0
        color: Theme.surface
        border.color: Theme.brand
        border.width: Math.max(1, 2 * root.unit)
        radius: Theme.radiusLarge
        clip: true

        Column {
            id: column
            anchors.fill: parent
            anchors.margins: Theme.gapSmall
            spacing: Theme.gapTiny
            // The two texts share what the rows of a finger's height leave.
            readonly property real textHeight: (height - header.height - linkRow.height
                                                - lastRow.height - 4 * spacing) / 2

            Item {
                id: header
                width: parent.width
                height: Theme.finger
                Label {
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.gapTiny
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Invite guests")
                    font.family: Theme.titleFamily
                    font.bold: true
                    font.pixelSize: Theme.subtitleSize
                    color: Theme.ink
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

            PodTextArea {
                id: taEmails
                objectName: "taEmails"
                width: parent.width
                height: column.textHeight
                placeholderText: qsTr("Guest e-mail addresses, separated by commas")
                enabled: root.on
                text: root.popup ? root.popup.taEmails : ""
                onTextChanged: if (root.popup && text !== root.popup.taEmails) root.popup.taEmails = text
            }

            PodTextArea {
                id: taMessage
                objectName: "taMessage"
                width: parent.width
                height: column.textHeight
                placeholderText: qsTr("Message")
                enabled: root.on
                text: root.popup ? root.popup.taMessage : ""
                onTextChanged: if (root.popup && text !== root.popup.taMessage) root.popup.taMessage = text
            }

            Row {
                id: linkRow
                width: parent.width
                height: Theme.finger
                spacing: Theme.gapTiny
                PodField {
                    id: tfGuestUrl
                    objectName: "tfGuestUrl"
                    width: parent.width - btn_copyToClipboard.width - parent.spacing
                    height: parent.height
                    readOnly: true
                    text: root.popup ? root.popup.guestUrl : ""
                    Accessible.name: qsTr("Guest login link")
                    font.pixelSize: Theme.smallSize
                    color: Theme.link
                    // The start of the link tells the host what it is.
                    onTextChanged: cursorPosition = 0
                    Component.onCompleted: cursorPosition = 0
                }
                PodButton {
                    id: btn_copyToClipboard
                    objectName: "btn_copyToClipboard"
                    height: parent.height
                    leftPadding: Theme.gapSmall
                    rightPadding: Theme.gapSmall
                    text: qsTr("Copy link")
                    onClicked: root.popup.btn_copyToClipboard_clickHandler()
                }
            }

            Flow {
                id: lastRow
                width: parent.width
                spacing: Theme.gapTiny
                Row {
                    id: validity
                    height: Theme.finger
                    spacing: Theme.gapSmall
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Valid for")
                        font.family: Theme.textFamily
                        font.pixelSize: Theme.bodySize
                        color: Theme.ink
                    }
                    PodButton {
                        id: spinnerList
                        objectName: "spinnerList"
                        height: parent.height
                        width: Math.max(implicitWidth, 110 * root.unit)
                        enabled: root.on
                        text: (root.popup ? root.popup.spinnerListSelectedLabel : "") + "  \u25BE"
                        Accessible.role: Accessible.ComboBox
                        Accessible.name: qsTr("Valid for %1").arg(root.popup ? root.popup.spinnerListSelectedLabel : "")
                        onClicked: root.popup.spinnerList_clickHandler()
                    }
                }
                PodButton {
                    id: btn_sendInvitation
                    objectName: "btn_sendInvitation"
                    // Beside the validity where the box has room, else a row of its own.
                    readonly property real besideWidth: parent.width - validity.width - parent.spacing
                    width: besideWidth >= 150 * root.unit ? besideWidth : parent.width
                    height: Theme.finger
                    primary: true
                    enabled: root.on
                    text: qsTr("Send invitation")
                    onClicked: root.popup.btn_sendInvitation_clickHandler()
                }
            }
        }
    }
}
