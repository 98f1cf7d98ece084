import QtQuick
import Conference.Theme 1.0
import Conference.Skins 1.0

// A skin of four states (up, over, down, disabled) that all look the same: a picture, and
// where the skin has them a mark and a label. It stays "disabled" until its button sets the
// state, through `control` or by writing `skinState`.
Item {
    id: skin

    property var control: null
    property string skinState: control ? SkinRules.buttonState(control.enabled, control.down,
                                                               control.hovered)
                                       : "disabled"
    property alias source: picture.source
    property alias markSource: mark.source
    property string text: ""
    property color textColor: Theme.ink
    property real pictureSize: Theme.skinPicture
    readonly property alias picture: picture
    readonly property alias mark: mark
    readonly property alias label: label

    state: skinState
    // From the parts' own sizes: the label is as wide as the skin lets it be.
    implicitWidth: {
        const parts = [mark.visible ? mark.width : 0, picture.visible ? picture.width : 0,
                       label.visible ? label.implicitWidth : 0].filter(w => w > 0)
        return parts.reduce((sum, w) => sum + w, 0) + Math.max(0, parts.length - 1) * row.spacing
    }
    implicitHeight: Math.max(pictureSize, label.implicitHeight)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Theme.gapTiny
        Image {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            visible: source != ""
            width: Theme.skinMark
            height: Theme.skinMark
            sourceSize.width: width
            sourceSize.height: height
        }
        Image {
            id: picture
            anchors.verticalCenter: parent.verticalCenter
            visible: source != ""
            width: skin.pictureSize
            height: skin.pictureSize
            sourceSize.width: width
            sourceSize.height: height
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            visible: text !== ""
            width: Math.min(implicitWidth, Math.max(0, skin.width - x))
            text: skin.text
            color: skin.textColor
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Theme.bodySize
            elide: Text.ElideRight
        }
    }

    states: [
        State { name: "up" },
        State { name: "over" },
        State { name: "down" },
        State { name: "disabled" }
    ]
}
