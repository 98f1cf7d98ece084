import QtQuick
import Conference.Theme 1.0
import Conference.Skins 1.0

// Draws the collapse toggle's skin (its state is the C++ collapseButtonSkin in `model`): the
// picture of its image element while not selected, the arrow while selected, half opacity in
// both disabled states, and the opacity that the blink pulses.
Item {
    id: skin

    property var model: null
    property var control: null
    property bool selected: false
    property string skinState: control ? SkinRules.toggleState(control.enabled, control.down,
                                                               control.hovered, selected)
                                       : "disabled"
    property real stateOpacity: 1
    // Set by the states rather than the images' `visible`, which reads back as the effective
    // visibility and so would be restored wrongly by a state left before the skin was shown.
    property bool showsArrow: false
    property real pictureSize: Theme.skinPicture
    readonly property alias upImgCtnr: upImgCtnr
    readonly property alias selectedImg: selectedImg

    state: skinState
    opacity: stateOpacity * (model ? model.opacity : 1)
    implicitWidth: pictureSize
    implicitHeight: pictureSize

    Image {
        id: upImgCtnr
        anchors.centerIn: parent
        width: skin.pictureSize
        height: skin.pictureSize
        sourceSize.width: width
        sourceSize.height: height
        visible: !skin.showsArrow
        source: skin.model ? skin.model.upImgCtnr.source : "images/collapse.svg"
    }
    Image {
        id: selectedImg
        anchors.centerIn: parent
        visible: skin.showsArrow
        width: skin.pictureSize
        height: skin.pictureSize
        sourceSize.width: width
        sourceSize.height: height
        source: Qt.resolvedUrl("images/collapse_selected.svg")
    }

    states: [
        State { name: "up" },
        State { name: "over" },
        State { name: "down" },
        State {
            name: "disabled"
            PropertyChanges { target: skin; stateOpacity: 0.5 }
        },
        State {
            name: "upAndSelected"
            PropertyChanges { target: skin; showsArrow: true }
        },
        State {
            name: "overAndSelected"
            PropertyChanges { target: skin; showsArrow: true }
        },
        State {
            name: "downAndSelected"
            PropertyChanges { target: skin; showsArrow: true }
        },
        State {
            name: "disabledAndSelected"
            PropertyChanges { target: skin; showsArrow: true }
            PropertyChanges { target: skin; stateOpacity: 0.5 }
        }
    ]
}
