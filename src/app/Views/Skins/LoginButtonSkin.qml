import QtQuick
import Conference.Theme 1.0
import Conference.Skins 1.0

// A drawn button with its label: a warm gradient face and a gloss, their corners rounded by
// the button's "cornerRadius" style. Disabled, the face is drawn at half opacity while the
// label keeps a readable ink, so that the button still says what it would do.
Item {
    id: skin

    property var control: null
    property string skinState: control ? SkinRules.buttonState(control.enabled, control.down,
                                                               control.hovered)
                                       : "disabled"
    property real cornerRadius: 2
    property string text: ""
    property alias font: label.font
    readonly property alias face: face
    readonly property alias gloss: gloss
    readonly property alias label: label

    state: skinState
    implicitWidth: label.implicitWidth + 2 * Theme.gapLarge
    implicitHeight: Theme.control

    // Assigned rather than bound: the shapes follow the style each time it changes.
    function applyCornerRadius() {
        face.radius = cornerRadius
        gloss.radius = Math.max(0, cornerRadius - face.border.width)
    }
    onCornerRadiusChanged: applyCornerRadius()
    Component.onCompleted: applyCornerRadius()

    Rectangle {
        id: face
        anchors.fill: parent
        border.width: Math.max(1, Theme.unit)
        border.color: Theme.accentDark
        gradient: Gradient {
            GradientStop { id: faceTop; position: 0.0; color: Theme.skinLoginTop }
            GradientStop { id: faceBottom; position: 1.0; color: Theme.skinLoginBottom }
        }
        Rectangle {
            id: gloss
            x: face.border.width
            y: face.border.width
            width: parent.width - 2 * x
            height: parent.height * 0.45
            color: "#ffffff"
            opacity: 0.3
        }
    }

    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: Theme.gapSmall
        anchors.rightMargin: Theme.gapSmall
        text: skin.text
        color: Theme.skinLabelUp
        font.family: Theme.titleFamily
        font.bold: true
        font.pixelSize: Theme.subtitleSize
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    states: [
        State { name: "up" },
        State {
            name: "over"
            PropertyChanges { target: faceTop; color: Theme.skinLoginOverTop }
            PropertyChanges { target: label; color: Theme.ink }
        },
        State {
            name: "down"
            PropertyChanges { target: faceTop; color: Theme.skinLoginDownTop }
            PropertyChanges { target: faceBottom; color: Theme.skinLoginDownBottom }
            PropertyChanges { target: gloss; opacity: 0.1 }
            PropertyChanges { target: label; color: Theme.ink }
        },
        State {
            name: "disabled"
            PropertyChanges { target: face; opacity: 0.5 }
            PropertyChanges { target: label; color: Theme.disabledInk }
        }
    ]
}
