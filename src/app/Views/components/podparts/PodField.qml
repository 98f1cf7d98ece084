import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// A one-line field of the pods and popups, a finger high, with the focus ring while typed in.
TextField {
    id: control
    implicitHeight: Theme.control
    font.family: Theme.textFamily
    font.pixelSize: Theme.bodySize
    color: Theme.ink
    placeholderTextColor: Theme.inkMuted
    selectByMouse: true
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText
    background: Rectangle {
        radius: Theme.radius
        color: control.enabled ? Theme.surface : Theme.disabledFill
        border.width: control.activeFocus ? Theme.focusRingWidth : Math.max(1, Theme.unit)
        border.color: control.activeFocus ? Theme.focusRing : Theme.outline
    }
}
