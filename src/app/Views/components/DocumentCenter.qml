import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0
import "../renderers"
import "podparts"

// Draws a DocumentCenter pod: the current folder, the list of its rows and the button row.
// A short, wide pod (a phone held sideways) sets the buttons beside the folder's name, so that
// the list keeps the height.
Rectangle {
    id: root

    property var pod
    readonly property real unit: Scaling.SCALING_FACTOR
    // Short and wide enough: the buttons stand beside the folder's name.
    readonly property bool compact: height < 320 * unit && width >= 380 * unit
    readonly property real pad: Theme.gapSmall

    radius: Theme.radiusLarge
    color: Theme.surface
    border.color: Theme.outline
    border.width: Math.max(1, unit)
    clip: true

    Item {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: root.pad
        height: root.compact ? Theme.control : heading.implicitHeight

        Label {
            id: heading
            objectName: "lblFolder"
            anchors.left: parent.left
            width: parent.width - (root.compact && hb_btns.visible ? hb_btns.width + root.pad : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Documents") + (root.pod && root.pod.currentFolder !== ""
                                        ? " \u203a " + root.pod.currentFolder.split("/").join(" \u203a ") : "")
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: root.compact ? Theme.labelSize : Theme.subtitleSize
            color: Theme.ink
            // A deep folder keeps its own name and loses the path's start.
            elide: Text.ElideLeft
            property bool mayElide: true
        }
    }

    ListView {
        id: documentCenterList
        objectName: "documentCenterList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: top.bottom
        anchors.topMargin: root.pad
        anchors.bottom: hb_btns.visible && !root.compact ? hb_btns.top : parent.bottom
        anchors.bottomMargin: root.pad
        anchors.leftMargin: Math.max(1, root.unit)
        anchors.rightMargin: Math.max(1, root.unit)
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
            font.family: Theme.textFamily
            font.pixelSize: Theme.bodySize
            color: Theme.inkMuted
        }
    }

    Row {
        id: hb_btns
        objectName: "hb_btns"
        // Placed by x and y: anchors that come and go with the layout would leave a stretched
        // height behind.
        x: root.compact ? root.width - width - root.pad : (root.width - width) / 2
        y: root.compact ? root.pad : root.height - height - root.pad
        spacing: root.pad
        visible: root.pod ? root.pod.hbBtnsVisible : false
        height: visible ? Theme.control : 0
        PodButton {
            objectName: "btn_UploadFile"
            leftPadding: root.compact ? Theme.gapSmall : Theme.gap
            rightPadding: leftPadding
            font.pixelSize: root.compact ? Theme.bodySize : Theme.labelSize
            visible: root.pod ? root.pod.btn_UploadFile.visible : false
            height: parent.height
            primary: true
            text: qsTr("Upload")
            onClicked: root.pod.btn_UploadFile_clickHandler()
        }
        PodButton {
            objectName: "btn_downloadFile"
            leftPadding: root.compact ? Theme.gapSmall : Theme.gap
            rightPadding: leftPadding
            font.pixelSize: root.compact ? Theme.bodySize : Theme.labelSize
            visible: root.pod ? root.pod.btn_downloadFile.visible : false
            height: parent.height
            text: qsTr("Download")
            onClicked: root.pod.btn_downloadFile_clickHandler()
        }
        PodButton {
            objectName: "btn_deleteFile"
            leftPadding: root.compact ? Theme.gapSmall : Theme.gap
            rightPadding: leftPadding
            font.pixelSize: root.compact ? Theme.bodySize : Theme.labelSize
            visible: root.pod ? root.pod.btn_deleteFile.visible : false
            height: parent.height
            text: qsTr("Delete")
            onClicked: root.pod.btn_deleteFile_clickHandler()
        }
    }
}
