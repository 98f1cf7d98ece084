import QtQuick
import QtMultimedia
import Conference.Theme 1.0

// A camera tile: the attendee's picture (the own camera mirrored, as people see themselves),
// their name and a crossed microphone when they send no sound, a ring while they speak, and
// until the first picture their initials on a calm background with a small busy sign. A double
// tap shows it over the whole stage and back.
Rectangle {
    id: tileBox

    property var tile
    // On the stage the name stands larger and the tile has no rounded corners.
    property bool staged: false

    color: "#1d3550"
    radius: staged ? 0 : Theme.radius
    clip: true
    Accessible.name: tile ? (tile.selfView ? qsTr("Your camera") : qsTr("Camera of %1").arg(tile.displayName)) : ""
    Accessible.role: Accessible.Graphic
    Accessible.description: staged ? qsTr("Double tap to leave full screen") : qsTr("Double tap for full screen")

    // Waiting for the first picture.
    Rectangle {
        anchors.centerIn: parent
        visible: !tileBox.tile || !tileBox.tile.hasPicture
        width: Math.min(parent.width, parent.height) * 0.42
        height: width
        radius: width / 2
        color: "#3a5f86"
        Text {
            anchors.centerIn: parent
            text: tileBox.tile ? tileBox.tile.initials : ""
            color: Theme.inkOnBrand
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Math.max(Theme.bodySize, parent.height * 0.38)
        }
        // A small turning ring: the picture is on its way. Its frame does not turn and leaves a
        // margin, so that the area whose look changes from frame to frame holds all of the ring.
        Item {
            objectName: "tileWaitingFrame"
            property bool volatileLook: true
            anchors.left: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: waitingRing.width + 2 * Theme.gapTiny
            height: width
            Rectangle {
                id: waitingRing
                objectName: "tileWaiting"
                anchors.centerIn: parent
                width: 18 * Theme.unit
                height: width
                radius: width / 2
                color: "transparent"
                border.color: Theme.inkOnBrand
                border.width: Math.max(2, 2 * Theme.unit)
                Accessible.role: Accessible.Animation
                Accessible.name: qsTr("Waiting for the picture")
                Rectangle {
                    width: parent.width / 2.2
                    height: width
                    radius: width / 2
                    color: tileBox.color
                    anchors.top: parent.top
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                RotationAnimator on rotation {
                    running: waitingRing.visible
                    from: 0
                    to: 360
                    duration: 1200
                    loops: Animation.Infinite
                }
            }
        }
    }

    VideoOutput {
        id: output
        anchors.fill: parent
        visible: tileBox.tile ? tileBox.tile.hasPicture : false
        fillMode: tileBox.staged ? VideoOutput.PreserveAspectFit : VideoOutput.PreserveAspectCrop
        transform: Scale {
            origin.x: output.width / 2
            xScale: tileBox.tile && tileBox.tile.selfView ? -1 : 1
        }
        Component.onCompleted: if (tileBox.tile) tileBox.tile.surface.videoSink = output.videoSink
    }

    // The speaking ring.
    Rectangle {
        objectName: "speakingRing"
        anchors.fill: parent
        radius: tileBox.radius
        color: "transparent"
        visible: tileBox.tile ? tileBox.tile.speaking : false
        border.color: Theme.accent
        border.width: 3 * Theme.unit
    }

    // Name and microphone, on a dark band that keeps them readable over any picture.
    Rectangle {
        id: nameBand
        objectName: "tileName"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: Theme.gapTiny
        readonly property real micRoom: mutedIcon.visible ? mutedIcon.width + nameRow.spacing : 0
        width: Math.min(parent.width - 2 * Theme.gapTiny, micRoom + nameText.implicitWidth + 2 * Theme.gapTiny)
        height: nameText.implicitHeight + Theme.gapTiny
        radius: Theme.radius / 2
        color: "#b3000000"
        Row {
            id: nameRow
            anchors.left: parent.left
            anchors.leftMargin: Theme.gapTiny
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.gapTiny
            Image {
                id: mutedIcon
                objectName: "tileMuted"
                visible: tileBox.tile ? !tileBox.tile.micOn : false
                anchors.verticalCenter: parent.verticalCenter
                width: nameText.font.pixelSize
                height: width
                sourceSize: Qt.size(width, height)
                source: "qrc:/app/Views/Skins/images/bar/mic_off_light.svg"
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Microphone off")
            }
            Text {
                id: nameText
                // A long name is cut at its end on purpose.
                property bool mayElide: true
                width: Math.max(0, nameBand.width - 2 * Theme.gapTiny - nameBand.micRoom)
                text: tileBox.tile ? (tileBox.tile.selfView ? qsTr("%1 (you)").arg(tileBox.tile.displayName)
                                                             : tileBox.tile.displayName) : ""
                color: Theme.inkOnBrand
                font.family: Theme.textFamily
                font.pixelSize: tileBox.staged ? Theme.labelSize : Theme.captionSize
                elide: Text.ElideRight
            }
        }
    }

    TapHandler {
        onDoubleTapped: if (tileBox.tile) tileBox.tile.doubleTap()
    }
}
