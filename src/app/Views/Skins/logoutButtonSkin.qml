import QtQuick
import Conference.Theme 1.0
import "parts"

// A dark red background with the leaving picture and the button's label, alike in all four
// states.
PictureSkin {
    id: skin
    source: Qt.resolvedUrl("images/logout.svg")
    textColor: Theme.inkOnBrand
    pictureSize: 22 * Theme.unit
    implicitWidth: picture.width + Theme.gapTiny + label.implicitWidth + 2 * Theme.gapSmall
    readonly property alias background: background

    Rectangle {
        id: background
        z: -1
        anchors.fill: parent
        radius: Theme.radius
        color: Theme.skinLogoutFill
    }
}
