import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// A text of several lines in the invitation popups, with the focus ring while typed in.
TextArea {
    id: control
    font.family: Theme.textFamily
    font.pixelSize: Theme.bodySize
    color: Theme.ink
    placeholderTextColor: Theme.inkMuted
    wrapMode: TextEdit.Wrap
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
