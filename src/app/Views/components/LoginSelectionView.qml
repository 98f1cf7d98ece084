import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Skins 1.0
import Conference.Theme 1.0
import "../Skins"

// Draws a LoginSelectionView: logo, the two sign-in choices, the sign-up link and the version.
Item {
    id: root

    property var view
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool wide: width > height

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Theme.surface }
            GradientStop { position: 1.0; color: Theme.window }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.bottomMargin: version.height + Theme.gapLarge
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 2 * Theme.gapLarge)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: form
            width: Math.min(scroller.width - 2 * Theme.gapLarge, 440 * Theme.unit)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(Theme.gapLarge, (scroller.height - implicitHeight) / 2)
            spacing: root.wide ? Theme.gap : Theme.gapLarge + Theme.gapTiny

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
                id: organization
                objectName: "organization"
                width: parent.width
                text: root.view ? root.view.organization : ""
                font.family: Theme.textFamily
                font.italic: true
                font.pixelSize: Theme.bodySize
                color: Theme.inkMuted
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Item { width: 1; height: root.wide ? Theme.gapTiny : Theme.gap }

            Button {
                id: guestLogin
                objectName: "guestLogin"
                Accessible.name: text
                Accessible.role: Accessible.Button
                KeyNavigation.down: hostLogin
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { radiusOfTarget: 8 * Theme.unit }
                width: parent.width
                height: 52 * root.unit
                text: qsTr("Join a Meeting as Guest")
                font.family: "Tahoma"
                font.bold: true
                font.pixelSize: 17 * root.unit
                onClicked: root.view.guestLogin_clickHandler()
                background: GuestLoginButttonSkin {
                    control: guestLogin
                    text: guestLogin.text
                    font: guestLogin.font
                }
                contentItem: Item {}
            }

            Button {
                id: hostLogin
                objectName: "hostLogin"
                Accessible.name: text
                Accessible.role: Accessible.Button
                KeyNavigation.up: guestLogin
                KeyNavigation.down: lblsignUp
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                width: parent.width
                height: Math.max(guestLogin.height, Theme.control)
                text: qsTr("Host Login")
                font.family: Theme.titleFamily
                font.bold: true
                font.pixelSize: Theme.subtitleSize
                onClicked: root.view.hostLogin_clickHandler()
                background: Rectangle {
                    radius: Theme.radius
                    color: hostLogin.down ? Theme.brandDark : Theme.brand
                }
                contentItem: Label {
                    text: hostLogin.text
                    font: hostLogin.font
                    color: Theme.inkOnBrand
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                FocusRing { }
            }

            // The text stays its size; the padding gives a finger room around it.
            Label {
                id: lblsignUp
                objectName: "lblsignUp"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, implicitWidth)
                topPadding: Math.max(0, (Theme.finger - contentHeight) / 2)
                bottomPadding: topPadding
                leftPadding: Theme.gapSmall
                rightPadding: Theme.gapSmall
                text: qsTr("No account yet? <u>Sign up</u>")
                textFormat: Text.StyledText
                font.family: Theme.titleFamily
                font.pixelSize: Theme.labelSize
                color: Theme.link
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                activeFocusOnTab: true
                KeyNavigation.up: hostLogin
                Keys.onReturnPressed: root.view.lblsignUp_clickHandler()
                Keys.onEnterPressed: root.view.lblsignUp_clickHandler()
                Keys.onSpacePressed: root.view.lblsignUp_clickHandler()
                Accessible.role: Accessible.Link
                Accessible.name: qsTr("Sign up")
                Accessible.onPressAction: root.view.lblsignUp_clickHandler()
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.view.lblsignUp_clickHandler()
                }
                FocusRing { shown: lblsignUp.activeFocus }
            }
        }
    }

    Label {
        id: version
        objectName: "version"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.gapSmall
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.view ? root.view.version : ""
        font.family: Theme.titleFamily
        font.pixelSize: Theme.captionSize
        color: Theme.inkMuted
    }
}
