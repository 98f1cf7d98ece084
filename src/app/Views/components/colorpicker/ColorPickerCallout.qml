import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// Draws a ColorPickerCallout: the preview and the hexadecimal field, a tab for each of the
// six red levels of the web-safe colours and the 6 by 6 swatches of the chosen level, each a
// finger wide, so that the whole palette fits a phone held sideways.
Popup {
    id: popup
    property var callout
    visible: callout ? callout.opened : false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (callout && callout.opened) callout.dismiss()
    // Kept inside the window whatever the swatch's place.
    margins: Theme.gapSmall
    padding: Theme.gapSmall
    background: Rectangle {
        color: Theme.surface
        radius: Theme.radius
        border.color: Theme.outline
        border.width: Math.max(1, Theme.unit)
    }
    contentItem: Column {
        spacing: Theme.gapSmall
        Row {
            spacing: Theme.gapSmall
            Rectangle {
                objectName: "preview"
                width: Theme.finger + levels.width
                height: Theme.finger
                radius: Theme.radius
                color: popup.callout ? popup.callout.previewColor : "black"
                border.color: Theme.ink
                border.width: Math.max(1, Theme.unit)
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Colour preview")
            }
            TextField {
                id: ti
                objectName: "ti"
                width: dataGroup.width - Theme.finger
                height: Theme.finger
                leftPadding: Theme.gapSmall
                font.family: Theme.textFamily
                font.pixelSize: Theme.bodySize
                color: Theme.ink
                text: popup.callout ? popup.callout.ti : ""
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhPreferLowercase
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Colour in hexadecimal")
                onTextEdited: popup.callout.ti = text
                onAccepted: popup.callout.tiEnter()
                background: Rectangle {
                    radius: Theme.radius
                    color: Theme.surface
                    border.width: ti.activeFocus ? Theme.focusRingWidth : Math.max(1, Theme.unit)
                    border.color: ti.activeFocus ? Theme.focusRing : Theme.outline
                }
            }
        }
        Row {
            spacing: Theme.gapSmall
            Column {
                id: levels
                objectName: "redLevels"
                Repeater {
                    model: 6
                    delegate: Rectangle {
                        id: level
                        objectName: "redLevel"
                        required property int index
                        readonly property bool chosen: popup.callout && popup.callout.redLevel === index
                        width: Theme.finger
                        height: Theme.finger
                        color: chosen ? Theme.brand : Theme.surfaceAlt
                        border.color: Theme.outline
                        border.width: Math.max(1, Theme.unit)
                        Accessible.role: Accessible.PageTab
                        Accessible.name: qsTr("Red %1").arg(label.text)
                        Text {
                            id: label
                            anchors.centerIn: parent
                            text: (level.index * 0x33).toString(16).padStart(2, "0")
                            font.family: Theme.textFamily
                            font.pixelSize: Theme.smallSize
                            font.bold: level.chosen
                            color: level.chosen ? Theme.inkOnBrand : Theme.ink
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: popup.callout.redLevel = level.index
                        }
                    }
                }
            }
            Grid {
                id: dataGroup
                objectName: "dataGroup"
                columns: 6
                Repeater {
                    model: popup.callout ? popup.callout.dataGroup : null
                    delegate: ColorPickerCalloutInnerClass0 {
                        outerDocument: popup.callout
                        visible: outerDocument && Math.floor(index / 36) === outerDocument.redLevel
                    }
                }
            }
        }
    }
}
