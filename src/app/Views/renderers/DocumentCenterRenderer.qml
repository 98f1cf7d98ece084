import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0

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

    // Narrow rows (phones) put the uploader, size and date on a second line under the name,
    // so that the name keeps most of the width.
    readonly property bool wide: width > 520 * unit

    implicitHeight: (wide ? 44 : 52) * unit
    height: implicitHeight
    Accessible.name: fileName
    Accessible.role: Accessible.ListItem

    Rectangle {
        anchors.fill: parent
        color: row.ticked ? Theme.selectedRow : (row.rowIndex % 2 === 0 ? Theme.surface : Theme.surfaceAlt)
    }

    // The check box's cell is a finger wide and the row's height, whatever the box's drawn size.
    Item {
        id: checkCell
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Theme.finger
        // The box fills the cell, so that its touch area is the cell; the mark is drawn small.
        CheckBox {
            id: checkbox
            objectName: "checkbox"
            anchors.fill: parent
            padding: 0
            checked: row.ticked
            visible: !row.isParent
            Accessible.name: qsTr("Select %1").arg(row.fileName)
            // Drawn at the row's size rather than scaled, so that its thin border stays whole.
            indicator: Rectangle {
                x: (checkbox.width - width) / 2
                y: (checkbox.height - height) / 2
                implicitWidth: Math.round(28 * row.unit * row.checkBoxScale)
                implicitHeight: implicitWidth
                radius: 3 * row.unit
                color: Theme.surface
                border.color: checkbox.checked ? Theme.brand : Theme.inkMuted
                border.width: Math.max(1, Math.round(1.5 * row.unit))
                Label {
                    anchors.centerIn: parent
                    visible: checkbox.checked
                    text: "\u2713"
                    font.pixelSize: parent.height * 0.8
                    font.bold: true
                    color: Theme.brand
                }
            }
        }
        MouseArea {
            objectName: "checkboxArea"
            anchors.fill: parent
            enabled: !row.isParent
            Accessible.role: Accessible.CheckBox
            Accessible.name: checkbox.Accessible.name
            // The pod owns the tick; the box only shows it.
            onClicked: row.pod.checkBoxTapped(row.rowIndex)
        }
    }

    Label {
        id: icon
        anchors.left: checkCell.right
        anchors.verticalCenter: lblFileName.verticalCenter
        width: 22 * row.unit
        text: row.isParent ? "\u2191" : (row.folder ? "\u25a0" : "\u25a1")
        color: row.folder ? Theme.brandLight : Theme.inkMuted
        font.pixelSize: Theme.subtitleSize
        Accessible.role: Accessible.Graphic
        Accessible.name: row.isParent ? qsTr("Parent folder") : (row.folder ? qsTr("Folder") : qsTr("File"))
        horizontalAlignment: Text.AlignHCenter
    }

    Label {
        id: lblFileName
        objectName: "lblFileName"
        anchors.left: icon.right
        anchors.leftMargin: 4 * row.unit
        anchors.right: row.wide ? details.left : parent.right
        anchors.rightMargin: 8 * row.unit
        y: row.wide || row.isParent ? (row.height - height) / 2 : 6 * row.unit
        text: row.fileName
        font.family: Theme.textFamily
        font.pixelSize: Theme.bodySize
        font.underline: !row.folder
        color: row.folder ? Theme.ink : Theme.link
        // A long name gives way at its end; the rest of the row keeps its place.
        elide: Text.ElideRight
        property bool mayElide: true
    }
    MouseArea {
        objectName: "nameArea"
        x: lblFileName.x
        width: Math.max(lblFileName.contentWidth, 44 * row.unit)
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        Accessible.role: row.folder ? Accessible.Button : Accessible.Link
        Accessible.name: row.isParent ? qsTr("Parent folder") : row.fileName
        onClicked: row.pod.nameTapped(row.rowIndex)
    }

    Row {
        id: details
        anchors.right: parent.right
        anchors.rightMargin: 8 * row.unit
        y: row.wide ? (row.height - height) / 2 : lblFileName.y + lblFileName.height + 2 * row.unit
        spacing: 10 * row.unit
        visible: !row.isParent
        Label {
            id: lblUserName
            objectName: "lblUserName"
            width: row.wide ? Math.min(130 * row.unit, row.width * 0.18)
                            : Math.max(0, row.width - lblFileName.x - 8 * row.unit
                                          - lblFileSize.width - lblDate.width - 20 * row.unit)
            text: row.userName
            font.family: Theme.textFamily
            font.pixelSize: Theme.captionSize
            color: Theme.inkMuted
            elide: Text.ElideRight
            property bool mayElide: true
        }
        Label {
            id: lblFileSize
            objectName: "lblFileSize"
            width: row.wide ? 76 * row.unit : implicitWidth
            text: row.fileSize
            font.family: Theme.textFamily
            font.pixelSize: Theme.captionSize
            color: Theme.inkMuted
            horizontalAlignment: Text.AlignRight
        }
        Label {
            id: lblDate
            objectName: "lblDate"
            width: row.wide ? 128 * row.unit : implicitWidth
            text: row.fileDate
            font.family: Theme.textFamily
            font.pixelSize: Theme.captionSize
            color: Theme.inkMuted
            elide: Text.ElideRight
            property bool mayElide: true
        }
    }
}
