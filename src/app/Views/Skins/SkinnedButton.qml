import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// A button drawn by a skin (its contentItem, which gets the button as its `control`): at
// least a finger on each side, a light press mark behind the skin, and a checked mark for a
// tool that stays chosen. `darkSurface` for buttons on the toolbar and the bars.
Button {
    id: control

    property bool darkSurface: false

    padding: Theme.gapTiny
    implicitWidth: Math.max(Theme.finger, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.finger, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.Button
    Accessible.name: text
    onContentItemChanged: if (contentItem && contentItem.hasOwnProperty("control")) contentItem.control = control
    Component.onCompleted: if (contentItem && contentItem.hasOwnProperty("control")) contentItem.control = control

    background: Rectangle {
        radius: Theme.radius
        color: control.down ? (control.darkSurface ? Theme.skinPressedOnDark : Theme.skinPressedOnLight)
             : control.checked ? Theme.skinCheckedOnLight
             : "transparent"
        border.width: control.visualFocus ? Theme.focusRingWidth : (control.checked ? Math.max(1, Theme.unit) : 0)
        border.color: control.visualFocus ? Theme.focusRing : Theme.accentDark
    }
}
