import QtQuick
import QtQuick.Controls
import QtMultimedia
import Conference 1.0
import Conference.Skins 1.0
import Conference.Theme 1.0
import "../renderers"

// Draws an AfterHostLoginView: the toolbar, the left column with the attendees, the five pods
// of which the view shows one, the webcam strip in the shown pod, the bottom bar with the pod
// switches and the microphone and camera toggles, the tools menu, the stage for a tile shown
// full screen, the connection bar and the dark backdrop a message popup raises. Every state
// comes from the view; taps go to it.
Item {
    id: root

    property var view
    readonly property real unit: Theme.unit
    readonly property bool wide: width > height
    readonly property real finger: Theme.control
    readonly property color ink: Theme.ink
    readonly property color brand: Theme.brand
    // The space between the column, the pods and the window's edges.
    readonly property real gutter: 6 * unit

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
        radius: Theme.radiusLarge
        color: Theme.surface
        border.color: Theme.outline
        Column {
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.gap
            spacing: Theme.gapSmall
            Label {
                width: parent.width
                text: title
                font.family: Theme.titleFamily
                font.bold: true
                font.pixelSize: Theme.titleSize
                color: Theme.ink
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Label {
                width: parent.width
                text: note
                font.family: Theme.textFamily
                font.pixelSize: Theme.smallSize
                color: Theme.inkMuted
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
            anchors.leftMargin: podStrip.visible ? root.gutter : 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.window
    }

    // A light bar, so that the logo keeps its own colours; the buttons carry the brand.
    Rectangle {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        height: Theme.control + 2 * Theme.gapTiny
        color: Theme.surface
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.max(1, root.unit)
            color: Theme.outline
        }

        Image {
            id: logo
            objectName: "logo"
            anchors.left: parent.left
            anchors.leftMargin: Theme.gapSmall
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height - 2 * Theme.gapSmall
            width: Math.max(0, Math.min(height * 3.5, toolbar.width - buttons.width - 3 * Theme.gapSmall))
            visible: width > height
            source: root.view ? root.view.logoSource : ""
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Conference")
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: root.gutter
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.gapTiny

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

    // What the connection is doing, when it is not simply up. It takes a band of its own under
    // the toolbar, pushing the column and the pods down rather than covering them, and menus
    // and panels open below it, so that it stays readable whatever is open.
    Rectangle {
        id: connectionBar
        objectName: "connectionBar"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        z: 20
        readonly property string phase: root.view ? root.view.connectionState : ""
        visible: phase === "reconnecting" || phase === "connecting"
        height: visible ? Math.max(Theme.finger * 0.8, connectionText.implicitHeight + 2 * Theme.gapSmall) : 0
        color: phase === "reconnecting" ? Theme.danger : Theme.brandLight
        // Announced by screen readers as soon as it shows.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: connectionText.text

        // Turns while the connection is being made again, so that the bar says work goes on.
        Rectangle {
            id: connectionSpinner
            objectName: "connectionSpinner"
            property bool volatileLook: true
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: connectionText.left
            anchors.rightMargin: Theme.gapSmall
            width: Theme.labelSize
            height: width
            radius: width / 2
            color: "transparent"
            border.color: Theme.inkOnBrand
            border.width: Math.max(2, 2 * root.unit)
            Accessible.ignored: true
            Rectangle {
                width: parent.width / 2.5
                height: width
                radius: width / 2
                color: connectionBar.color
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
            }
            RotationAnimator on rotation {
                running: connectionBar.visible
                from: 0
                to: 360
                duration: 1200
                loops: Animation.Infinite
            }
        }
        Label {
            id: connectionText
            objectName: "connectionText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 4 * Theme.gap)
            text: connectionBar.phase === "reconnecting" ? qsTr("Reconnecting…") : qsTr("Connecting…")
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Theme.labelSize
            color: Theme.inkOnBrand
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }

    // How well the link carries, at the right end of the connection band (under the toolbar while the band is away).
    LinkQualitySign { sign: root.view ? root.view.linkQuality : null; anchors.top: connectionBar.visible ? connectionBar.top : toolbar.bottom; anchors.right: parent.right; z: 21 }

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
            x: root.gutter
            y: root.wide ? 0 : middle.height * 0.58 + root.gutter
            width: root.wide ? Math.min(300 * root.unit, middle.width * 0.34) : middle.width - 2 * root.gutter
            height: root.wide ? middle.height : middle.height * 0.42 - root.gutter
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.outline
            clip: true

            // A column too short for both shows the attendees or the chat, chosen by two tabs.
            readonly property bool tabbed: height < 420 * root.unit
            readonly property bool chatShown: !tabbed || (root.view && root.view.leftPane === "chat")
            readonly property bool attendeesShown: !tabbed || !chatShown

            Rectangle {
                id: attendeesHeader
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: Math.max(1, root.unit)
                anchors.top: parent.top
                height: leftPods.tabbed ? Theme.control : Theme.finger - Theme.gapSmall
                color: Theme.surfaceAlt
                Row {
                    anchors.fill: parent
                    Repeater {
                        model: leftPods.tabbed ? ["attendees", "chat"] : ["attendees"]
                        delegate: Rectangle {
                            id: tab
                            required property string modelData
                            readonly property bool current: !leftPods.tabbed
                                || (modelData === "chat") === leftPods.chatShown
                            objectName: modelData === "chat" ? "tabChat" : "tabAttendees"
                            // The attendees' tab carries the count too: it gets the larger part.
                            width: attendeesHeader.width * (!leftPods.tabbed ? 1 : modelData === "chat" ? 0.4 : 0.6)
                            height: attendeesHeader.height
                            color: current ? Theme.surface : Theme.surfaceAlt
                            activeFocusOnTab: leftPods.tabbed
                            Accessible.name: tabText.text
                            Accessible.role: leftPods.tabbed ? Accessible.PageTab : Accessible.StaticText
                            Accessible.selected: leftPods.tabbed && current
                            Keys.onSpacePressed: root.view.showLeftPane(modelData)
                            Keys.onReturnPressed: root.view.showLeftPane(modelData)
                            Label {
                                id: tabText
                                objectName: tab.modelData === "chat" ? "chatTabLabel" : "attendeesHeader"
                                anchors.fill: parent
                                anchors.leftMargin: leftPods.tabbed ? Theme.gapTiny : Theme.gap
                                anchors.rightMargin: leftPods.tabbed ? Theme.gapTiny : Theme.gap
                                text: tab.modelData === "chat"
                                      ? qsTr("Chat")
                                      : (root.view ? root.view.attendeesList.headerText : "")
                                font.family: Theme.titleFamily
                                font.bold: true
                                font.pixelSize: Theme.labelSize
                                color: tab.current ? Theme.ink : Theme.inkMuted
                                verticalAlignment: Text.AlignVCenter
                                horizontalAlignment: leftPods.tabbed ? Text.AlignHCenter : Text.AlignLeft
                                // A half-width tab shrinks its text before it cuts the count.
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 11 * root.unit
                                elide: Text.ElideRight
                            }
                            // The shown pane's tab is underlined in the accent.
                            Rectangle {
                                visible: leftPods.tabbed && tab.current
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 3 * root.unit
                                color: Theme.brand
                            }
                            Rectangle {
                                anchors.fill: parent
                                visible: tab.activeFocus
                                color: "transparent"
                                border.color: Theme.focusRing
                                border.width: Theme.focusRingWidth
                            }
                            TapHandler {
                                enabled: leftPods.tabbed
                                onTapped: root.view.showLeftPane(tab.modelData)
                            }
                        }
                    }
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: Math.max(1, root.unit)
                    color: Theme.outline
                    z: -1
                }
            }

            ListView {
                id: attendeesList
                objectName: "attendeesList"
                anchors.top: attendeesHeader.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: leftPods.tabbed ? parent.bottom : chatComponent.top
                anchors.margins: Theme.gapTiny
                clip: true
                visible: leftPods.attendeesShown
                boundsBehavior: Flickable.StopAtBounds
                Accessible.name: qsTr("Attendees")
                Accessible.role: Accessible.List
                ScrollIndicator.vertical: ScrollIndicator { }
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
                // Inside the column's outline.
                anchors.margins: Math.max(1, root.unit)
                height: leftPods.tabbed ? parent.height - attendeesHeader.height - 2 * Math.max(1, root.unit)
                                        : parent.height * 0.58
                visible: leftPods.chatShown
                chat: root.view ? root.view.chatComponent : null
                titled: !leftPods.tabbed
                Rectangle {
                    visible: !leftPods.tabbed
                    anchors.top: parent.top
                    width: parent.width
                    height: Math.max(1, root.unit)
                    color: Theme.outline
                }
            }
        }

        // The area of the pods.
        Item {
            id: allPods
            objectName: "allPods"
            x: leftPods.visible && root.wide ? leftPods.x + leftPods.width + root.gutter : root.gutter
            y: 0
            width: middle.width - x - root.gutter
            height: leftPods.visible && !root.wide ? middle.height * 0.58 : middle.height

            PodArea {
                objectName: "home_main"
                pod: root.view ? root.view.home_main : null
                Rectangle {
                    id: mainGroupVideo
                    objectName: "mainGroupVideo"
                    anchors.fill: parent
                    radius: Theme.radius
                    color: Theme.surface
                    border.color: Theme.outline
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
                        // A watermark while nobody shares a desktop.
                        opacity: 0.35
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("No desktop is shared")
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
                radius: Theme.radius
                color: Theme.brandDark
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
                    font.family: Theme.textFamily
                    font.pixelSize: Theme.bodySize
                    color: Theme.inkOnBrand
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
        width: Math.min(parent.width - 2 * root.gutter, 520 * root.unit)
        height: (root.height < 420 * root.unit ? 28 : 40) * root.unit
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.outline
        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Upload %1").arg(lblValue.text)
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
            font.family: Theme.titleFamily
            font.bold: true
            font.pixelSize: Theme.smallSize
            color: Theme.ink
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

    // The tools menu under its button, and under the connection bar while that shows.
    Rectangle {
        id: meetingTools
        objectName: "meetingTools"
        visible: root.view ? root.view.meetingToolsVisible : false
        z: 30
        anchors.top: connectionBar.bottom
        anchors.topMargin: Theme.gapTiny
        anchors.right: parent.right
        anchors.rightMargin: root.gutter
        width: Math.min(parent.width - 2 * root.gutter, 280 * root.unit)
        height: toolsColumn.height + 2 * Theme.gapTiny
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.outline
        Accessible.role: Accessible.PopupMenu
        Accessible.name: qsTr("Tools")
        // A soft shadow sets the menu off from the pods beneath.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3 * root.unit
            anchors.bottomMargin: -3 * root.unit
            radius: parent.radius
            color: "#33000000"
        }
        Column {
            id: toolsColumn
            anchors.centerIn: parent
            width: parent.width - 2 * Theme.gapTiny
            Repeater {
                model: [
                    { name: "btn_invite", text: qsTr("Invite guests"), run: () => root.view.inviteGuests_clickHandler() },
                    { name: "btn_addressBook", text: qsTr("Address book"), run: () => root.view.addressBook_clickHandler() },
                    { name: "btn_rightsForAll", text: qsTr("Guest rights for everyone"), run: () => root.view.guestRightsForEveryone_clickHandler() }
                ]
                delegate: ItemDelegate {
                    id: entry
                    required property var modelData
                    objectName: modelData.name
                    width: toolsColumn.width
                    height: Math.max(Theme.control, entryText.implicitHeight + 2 * Theme.gapSmall)
                    text: modelData.text
                    Accessible.name: modelData.text
                    Accessible.role: Accessible.MenuItem
                    onClicked: modelData.run()
                    background: Rectangle {
                        radius: Theme.radius
                        color: entry.down ? Theme.window : entry.hovered ? Theme.surfaceAlt : Theme.surface
                        border.color: Theme.focusRing
                        border.width: entry.visualFocus ? Theme.focusRingWidth : 0
                    }
                    contentItem: Label {
                        id: entryText
                        leftPadding: Theme.gapSmall
                        rightPadding: Theme.gapSmall
                        text: entry.text
                        font.family: Theme.textFamily
                        font.pixelSize: Theme.bodySize
                        color: Theme.ink
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                    }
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
        anchors.top: connectionBar.bottom
        anchors.topMargin: Theme.gapTiny
        anchors.right: parent.right
        anchors.rightMargin: root.gutter
        width: Math.min(parent.width - 2 * root.gutter, 320 * root.unit)
        // Down to the bottom bar, which stays in reach while the panel is open.
        anchors.bottom: group_BottonButtons.top
        anchors.bottomMargin: root.gutter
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
