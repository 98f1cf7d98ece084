import QtQuick
import QtQuick.Controls
import Conference 1.0

// One row of the document list: the check box, the name (a tap acts on the row), the uploader,
// the size and the date. Taps go to the pod by row number.
Item {
    id: row

    property var pod
    // The row's fields, by the list model's role names.
    required property int index
    required property var model
    readonly property int rowIndex: index
    readonly property string fileName: model.ActualFileName
    readonly property string fileType: model.FileType
    readonly property string fileSize: model.FileSize
    readonly property string userName: model.UserName
    readonly property string fileDate: model.FileDate
    readonly property bool ticked: model.selected
    readonly property bool isParent: model.isParent
    property real checkBoxScale: 0.9
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool folder: fileType === "Directory" || isParent

    implicitHeight: 44 * unit
    height: implicitHeight
    Accessible.name: fileName
    Accessible.role: Accessible.ListItem

    Rectangle {
        anchors.fill: parent
        color: row.ticked ? "#e3eefa" : (row.rowIndex % 2 === 0 ? "#ffffff" : "#f6f9fc")
    }

    CheckBox {
        id: checkbox
        objectName: "checkbox"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        scale: row.checkBoxScale
        checked: row.ticked
        visible: !row.isParent
        Accessible.name: qsTr("Select %1").arg(row.fileName)
        // The pod owns the tick; the box only shows it.
        onClicked: {
            checked = Qt.binding(function() { return row.ticked })
            row.pod.checkBoxTapped(row.rowIndex)
        }
    }

    Label {
        id: icon
        anchors.left: checkbox.right
        anchors.verticalCenter: parent.verticalCenter
        width: 22 * row.unit
        text: row.isParent ? "\u2191" : (row.folder ? "\u25a0" : "\u25a1")
        color: row.folder ? "#e0a526" : "#7a93ad"
        font.pixelSize: 16 * row.unit
        horizontalAlignment: Text.AlignHCenter
    }

    Label {
        id: lblFileName
        objectName: "lblFileName"
        anchors.left: icon.right
        anchors.leftMargin: 4 * row.unit
        anchors.right: details.left
        anchors.rightMargin: 8 * row.unit
        anchors.verticalCenter: parent.verticalCenter
        text: row.fileName
        font.family: "Verdana"
        font.pixelSize: 14 * row.unit
        font.underline: !row.folder
        color: row.folder ? "#14283d" : "#14508a"
        elide: Text.ElideMiddle
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6 * row.unit
            onClicked: row.pod.nameTapped(row.rowIndex)
        }
    }

    Row {
        id: details
        anchors.right: parent.right
        anchors.rightMargin: 8 * row.unit
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10 * row.unit
        Label {
            id: lblUserName
            objectName: "lblUserName"
            width: Math.min(110 * row.unit, row.width * 0.18)
            text: row.userName
            font.family: "Verdana"
            font.pixelSize: 12 * row.unit
            color: "#51657a"
            elide: Text.ElideRight
            visible: row.width > 420 * row.unit
        }
        Label {
            id: lblFileSize
            objectName: "lblFileSize"
            width: 76 * row.unit
            text: row.fileSize
            font.family: "Verdana"
            font.pixelSize: 12 * row.unit
            color: "#51657a"
            horizontalAlignment: Text.AlignRight
        }
        Label {
            id: lblDate
            objectName: "lblDate"
            width: 128 * row.unit
            text: row.fileDate
            font.family: "Verdana"
            font.pixelSize: 12 * row.unit
            color: "#51657a"
            elide: Text.ElideRight
            visible: row.width > 300 * row.unit
        }
    }
}
