import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0
import Conference.Skins 1.0
import "../renderers"
import "podparts"

// Draws an AddressBookPopup: a veil over the whole screen and the box (`mainContent`) with its
// column (`content`): the guests' rows, select all and delete, the message and its send button.
Item {
    id: root

    property var popup
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool on: popup ? popup.fieldsEnabled : false
    readonly property real buttonHeight: popup ? popup.buttonHeight : Theme.finger
    readonly property real gap: popup ? popup.gap : 15
    // A short, wide box (a phone held sideways) sets the send button beside select all and
    // delete, under the message, so that the list keeps room for its rows.
    readonly property bool oneRow: buttonHeight < Theme.control && mainContent.width >= 420 * unit

    implicitHeight: popup ? popup.height : 0

    Rectangle {
        anchors.fill: parent
        color: Theme.backdrop
    }

    Rectangle {
        id: mainContent
        objectName: "mainContent"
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
            id: content
            objectName: "content"
            anchors.fill: parent
            anchors.margins: Theme.gap
            spacing: root.gap

            Item {
                id: header
                width: parent.width
                height: Theme.finger
                Label {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Address book")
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
                    onClicked: root.popup.btnClose_clickHandler()
                    contentItem: CloseButtonSkin {}
                }
            }

            Rectangle {
                width: parent.width
                height: content.height - header.height - actions.height - taMessage.height
                        - (root.oneRow ? 3 * content.spacing
                                       : btn_sendEmail.height + 4 * content.spacing)
                radius: Theme.radius
                border.color: Theme.outline
                border.width: Math.max(1, root.unit)
                color: Theme.surface

                ListView {
                    id: addressBookList
                    objectName: "addressBookList"
                    anchors.fill: parent
                    anchors.margins: Math.max(1, root.unit)
                    clip: true
                    enabled: root.on
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    model: root.popup ? root.popup.addressBookList : null
                    delegate: DataGroupRenderer {
                        list: root.popup ? root.popup.addressBookList : null
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: addressBookList.count === 0
                        text: qsTr("No invited guests")
                        font.family: Theme.textFamily
                        font.pixelSize: Theme.bodySize
                        color: Theme.inkMuted
                    }
                }
            }

            Item {
                id: messageAbove
                visible: root.oneRow
                width: parent.width
                height: taMessage.height
            }

            Row {
                id: actions
                width: parent.width
                height: root.buttonHeight
                spacing: Theme.gapSmall
                readonly property int places: root.oneRow ? 3 : 2
                PodButton {
                    id: btn_selectAll
                    objectName: "btn_selectAll"
                    width: (parent.width - (parent.places - 1) * parent.spacing) / parent.places
                    height: parent.height
                    enabled: root.on
                    text: qsTr("Select all")
                    onClicked: root.popup.btn_selectAll_clickHandler()
                }
                PodButton {
                    id: btn_delete
                    objectName: "btn_delete"
                    width: (parent.width - (parent.places - 1) * parent.spacing) / parent.places
                    height: parent.height
                    enabled: root.on
                    text: qsTr("Delete")
                    onClicked: root.popup.btn_delete_clickHandler()
                }
            }

            Item {
                id: messageBelow
                visible: !root.oneRow
                width: parent.width
                height: taMessage.height
            }

            Item {
                id: sendBelow
                visible: !root.oneRow
                width: parent.width
                height: root.buttonHeight
            }

            PodTextArea {
                id: taMessage
                objectName: "taMessage"
                parent: root.oneRow ? messageAbove : messageBelow
                width: parent.width
                // Small screens keep room for the list.
                height: (root.buttonHeight < Theme.control ? 48 : 64) * root.unit
                placeholderText: qsTr("Message to the ticked guests")
                enabled: root.on
                text: root.popup ? root.popup.taMessage : ""
                onTextChanged: if (root.popup && text !== root.popup.taMessage) root.popup.taMessage = text
            }

            PodButton {
                id: btn_sendEmail
                objectName: "btn_sendEmail"
                parent: root.oneRow ? actions : sendBelow
                width: root.oneRow ? (actions.width - 2 * actions.spacing) / 3 : parent.width
                height: root.buttonHeight
                primary: true
                enabled: root.on
                text: qsTr("Send e-mail")
                onClicked: root.popup.btn_sendEmail_clickHandler()
            }
        }
    }
}
