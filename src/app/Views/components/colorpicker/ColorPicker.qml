import QtQuick
import QtQuick.Controls

// Draws a ColorPicker: the bordered swatch and, while it is open, its callout beside it.
Rectangle {
    id: swatch
    property var picker
    width: 25
    height: 25
    color: picker ? picker.currentColor : "black"
    border.color: "#333333"
    border.width: 1
    MouseArea {
        anchors.fill: parent
        onClicked: swatch.picker.swatchTapped()
    }
    ColorPickerCallout {
        callout: swatch.picker ? swatch.picker.callout : null
        x: swatch.width + 6
        y: 0
    }
}
