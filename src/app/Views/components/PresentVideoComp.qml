import QtQuick
import QtQuick.Controls
import QtMultimedia
import Conference 1.0
import Conference.Skins 1.0
import Conference.Theme 1.0
import "podparts"

// Draws a PresentVideoComp: on a host's device the form that adds a link, then the player
// area with the site's player (made inside the area by the pod), the stream's picture, the
// buffering message and the cover that takes every touch. Sizes are reported to the pod,
// which places everything.
Rectangle {
    id: root
    property var pod
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool host: pod ? pod.isHost : false
    readonly property real pad: Theme.gapSmall
    radius: Theme.radiusLarge
    color: Theme.surface
    border.color: Theme.outline
    border.width: Math.max(1, unit)

    Column {
        id: hostBar
        objectName: "mainControl"
        visible: root.host
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: root.pad
        spacing: root.pad
        // A pod wide enough sets the two fields side by side.
        readonly property bool wide: width >= 380 * root.unit

        Row {
            visible: root.pod ? root.pod.mainControlVisible : false
            spacing: root.pad
            PodButton {
                objectName: "btn_openAddForm"
                text: qsTr("Add a video link")
                onClicked: root.pod.btn_openAddForm_clickHandler()
            }
        }
        Flow {
            objectName: "addVideoControl"
            visible: root.pod ? root.pod.addVideoControlVisible : false
            width: parent.width
            spacing: root.pad
            PodField {
                objectName: "tiVideoName"
                width: hostBar.wide ? Math.min(240 * root.unit, (parent.width - parent.spacing) * 0.38)
                                    : parent.width
                placeholderText: qsTr("Name")
                text: root.pod ? root.pod.tiVideoName : ""
                onTextEdited: root.pod.tiVideoName = text
            }
            PodField {
                objectName: "tiVideoUrl"
                width: hostBar.wide ? parent.width - parent.spacing
                                      - Math.min(240 * root.unit, (parent.width - parent.spacing) * 0.38)
                                    : parent.width
                placeholderText: qsTr("Video link or stream name")
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                text: root.pod ? root.pod.tiVideoUrl : ""
                onTextEdited: root.pod.tiVideoUrl = text
            }
            PodButton {
                objectName: "btn_add"
                primary: true
                text: qsTr("Add")
                onClicked: root.pod.btn_add_clickHandler()
            }
            PodButton {
                objectName: "btn_remove"
                text: qsTr("Remove")
                onClicked: root.pod.btn_remove_clickHandler()
            }
            PodButton {
                objectName: "btn_closeAddForm"
                text: qsTr("Close")
                onClicked: root.pod.btn_closeAddForm_clickHandler()
            }
        }
        // The host's playback buttons have nothing to steer (the guests follow the presenter's
        // record); the pod hides them whenever it is shown.
        Row {
            objectName: "playerControls"
            visible: root.pod ? root.pod.playerControlsVisible : false
            spacing: 6 * root.unit
            SkinnedButton {
                objectName: "btn_play"
                text: qsTr("Play")
                contentItem: PlayButtonSkin {}
            }
            SkinnedButton {
                objectName: "btn_pause"
                text: qsTr("Pause")
                contentItem: PauseButtonSkin {}
            }
            SkinnedButton {
                objectName: "btn_stop"
                text: qsTr("Stop")
                contentItem: StopButtonSkin {}
            }
            SkinnedButton {
                objectName: "btn_volume"
                text: qsTr("Volume")
                contentItem: VolumeButtonSkin {}
            }
        }
    }

    Item {
        id: videoPlayer
        objectName: "videoPlayer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.top: root.host ? hostBar.bottom : parent.top
        anchors.margins: root.pad
        clip: true
        // The site's player is a real web page: its pixels differ from run to run.
        property bool volatileLook: true
        function report() {
            if (root.pod)
                root.pod.setPlayerAreaSize(width, height)
        }
        onWidthChanged: report()
        onHeightChanged: report()
        Component.onCompleted: {
            if (root.pod)
                root.pod.setPlayerHost(videoPlayer)
            report()
        }

        Rectangle {
            anchors.fill: parent
            color: Theme.brandDark
            radius: Theme.radius
        }
        Label {
            objectName: "playerNote"
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.gap
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Theme.textFamily
            font.pixelSize: Theme.bodySize
            color: Theme.inkOnBrand
            visible: root.pod ? (!root.pod.playerVisible && !root.pod.videoObjectVisible) : true
            text: root.pod && root.pod.playerMessage !== "" ? root.pod.playerMessage
                                                          : qsTr("No video is playing")
        }
        VideoOutput {
            id: streamOutput
            objectName: "videoObject"
            readonly property var surface: root.pod ? root.pod.videoObject : null
            readonly property rect place: root.pod ? root.pod.videoObjectRect : Qt.rect(0, 0, 0, 0)
            visible: root.pod ? root.pod.videoObjectVisible : false
            x: place.x
            y: place.y
            width: place.width
            height: place.height
            fillMode: VideoOutput.Stretch
            onSurfaceChanged: if (surface) surface.videoSink = streamOutput.videoSink
            Component.onCompleted: if (surface) surface.videoSink = streamOutput.videoSink
        }
        Text {
            objectName: "bufferingText"
            readonly property rect place: root.pod ? root.pod.bufferingRect : Qt.rect(0, 0, 0, 0)
            visible: root.pod ? root.pod.bufferingVisible : false
            x: place.x
            y: place.y
            width: place.width
            height: place.height
            text: root.pod ? root.pod.bufferingText : ""
            font.family: Theme.textFamily
            font.bold: true
            font.pixelSize: Math.max(1, root.pod ? root.pod.bufferingFontSize : 30)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.inkOnBrand
            z: 20
        }
        MouseArea {
            // The cover: the player's own controls never get a touch.
            objectName: "mc"
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Video player")
            readonly property rect place: root.pod ? root.pod.coverRect : Qt.rect(0, 0, 0, 0)
            visible: root.pod ? root.pod.coverVisible : false
            x: place.x
            y: place.y
            width: place.width
            height: place.height
            z: 10
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            preventStealing: true
            onWheel: function (wheel) { wheel.accepted = true }
        }
    }
}
