import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0

// One guest of the address book (dataGroupRenderer): the tick, the name, the address and the
// days left, the full width of the list and a finger high.
Item {
    id: dataGroupRenderer

    required property int index
    required property string name
    required property string email
    required property string days
    required property bool checked
    property var list

    objectName: "dataGroupRenderer" + index
    width: ListView.view ? ListView.view.width : 0
    height: Theme.finger

    Rectangle {
        anchors.fill: parent
        color: dataGroupRenderer.checked ? Theme.selectedRow
                                         : (dataGroupRenderer.index % 2 ? Theme.surfaceAlt : Theme.surface)
    }

    Row {
        anchors.fill: parent
        anchors.rightMargin: Theme.gapSmall
        spacing: Theme.gapTiny

        // The box fills a finger-sized cell, so that the whole cell takes the tap.
        CheckBox {
            id: checkbox
            objectName: "checkbox"
            width: Theme.finger
            height: parent.height
            padding: 0
            checked: dataGroupRenderer.checked
            Accessible.name: qsTr("Select %1").arg(dataGroupRenderer.name.length ? dataGroupRenderer.name
                                                                             : dataGroupRenderer.email)
            onToggled: if (dataGroupRenderer.list) dataGroupRenderer.list.setChecked(dataGroupRenderer.index, checked)
            indicator: Rectangle {
                x: (checkbox.width - width) / 2
                y: (checkbox.height - height) / 2
                implicitWidth: Math.round(22 * Theme.unit)
                implicitHeight: implicitWidth
                radius: 3 * Theme.unit
                color: Theme.surface
                border.color: checkbox.checked ? Theme.brand : Theme.inkMuted
                border.width: Math.max(1, Math.round(1.5 * Theme.unit))
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: parent.border.width
                    radius: 2 * Theme.unit
                    color: "transparent"
                    border.width: checkbox.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.focusRing
                }
                Text {
                    anchors.centerIn: parent
                    visible: checkbox.checked
                    text: "\u2713"
                    font.pixelSize: parent.height * 0.8
                    font.bold: true
                    color: Theme.brand
                }
            }
        }
        // Name above the address, so that a narrow phone list still shows most of both.
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - checkbox.width - lblDaysRemaining.width - 2 * parent.spacing

            Label {
                id: lblGuestName
                objectName: "lblGuestName"
                width: parent.width
                visible: text.length > 0
                text: dataGroupRenderer.name
                elide: Text.ElideRight
                property bool mayElide: true
                font.family: Theme.titleFamily
                font.bold: true
                font.pixelSize: Theme.smallSize
                color: Theme.ink
            }
            Label {
                id: lblGuestEmail
                objectName: "lblGuestEmail"
                width: parent.width
                text: dataGroupRenderer.email
                // The domain, at the end, tells a guest apart as much as the start.
                elide: Text.ElideMiddle
                property bool mayElide: true
                font.family: Theme.textFamily
                font.pixelSize: Theme.captionSize
                color: Theme.inkMuted
            }
        }
        Label {
            id: lblDaysRemaining
            objectName: "lblDaysRemaining"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(implicitWidth, 58 * Theme.unit)
            horizontalAlignment: Text.AlignRight
            text: dataGroupRenderer.days.length ? qsTr("%1 days").arg(dataGroupRenderer.days) : ""
            font.family: Theme.textFamily
            font.pixelSize: Theme.captionSize
            color: Theme.inkMuted
        }
    }
}
