import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0

// One attendee row: host or guest icon, the name (with " (Host)" for a host), and the camera
// and microphone icons while that attendee publishes them; apart from those, three bars while
// the attendee is heard speaking.
Item {
    id: row

    property string label
    property bool isHost: false
    property bool cam: false
    property bool mic: false
    property bool speaking: false
    readonly property real unit: Theme.unit

    implicitHeight: Theme.finger
    height: implicitHeight
    Accessible.name: label + (speaking ? qsTr(", speaking") : "") + (cam ? qsTr(", camera on") : "")
                     + (mic ? qsTr(", microphone on") : "")
    Accessible.role: Accessible.ListItem

    Rectangle {
        id: typeIcon
        objectName: "typeIcon"
        anchors.left: parent.left
        anchors.leftMargin: 6 * row.unit
        anchors.verticalCenter: parent.verticalCenter
        width: 28 * row.unit
        height: width
        radius: width / 2
        color: row.isHost ? Theme.accent : Theme.brandLight
        Accessible.role: Accessible.Graphic
        Accessible.name: row.isHost ? qsTr("Host") : qsTr("Guest")
        Label {
            anchors.centerIn: parent
            text: row.isHost ? qsTr("H", "the host's badge") : qsTr("G", "a guest's badge")
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Theme.smallSize
            color: row.isHost ? Theme.inkOnAccent : Theme.inkOnBrand
            Accessible.ignored: true
        }
    }

    Label {
        id: nameLabel
        objectName: "nameLabel"
        anchors.left: typeIcon.right
        anchors.leftMargin: 8 * row.unit
        anchors.right: icons.left
        anchors.rightMargin: 6 * row.unit
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        font.family: Theme.textFamily
        font.pixelSize: Theme.bodySize
        color: Theme.ink
        // A long name gives way to the camera and microphone icons.
        property bool mayElide: true
        elide: Text.ElideRight
    }

    Row {
        id: icons
        anchors.right: parent.right
        anchors.rightMargin: 6 * row.unit
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4 * row.unit

        // Speaking: three bars of a level meter.
        Row {
            objectName: "speakingMarker"
            visible: row.speaking
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2 * row.unit
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Speaking")
            Repeater {
                model: [8, 14, 10]
                Rectangle {
                    required property int modelData
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3 * row.unit
                    height: modelData * row.unit
                    radius: width / 2
                    color: Theme.success
                }
            }
        }
        // A small camera: body and lens.
        Item {
            objectName: "videoIcon"
            visible: row.cam
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Camera on")
            width: 22 * row.unit
            height: 16 * row.unit
            Rectangle {
                width: 15 * row.unit
                height: parent.height
                radius: 3 * row.unit
                color: Theme.success
            }
            Rectangle {
                x: 15 * row.unit
                y: 3 * row.unit
                width: 7 * row.unit
                height: 10 * row.unit
                color: Theme.success
            }
        }
        // A small microphone: capsule and stand.
        Item {
            objectName: "audioIcon"
            visible: row.mic
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Microphone on")
            width: 14 * row.unit
            height: 18 * row.unit
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 8 * row.unit
                height: 12 * row.unit
                radius: 4 * row.unit
                color: Theme.brandLight
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                width: 10 * row.unit
                height: 2 * row.unit
                color: Theme.brandLight
            }
        }
    }
}
