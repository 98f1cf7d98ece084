import QtQuick
import QtQuick.Controls
import Conference 1.0

// One guest of the address book (dataGroupRenderer): the tick, the name, the address and the
// days left, the full width of the list and 40 pixels high.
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
    height: 40

    Rectangle {
        anchors.fill: parent
        color: dataGroupRenderer.index % 2 ? "#f0f4f8" : "#ffffff"
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 2
        anchors.rightMargin: 6
        spacing: 4

        CheckBox {
            id: checkbox
            objectName: "checkbox"
            anchors.verticalCenter: parent.verticalCenter
            checked: dataGroupRenderer.checked
            onToggled: if (dataGroupRenderer.list) dataGroupRenderer.list.setChecked(dataGroupRenderer.index, checked)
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
                font.family: "Tahoma"
                font.bold: true
                font.pixelSize: 12
            }
            Label {
                id: lblGuestEmail
                objectName: "lblGuestEmail"
                width: parent.width
                text: dataGroupRenderer.email
                elide: Text.ElideMiddle
                font.family: "Tahoma"
                font.pixelSize: 12
            }
        }
        Label {
            id: lblDaysRemaining
            objectName: "lblDaysRemaining"
            anchors.verticalCenter: parent.verticalCenter
            width: 58
            horizontalAlignment: Text.AlignRight
            text: dataGroupRenderer.days.length ? qsTr("%1 days").arg(dataGroupRenderer.days) : ""
            font.family: "Tahoma"
            font.pixelSize: 12
        }
    }
}
