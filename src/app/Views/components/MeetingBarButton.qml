import QtQuick
import QtQuick.Controls
import Conference.Theme 1.0

// One control of the meeting's bottom bar: an icon over a short label, at least a finger on
// each side. Its kind sets its look, so that the kinds never look alike:
// - "segment": one of the pod switches, inside the segmented control; `on` is the pod shown;
// - "toggle": the microphone or the camera, a filled button when on, white with a red crossed
//   icon when off;
// - "plain": opens something (a sheet); `on` while it is open;
// - "danger": Leave, red.
AbstractButton {
    id: control

    property string kind: "plain"
    property string glyphName: ""
    property string glyphOff: ""
    property string label: ""
    property bool on: false
    // A number drawn on the icon's corner (unread chat lines); none at 0.
    property int badge: 0

    readonly property bool lightFace: (kind === "segment" && on) || (kind === "toggle" && !on)
    readonly property color faceColor: kind === "danger" ? Theme.danger
                                     : kind === "toggle" ? (on ? Theme.brandLight : Theme.surface)
                                     : on ? Theme.surface : "transparent"
    readonly property color inkColor: lightFace || (kind === "plain" && on) ? Theme.ink : Theme.inkOnBrand
    readonly property string iconColour: kind === "toggle" && !on ? "danger"
                                       : (lightFace || (kind === "plain" && on)) ? "dark" : "light"

    implicitWidth: Math.max(Theme.finger, labelText.implicitWidth + 2 * Theme.gapSmall)
    implicitHeight: Math.max(Theme.finger, 20 * Theme.unit + labelText.implicitHeight + 3 * Theme.gapTiny)
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: kind === "segment" || kind === "toggle" || kind === "plain"
    Accessible.checked: on
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: Theme.radius
        color: control.faceColor
        opacity: control.enabled ? 1 : 0.55
        border.width: control.visualFocus ? Theme.focusRingWidth
                      : control.kind === "toggle" ? Math.max(1, Theme.unit) : 0
        border.color: control.visualFocus ? Theme.focusRing : Theme.skinToggleBorder
        // A press darkens whatever face the control has.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "#33000000"
            visible: control.down
        }
    }

    contentItem: Item {
        Image {
            id: glyph
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: labelText.top
            anchors.bottomMargin: Theme.gapTiny / 2
            width: 20 * Theme.unit
            height: width
            sourceSize: Qt.size(width, height)
            source: {
                const name = control.kind === "toggle" && !control.on && control.glyphOff !== ""
                           ? control.glyphOff : control.glyphName
                return name === "" ? "" : "qrc:/app/Views/Skins/images/bar/" + name + "_" + control.iconColour + ".svg"
            }
            opacity: control.enabled ? 1 : 0.55
            Accessible.ignored: true
            Rectangle {
                objectName: "badge"
                visible: control.badge > 0
                anchors.left: parent.right
                anchors.leftMargin: -6 * Theme.unit
                anchors.bottom: parent.verticalCenter
                height: 16 * Theme.unit
                width: Math.max(height, badgeText.implicitWidth + 8 * Theme.unit)
                radius: height / 2
                color: Theme.danger
                border.color: Theme.inkOnBrand
                border.width: Math.max(1, Theme.unit)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: control.badge > 99 ? "99+" : String(control.badge)
                    color: Theme.inkOnBrand
                    font.family: Theme.titleFamily
                    font.bold: true
                    font.pixelSize: 10 * Theme.unit
                }
            }
        }
        Text {
            id: labelText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.gapTiny
            text: control.label
            color: control.inkColor
            opacity: control.enabled ? 1 : 0.7
            font.family: Theme.titleFamily
            font.bold: control.on
            font.pixelSize: Theme.captionSize
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }
}
