import QtQuick
import Conference.Theme 1.0

// The keyboard focus of `target`, drawn around it: a ring in the theme's focus colour with a
// dark inner line, so that it shows on light surfaces and on the brand's own fills alike.
// Controls show it for focus that came from the keyboard; text fields for any focus.
Rectangle {
    id: ring

    property Item target: parent
    property bool shown: target ? target.visualFocus === true : false
    property real radiusOfTarget: Theme.radius

    anchors.fill: target
    anchors.margins: -(Theme.focusRingWidth + 1)
    radius: radiusOfTarget + Theme.focusRingWidth
    color: "transparent"
    border.color: Theme.focusRing
    border.width: Theme.focusRingWidth
    visible: shown
    z: 100

    Rectangle {
        anchors.fill: parent
        anchors.margins: ring.border.width
        radius: ring.radiusOfTarget + 1
        color: "transparent"
        border.color: Theme.brandDark
        border.width: 1
    }
}
