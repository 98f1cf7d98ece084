import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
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
    // Links in the theme's colour: rich text takes it from a style sheet, not from linkColor.
    readonly property string linkStyle: "<style>a { color: " + Theme.link + "; }</style>"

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
        spacing: Theme.gapSmall
        boundsBehavior: Flickable.StopAtBounds
        model: root.chat ? root.chat.chatContainer : null
        Accessible.name: qsTr("Chat messages")
        Accessible.role: Accessible.List
        ScrollBar.vertical: ScrollBar { }
        delegate: Item {
            id: line
            required property int index
            required property string lblName
            required property string messageText
            required property string senderName
            required property string bubbleHtml
            required property string timeText
            required property bool own
            required property int colour
            // A line meant for this user alone.
            readonly property bool personal: colour === 30464
            // Bubbles leave a margin on the other side, so that a glance tells whose a line is.
            readonly property real widest: Math.max(root.finger * 3, chatContainer.width * 0.82)
            readonly property real pad: Theme.gapSmall
            width: chatContainer.width
            height: bubble.height
            Accessible.role: Accessible.StaticText
            // Read out as typed, without the markup of the links, and with its time.
            Accessible.name: lblName + messageText + (timeText !== "" ? " " + timeText : "")

            // The natural width of the message on one line, which the bubble shrinks to.
            Text {
                id: measure
                visible: false
                text: root.linkStyle + line.bubbleHtml
                textFormat: Text.RichText
                font: messageLabel.font
            }
            Rectangle {
                id: bubble
                objectName: line.own ? "ownBubble" : "bubble"
                anchors.right: line.own ? parent.right : undefined
                anchors.left: line.own ? undefined : parent.left
                width: Math.min(line.widest,
                                Math.max(measure.implicitWidth, header.visible ? header.needed : 0,
                                         timeMetrics.advanceWidth) + 2 * line.pad + 1)
                height: content.height + Theme.gapTiny * 2
                radius: Theme.radiusLarge
                color: line.own ? Theme.selectedRow : Theme.surface
                border.width: line.own ? 0 : Math.max(1, root.unit)
                border.color: line.personal ? Theme.accentDark : Theme.outline

                Column {
                    id: content
                    x: line.pad
                    y: Theme.gapTiny
                    width: bubble.width - 2 * line.pad
                    Row {
                        id: header
                        visible: !line.own
                        width: parent.width
                        spacing: Theme.gapTiny
                        readonly property real needed: Math.ceil(nameMetrics.advanceWidth) + 1
                                                       + (privateTag.visible ? spacing + privateTag.implicitWidth : 0)
                        TextMetrics {
                            id: nameMetrics
                            font: senderLabel.font
                            text: line.senderName
                        }
                        Text {
                            id: senderLabel
                            objectName: "lblSender"
                            // A long name gives way at its end; the message below stays whole.
                            property bool mayElide: true
                            width: Math.min(Math.ceil(nameMetrics.advanceWidth) + 1,
                                            header.width - (privateTag.visible ? privateTag.width + header.spacing : 0))
                            text: line.senderName
                            elide: Text.ElideRight
                            font.family: Theme.textFamily
                            font.bold: true
                            font.pixelSize: Theme.captionSize
                            color: Theme.ink
                        }
                        Text {
                            id: privateTag
                            objectName: "lblPrivate"
                            visible: line.personal
                            text: qsTr("to you")
                            font.family: Theme.textFamily
                            font.italic: true
                            font.pixelSize: Theme.captionSize
                            color: Theme.inkMuted
                        }
                    }
                    Text {
                        id: messageLabel
                        objectName: "lblMessage"
                        width: parent.width
                        text: root.linkStyle + line.bubbleHtml
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        font.family: Theme.textFamily
                        font.pixelSize: Theme.smallSize
                        color: Theme.ink
                        linkColor: Theme.link
                        onLinkActivated: (link) => root.chat.linkActivated(link)
                        HoverHandler {
                            enabled: parent.hoveredLink !== ""
                            cursorShape: Qt.PointingHandCursor
                        }
                    }
                    Text {
                        objectName: "lblTime"
                        visible: line.timeText !== ""
                        width: parent.width
                        // The clock moves on from run to run.
                        property bool volatileLook: true
                        text: line.timeText
                        horizontalAlignment: Text.AlignRight
                        font.family: Theme.textFamily
                        font.pixelSize: Theme.captionSize
                        color: Theme.inkMuted
                    }
                }
            }
        }
        // The widest a time of day is written in the user's language, so that a bubble keeps
        // its width whatever the clock says.
        TextMetrics {
            id: timeMetrics
            font.family: Theme.textFamily
            font.pixelSize: Theme.captionSize
            text: root.chat ? root.chat.widestTime : ""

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
        text: qsTr("Messages will appear here")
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

    // The recipient, the input and the send button side by side; a column too narrow to leave
    // the input room for a few words puts the recipient on a line of its own above them.
    Item {
        id: controls
        visible: root.chat ? root.chat.controlsVisible : true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.gapTiny
        readonly property real spacing: Theme.gapTiny
        readonly property bool stacked: width - userList.width - btnSend.width - 2 * spacing < 150 * root.unit
        height: visible ? (stacked ? 2 * root.finger + spacing : root.finger) : 0

        ComboBox {
            id: userList
            objectName: "userList"
            // As wide as the chosen name needs, "Everyone" always in full; a long name is cut
            // only where the input would have too little room left.
            readonly property real needed: leftPadding + rightPadding
                                           + Math.max(nameMetrics.advanceWidth, everyoneMetrics.advanceWidth) + 2
            width: Math.max(everyoneMetrics.advanceWidth + leftPadding + rightPadding + 2,
                            Math.min(needed, parent.width * (controls.stacked ? 1 : 0.55)))
            height: root.finger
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
            x: controls.stacked ? 0 : userList.width + controls.spacing
            y: controls.stacked ? root.finger + controls.spacing : 0
            width: parent.width - x - btnSend.width - controls.spacing
            height: root.finger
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

        Button {
            id: btnSend
            objectName: "btnSend"
            x: parent.width - width
            y: tf_TextToSend.y
            width: root.finger
            height: root.finger
            enabled: root.chat ? root.chat.sendEnabled : false
            // The keyboard stays up for the next message.
            focusPolicy: Qt.NoFocus
            onClicked: root.chat.sendPressed()
            Accessible.name: qsTr("Send")
            Accessible.role: Accessible.Button
            background: Rectangle {
                radius: width / 2
                color: !btnSend.enabled ? Theme.disabledFill
                                        : (btnSend.down ? Theme.brandDark : Theme.brand)
            }
            // A paper plane pointing at the column.
            contentItem: Item {
                Shape {
                    anchors.centerIn: parent
                    width: 20 * root.unit
                    height: 20 * root.unit
                    ShapePath {
                        fillColor: btnSend.enabled ? Theme.inkOnBrand : Theme.disabledInk
                        strokeColor: "transparent"
                        startX: 0; startY: 2 * root.unit
                        PathLine { x: 20 * root.unit; y: 10 * root.unit }
                        PathLine { x: 0; y: 18 * root.unit }
                        PathLine { x: 3 * root.unit; y: 10 * root.unit }
                        PathLine { x: 0; y: 2 * root.unit }
                    }
                }
            }
        }
    }
}
