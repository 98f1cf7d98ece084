import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0
import Conference.Skins 1.0
import "../renderers"

// Draws an AddressBookPopup: a veil over the whole screen and the box (`mainContent`) with its
// column (`content`): the guests' rows, select all and delete, the message and its send button.
Item {
    id: root

    property var popup
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool on: popup ? popup.fieldsEnabled : false
    readonly property real buttonHeight: popup ? popup.buttonHeight : 40
    readonly property real gap: popup ? popup.gap : 15

    implicitHeight: popup ? popup.height : 0

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
    }

    Rectangle {
        id: mainContent
        objectName: "mainContent"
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
            id: content
            objectName: "content"
            anchors.fill: parent
            anchors.margins: 10 * root.unit
            spacing: root.gap

            Item {
                id: header
                width: parent.width
                height: Theme.finger
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Address book")
                    font.family: "Tahoma"
                    font.bold: true
                    font.pixelSize: 16 * root.unit
                    color: "#122b4a"
                }
                SkinnedButton {
                    id: btnClose
                    objectName: "btnClose"
                    anchors.right: parent.right
                    width: Theme.finger
                    height: Theme.finger
                    text: qsTr("Close")
                    onClicked: root.popup.btnClose_clickHandler()
                    contentItem: CloseButtonSkin {}
                }
            }

            Rectangle {
                width: parent.width
                height: content.height - header.height - actions.height - taMessage.height
                        - btn_sendEmail.height - 4 * content.spacing
                border.color: "#c0c0c0"
                color: "#fafafa"

                ListView {
                    id: addressBookList
                    objectName: "addressBookList"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    enabled: root.on
                    model: root.popup ? root.popup.addressBookList : null
                    delegate: DataGroupRenderer {
                        list: root.popup ? root.popup.addressBookList : null
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: addressBookList.count === 0
                        text: qsTr("No invited guests")
                        font.family: "Tahoma"
                        font.pixelSize: 13 * root.unit
                        color: "#808080"
                    }
                }
            }

            Row {
                id: actions
                width: parent.width
                height: root.buttonHeight
                spacing: 8 * root.unit
                Button {
                    id: btn_selectAll
                    objectName: "btn_selectAll"
                    width: (parent.width - parent.spacing) / 2
                    height: parent.height
                    enabled: root.on
                    text: qsTr("Select all")
                    font.family: "Tahoma"
                    font.pixelSize: 13 * root.unit
                    onClicked: root.popup.btn_selectAll_clickHandler()
                }
                Button {
                    id: btn_delete
                    objectName: "btn_delete"
                    width: (parent.width - parent.spacing) / 2
                    height: parent.height
                    enabled: root.on
                    text: qsTr("Delete")
                    font.family: "Tahoma"
                    font.pixelSize: 13 * root.unit
                    onClicked: root.popup.btn_delete_clickHandler()
                }
            }

            TextArea {
                id: taMessage
                objectName: "taMessage"
                width: parent.width
                // Small screens keep room for the list.
                height: root.buttonHeight < 48 * root.unit ? 48 : 64 * root.unit
                placeholderText: qsTr("Message to the ticked guests")
                wrapMode: TextEdit.Wrap
                font.family: "Tahoma"
                font.pixelSize: 12 * root.unit
                enabled: root.on
                text: root.popup ? root.popup.taMessage : ""
                onTextChanged: if (root.popup && text !== root.popup.taMessage) root.popup.taMessage = text
                background: Rectangle { border.color: "#a0a0a0"; radius: 3 }
            }

            Button {
                id: btn_sendEmail
                objectName: "btn_sendEmail"
                width: parent.width
                height: root.buttonHeight
                enabled: root.on
                text: qsTr("Send e-mail")
                font.family: "Tahoma"
                font.bold: true
                font.pixelSize: 13 * root.unit
                onClicked: root.popup.btn_sendEmail_clickHandler()
            }
        }
    }
}
