import QtQuick
import QtQuick.Controls
import Conference 1.0

// Draws a ChatComponent: the column of lines kept at the bottom as lines arrive, the typing
// line, the recipient drop-down and the input. State comes from the pod; input goes to it.
Item {
    id: root

    property var chat
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property real finger: 48 * unit
    readonly property color ink: "#14283d"

    ListView {
        id: chatContainer
        objectName: "chatContainer"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: lblTypingStatus.top
        anchors.margins: 4 * root.unit
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.chat ? root.chat.chatContainer : null
        ScrollBar.vertical: ScrollBar { }
        delegate: Text {
            required property string lineHtml
            width: chatContainer.width - 8 * root.unit
            text: lineHtml
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            font.family: "Verdana"
            font.pixelSize: 13 * root.unit
            color: root.ink
            bottomPadding: 3 * root.unit
            onLinkActivated: (link) => root.chat.linkActivated(link)
            HoverHandler {
                enabled: parent.hoveredLink !== ""
                cursorShape: Qt.PointingHandCursor
            }
        }
        // One move per turn of the event loop, however many lines a burst brings.
        property bool moveQueued: false
        function keepAtBottom() {
            if (moveQueued)
                return
            moveQueued = true
            Qt.callLater(() => { moveQueued = false; positionViewAtEnd() })
        }
        Connections {
            target: root.chat
            function onScrollToBottom() { chatContainer.keepAtBottom() }
        }
        onHeightChanged: keepAtBottom()
    }

    Label {
        id: lblTypingStatus
        objectName: "lblTypingStatus"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: controls.visible ? controls.top : parent.bottom
        anchors.leftMargin: 6 * root.unit
        height: 20 * root.unit
        text: root.chat ? root.chat.lblTypingStatus : ""
        font.family: "Verdana"
        font.italic: true
        font.pixelSize: 12 * root.unit
        color: "#5b7288"
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    Row {
        id: controls
        visible: root.chat ? root.chat.controlsVisible : true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 4 * root.unit
        height: visible ? root.finger : 0
        spacing: 4 * root.unit

        ComboBox {
            id: userList
            objectName: "userList"
            // Room for "Everyone" beside its arrow, even in the narrow column of a phone on its side.
            width: Math.min(Math.max(parent.width * 0.36, 124 * root.unit), 140 * root.unit,
                            parent.width * 0.5)
            height: parent.height
            model: root.chat ? root.chat.userList : null
            textRole: "name"
            enabled: root.chat ? root.chat.userListEnabled : true
            currentIndex: root.chat ? root.chat.selectedIndex : -1
            font.pixelSize: 13 * root.unit
            onActivated: (index) => root.chat.selectedIndex = index
            popup.onOpened: root.chat.userListOpened()
            popup.onClosed: root.chat.userListClosed()
            Accessible.name: qsTr("Recipient")
        }

        TextField {
            id: tf_TextToSend
            objectName: "tf_TextToSend"
            width: parent.width - userList.width - parent.spacing
            height: parent.height
            enabled: root.chat ? root.chat.inputEnabled : true
            maximumLength: root.chat ? root.chat.maxChars : 32767
            placeholderText: qsTr("Type a message")
            font.pixelSize: 13 * root.unit
            onTextEdited: root.chat.textEdited(text)
            onEditingFinished: root.chat.keyboardClosed()
            Accessible.name: qsTr("Message")
            Connections {
                target: root.chat
                function onTextToSendChanged() {
                    if (tf_TextToSend.text !== root.chat.tf_TextToSend)
                        tf_TextToSend.text = root.chat.tf_TextToSend
                }
            }
        }
    }
}
