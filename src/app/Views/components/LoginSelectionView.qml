import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Skins 1.0

// Draws a LoginSelectionView: logo, the two sign-in choices, the sign-up link and the version.
Item {
    id: root

    property var view
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool wide: width > height

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#ffffff" }
            GradientStop { position: 1.0; color: "#dfeaf6" }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.bottomMargin: version.height + 16 * root.unit
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 32 * root.unit)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: form
            width: Math.min(scroller.width - 32 * root.unit, 440 * root.unit)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(16 * root.unit, (scroller.height - implicitHeight) / 2)
            spacing: (root.wide ? 12 : 20) * root.unit

            Image {
                id: logo
                objectName: "logo"
                source: root.view ? root.view.logoSource : ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, sourceSize.width)
                height: width * (sourceSize.height > 0 ? sourceSize.height / sourceSize.width : 0)
                fillMode: Image.PreserveAspectFit
            }

            Label {
                id: organization
                objectName: "organization"
                width: parent.width
                text: root.view ? root.view.organization : ""
                font.family: "Verdana"
                font.italic: true
                font.pixelSize: 14 * root.unit
                color: "#4a5d73"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Item { width: 1; height: (root.wide ? 4 : 12) * root.unit }

            Button {
                id: guestLogin
                objectName: "guestLogin"
                width: parent.width
                height: 52 * root.unit
                text: qsTr("Join a Meeting as Guest")
                font.family: "Tahoma"
                font.bold: true
                font.pixelSize: 17 * root.unit
                onClicked: root.view.guestLogin_clickHandler()
                Accessible.name: text
                Accessible.role: Accessible.Button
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
                width: parent.width
                height: 52 * root.unit
                text: qsTr("Host Login")
                font.family: "Tahoma"
                font.bold: true
                font.pixelSize: 17 * root.unit
                onClicked: root.view.hostLogin_clickHandler()
                background: Rectangle {
                    radius: 8 * root.unit
                    color: hostLogin.down ? "#0f3e6b" : "#1c5f9e"
                    border.color: "#0f3e6b"
                }
                contentItem: Label {
                    text: hostLogin.text
                    font: hostLogin.font
                    color: "#ffffff"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Label {
                id: lblsignUp
                objectName: "lblsignUp"
                width: parent.width
                text: qsTr("No account yet? <u>Sign up</u>")
                textFormat: Text.StyledText
                font.family: "Tahoma"
                font.pixelSize: 15 * root.unit
                color: "#1c5f9e"
                horizontalAlignment: Text.AlignHCenter
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.view.lblsignUp_clickHandler()
                }
            }
        }
    }

    Label {
        id: version
        objectName: "version"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8 * root.unit
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.view ? root.view.version : ""
        font.family: "Tahoma"
        font.pixelSize: 12 * root.unit
        color: "#6b7c8f"
    }
}
