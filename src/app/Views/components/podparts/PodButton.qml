import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// A text button of the slide, video and document pods and of the invitation popups: a finger
// high, the brand fill for the main action of its group and an outlined look for the others,
// and the focus ring while the keyboard is on it.
Button {
    id: control
    // The one action a group is there for (send, upload) is drawn filled.
    property bool primary: false

    implicitHeight: Theme.control
    implicitWidth: Math.max(Theme.finger, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: Theme.gap
    rightPadding: Theme.gap
    font.family: Theme.titleFamily
    font.pixelSize: Theme.labelSize
    font.bold: primary
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: control.font
        color: !control.enabled ? Theme.disabledInk
                                : (control.primary ? Theme.inkOnBrand : Theme.link)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: Theme.radius
        color: !control.enabled ? Theme.disabledFill
                                : control.primary ? (control.down ? Theme.brandDark : Theme.brand)
                                                  : (control.down ? Theme.window : Theme.surface)
        border.width: control.visualFocus ? Theme.focusRingWidth : Math.max(1, Theme.unit)
        border.color: control.visualFocus ? Theme.focusRing
                                          : (control.primary ? Theme.brandDark : Theme.outline)
    }
}
