import QtQuick
import QtQuick.Controls
import Conference 1.0
import Conference.Theme 1.0
import "../Skins"

// Draws a MyPopupComponent: heading, message, the optional check box and the close button.
MyPopupSkin {
    id: root

    property var popup
    // The popup's layer darkens the screen below unless that screen does it itself.
    readonly property bool dimsBehind: popup ? popup.dimsScreen : false

    skinState: popup && popup.isOpen ? "normal" : "closed"
    implicitHeight: column.implicitHeight + 2 * padding

    // Words are broken between words only: a hyphen inside a word ("Wi-Fi") is joined to the
    // letters on both sides, so that no line ends inside the word. The text itself is not
    // changed; only the drawing gets the invisible joiners.
    function unbroken(text) {
        return text.replace(/(\w)-(?=\w)/g, "$1-\u2060")
    }

    Column {
        id: column
        width: parent.width
        spacing: Theme.gap

        Label {
            id: lblHeading
            objectName: "lblHeading"
            width: parent.width
            text: root.popup ? root.unbroken(root.popup.title) : ""
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Theme.subtitleSize
            color: Theme.ink
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.Heading
        }

        Label {
            id: labelMessage
            objectName: "labelMessage"
            width: parent.width
            text: root.popup ? root.unbroken(root.popup.message) : ""
            // The body of every text in the client, in the theme's face for running text.
            font.family: Theme.textFamily
            font.pixelSize: Theme.bodySize
            color: Theme.ink
            wrapMode: Text.WordWrap
            Accessible.name: root.popup ? root.popup.message : ""
            horizontalAlignment: Text.AlignHCenter
            visible: text.length > 0
        }

        // Hidden and taking no room except in the check-box mode.
        CheckBox {
            id: chkNoShow
            objectName: "chkNoShow"
            visible: root.popup ? root.popup.checkBoxVisible : false
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, implicitWidth)
            height: Math.max(implicitHeight, Theme.finger)
            text: root.popup ? root.popup.noShowMessage : ""
            font.family: Theme.textFamily
            font.pixelSize: Theme.bodySize
            palette.text: Theme.ink
            palette.windowText: Theme.ink
            palette.base: Theme.surface
            palette.mid: Theme.inkMuted
            checked: root.popup ? root.popup.checked : false
            onToggled: root.popup.checkBoxPressed(checked)
            Accessible.name: text
            Accessible.role: Accessible.CheckBox
            KeyNavigation.tab: buttonClose
            KeyNavigation.down: buttonClose
            FocusRing { radiusOfTarget: Theme.gapTiny }
        }

        Button {
            id: buttonClose
            objectName: "buttonClose"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, Math.max(implicitWidth, parent.width * 0.4, Theme.finger))
            height: Theme.control
            leftPadding: Theme.gapLarge
            rightPadding: Theme.gapLarge
            text: root.popup ? root.popup.closeLabel : ""
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Theme.labelSize
            onClicked: root.popup.buttonClosePressed()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            KeyNavigation.backtab: chkNoShow.visible ? chkNoShow : null
            KeyNavigation.up: chkNoShow.visible ? chkNoShow : null
            Accessible.name: text
            Accessible.role: Accessible.Button
            background: Rectangle {
                radius: Theme.radius
                color: buttonClose.down ? Theme.brandDark : Theme.brand
            }
            contentItem: Label {
                text: buttonClose.text
                font: buttonClose.font
                color: Theme.inkOnBrand
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            FocusRing { }
        }
    }

    // Enter closes the popup at once; the layer below keeps every other key from the screen.
    function focusButton() {
        if (buttonClose && root.popup && root.popup.isOpen)
            buttonClose.forceActiveFocus()
    }
    Component.onCompleted: Qt.callLater(focusButton)
}
