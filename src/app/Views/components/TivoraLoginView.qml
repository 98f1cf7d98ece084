import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0
import Conference.Skins 1.0

// Draws a TivoraLoginView in host or guest mode and forwards every press and key to it.
Item {
    id: root

    property var view
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool wide: width > height
    // A phone on its side: the brand goes left of the form so that the form fits.
    readonly property bool sideBySide: wide && height < 520
    readonly property color linkColor: "#1c5f9e"

    component LinkLabel: Label {
        id: link
        signal activated()
        font.family: "Tahoma"
        font.pixelSize: 14 * root.unit
        font.underline: true
        color: root.linkColor
        wrapMode: Text.Wrap
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: link.activated()
        }
    }

    component Caption: Label {
        id: caption
        signal activated()
        font.family: "Tahoma"
        font.bold: true
        font.pixelSize: 15 * root.unit
        color: "#22364d"
        MouseArea {
            anchors.fill: parent
            onClicked: caption.activated()
        }
    }

    // The background picture.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#f4f8fc" }
            GradientStop { position: 1.0; color: "#d3e2f2" }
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

        Flickable {
            id: scroller
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, form.implicitHeight + 24 * root.unit)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Grid {
                id: form
                columns: root.sideBySide ? 2 : 1
                columnSpacing: 24 * root.unit
                rowSpacing: (root.wide ? 6 : 10) * root.unit
                width: root.sideBySide ? Math.min(scroller.width - 32 * root.unit, 760 * root.unit)
                                       : Math.min(scroller.width - 32 * root.unit, 460 * root.unit)
                readonly property real columnWidth: root.sideBySide ? (width - columnSpacing) / 2 : width
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(12 * root.unit, (scroller.height - implicitHeight) / 2)
                verticalItemAlignment: Grid.AlignVCenter

                Column {
                    id: brand
                    width: form.columnWidth
                    spacing: 6 * root.unit

                    Image {
                        id: logo
                        objectName: "logo"
                        source: root.view ? root.view.logoSource : ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, sourceSize.width)
                        height: width * (sourceSize.width > 0 ? sourceSize.height / sourceSize.width : 0)
                        fillMode: Image.PreserveAspectFit
                    }

                    Label {
                        id: lblHeading
                        objectName: "lblHeading"
                        width: parent.width
                        text: root.view ? root.view.heading : ""
                        font.family: "Tahoma"
                        font.bold: true
                        font.pixelSize: 22 * root.unit
                        color: "#14508a"
                        horizontalAlignment: Text.AlignHCenter
                    }
                }

                Column {
                    id: fields
                    width: form.columnWidth
                    spacing: (root.wide ? 6 : 10) * root.unit

                    Caption {
                        id: lblusername
                        objectName: "lblusername"
                        text: root.view ? root.view.userNameCaption : ""
                        onActivated: root.view.lblusername_clickHandler()
                    }

                    TextField {
                        id: tiUserName
                        objectName: "tiUserName"
                        width: parent.width
                        font.pixelSize: 16 * root.unit
                        enabled: root.view ? root.view.fieldsEnabled : false
                        text: root.view ? root.view.userNameText : ""
                        inputMethodHints: Qt.ImhNoPredictiveText
                        onTextEdited: root.view.userNameText = text
                        onAccepted: root.view.tiUserName_enterHandler()
                    }

                    Caption {
                        id: lblpassword
                        objectName: "lblpassword"
                        text: root.view ? root.view.passwordCaption : ""
                        onActivated: root.view.lblpassword_clickHandler()
                    }

                    TextField {
                        id: tiPassword
                        objectName: "tiPassword"
                        width: parent.width
                        font.pixelSize: 16 * root.unit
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

                    Button {
                        id: btnTryLogin
                        objectName: "btnTryLogin"
                        width: parent.width
                        height: 48 * root.unit
                        enabled: root.view ? root.view.fieldsEnabled : false
                        text: qsTr("Login")
                        font.family: "Tahoma"
                        font.bold: true
                        font.pixelSize: 17 * root.unit
                        onClicked: root.view.btnTryLogin_clickHandler()
                        Accessible.name: text
                        Accessible.role: Accessible.Button
                        background: LoginButtonSkin {
                            control: btnTryLogin
                            text: btnTryLogin.text
                            font: btnTryLogin.font
                            cornerRadius: Theme.radius
                        }
                        contentItem: Item {}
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
                            visible: root.view ? root.view.errorVisible : false
                            text: root.view ? root.view.errorText : ""
                            font.family: "Tahoma"
                            font.bold: true
                            font.pixelSize: 15 * root.unit
                            color: "#c62828"
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                        }

                        Column {
                            id: infoLbl1
                            objectName: "infoLbl1"
                            width: parent.width
                            visible: root.view ? root.view.infoVisible : true
                            spacing: 2 * root.unit

                            Label {
                                width: parent.width
                                text: root.view && root.view.isGuest
                                      ? qsTr("Enter your name and the access code of your invitation.")
                                      : qsTr("Sign in with the username and password of your account.")
                                font.family: "Tahoma"
                                font.pixelSize: 13 * root.unit
                                color: "#4a5d73"
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignHCenter
                            }
                        }
                    }

                    LinkLabel {
                        id: hostLogin
                        objectName: "hostLogin"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.view ? root.view.backLinkText : ""
                        onActivated: root.view.hostLogin_clickHandler()
                    }

                    Flow {
                        width: parent.width
                        spacing: 16 * root.unit

                        LinkLabel {
                            id: lblControlPanel
                            objectName: "lblControlPanel"
                            visible: root.view ? root.view.controlPanelVisible : false
                            text: qsTr("Control Panel")
                            onActivated: root.view.lblControlPanel_clickHandler()
                        }
                        // Takes room in host mode even while hidden.
                        Item {
                            visible: root.view ? root.view.changePasswordTakesRoom : false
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
                        font.family: "Verdana"
                        font.pixelSize: 12 * root.unit
                        color: "#6b7c8f"
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
        }
    }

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
