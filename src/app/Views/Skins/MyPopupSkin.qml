import QtQuick
import Conference 1.0
import Conference.Theme 1.0

// Frame of the message popup. States: "normal"; "disabled" at half opacity; "closed" and
// "disabledAndClosed" hide the frame (`chrome`). Changes between states fade.
Item {
    id: skin

    property string skinState: "normal"
    default property alias content: contentGroup.data
    readonly property real padding: Theme.gapLarge + Theme.gapTiny
    readonly property alias contentGroup: contentGroup
    readonly property alias chrome: chrome
    readonly property alias background: background

    implicitHeight: contentGroup.childrenRect.height + 2 * padding
    state: skinState

    Rectangle {
        // Drop shadow, behind everything else.
        anchors.fill: parent
        anchors.topMargin: 4 * Theme.unit
        anchors.leftMargin: 2 * Theme.unit
        anchors.rightMargin: -2 * Theme.unit
        anchors.bottomMargin: -6 * Theme.unit
        radius: background.radius
        color: "#33000000"
        opacity: chrome.opacity
    }

    Rectangle {
        id: background
        anchors.fill: parent
        radius: Theme.radiusLarge
        color: Theme.surface
    }

    Rectangle {
        id: chrome
        anchors.fill: parent
        radius: background.radius
        color: "transparent"
        border.color: Theme.brand
        border.width: Math.max(1, 2 * Theme.unit)
    }

    Item {
        id: contentGroup
        anchors.fill: parent
        anchors.margins: skin.padding
    }

    states: [
        State { name: "normal" },
        State {
            name: "disabled"
            PropertyChanges { target: skin; opacity: 0.5 }
        },
        State {
            name: "closed"
            PropertyChanges { target: chrome; opacity: 0 }
        },
        State {
            name: "disabledAndClosed"
            PropertyChanges { target: skin; opacity: 0.5 }
            PropertyChanges { target: chrome; opacity: 0 }
        }
    ]
    transitions: Transition {
        NumberAnimation { properties: "opacity"; duration: 150 }
    }
}
