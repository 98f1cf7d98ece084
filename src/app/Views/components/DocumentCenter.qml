import QtQuick
import QtQuick.Controls
import Conference 1.0
import "../renderers"

// Draws a DocumentCenter pod: the current folder, the list of its rows and the button row.
Rectangle {
    id: root

    property var pod
    readonly property real unit: Scaling.SCALING_FACTOR
    // A phone held sideways leaves the pod little height: the heading and the button row
    // give the list what they can spare.
    readonly property bool compact: height < 320 * unit

    radius: 8 * unit
    color: "#ffffff"
    border.color: "#c8d6e5"
    clip: true

    Label {
        id: heading
        objectName: "lblFolder"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: (root.compact ? 6 : 10) * root.unit
        text: qsTr("Documents") + (root.pod && root.pod.currentFolder !== ""
                                    ? " \u203a " + root.pod.currentFolder.split("/").join(" \u203a ") : "")
        font.family: "Tahoma"
        font.bold: true
        font.pixelSize: (root.compact ? 14 : 16) * root.unit
        color: "#14283d"
        elide: Text.ElideLeft
    }

    ListView {
        id: documentCenterList
        objectName: "documentCenterList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: heading.bottom
        anchors.topMargin: (root.compact ? 2 : 6) * root.unit
        anchors.bottom: hb_btns.visible ? hb_btns.top : parent.bottom
        anchors.margins: 2 * root.unit
        clip: true
        model: root.pod ? root.pod.documentCenterList : null
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: DocumentCenterRenderer {
            width: documentCenterList.width
            pod: root.pod
            checkBoxScale: root.pod ? root.pod.checkBoxScale : 0.9
        }
        Label {
            anchors.centerIn: parent
            visible: documentCenterList.count === 0
            text: qsTr("This folder is empty")
            font.family: "Verdana"
            font.pixelSize: 13 * root.unit
            color: "#7a93ad"
        }
    }

    Row {
        id: hb_btns
        objectName: "hb_btns"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: (root.compact ? 4 : 8) * root.unit
        spacing: 10 * root.unit
        visible: root.pod ? root.pod.hbBtnsVisible : false
        height: visible ? (root.compact ? 40 : 44) * root.unit : 0
        Button {
            objectName: "btn_UploadFile"
            visible: root.pod ? root.pod.btn_UploadFile.visible : false
            height: parent.height
            text: qsTr("Upload")
            font.family: "Tahoma"
            font.pixelSize: 14 * root.unit
            onClicked: root.pod.btn_UploadFile_clickHandler()
        }
        Button {
            objectName: "btn_downloadFile"
            visible: root.pod ? root.pod.btn_downloadFile.visible : false
            height: parent.height
            text: qsTr("Download")
            font.family: "Tahoma"
            font.pixelSize: 14 * root.unit
            onClicked: root.pod.btn_downloadFile_clickHandler()
        }
        Button {
            objectName: "btn_deleteFile"
            visible: root.pod ? root.pod.btn_deleteFile.visible : false
            height: parent.height
            text: qsTr("Delete")
            font.family: "Tahoma"
            font.pixelSize: 14 * root.unit
            onClicked: root.pod.btn_deleteFile_clickHandler()
        }
    }
}
