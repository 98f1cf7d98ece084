import QtQuick
import Conference.Theme 1.0
import Conference.Skins 1.0

// A labelled toggle (the meeting screen's pod switches and bar toggles): a gradient face with
// the label, warm when selected. Pressed while selected, and selected at rest, the active-state
// picture lies over the border; both disabled states are drawn at half opacity. The label's
// size follows the layout factor as it is when the label is shown.
Item {
    id: skin

    property var control: null
    property bool selected: false
    property string skinState: control ? SkinRules.toggleState(control.enabled, control.down,
                                                               control.hovered, selected)
                                       : "disabled"
    property string text: ""
    // Set by the states rather than the picture's `visible` (see collapseButtonSkin.qml).
    property bool showsActiveImg: false
    readonly property alias face: face
    readonly property alias activeImg: activeImg
    readonly property alias label: label

    state: skinState
    implicitWidth: label.implicitWidth + 2 * Theme.gapSmall
    implicitHeight: Theme.control

    Rectangle {
        id: face
        anchors.fill: parent
        radius: Theme.radius
        border.width: Math.max(1, Theme.unit)
        border.color: Theme.skinToggleBorder
        gradient: Gradient {
            GradientStop { id: faceTop; position: 0.0; color: Theme.skinToggleTop }
            GradientStop { id: faceBottom; position: 1.0; color: Theme.brand }
        }
    }

    BorderImage {
        id: activeImg
        anchors.fill: parent
        visible: skin.showsActiveImg
        source: "images/toggleActive.svg"
        border { left: 12; top: 12; right: 12; bottom: 12 }
        horizontalTileMode: BorderImage.Stretch
        verticalTileMode: BorderImage.Stretch
    }

    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: Theme.gapTiny
        anchors.rightMargin: Theme.gapTiny
        text: skin.text
        color: Theme.inkOnBrand
        font.family: Theme.titleFamily
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // Narrow phone cells shrink the label rather than cut it.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 9 * Theme.unit
        function applySize() { font.pixelSize = SkinRules.toggleLabelSizeNow() }
        onVisibleChanged: if (visible) applySize()
        Component.onCompleted: if (visible) applySize()
    }

    states: [
        State { name: "up" },
        State {
            name: "over"
            PropertyChanges { target: faceTop; color: Theme.skinToggleOverTop }
        },
        State {
            name: "down"
            PropertyChanges { target: faceTop; color: Theme.skinToggleDownTop }
        },
        State {
            name: "disabled"
            PropertyChanges { target: face; opacity: 0.5 }
            PropertyChanges { target: label; color: Theme.skinDisabledInkOnBrand }
        },
        State {
            name: "upAndSelected"
            PropertyChanges { target: faceTop; color: Theme.skinSelectedTop }
            PropertyChanges { target: faceBottom; color: Theme.accent }
            PropertyChanges { target: label; color: Theme.inkOnAccent }
            PropertyChanges { target: skin; showsActiveImg: true }
        },
        State {
            name: "overAndSelected"
            PropertyChanges { target: faceTop; color: Theme.skinSelectedTop }
            PropertyChanges { target: faceBottom; color: Theme.skinSelectedTop }
            PropertyChanges { target: label; color: Theme.inkOnAccent }
        },
        State {
            name: "downAndSelected"
            PropertyChanges { target: faceTop; color: Theme.accentDark }
            PropertyChanges { target: faceBottom; color: Theme.accent }
            PropertyChanges { target: label; color: Theme.inkOnAccent }
            PropertyChanges { target: skin; showsActiveImg: true }
        },
        State {
            name: "disabledAndSelected"
            PropertyChanges { target: faceTop; color: Theme.skinSelectedTop }
            PropertyChanges { target: faceBottom; color: Theme.accent }
            PropertyChanges { target: face; opacity: 0.5 }
            PropertyChanges { target: label; color: Theme.inkOnAccent }
        }
    ]
}
