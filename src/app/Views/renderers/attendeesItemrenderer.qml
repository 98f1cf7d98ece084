import QtQuick
import QtQuick.Controls
import Conference 1.0

// One attendee row: host or guest icon, the name (with " (Host)" for a host), and the camera
// and microphone icons while that attendee publishes them.
Item {
    id: row

    property string label
    property bool isHost: false
    property bool cam: false
    property bool mic: false
    readonly property real unit: Scaling.SCALING_FACTOR

    implicitHeight: 40 * unit
    height: implicitHeight
    Accessible.name: label + (cam ? qsTr(", camera on") : "") + (mic ? qsTr(", microphone on") : "")
    Accessible.role: Accessible.ListItem

    Rectangle {
        id: typeIcon
        objectName: "typeIcon"
        anchors.left: parent.left
        anchors.leftMargin: 6 * row.unit
        anchors.verticalCenter: parent.verticalCenter
        width: 26 * row.unit
        height: width
        radius: width / 2
        color: row.isHost ? "#f2a900" : "#7a93ad"
        Label {
            anchors.centerIn: parent
            text: row.isHost ? "H" : "G"
            font.family: "Tahoma"
            font.bold: true
            font.pixelSize: 13 * row.unit
            color: "#ffffff"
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
        font.family: "Verdana"
        font.pixelSize: 14 * row.unit
        color: "#14283d"
        elide: Text.ElideRight
    }

    Row {
        id: icons
        anchors.right: parent.right
        anchors.rightMargin: 6 * row.unit
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4 * row.unit

        // A small camera: body and lens.
        Item {
            objectName: "videoIcon"
            visible: row.cam
            width: 22 * row.unit
            height: 16 * row.unit
            Rectangle {
                width: 15 * row.unit
                height: parent.height
                radius: 3 * row.unit
                color: "#1f7a3a"
            }
            Rectangle {
                x: 15 * row.unit
                y: 3 * row.unit
                width: 7 * row.unit
                height: 10 * row.unit
                color: "#1f7a3a"
            }
        }
        // A small microphone: capsule and stand.
        Item {
            objectName: "audioIcon"
            visible: row.mic
            width: 14 * row.unit
            height: 18 * row.unit
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 8 * row.unit
                height: 12 * row.unit
                radius: 4 * row.unit
                color: "#1f5fa8"
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                width: 10 * row.unit
                height: 2 * row.unit
                color: "#1f5fa8"
            }
        }
    }
}
