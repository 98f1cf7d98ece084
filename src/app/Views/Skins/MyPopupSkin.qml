import QtQuick
import Conference 1.0

// Frame of the message popup. States: "normal"; "disabled" at half opacity; "closed" and
// "disabledAndClosed" hide the frame (`chrome`). Changes between states fade.
Item {
    id: skin

    property string skinState: "normal"
    default property alias content: contentGroup.data
    readonly property real padding: 16 * Scaling.SCALING_FACTOR
    readonly property alias contentGroup: contentGroup
    readonly property alias chrome: chrome
    readonly property alias background: background

    implicitHeight: contentGroup.childrenRect.height + 2 * padding
    state: skinState

    Rectangle {
        // Drop shadow, behind everything else.
        anchors.fill: parent
        anchors.topMargin: 4 * Scaling.SCALING_FACTOR
        anchors.leftMargin: 2 * Scaling.SCALING_FACTOR
        anchors.rightMargin: -2 * Scaling.SCALING_FACTOR
        anchors.bottomMargin: -6 * Scaling.SCALING_FACTOR
        radius: background.radius
        color: "#33000000"
        opacity: chrome.opacity
    }

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 10 * Scaling.SCALING_FACTOR
        color: "#ffffff"
    }

    Rectangle {
        id: chrome
        anchors.fill: parent
        radius: background.radius
        color: "transparent"
        border.color: "#1f6fd1"
        border.width: Math.max(1, 2 * Scaling.SCALING_FACTOR)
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
