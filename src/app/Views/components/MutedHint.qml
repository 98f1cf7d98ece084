import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// "You are muted", under the top bar while the user speaks with his microphone off: red as the
// microphone that is off, so that it stands out on the dark stage and on light pods alike.
Rectangle {
    id: box

    // The MutedHint object.
    property var hint: null

    objectName: "mutedHint"
    visible: hint ? hint.shown : false
    width: label.implicitWidth + 24 * Theme.unit
    height: Math.max(label.implicitHeight + 12 * Theme.unit, 32 * Theme.unit)
    radius: height / 2
    color: Theme.danger
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    Label {
        id: label
        anchors.centerIn: parent
        text: box.hint ? box.hint.text : ""
        font.family: Theme.textFamily
        font.pixelSize: Theme.bodySize
        color: Theme.inkOnBrand
    }
}
