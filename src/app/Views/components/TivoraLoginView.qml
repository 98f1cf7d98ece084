import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Conference 1.0
import Conference.Theme 1.0
import Conference.Skins 1.0
import "../Skins"

// Draws a TivoraLoginView in host or guest mode and forwards every press and key to it.
Item {
    id: root

    property var view
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool wide: width > height
    // A phone on its side: the brand and the links go left of the form so that the form fits.
    readonly property bool sideBySide: wide && height < 520
    // A phone in either orientation.
    readonly property bool compact: Math.min(width, height) < 600

    // Where the on-screen keyboard stands, in window coordinates (empty while it is hidden).
    property rect keyboardArea: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle
                                                       : Qt.rect(0, 0, 0, 0)
    // How much of the form the keyboard covers; the form's view ends above it.
    readonly property real keyboardOverlap: {
        if (keyboardArea.height <= 0 || content.height <= 0)
            return 0
        const bottom = content.mapToItem(null, 0, content.height).y
        return Math.max(0, Math.min(content.height, bottom - keyboardArea.y))
    }
    // The field typed into last; keys typed while a button or link has the focus go there.
    property Item lastField: tiUserName

    // A label acting as a link: its text keeps its size, its padding gives a finger room.
    component LinkLabel: Label {
        id: link
        signal activated()
        topPadding: Math.max(0, (Theme.finger - contentHeight) / 2)
        bottomPadding: topPadding
        leftPadding: Theme.gapTiny
        rightPadding: Theme.gapTiny
        font.family: Theme.titleFamily
        font.pixelSize: Theme.bodySize
        font.underline: true
        color: Theme.link
        wrapMode: Text.Wrap
        activeFocusOnTab: true
        Keys.onReturnPressed: link.activated()
        Keys.onEnterPressed: link.activated()
        Keys.onSpacePressed: link.activated()
        Accessible.role: Accessible.Link
        Accessible.name: text
        Accessible.onPressAction: link.activated()
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: link.activated()
        }
        FocusRing { shown: link.activeFocus; radiusOfTarget: Theme.gapTiny }
    }

    // A field's caption, which opens the password recovery page when pressed; the room for a
    // finger lies above its text, in the gap before the field it names.
    component Caption: Label {
        id: caption
        signal activated()
        bottomPadding: Theme.gapTiny
        topPadding: Math.max(0, Theme.finger - contentHeight - bottomPadding)
        font.family: Theme.titleFamily
        font.bold: true
        font.pixelSize: Theme.labelSize
        color: Theme.ink
        Accessible.role: Accessible.Link
        Accessible.name: text
        Accessible.onPressAction: caption.activated()
        MouseArea {
            anchors.fill: parent
            onClicked: caption.activated()
        }
    }

    component Field: TextField {
        id: field
        width: parent.width
        height: Theme.control
        font.family: Theme.textFamily
        font.pixelSize: 16 * root.unit
        color: enabled ? Theme.ink : Theme.inkMuted
        leftPadding: Theme.gap
        rightPadding: Theme.gap
        background: Rectangle {
            radius: Theme.radius
            color: field.enabled ? Theme.surface : Theme.surfaceAlt
            border.color: field.activeFocus ? Theme.brand : Theme.outline
            border.width: field.activeFocus ? 2 : 1
        }
        onActiveFocusChanged: if (activeFocus) root.lastField = field
        FocusRing { shown: field.activeFocus }
    }

    // The background picture.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.surfaceAlt }
            GradientStop { position: 1.0; color: Theme.window }
        }
    }

    Item {
        id: content
        objectName: "content"
        width: parent.width
        height: parent.height * (root.view ? root.view.contentHeightRatio : 0.9)
        anchors.verticalCenter: parent.verticalCenter
        opacity: 0

        NumberAnimation {
            id: fadeOut
            target: content
            property: "opacity"
            from: 0
            to: 1
            duration: 400
        }

        // Printable keys that reach here found no field to take them: the last field does.
        Keys.onPressed: function(event) {
            const field = root.lastField
            const focused = root.Window.activeFocusItem
            if (focused && focused.cursorPosition !== undefined)
                return // a field that refused the key, as a digits-only field does
            if (!field || !field.enabled || event.text.length === 0 || event.text < " "
                    || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
                return
            field.forceActiveFocus()
            if (field === tiPassword)
                root.view.passwordText = root.view.passwordText + event.text
            else
                root.view.userNameText = root.view.userNameText + event.text
            field.cursorPosition = field.length
            event.accepted = true
        }

        Flickable {
            id: scroller
            objectName: "scroller"
            anchors.fill: parent
            anchors.bottomMargin: root.keyboardOverlap
            contentWidth: width
            contentHeight: Math.max(height, form.implicitHeight + 2 * Theme.gap)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Grid {
                id: form
                columns: root.sideBySide ? 2 : 1
                columnSpacing: Theme.gapHuge
                rowSpacing: root.wide ? Theme.gapSmall : Theme.gap
                width: root.sideBySide ? Math.min(scroller.width - 2 * Theme.gapLarge, 760 * root.unit)
                                       : Math.min(scroller.width - 2 * Theme.gapLarge, 460 * root.unit)
                readonly property real columnWidth: root.sideBySide ? (width - columnSpacing) / 2 : width
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(Theme.gap, (scroller.height - implicitHeight) / 2)
                verticalItemAlignment: Grid.AlignVCenter

                Column {
                    id: brand
                    width: form.columnWidth
                    spacing: Theme.gapSmall

                    Image {
                        id: logo
                        objectName: "logo"
                        source: root.view ? root.view.logoSource : ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, sourceSize.width)
                        height: width * (sourceSize.width > 0 ? sourceSize.height / sourceSize.width : 0)
                        fillMode: Image.PreserveAspectFit
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("Tivora")
                    }

                    Label {
                        id: lblHeading
                        objectName: "lblHeading"
                        width: parent.width
                        text: root.view ? root.view.heading : ""
                        font.family: Theme.titleFamily
                        font.bold: true
                        font.pixelSize: Theme.titleSize
                        color: Theme.brand
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                    }
                }

                Column {
                    id: fields
                    width: form.columnWidth
                    spacing: Theme.gapTiny

                    Caption {
                        id: lblusername
                        objectName: "lblusername"
                        width: parent.width
                        text: root.view ? root.view.userNameCaption : ""
                        onActivated: root.view.lblusername_clickHandler()
                    }

                    Field {
                        id: tiUserName
                        objectName: "tiUserName"
                        Accessible.name: lblusername.text
                        KeyNavigation.tab: tiPassword
                        enabled: root.view ? root.view.fieldsEnabled : false
                        text: root.view ? root.view.userNameText : ""
                        inputMethodHints: Qt.ImhNoPredictiveText
                        onTextEdited: root.view.userNameText = text
                        onAccepted: root.view.tiUserName_enterHandler()
                    }

                    Caption {
                        id: lblpassword
                        objectName: "lblpassword"
                        width: parent.width
                        text: root.view ? root.view.passwordCaption : ""
                        onActivated: root.view.lblpassword_clickHandler()
                    }

                    Field {
                        id: tiPassword
                        objectName: "tiPassword"
                        // Qt gives a password field no name: the label reaches a reader as
                        // the description.
                        Accessible.name: lblpassword.text
                        Accessible.description: lblpassword.text
                        Accessible.passwordEdit: true
                        KeyNavigation.tab: btnTryLogin
                        KeyNavigation.backtab: tiUserName
                        echoMode: TextInput.Password
                        enabled: root.view ? root.view.fieldsEnabled : false
                        text: root.view ? root.view.passwordText : ""
                        validator: root.view && root.view.passwordDigitsOnly ? digitsOnly : null
                        inputMethodHints: (root.view && root.view.passwordDigitsOnly
                                           ? Qt.ImhDigitsOnly : Qt.ImhNone)
                                          | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        onTextEdited: root.view.passwordText = text
                        onAccepted: root.view.tiPassword_enterHandler()

                        RegularExpressionValidator {
                            id: digitsOnly
                            regularExpression: /[0-9]*/
                        }
                    }

                    Item { width: 1; height: Theme.gapSmall }

                    Item {
                        width: parent.width
                        height: btnTryLogin.height

                        Button {
                            id: btnTryLogin
                            objectName: "btnTryLogin"
                            Accessible.name: text
                            Accessible.role: Accessible.Button
                            KeyNavigation.backtab: tiPassword
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            FocusRing { radiusOfTarget: 8 * root.unit }
                            width: parent.width
                            height: 48 * root.unit
                            enabled: root.view ? root.view.fieldsEnabled : false
                            text: qsTr("Login")
                            font.family: "Tahoma"
                            font.bold: true
                            font.pixelSize: 17 * root.unit
                            onClicked: root.view.btnTryLogin_clickHandler()
                            background: LoginButtonSkin {
                                control: btnTryLogin
                                text: btnTryLogin.text
                                font: btnTryLogin.font
                                cornerRadius: Theme.radius
                            }
                            contentItem: Item {}
                        }

                        // Runs while the service is asked, at the button's end clear of its label.
                        BusyIndicator {
                            id: busy
                            objectName: "busyIndicator"
                            anchors.right: parent.right
                            anchors.rightMargin: Theme.gapSmall
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.height - Theme.gap
                            height: width
                            running: root.view ? root.view.verificationPending : false
                            visible: running
                            palette.dark: Theme.brandDark
                            Accessible.role: Accessible.Animation
                            Accessible.name: qsTr("Signing in")
                        }
                    }

                    // The error line and the information lines share one place.
                    Item {
                        width: parent.width
                        height: Math.max(lblError.visible ? lblError.implicitHeight : 0,
                                         infoLbl1.visible ? infoLbl1.implicitHeight : 0)

                        Label {
                            id: lblError
                            objectName: "lblError"
                            width: parent.width
                            topPadding: Theme.gapSmall
                            visible: root.view ? root.view.errorVisible : false
                            text: root.view ? root.view.errorText : ""
                            font.family: Theme.titleFamily
                            font.bold: true
                            font.pixelSize: Theme.labelSize
                            color: Theme.danger
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            Accessible.role: Accessible.AlertMessage
                        }

                        Column {
                            id: infoLbl1
                            objectName: "infoLbl1"
                            width: parent.width
                            topPadding: Theme.gapSmall
                            visible: root.view ? root.view.infoVisible : true

                            Label {
                                width: parent.width
                                text: root.view && root.view.isGuest
                                      ? qsTr("Enter your name and the access code of your invitation.")
                                      : qsTr("Sign in with the username and password of your account.")
                                font.family: Theme.titleFamily
                                font.pixelSize: Theme.smallSize
                                color: Theme.inkMuted
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignHCenter
                            }
                        }
                    }

                    // Beside the brand on a phone on its side, under the form elsewhere.
                    Column {
                        id: links
                        parent: root.sideBySide ? brand : fields
                        width: parent.width
                        spacing: 0

                        LinkLabel {
                            id: hostLogin
                            objectName: "hostLogin"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(parent.width, implicitWidth)
                            horizontalAlignment: Text.AlignHCenter
                            text: root.view ? root.view.backLinkText : ""
                            onActivated: root.view.hostLogin_clickHandler()
                        }

                        Flow {
                            id: footer
                            objectName: "footer"
                            // One centred line where the links fit on one, wrapped lines elsewhere.
                            readonly property real lineWidth: {
                                let total = 0
                                let shown = 0
                                for (let i = 0; i < children.length; ++i) {
                                    if (children[i].visible) {
                                        total += children[i].width
                                        ++shown
                                    }
                                }
                                return total + Math.max(0, shown - 1) * spacing
                            }
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(parent.width, lineWidth)
                            spacing: Theme.gapSmall

                            LinkLabel {
                                id: lblControlPanel
                                objectName: "lblControlPanel"
                                visible: root.view ? root.view.controlPanelVisible : false
                                text: qsTr("Control Panel")
                                onActivated: root.view.lblControlPanel_clickHandler()
                            }
                            // In host mode the recovery link keeps its room while hidden, except
                            // on a phone, whose width the other links need on one line.
                            Item {
                                visible: root.view ? root.view.changePasswordTakesRoom
                                                     && (lblChangepassword.visible || !root.compact)
                                                   : false
                                width: lblChangepassword.implicitWidth
                                height: lblChangepassword.implicitHeight
                                LinkLabel {
                                    id: lblChangepassword
                                    objectName: "lblChangepassword"
                                    visible: root.view ? root.view.changePasswordVisible : false
                                    text: qsTr("Forgot Password?")
                                    onActivated: root.view.lblChangepassword_clickHandler()
                                }
                            }
                            LinkLabel {
                                id: lblPrivacy
                                objectName: "lblPrivacy"
                                text: qsTr("Privacy")
                                onActivated: root.view.lblPrivacy_clickHandler()
                            }
                            LinkLabel {
                                id: lblAgreement
                                objectName: "lblAgreement"
                                text: qsTr("Terms of Service")
                                onActivated: root.view.lblAgreement_clickHandler()
                            }
                        }

                        Label {
                            id: organization
                            objectName: "organization"
                            width: parent.width
                            text: root.view ? root.view.organization : ""
                            font.family: Theme.textFamily
                            font.pixelSize: Theme.captionSize
                            color: Theme.inkMuted
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                }
            }
        }
    }

    // Keeps the item with the focus in view, above the keyboard when it is up.
    function reveal(item) {
        let inForm = false
        for (let up = item; up; up = up.parent) {
            if (up === scroller.contentItem) {
                inForm = true
                break
            }
        }
        if (!inForm)
            return
        const box = item.mapToItem(scroller.contentItem, 0, 0, item.width, item.height)
        const margin = Theme.gapSmall
        const maxY = Math.max(0, scroller.contentHeight - scroller.height)
        if (box.y + box.height + margin > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(maxY, box.y + box.height + margin - scroller.height)
        if (box.y - margin < scroller.contentY)
            scroller.contentY = Math.max(0, box.y - margin)
    }
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: if (focusedItem) Qt.callLater(reveal, focusedItem)
    onKeyboardOverlapChanged: if (focusedItem) Qt.callLater(reveal, focusedItem)

    Connections {
        target: root.view
        function onFadeInRequested() { fadeOut.restart() }
        function onPasswordFocusRequested() { tiPassword.forceActiveFocus() }
    }

    Component.onCompleted: {
        // The mode was set before this file was loaded when the screen became active.
        if (root.view)
            fadeOut.restart()
    }
}
