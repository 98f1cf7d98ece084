import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0

// Draws a ColorPicker: the bordered swatch in a finger-sized cell and, while it is open, its
// callout beside it.
Item {
    id: cell
    property var picker
    implicitWidth: Theme.finger
    implicitHeight: Theme.finger
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Stroke colour")
    Keys.onSpacePressed: cell.picker.swatchTapped()
    Keys.onReturnPressed: cell.picker.swatchTapped()

    Rectangle {
        id: swatch
        objectName: "swatch"
        anchors.centerIn: parent
        width: 25 * Scaling.SCALING_FACTOR
        height: width
        radius: 2 * Scaling.SCALING_FACTOR
        color: cell.picker ? cell.picker.currentColor : "black"
        border.color: Theme.ink
        border.width: Math.max(1, Scaling.SCALING_FACTOR)
    }
    Rectangle {
        anchors.fill: parent
        visible: cell.activeFocus
        color: "transparent"
        radius: Theme.radius
        border.width: Theme.focusRingWidth
        border.color: Theme.focusRing
    }
    MouseArea {
        anchors.fill: parent
        onClicked: cell.picker.swatchTapped()
    }
    ColorPickerCallout {
        callout: cell.picker ? cell.picker.callout : null
        x: cell.width + Theme.gapTiny
        y: 0
    }
}
