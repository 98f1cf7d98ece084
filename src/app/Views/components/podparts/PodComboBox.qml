import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// A drop-down list of the slide pod, a finger high, drawn in the theme, with the focus ring.
ComboBox {
    id: control
    // A narrow list may break its label over two lines rather than cut it after a few letters.
    property int labelLines: 1
    implicitHeight: Theme.control
    font.family: Theme.textFamily
    font.pixelSize: Theme.bodySize
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ComboBox
    Accessible.name: displayText

    contentItem: Text {
        leftPadding: Theme.gap
        rightPadding: control.indicator.width + Theme.gapTiny
        text: control.displayText
        font.family: control.font.family
        font.bold: control.font.bold
        verticalAlignment: Text.AlignVCenter
        wrapMode: control.labelLines > 1 ? Text.WordWrap : Text.NoWrap
        maximumLineCount: control.labelLines
        // Two lines drawn a little smaller, so that they keep inside the finger-high box.
        font.pixelSize: control.labelLines > 1
                        && labelMetrics.advanceWidth > width - leftPadding - rightPadding
                        ? Theme.smallSize : control.font.pixelSize
        TextMetrics {
            id: labelMetrics
            font: control.font
            text: control.displayText
        }
        color: control.enabled ? Theme.ink : Theme.disabledInk
        // A long presentation name in a narrow list is cut at its end on purpose.
        elide: Text.ElideRight
        property bool mayElide: true
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.enabled ? (control.down ? Theme.window : Theme.surface) : Theme.disabledFill
        border.width: control.visualFocus ? Theme.focusRingWidth : Math.max(1, Theme.unit)
        border.color: control.visualFocus ? Theme.focusRing : Theme.outline
    }
    delegate: ItemDelegate {
        objectName: "comboEntry"
        required property int index
        required property var model
        width: ListView.view ? ListView.view.width : control.width
        implicitHeight: Theme.control
        highlighted: control.highlightedIndex === index
        text: model[control.textRole]
        font: control.font
        Accessible.name: text
        contentItem: Text {
            text: parent.text
            font: parent.font
            color: Theme.ink
            elide: Text.ElideRight
            property bool mayElide: true
            verticalAlignment: Text.AlignVCenter
        }
    }
}
