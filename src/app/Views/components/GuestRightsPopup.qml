import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Conference 1.0
import Conference.Theme 1.0
import Conference.Skins 1.0
import "../Skins"

// Draws a GuestRightsPopup: the title, the twelve boxes in two columns where there is room,
// the commit button and the plain close button.
MyPopupSkin {
    id: root

    property var popup
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property real finger: 48 * unit
    // A phone on its side has less room than twelve boxes need: they scroll between the title
    // and the commit button, which stay in view.
    readonly property real available: (Window.height > 0 ? Window.height : 100000) - 24 * unit

    skinState: popup && popup.isOpen ? "normal" : "closed"
    implicitHeight: column.implicitHeight + 2 * padding

    Column {
        id: column
        width: parent.width
        spacing: 6 * root.unit

        Item {
            width: parent.width
            height: root.finger
            Label {
                objectName: "lblTitle"
                anchors.fill: parent
                anchors.rightMargin: btnClose.width
                text: root.popup ? root.popup.title : ""
                font.family: "Tahoma"
                font.bold: true
                font.pixelSize: 18 * root.unit
                color: "#122b4a"
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            SkinnedButton {
                id: btnClose
                objectName: "btnClose"
                anchors.right: parent.right
                width: root.finger
                height: root.finger
                text: qsTr("Close")
                onClicked: root.popup.btnClose()
                contentItem: CloseButtonSkin {}
            }
        }

        Flickable {
            id: boxArea
            width: parent.width
            height: Math.max(root.finger, Math.min(boxes.height,
                root.available - 2 * root.padding - 2 * root.finger - 2 * column.spacing))
            contentHeight: boxes.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator { }

        Grid {
            id: boxes
            width: parent.width
            columns: width > 420 * root.unit ? 2 : 1
            Repeater {
                model: root.popup ? root.popup.checkBoxes : null
                delegate: CheckBox {
                    required property int index
                    required property string boxName
                    required property string label
                    // The role shares its name with the box's own final property.
                    required property var model
                    objectName: boxName
                    width: boxes.width / boxes.columns
                    height: root.finger
                    text: label
                    checkState: model.checked ? Qt.Checked : Qt.Unchecked
                    nextCheckState: () => checkState
                    font.family: "Verdana"
                    font.pixelSize: 14 * root.unit
                    onClicked: root.popup.checkBoxes.toggle(index)
                }
            }
        }
        }

        Button {
            id: buttonClose
            objectName: "buttonClose"
            width: column.width
            height: root.finger
            text: root.popup ? root.popup.closeLabel : ""
            font.family: "Tahoma"
            font.bold: true
            font.pixelSize: 16 * root.unit
            onClicked: root.popup.buttonClose()
        }
    }
}
