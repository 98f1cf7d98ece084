import QtQuick
import QtQuick.Controls
import QtMultimedia
import Conference 1.0
import Conference.Skins 1.0
import "../renderers"

// Draws an AfterHostLoginView: the toolbar, the left column with the attendees, the five pods
// of which the view shows one, the webcam strip in the shown pod, the bottom bar with the pod
// switches and the microphone and camera toggles, the tools menu, the stage for a tile shown
// full screen, the connection bar and the dark backdrop a message popup raises. Every state
// comes from the view; taps go to it.
Item {
    id: root

    property var view
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool wide: width > height
    readonly property real finger: 48 * unit
    readonly property color ink: "#14283d"
    readonly property color brand: "#14508a"

    // One control of the view (a ScreenButton): drawn selected, disabled or hidden as it says.
    component BarToggle: Button {
        id: control
        property var button
        property string label
        signal tapped()
        visible: button ? button.visible : true
        enabled: button ? button.enabled : true
        checkable: false
        implicitHeight: root.finger
        implicitWidth: Math.max(root.finger, toggleSkin.label.implicitWidth + 16 * root.unit)
        leftPadding: 2 * root.unit
        rightPadding: 2 * root.unit
        Accessible.name: label
        Accessible.role: Accessible.Button
        Accessible.checkable: true
        Accessible.checked: button ? button.selected : false
        onClicked: tapped()
        background: ToggleSkin {
            id: toggleSkin
            control: control
            selected: control.button ? control.button.selected : false
            text: control.label
        }
        contentItem: Item {}
    }

    // A camera tile: the participant's video on half-transparent black; a double tap shows it
    // over the whole stage and back.
    component Tile: Rectangle {
        id: tileBox
        property var tile
        width: tile ? tile.width * root.unit : 0
        height: tile ? tile.height * root.unit : 0
        color: "#80000000"
        Accessible.name: qsTr("Camera of %1").arg(tile ? tile.name : "")
        Accessible.role: Accessible.Graphic
        VideoOutput {
            id: output
            anchors.fill: parent
            fillMode: VideoOutput.PreserveAspectFit
            Component.onCompleted: if (tileBox.tile) tileBox.tile.surface.videoSink = output.videoSink
        }
        TapHandler {
            onDoubleTapped: if (tileBox.tile) tileBox.tile.doubleTap()
        }
    }

    // The webcam strip: a column of tiles as tall as the place it stands in. Tiles scrolled off
    // tell their view so, and their pictures are not decoded.
    component Strip: ListView {
        id: stripList
        // Only the pod that holds the strip draws it: a tile's surface feeds one output.
        property bool holder: false
        objectName: "videoComp"
        width: 160 * root.unit
        clip: true
        spacing: 4 * root.unit
        model: holder && root.view ? root.view.videoComp : null
        delegate: Component {
            Tile {
                id: stripTile
                required property var element
                tile: element
                readonly property bool seen: y + height > stripList.contentY
                                              && y < stripList.contentY + stripList.height
                onSeenChanged: if (tile) tile.inView = seen
                Component.onCompleted: if (tile) tile.inView = seen
            }
        }
    }

    // The body of a pod whose own drawing comes with it: its title and what it holds now.
    component PodFrame: Rectangle {
        property string title
        property string note
        radius: 8 * root.unit
        color: "#ffffff"
        border.color: "#c8d6e5"
        Column {
            anchors.centerIn: parent
            width: parent.width - 24 * root.unit
            spacing: 8 * root.unit
            Label {
                width: parent.width
                text: title
                font.family: "Tahoma"
                font.bold: true
                font.pixelSize: 18 * root.unit
                color: root.ink
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Label {
                width: parent.width
                text: note
                font.family: "Verdana"
                font.pixelSize: 13 * root.unit
                color: "#51657a"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }

    // A pod: the strip first when the pod holds it, then the pod's own body.
    component PodArea: Item {
        id: podArea
        property var pod
        default property alias body: bodyArea.data
        anchors.fill: parent
        visible: pod ? pod.visible : false
        Strip {
            id: podStrip
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            holder: podArea.pod ? podArea.pod.holdsStrip : false
            visible: holder && count > 0
        }
        Item {
            id: bodyArea
            anchors.left: podStrip.visible ? podStrip.right : parent.left
            anchors.leftMargin: podStrip.visible ? 6 * root.unit : 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#eef2f7"
    }

    Rectangle {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56 * root.unit
        color: root.brand

        Image {
            id: logo
            objectName: "logo"
            anchors.left: parent.left
            anchors.leftMargin: 8 * root.unit
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height - 16 * root.unit
            width: Math.max(0, Math.min(height * 3.5, toolbar.width - buttons.width - 24 * root.unit))
            visible: width > height
            source: root.view ? root.view.logoSource : ""
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 6 * root.unit
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4 * root.unit

            BarToggle {
                id: btn_tools
                objectName: "btn_tools"
                button: root.view ? root.view.btn_tools : null
                label: qsTr("Tools")
                onTapped: root.view.btn_tools_clickHandler()
            }
            BarToggle {
                id: btn_GuestRights
                objectName: "btn_GuestRights"
                button: root.view ? root.view.btn_GuestRights : null
                label: qsTr("Rights")
                onTapped: root.view.btn_GuestRights_clickHandler()
            }
            SkinnedButton {
                id: btn_hide_show
                objectName: "btn_hide_show"
                readonly property var button: root.view ? root.view.btn_hide_show : null
                darkSurface: true
                visible: button ? button.visible : true
                enabled: button ? button.enabled : true
                text: button && button.selected ? qsTr("Hide the bottom bar") : qsTr("Show the bottom bar")
                Accessible.checkable: true
                Accessible.checked: button ? button.selected : false
                onClicked: root.view.btn_hide_show_clickHandler()
                contentItem: CollapseButtonSkin {
                    model: btn_hide_show.button ? btn_hide_show.button.collapseSkin : null
                    selected: btn_hide_show.button ? btn_hide_show.button.selected : false
                }
            }
            SkinnedButton {
                id: btn_help
                objectName: "btn_help"
                darkSurface: true
                text: qsTr("Help")
                onClicked: root.view.btn_help_clickHandler()
                // A phone held upright has room for the picture alone.
                contentItem: HelpButtonSkin { text: root.width >= 400 * root.unit ? btn_help.text : "" }
            }
            SkinnedButton {
                id: btn_logout
                objectName: "btn_logout"
                darkSurface: true
                text: qsTr("Logout")
                onClicked: root.view.btn_logout_clickHandler()
                contentItem: LogoutButtonSkin { text: btn_logout.text }
            }
        }
    }

    // What the connection is doing, when it is not simply up.
    Rectangle {
        id: connectionBar
        objectName: "connectionBar"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        z: 20
        readonly property string phase: root.view ? root.view.connectionState : ""
        visible: phase === "reconnecting" || phase === "connecting"
        height: visible ? 36 * root.unit : 0
        color: phase === "reconnecting" ? "#b3261e" : "#4f6b87"
        Label {
            objectName: "connectionText"
            anchors.centerIn: parent
            width: parent.width - 16 * root.unit
            text: connectionBar.phase === "reconnecting" ? qsTr("Reconnecting…") : qsTr("Connecting…")
            font.family: "Tahoma"
            font.bold: true
            font.pixelSize: 14 * root.unit
            color: "#ffffff"
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }

    // The left column and the pods; on a phone held upright the column goes below the pods.
    Item {
        id: middle
        anchors.top: connectionBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // While an upload runs its progress group takes a band of its own above the bottom bar,
        // so that it covers neither the pod's buttons nor the chat field.
        anchors.bottomMargin: (root.view ? root.view.podsBottomMargin : 0)
                              + (progress.visible ? progress.height + 8 * root.unit : 0)
        anchors.topMargin: 6 * root.unit

        Rectangle {
            id: leftPods
            objectName: "leftPods"
            visible: root.view ? root.view.leftPodsVisible : true
            x: 6 * root.unit
            y: root.wide ? 0 : middle.height * 0.58 + 6 * root.unit
            width: root.wide ? Math.min(300 * root.unit, middle.width * 0.34) : middle.width - 12 * root.unit
            height: root.wide ? middle.height : middle.height * 0.42 - 6 * root.unit
            radius: 8 * root.unit
            color: "#ffffff"
            border.color: "#c8d6e5"
            clip: true

            // A column too short for both shows the attendees or the chat, chosen by two tabs.
            readonly property bool tabbed: height < 420 * root.unit
            readonly property bool chatShown: !tabbed || (root.view && root.view.leftPane === "chat")
            readonly property bool attendeesShown: !tabbed || !chatShown

            Rectangle {
                id: attendeesHeader
                anchors.left: parent.left
                anchors.right: parent.right
                height: (leftPods.tabbed ? 44 : 36) * root.unit
                radius: 8 * root.unit
                color: "#dce7f3"
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: leftPods.tabbed ? ["attendees", "chat"] : ["attendees"]
                        delegate: Rectangle {
                            required property string modelData
                            readonly property bool current: !leftPods.tabbed
                                || (modelData === "chat") === leftPods.chatShown
                            objectName: modelData === "chat" ? "tabChat" : "tabAttendees"
                            width: attendeesHeader.width / (leftPods.tabbed ? 2 : 1)
                            height: attendeesHeader.height
                            radius: 8 * root.unit
                            color: current ? "#dce7f3" : "#b9cde3"
                            Accessible.name: tabText.text
                            Accessible.role: leftPods.tabbed ? Accessible.PageTab : Accessible.StaticText
                            Label {
                                id: tabText
                                objectName: parent.modelData === "chat" ? "chatTabLabel" : "attendeesHeader"
                                anchors.fill: parent
                                anchors.leftMargin: 10 * root.unit
                                anchors.rightMargin: 10 * root.unit
                                text: parent.modelData === "chat"
                                      ? qsTr("Chat")
                                      : (root.view ? root.view.attendeesList.headerText : "")
                                font.family: "Tahoma"
                                font.bold: parent.current
                                font.pixelSize: 15 * root.unit
                                color: root.ink
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: leftPods.tabbed ? Text.AlignHCenter : Text.AlignLeft
                                // A half-width tab shrinks its text before it cuts the count.
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 11 * root.unit
                                elide: Text.ElideRight
                            }
                            TapHandler {
                                enabled: leftPods.tabbed
                                onTapped: root.view.showLeftPane(parent.modelData)
                            }
                        }
                    }
                }
            }

            ListView {
                id: attendeesList
                objectName: "attendeesList"
                anchors.top: attendeesHeader.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: leftPods.tabbed ? parent.bottom : chatComponent.top
                anchors.margins: 4 * root.unit
                clip: true
                visible: leftPods.attendeesShown
                model: root.view ? root.view.attendeesList : null
                delegate: Loader {
                    required property string label
                    required property bool isHost
                    required property bool cam
                    required property bool mic
                    width: attendeesList.width
                    source: "qrc:/app/Views/renderers/attendeesItemrenderer.qml"
                    onLoaded: {
                        item.label = Qt.binding(() => label)
                        item.isHost = Qt.binding(() => isHost)
                        item.cam = Qt.binding(() => cam)
                        item.mic = Qt.binding(() => mic)
                    }
                }
            }

            ChatComponent {
                id: chatComponent
                objectName: "chatComponent"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: leftPods.tabbed ? parent.height - attendeesHeader.height : parent.height * 0.58
                visible: leftPods.chatShown
                chat: root.view ? root.view.chatComponent : null
                Rectangle {
                    anchors.top: parent.top
                    width: parent.width
                    height: 1
                    color: "#c8d6e5"
                }
            }
        }

        // The area of the pods.
        Item {
            id: allPods
            objectName: "allPods"
            x: leftPods.visible && root.wide ? leftPods.x + leftPods.width + 6 * root.unit : 6 * root.unit
            y: 0
            width: middle.width - x - 6 * root.unit
            height: leftPods.visible && !root.wide ? middle.height * 0.58 : middle.height

            PodArea {
                objectName: "home_main"
                pod: root.view ? root.view.home_main : null
                Rectangle {
                    id: mainGroupVideo
                    objectName: "mainGroupVideo"
                    anchors.fill: parent
                    radius: 8 * root.unit
                    color: "#ffffff"
                    border.color: "#c8d6e5"
                    readonly property var area: root.view ? root.view.mainGroupVideo : null
                    function reportSize() {
                        if (area)
                            area.setAreaSize(width / root.unit, height / root.unit)
                    }
                    onWidthChanged: reportSize()
                    onHeightChanged: reportSize()
                    Component.onCompleted: reportSize()

                    Image {
                        id: imgMainLogo
                        objectName: "imgMainLogo"
                        visible: root.view ? root.view.imgMainLogoVisible : true
                        anchors.centerIn: parent
                        width: Math.min(parent.width * 0.7, sourceSize.width)
                        height: width * (sourceSize.width > 0 ? sourceSize.height / sourceSize.width : 0)
                        source: root.view ? root.view.logoSource : ""
                        fillMode: Image.PreserveAspectFit
                        opacity: 0.35
                    }
                    VideoOutput {
                        id: desktopOutput
                        objectName: "desktopVideo"
                        readonly property var surface: mainGroupVideo.area ? mainGroupVideo.area.videoObject : null
                        readonly property rect place: mainGroupVideo.area ? mainGroupVideo.area.videoRect : Qt.rect(0, 0, 0, 0)
                        visible: mainGroupVideo.area ? mainGroupVideo.area.visible : false
                        x: place.x * root.unit
                        y: place.y * root.unit
                        width: place.width * root.unit
                        height: place.height * root.unit
                        fillMode: VideoOutput.Stretch
                        onSurfaceChanged: if (surface) surface.videoSink = desktopOutput.videoSink
                        Component.onCompleted: if (surface) surface.videoSink = desktopOutput.videoSink
                    }
                }
            }

            Rectangle {
                id: videoConferencing
                objectName: "videoConferencing"
                anchors.fill: parent
                visible: root.view ? root.view.videoConferencing.visible : false
                radius: 8 * root.unit
                color: "#1d2c3b"
                Flickable {
                    id: liveFlick
                    anchors.fill: parent
                    anchors.margins: 6 * root.unit
                    contentHeight: maincontent.height
                    clip: true
                    Flow {
                        id: maincontent
                        objectName: "maincontent"
                        width: liveFlick.width
                        spacing: 6 * root.unit
                        Repeater {
                            model: root.view ? root.view.videoConferencing.maincontent : null
                            delegate: Component {
                                Tile {
                                    required property var element
                                    tile: element
                                    readonly property bool seen: y + height > liveFlick.contentY
                                                                  && y < liveFlick.contentY + liveFlick.height
                                    onSeenChanged: if (tile) tile.inView = seen
                                    Component.onCompleted: if (tile) tile.inView = seen
                                }
                            }
                        }
                    }
                }
                Label {
                    anchors.centerIn: parent
                    width: parent.width - 24 * root.unit
                    visible: maincontent.children.length <= 1
                    text: qsTr("No camera is on yet")
                    font.family: "Verdana"
                    font.pixelSize: 14 * root.unit
                    color: "#c8d6e5"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }

            PodArea {
                objectName: "presentSlide"
                pod: root.view ? root.view.presentSlide : null
                PresentSlideComp {
                    anchors.fill: parent
                    pod: root.view ? root.view.presentSlide : null
                }
            }
            PodArea {
                objectName: "presentVideo"
                pod: root.view ? root.view.presentVideo : null
                PresentVideoComp {
                    anchors.fill: parent
                    pod: root.view ? root.view.presentVideo : null
                }
            }
            PodArea {
                objectName: "documentCenter"
                pod: root.view ? root.view.documentCenter : null
                DocumentCenter {
                    anchors.fill: parent
                    pod: root.view ? root.view.documentCenter : null
                }
            }
        }
    }

    // The upload progress group.
    Rectangle {
        id: progress
        objectName: "progress"
        visible: root.view ? root.view.progressVisible : false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: group_BottonButtons.top
        anchors.bottomMargin: 4 * root.unit
        width: Math.min(parent.width - 12 * root.unit, 520 * root.unit)
        height: (root.height < 420 * root.unit ? 28 : 40) * root.unit
        radius: 6 * root.unit
        color: "#ffffff"
        border.color: "#8fb3d6"
        z: 15
        ProgressBar {
            id: progressRange
            objectName: "progressRange"
            anchors.left: parent.left
            anchors.right: lblValue.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 10 * root.unit
            from: 0
            to: 100
            value: root.view ? root.view.progressRange : 0
        }
        Label {
            id: lblValue
            objectName: "lblValue"
            anchors.right: parent.right
            anchors.rightMargin: 10 * root.unit
            anchors.verticalCenter: parent.verticalCenter
            text: root.view ? root.view.lblValue : ""
            font.family: "Tahoma"
            font.pixelSize: 13 * root.unit
            color: root.ink
        }
    }

    // The bottom bar: the pod switches, the microphone and the camera.
    Rectangle {
        id: group_BottonButtons
        objectName: "group_BottonButtons"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.view ? root.view.bottomBarHeight : 0
        visible: height > 0
        clip: true
        color: root.brand

        Row {
            id: barRow
            anchors.centerIn: parent
            spacing: 3 * root.unit
            readonly property real cell: Math.min(96 * root.unit,
                                                  (group_BottonButtons.width - 8 * spacing - 12 * root.unit) / 7)
            BarToggle {
                objectName: "btn_home"
                width: barRow.cell
                button: root.view ? root.view.btn_home : null
                label: qsTr("Home")
                onTapped: root.view.btn_home_clickHandler()
            }
            BarToggle {
                objectName: "btn_videoConferencing"
                width: barRow.cell
                button: root.view ? root.view.btn_videoConferencing : null
                label: qsTr("Cams")
                onTapped: root.view.btn_videoConferencing_clickHandler()
            }
            BarToggle {
                objectName: "btn_presentSlide"
                width: barRow.cell
                button: root.view ? root.view.btn_presentSlide : null
                label: qsTr("Slides")
                onTapped: root.view.btn_presentSlide_clickHandler()
            }
            BarToggle {
                objectName: "btn_presentVideo"
                width: barRow.cell
                button: root.view ? root.view.btn_presentVideo : null
                label: qsTr("Video")
                onTapped: root.view.btn_presentVideo_clickHandler()
            }
            BarToggle {
                objectName: "btn_docCenter"
                width: barRow.cell
                button: root.view ? root.view.btn_docCenter : null
                label: qsTr("Docs")
                onTapped: root.view.btn_docCenter_clickHandler()
            }
            BarToggle {
                objectName: "btn_handfree"
                width: barRow.cell
                button: root.view ? root.view.btn_handfree : null
                label: qsTr("Mic")
                onTapped: root.view.btn_handfree_clickHandler()
            }
            BarToggle {
                objectName: "btn_webcam"
                width: barRow.cell
                button: root.view ? root.view.btn_webcam : null
                label: qsTr("Cam")
                onTapped: root.view.btn_webcam_clickHandler()
            }
        }
    }

    // The tools menu under its button.
    Rectangle {
        id: meetingTools
        objectName: "meetingTools"
        visible: root.view ? root.view.meetingToolsVisible : false
        z: 30
        anchors.top: toolbar.bottom
        anchors.right: parent.right
        anchors.rightMargin: 6 * root.unit
        width: Math.min(parent.width - 12 * root.unit, 260 * root.unit)
        height: toolsColumn.height + 12 * root.unit
        radius: 8 * root.unit
        color: "#ffffff"
        border.color: "#8fb3d6"
        Column {
            id: toolsColumn
            anchors.centerIn: parent
            width: parent.width - 12 * root.unit
            spacing: 4 * root.unit
            Repeater {
                model: [
                    { name: "btn_invite", text: qsTr("Invite guests"), run: () => root.view.inviteGuests_clickHandler() },
                    { name: "btn_addressBook", text: qsTr("Address book"), run: () => root.view.addressBook_clickHandler() },
                    { name: "btn_rightsForAll", text: qsTr("Guest rights for everyone"), run: () => root.view.guestRightsForEveryone_clickHandler() }
                ]
                delegate: Button {
                    required property var modelData
                    objectName: modelData.name
                    width: toolsColumn.width
                    height: root.finger
                    text: modelData.text
                    font.family: "Tahoma"
                    font.pixelSize: 14 * root.unit
                    Accessible.name: modelData.text
                    onClicked: modelData.run()
                }
            }
        }
    }

    // The host's per-guest rights panel.
    GuestRightsTool {
        id: guestRightsTool
        objectName: "guestRightsTool"
        visible: root.view ? root.view.guestRightsToolVisible : false
        z: 30
        anchors.top: toolbar.bottom
        anchors.right: parent.right
        anchors.rightMargin: 6 * root.unit
        width: Math.min(parent.width - 12 * root.unit, 320 * root.unit)
        height: parent.height - toolbar.height - 12 * root.unit
        tool: root.view ? root.view.guestRightsTool : null
    }

    // The stage: a tile shown over everything but the popups.
    Rectangle {
        id: stage
        objectName: "stage"
        anchors.fill: parent
        z: 50
        color: "#000000"
        visible: root.view ? root.view.fullScreenTile !== null : false
        onWidthChanged: if (root.view) root.view.setStageSize(width / root.unit, height / root.unit)
        onHeightChanged: if (root.view) root.view.setStageSize(width / root.unit, height / root.unit)
        Component.onCompleted: if (root.view) root.view.setStageSize(width / root.unit, height / root.unit)
        Loader {
            anchors.fill: parent
            active: stage.visible
            sourceComponent: Component {
                Tile {
                    tile: root.view.fullScreenTile
                    Component.onCompleted: if (tile) tile.inView = true
                }
            }
        }
    }

    Rectangle {
        id: backgroundBlack
        objectName: "backgroundBlack"
        anchors.fill: parent
        z: 100
        color: "#000000"
        opacity: 0.55
        visible: root.view ? root.view.backgroundBlackVisible : false
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }
}
