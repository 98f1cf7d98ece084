import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// One right's check box in the rights popup and the per-guest panel: a finger-high row, the box
// in the brand's colours, the label wrapping rather than cut in a narrow column. The box shows
// the model's state; a tap only tells the model, which decides.
CheckBox {
    id: box

    property bool ticked: false

    height: Math.max(Theme.control, labelText.implicitHeight + 2 * Theme.gapTiny)
    checkState: ticked ? Qt.Checked : Qt.Unchecked
    nextCheckState: () => checkState
    spacing: Theme.gap
    leftPadding: Theme.gapSmall
    rightPadding: Theme.gapSmall
    font.family: Theme.textFamily
    font.pixelSize: Theme.bodySize
    Accessible.role: Accessible.CheckBox
    Accessible.name: text

    indicator: Rectangle {
        x: box.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 24 * Theme.unit
        height: width
        radius: 4 * Theme.unit
        color: box.ticked ? Theme.brand : Theme.surface
        border.color: box.ticked ? Theme.brand : Theme.inkMuted
        border.width: Math.max(1, 2 * Theme.unit)
        // The tick: two strokes.
        Item {
            visible: box.ticked
            anchors.fill: parent
            Rectangle {
                x: parent.width * 0.2
                y: parent.height * 0.5
                width: parent.width * 0.3
                height: Math.max(2, 3 * Theme.unit)
                radius: height / 2
                rotation: 45
                color: Theme.inkOnBrand
            }
            Rectangle {
                x: parent.width * 0.32
                y: parent.height * 0.42
                width: parent.width * 0.52
                height: Math.max(2, 3 * Theme.unit)
                radius: height / 2
                rotation: -50
                color: Theme.inkOnBrand
            }
        }
    }
    contentItem: Text {
        id: labelText
        leftPadding: box.indicator.width + box.spacing
        text: box.text
        font: box.font
        color: box.enabled ? Theme.ink : Theme.disabledInk
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: Theme.radius
        color: box.down ? Theme.surfaceAlt : "transparent"
        border.color: Theme.focusRing
        border.width: box.visualFocus ? Theme.focusRingWidth : 0
    }
}
