import QtQuick
import QtQuick.Controls
import Conference 1.0

// Draws an AfterHostLoginView: the toolbar with help and logout, the meeting area with the
// logo shown while no desktop is shared, and the dark backdrop a message popup raises.
Item {
    id: root

    property var view
    readonly property real unit: Scaling.SCALING_FACTOR

    component ToolbarButton: Button {
        id: control
        height: 40 * root.unit
        font.family: "Tahoma"
        font.bold: true
        font.pixelSize: 14 * root.unit
        background: Rectangle {
            radius: 6 * root.unit
            color: control.down ? "#0b2f52" : "#245f96"
            border.color: "#8fb3d6"
        }
        contentItem: Label {
            text: control.text
            font: control.font
            color: "#ffffff"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#eef2f7"
    }

    Rectangle {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56 * root.unit
        color: "#14508a"

        Image {
            id: logo
            objectName: "logo"
            anchors.left: parent.left
            anchors.leftMargin: 8 * root.unit
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height - 12 * root.unit
            width: Math.min(height * 3.5, root.width - buttons.width - 32 * root.unit)
            source: root.view ? root.view.logoSource : ""
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 8 * root.unit
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8 * root.unit

            ToolbarButton {
                id: btn_help
                objectName: "btn_help"
                text: qsTr("Help")
                onClicked: root.view.btn_help_clickHandler()
            }
            ToolbarButton {
                id: btn_logout
                objectName: "btn_logout"
                text: qsTr("Logout")
                onClicked: root.view.btn_logout_clickHandler()
            }
        }
    }

    // The home pod's area: the logo stands in for the shared desktop until one is shown.
    Item {
        id: home_main
        objectName: "home_main"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12 * root.unit

        Rectangle {
            id: mainGroupVideo
            objectName: "mainGroupVideo"
            anchors.fill: parent
            radius: 8 * root.unit
            color: "#ffffff"
            border.color: "#c8d6e5"

            Image {
                id: imgMainLogo
                objectName: "imgMainLogo"
                anchors.centerIn: parent
                width: Math.min(parent.width * 0.7, sourceSize.width)
                height: width * (sourceSize.width > 0 ? sourceSize.height / sourceSize.width : 0)
                source: root.view ? root.view.logoSource : ""
                fillMode: Image.PreserveAspectFit
                opacity: 0.35
            }
        }
    }

    Rectangle {
        id: backgroundBlack
        objectName: "backgroundBlack"
        anchors.fill: parent
        z: 100
        color: "#000000"
        opacity: 0.55
        visible: root.view ? root.view.backgroundBlackVisible : false
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }
}
