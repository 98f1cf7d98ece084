import QtQuick
import QtQuick.Controls

// Draws a ColorPickerCallout: the palette grid, the preview and the hexadecimal field.
Popup {
    id: popup
    property var callout
    visible: callout ? callout.opened : false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (callout && callout.opened) callout.dismiss()
    padding: 6
    contentItem: Column {
        spacing: 6
        Row {
            spacing: 6
            Rectangle {
                objectName: "preview"
                width: 60
                height: 24
                color: popup.callout ? popup.callout.previewColor : "black"
                border.color: "#333333"
            }
            TextField {
                objectName: "ti"
                width: 100
                height: 24
                padding: 2
                text: popup.callout ? popup.callout.ti : ""
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextEdited: popup.callout.ti = text
                onAccepted: popup.callout.tiEnter()
            }
        }
        Grid {
            objectName: "dataGroup"
            columns: 18
            Repeater {
                model: popup.callout ? popup.callout.dataGroup : null
                delegate: ColorPickerCalloutInnerClass0 {
                    outerDocument: popup.callout
                }
            }
        }
    }
}
