import QtQuick
import Conference.Theme 1.0
import Conference.Skins 1.0

// The guest login button: its picture (one of three made for screen densities, chosen once
// when the skin is made) on the warm face beside the button's label; the four states look
// alike.
Item {
    id: skin

    property var control: null
    property string skinState: control ? SkinRules.buttonState(control.enabled, control.down,
                                                               control.hovered)
                                       : "disabled"
    property string text: ""
    property alias font: label.font
    readonly property alias picture: picture
    readonly property alias label: label

    state: skinState
    implicitWidth: picture.width + label.implicitWidth + 3 * Theme.gap
    implicitHeight: Math.max(Theme.control, picture.height + 2 * Theme.gapSmall)
    Component.onCompleted: picture.source = SkinRules.guestLoginPictureForScreen()

    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusLarge
        color: Theme.accent
        border.width: Math.max(1, Theme.unit)
        border.color: Theme.accentDark
    }
    Image {
        id: picture
        anchors.verticalCenter: parent.verticalCenter
        x: Theme.gap
    }
    Text {
        id: label
        anchors.left: picture.right
        anchors.right: parent.right
        anchors.leftMargin: Theme.gapSmall
        anchors.rightMargin: Theme.gap + picture.width / 2
        anchors.verticalCenter: parent.verticalCenter
        text: skin.text
        color: Theme.inkOnAccent
        font.family: Theme.titleFamily
        font.bold: true
        font.pixelSize: Theme.subtitleSize
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
    }

    states: [
        State { name: "up" },
        State { name: "over" },
        State { name: "down" },
        State { name: "disabled" }
    ]
}
