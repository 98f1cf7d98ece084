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
    readonly property real unit: Theme.unit
    readonly property real finger: Theme.control
    // A phone on its side has less room than twelve boxes need: they scroll between the title
    // and the commit button, which stay in view.
    readonly property real available: (Window.height > 0 ? Window.height : 100000) - 24 * unit

    skinState: popup && popup.isOpen ? "normal" : "closed"

    // Dims the screen behind the popup (the layer the shell opens it in), so that the popup
    // reads as the one thing to answer now.
    Rectangle {
        objectName: "popupBackdrop"
        parent: root.parent ? root.parent.parent : null
        anchors.fill: parent
        z: -1
        visible: root.popup ? root.popup.isOpen : false
        color: Theme.backdrop
    }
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
                font.family: Theme.titleFamily
                font.bold: true
                font.pixelSize: Theme.titleSize
                color: Theme.ink
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Theme.labelSize
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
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
            Accessible.role: Accessible.Grouping
            Accessible.name: qsTr("Rights of every guest")
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator { }

            Grid {
                id: boxes
                width: parent.width
                columns: width > 420 * root.unit ? 2 : 1
                Repeater {
                    model: root.popup ? root.popup.checkBoxes : null
                    delegate: RightsCheckBox {
                        required property int index
                        required property string boxName
                        required property string label
                        // The role shares its name with the box's own final property.
                        required property var model
                        objectName: boxName
                        width: boxes.width / boxes.columns
                        text: label
                        ticked: model.checked
                        onClicked: root.popup.checkBoxes.toggle(index)
                    }
                }
            }
        }

        // The commit button, the one primary action of the popup.
        Button {
            id: buttonClose
            objectName: "buttonClose"
            width: column.width
            height: root.finger
            text: root.popup ? root.popup.closeLabel : ""
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Theme.subtitleSize
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: root.popup.buttonClose()
            background: Rectangle {
                radius: Theme.radius
                color: buttonClose.down ? Theme.brandDark : Theme.brand
                border.color: Theme.focusRing
                border.width: buttonClose.visualFocus ? Theme.focusRingWidth : 0
            }
            contentItem: Text {
                text: buttonClose.text
                font: buttonClose.font
                color: Theme.inkOnBrand
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
