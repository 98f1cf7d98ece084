import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0

// Draws a ChatComponent: the column of lines kept at the bottom as lines arrive, the typing
// line, the recipient drop-down and the input. State comes from the pod; input goes to it.
Item {
    id: root

    property var chat
    // A heading of its own where the column shows the chat under the attendees, not behind a tab.
    property bool titled: false
    readonly property real unit: Theme.unit
    readonly property real finger: Theme.control
    readonly property color ink: Theme.ink

    Label {
        id: chatTitle
        objectName: "chatTitle"
        visible: root.titled
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? Theme.finger - Theme.gapSmall : 0
        leftPadding: Theme.gap
        rightPadding: Theme.gap
        text: qsTr("Chat")
        font.family: Theme.titleFamily
        font.bold: true
        font.pixelSize: Theme.labelSize
        color: Theme.ink
        verticalAlignment: Text.AlignVCenter
        background: Rectangle { color: Theme.surfaceAlt }
    }

    ListView {
        id: chatContainer
        objectName: "chatContainer"
        anchors.top: chatTitle.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: lblTypingStatus.top
        anchors.margins: Theme.gapTiny
        clip: true
        reuseItems: true
        spacing: Theme.gapTiny
        boundsBehavior: Flickable.StopAtBounds
        model: root.chat ? root.chat.chatContainer : null
        Accessible.name: qsTr("Chat messages")
        Accessible.role: Accessible.List
        ScrollBar.vertical: ScrollBar { }
        delegate: Rectangle {
            id: line
            required property string lineHtml
            required property string lblName
            required property string messageText
            required property bool own
            required property int colour
            // A line meant for this user alone.
            readonly property bool personal: colour === 30464
            width: chatContainer.width - Theme.gapSmall
            height: lineText.implicitHeight
            radius: Theme.radius
            // The user's own lines stand on a tint, so that a glance finds them.
            color: own ? Theme.surfaceAlt : Theme.surface
            Accessible.role: Accessible.StaticText
            // Read out as typed, without the markup of the links.
            Accessible.name: lblName + messageText
            Rectangle {
                visible: line.personal
                width: 3 * root.unit
                height: parent.height
                radius: width / 2
                color: Theme.accentDark
            }
            Text {
                id: lineText
                width: parent.width
                leftPadding: Theme.gapSmall
                rightPadding: Theme.gapTiny
                topPadding: Theme.gapTiny / 2
                bottomPadding: Theme.gapTiny / 2
                text: line.lineHtml
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                font.family: Theme.textFamily
                font.pixelSize: Theme.smallSize
                color: Theme.ink
                onLinkActivated: (link) => root.chat.linkActivated(link)
                HoverHandler {
                    enabled: parent.hoveredLink !== ""
                    cursorShape: Qt.PointingHandCursor
                }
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

    // Until the first line, the column says what it is for.
    Label {
        objectName: "chatEmpty"
        visible: chatContainer.count === 0
        anchors.centerIn: chatContainer
        width: chatContainer.width - 2 * Theme.gap
        text: qsTr("No messages yet")
        font.family: Theme.textFamily
        font.pixelSize: Theme.smallSize
        color: Theme.inkMuted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    Label {
        id: lblTypingStatus
        objectName: "lblTypingStatus"
        // One line: a long name gives way in its middle, so that "is typing" still shows.
        property bool mayElide: true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: controls.visible ? controls.top : parent.bottom
        anchors.leftMargin: Theme.gapSmall
        anchors.rightMargin: Theme.gapSmall
        height: Math.ceil(fontMetrics.height) + Theme.gapTiny
        text: root.chat ? root.chat.lblTypingStatus : ""
        font.family: Theme.textFamily
        font.italic: true
        font.pixelSize: Theme.captionSize
        color: Theme.inkMuted
        elide: Text.ElideMiddle
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        FontMetrics {
            id: fontMetrics
            font: lblTypingStatus.font
        }
    }

    Row {
        id: controls
        visible: root.chat ? root.chat.controlsVisible : true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.gapTiny
        height: visible ? root.finger : 0
        spacing: Theme.gapTiny

        ComboBox {
            id: userList
            objectName: "userList"
            // As wide as the chosen name needs, "Everyone" always in full; a long name is cut
            // only where the input would have too little room left.
            readonly property real needed: leftPadding + rightPadding
                                           + Math.max(nameMetrics.advanceWidth, everyoneMetrics.advanceWidth) + 2
            width: Math.max(everyoneMetrics.advanceWidth + leftPadding + rightPadding + 2,
                            Math.min(needed, parent.width * 0.55))
            height: parent.height
            model: root.chat ? root.chat.userList : null
            textRole: "name"
            enabled: root.chat ? root.chat.userListEnabled : true
            currentIndex: root.chat ? root.chat.selectedIndex : -1
            font.family: Theme.textFamily
            font.pixelSize: Theme.smallSize
            leftPadding: Theme.gapSmall
            rightPadding: Theme.gapSmall + chevron.width + Theme.gapTiny
            onActivated: (index) => root.chat.selectedIndex = index
            popup.onOpened: root.chat.userListOpened()
            popup.onClosed: root.chat.userListClosed()
            Accessible.name: qsTr("Recipient")
            Accessible.role: Accessible.ComboBox

            TextMetrics {
                id: nameMetrics
                font: userList.font
                text: userList.displayText
            }
            TextMetrics {
                id: everyoneMetrics
                font: userList.font
                text: qsTr("Everyone")
            }

            contentItem: Text {
                objectName: "recipientText"
                // A long attendee name is shortened on purpose; "Everyone" never is.
                property bool mayElide: true
                text: userList.displayText
                font: userList.font
                color: userList.enabled ? Theme.ink : Theme.disabledInk
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            indicator: Text {
                id: chevron
                x: userList.width - width - Theme.gapSmall
                anchors.verticalCenter: parent.verticalCenter
                text: "\u25BE"
                font.pixelSize: Theme.bodySize
                color: userList.enabled ? Theme.ink : Theme.disabledInk
                Accessible.ignored: true
            }
            background: Rectangle {
                radius: Theme.radius
                color: userList.enabled ? (userList.down ? Theme.window : Theme.surfaceAlt) : Theme.disabledFill
                border.color: userList.visualFocus ? Theme.focusRing : Theme.outline
                border.width: userList.visualFocus ? Theme.focusRingWidth : Math.max(1, root.unit)
            }
            delegate: ItemDelegate {
                id: recipient
                required property int index
                required property string name
                width: userList.popup.width
                height: Theme.control
                text: name
                highlighted: userList.highlightedIndex === index
                Accessible.name: name
                contentItem: Text {
                    property bool mayElide: true
                    text: recipient.text
                    font: userList.font
                    color: Theme.ink
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    color: recipient.highlighted ? Theme.surfaceAlt : Theme.surface
                }
            }
            // The list of names has room for a full name, whatever the drop-down's own width.
            popup.width: Math.max(userList.width, Math.min(260 * root.unit, root.width))
        }

        TextField {
            id: tf_TextToSend
            objectName: "tf_TextToSend"
            width: parent.width - userList.width - parent.spacing
            height: parent.height
            enabled: root.chat ? root.chat.inputEnabled : true
            maximumLength: root.chat ? root.chat.maxChars : 32767
            // The short form where the long one would not fit beside the recipient.
            placeholderText: width - leftPadding - rightPadding >= placeholderMetrics.advanceWidth
                             ? qsTr("Type a message") : qsTr("Message")
            placeholderTextColor: Theme.inkMuted
            color: Theme.ink
            font.family: Theme.textFamily
            font.pixelSize: Theme.smallSize
            leftPadding: Theme.gapSmall
            rightPadding: Theme.gapSmall
            onTextEdited: root.chat.textEdited(text)
            onEditingFinished: root.chat.keyboardClosed()
            Accessible.name: qsTr("Message")
            Accessible.role: Accessible.EditableText
            background: Rectangle {
                radius: Theme.radius
                color: tf_TextToSend.enabled ? Theme.surface : Theme.disabledFill
                border.color: tf_TextToSend.activeFocus ? Theme.focusRing : Theme.outline
                border.width: tf_TextToSend.activeFocus ? Theme.focusRingWidth : Math.max(1, root.unit)
            }
            TextMetrics {
                id: placeholderMetrics
                font: tf_TextToSend.font
                text: qsTr("Type a message")
            }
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
