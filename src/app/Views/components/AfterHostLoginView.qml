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
    // A phone: pods take the screen, attendees and chat are sheets.
    readonly property bool compact: view ? view.compact : false
    // A tile on the stage covers the whole screen: what lies under it is not drawn.
    readonly property bool staged: view ? view.fullScreenTile !== null : false
    readonly property real finger: Theme.control
    readonly property color ink: Theme.ink
    readonly property color brand: Theme.brand
    // The space between the column, the pods and the window's edges.
    readonly property real gutter: 6 * unit

    // One control of the view (a ScreenButton): drawn highlighted, disabled or hidden as it says.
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
        Accessible.checked: button ? button.highlighted : false
        onClicked: tapped()
        background: ToggleSkin {
            id: toggleSkin
            control: control
            selected: control.button ? control.button.highlighted : false
            text: control.label
        }
        contentItem: Item {}
    }

    // The webcam strip: tiles in a row along the top of the pod (a phone held upright) or in a
    // column down its side, a whole number of them in view and the others a flick away. Tiles
    // scrolled off tell their view so, and their pictures are not decoded.
    component Strip: ListView {
        id: stripList
        // Only the pod that holds the strip draws it: a tile's surface feeds one output.
        property bool holder: false
        readonly property var strip: root.view ? root.view.videoComp : null
        readonly property bool alongTop: strip ? strip.horizontal : false
        objectName: "videoComp"
        orientation: alongTop ? ListView.Horizontal : ListView.Vertical
        width: strip ? (alongTop ? strip.extent : strip.thickness) * root.unit : 0
        height: strip ? (alongTop ? strip.thickness : strip.extent) * root.unit : 0
        clip: true
        spacing: 6 * root.unit
        snapMode: ListView.SnapToItem
        boundsBehavior: Flickable.StopAtBounds
        // Every tile gets its delegate, so that each one off the strip's view says so and is
        // not decoded; a strip holds a meeting's cameras, a few dozen at most.
        cacheBuffer: 20000
        model: holder && root.view ? root.view.videoComp : null
        delegate: Component {
            MeetingTile {
                id: stripTile
                required property var element
                tile: element
                width: stripList.strip ? stripList.strip.tileWidth * root.unit : 0
                height: stripList.strip ? stripList.strip.tileHeight * root.unit : 0
                readonly property bool seen: stripList.alongTop
                    ? x + width > stripList.contentX && x < stripList.contentX + stripList.width
                    : y + height > stripList.contentY && y < stripList.contentY + stripList.height
                onSeenChanged: if (tile) tile.inView = seen
                Component.onCompleted: if (tile) tile.inView = seen
            }
        }
    }

    // A pod: the strip first when the pod holds it (along its top on a phone held upright,
    // else down its left side), then the pod's own body in the room that is left.
    component PodArea: Item {
        id: podArea
        property var pod
        default property alias body: bodyArea.data
        anchors.fill: parent
        visible: pod ? pod.visible : false
        readonly property bool holder: pod ? pod.holdsStrip : false
        function reportArea() {
            if (holder && visible && root.view)
                root.view.videoComp.setArea(width / root.unit, height / root.unit)
        }
        onWidthChanged: reportArea()
        onHeightChanged: reportArea()
        onVisibleChanged: reportArea()
        onHolderChanged: reportArea()
        Strip {
            id: podStrip
            anchors.left: parent.left
            anchors.top: parent.top
            holder: podArea.holder
            visible: holder && count > 0
        }
        Item {
            id: bodyArea
            readonly property bool beside: podStrip.visible && !podStrip.alongTop
            readonly property bool below: podStrip.visible && podStrip.alongTop
            anchors.left: beside ? podStrip.right : parent.left
            anchors.leftMargin: beside ? root.gutter : 0
            anchors.right: parent.right
            anchors.top: below ? podStrip.bottom : parent.top
            anchors.topMargin: below ? root.gutter : 0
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
        visible: !root.staged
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
            width: Math.max(0, Math.min(height * 3.5, toolbar.width - buttons.width - linkSign.width
                                                      - 4 * Theme.gapSmall))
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

            // From the right edge: Tools, Rights (both the host's), Help, and the collapse
            // toggle, which appears at the first pod switch without moving the others.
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
                height: Theme.control
                // Its pictures are white: a face in the brand, like the toggles beside it, so
                // that they show on the light bar.
                background: Rectangle {
                    radius: Theme.radius
                    color: btn_hide_show.down ? Theme.brandDark : Theme.brand
                    border.width: btn_hide_show.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.focusRing
                }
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
                height: Theme.control
                background: Rectangle {
                    radius: Theme.radius
                    color: btn_help.down ? Theme.brandDark : Theme.brand
                    border.width: btn_help.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.focusRing
                }
                // A phone held upright has room for the picture alone.
                contentItem: HelpButtonSkin { text: root.width >= 400 * root.unit ? btn_help.text : "" }
            }
            BarToggle {
                id: btn_GuestRights
                objectName: "btn_GuestRights"
                button: root.view ? root.view.btn_GuestRights : null
                label: qsTr("Rights")
                onTapped: root.view.btn_GuestRights_clickHandler()
            }
            BarToggle {
                id: btn_tools
                objectName: "btn_tools"
                button: root.view ? root.view.btn_tools : null
                label: qsTr("Tools")
                onTapped: root.view.btn_tools_clickHandler()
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

    // How well the link carries: in the toolbar beside its buttons, so that it covers no tile or
    // pod and a tap meant for them never opens its reason. The reason line opens below it, over
    // what is under the toolbar, until it closes by itself.
    LinkQualitySign {
        id: linkSign
        sign: root.view ? root.view.linkQuality : null
        visible: toolbar.visible
        x: toolbar.x + buttons.x - width - Theme.gapTiny
        y: toolbar.y + (toolbar.height - height) / 2
        z: 21
    }

    // The left column and the pods. On a tablet held upright the column goes below the pods; on
    // a phone the shown pod takes all of this, and the column is the body of the sheet that
    // slides over it.
    Item {
        id: middle
        visible: !root.staged
        anchors.top: connectionBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // While an upload runs its progress group takes a band of its own above the bottom bar,
        // so that it covers neither the pod's buttons nor the chat field.
        anchors.bottomMargin: (root.view ? root.view.podsBottomMargin : 0)
                              + (progress.visible ? progress.height + 8 * root.unit : 0)
        anchors.topMargin: 6 * root.unit
        readonly property bool columnShown: !root.compact && (root.view ? root.view.leftPodsVisible : true)

        Rectangle {
            id: leftPods
            objectName: "leftPods"
            parent: root.compact ? sheetBody : middle
            visible: root.compact || middle.columnShown
            x: root.compact ? 0 : root.gutter
            y: root.compact || root.wide ? 0 : middle.height * 0.58 + root.gutter
            width: root.compact ? sheetBody.width
                   : root.wide ? Math.min(300 * root.unit, middle.width * 0.34) : middle.width - 2 * root.gutter
            height: root.compact ? sheetBody.height
                    : root.wide ? middle.height : middle.height * 0.42 - root.gutter
            radius: root.compact ? 0 : Theme.radius
            color: Theme.surface
            border.color: root.compact ? "transparent" : Theme.outline
            clip: true

            // A column too short for both shows the attendees or the chat, chosen by two tabs.
            readonly property bool tabbed: root.compact || height < 420 * root.unit
            readonly property bool chatShown: !tabbed || (root.view && root.view.leftPane === "chat")
            readonly property bool attendeesShown: !tabbed || !chatShown

            Rectangle {
                id: attendeesHeader
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: Math.max(1, root.unit)
                // In a sheet the close control stands at the end of the tabs.
                anchors.rightMargin: root.compact ? Theme.control + Theme.gapTiny : Math.max(1, root.unit)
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
                    required property bool speaking
                    width: attendeesList.width
                    source: "qrc:/app/Views/renderers/attendeesItemrenderer.qml"
                    onLoaded: {
                        item.label = Qt.binding(() => label)
                        item.isHost = Qt.binding(() => isHost)
                        item.cam = Qt.binding(() => cam)
                        item.mic = Qt.binding(() => mic)
                        item.speaking = Qt.binding(() => speaking)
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
            x: middle.columnShown && root.wide ? leftPods.x + leftPods.width + root.gutter : root.gutter
            y: 0
            width: middle.width - x - root.gutter
            height: middle.columnShown && !root.wide ? middle.height * 0.58 : middle.height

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

                    // While nobody shares a screen: the logo and a line that says what comes here.
                    Column {
                        id: homeEmpty
                        objectName: "homeEmpty"
                        visible: root.view ? root.view.imgMainLogoVisible : true
                        anchors.centerIn: parent
                        width: parent.width - 2 * Theme.gap
                        spacing: Theme.gapSmall
                        Image {
                            id: imgMainLogo
                            objectName: "imgMainLogo"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(parent.width * 0.6, sourceSize.width, 260 * root.unit)
                            height: width * (sourceSize.width > 0 ? sourceSize.height / sourceSize.width : 0)
                            source: root.view ? root.view.logoSource : ""
                            fillMode: Image.PreserveAspectFit
                            Accessible.role: Accessible.Graphic
                            Accessible.name: qsTr("Conference")
                        }
                        Label {
                            objectName: "homeEmptyText"
                            width: parent.width
                            text: qsTr("A screen someone shares will show here")
                            font.family: Theme.textFamily
                            font.pixelSize: Theme.bodySize
                            color: Theme.inkMuted
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                        }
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

            // The live-video pod: the grid its view works out, rows centred, the last row too.
            Rectangle {
                id: videoConferencing
                objectName: "videoConferencing"
                anchors.fill: parent
                readonly property var pod: root.view ? root.view.videoConferencing : null
                visible: pod ? pod.visible : false
                radius: Theme.radius
                color: Theme.brandDark
                Flickable {
                    id: liveFlick
                    anchors.fill: parent
                    anchors.margins: 6 * root.unit
                    readonly property real tileW: videoConferencing.pod ? videoConferencing.pod.tileWidth * root.unit : 0
                    readonly property real tileH: videoConferencing.pod ? videoConferencing.pod.tileHeight * root.unit : 0
                    readonly property int columns: videoConferencing.pod ? Math.max(1, videoConferencing.pod.columns) : 1
                    readonly property real gridH: videoConferencing.pod ? videoConferencing.pod.contentHeight * root.unit : 0
                    readonly property real gridW: videoConferencing.pod ? videoConferencing.pod.contentWidth * root.unit : 0
                    readonly property real space: 6 * root.unit
                    function reportArea() {
                        if (videoConferencing.pod)
                            videoConferencing.pod.setArea(width / root.unit, height / root.unit)
                    }
                    onWidthChanged: reportArea()
                    onHeightChanged: reportArea()
                    Component.onCompleted: reportArea()
                    contentWidth: width
                    contentHeight: Math.max(height, gridH)
                    interactive: videoConferencing.pod ? videoConferencing.pod.scrolls : false
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Item {
                        id: maincontent
                        objectName: "maincontent"
                        width: liveFlick.width
                        height: liveFlick.contentHeight
                        Repeater {
                            id: liveTiles
                            model: videoConferencing.pod ? videoConferencing.pod.maincontent : null
                            delegate: Component {
                                MeetingTile {
                                    required property var element
                                    required property int index
                                    tile: element
                                    readonly property int column: index % liveFlick.columns
                                    readonly property int row: Math.floor(index / liveFlick.columns)
                                    readonly property int inRow: Math.min(liveFlick.columns,
                                                                          liveTiles.count - row * liveFlick.columns)
                                    readonly property real rowWidth: inRow * liveFlick.tileW + (inRow - 1) * liveFlick.space
                                    x: (maincontent.width - rowWidth) / 2 + column * (liveFlick.tileW + liveFlick.space)
                                    y: Math.max(0, (maincontent.height - liveFlick.gridH) / 2) + row * (liveFlick.tileH + liveFlick.space)
                                    width: liveFlick.tileW
                                    height: liveFlick.tileH
                                    readonly property bool seen: y + height > liveFlick.contentY
                                                                  && y < liveFlick.contentY + liveFlick.height
                                    onSeenChanged: if (tile) tile.inView = seen
                                    Component.onCompleted: if (tile) tile.inView = seen
                                }
                            }
                        }
                    }
                }
                // An empty pod says what will come.
                Column {
                    id: liveEmpty
                    objectName: "liveEmpty"
                    anchors.centerIn: parent
                    width: parent.width - 2 * Theme.gap
                    spacing: Theme.gapSmall
                    visible: liveTiles.count === 0
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 40 * root.unit
                        height: width
                        sourceSize: Qt.size(width, height)
                        source: "qrc:/app/Views/Skins/images/bar/cam_light.svg"
                        Accessible.ignored: true
                    }
                    Label {
                        objectName: "liveEmptyText"
                        width: parent.width
                        text: qsTr("Cameras show here once attendees turn them on")
                        font.family: Theme.textFamily
                        font.pixelSize: Theme.bodySize
                        color: Theme.inkOnBrand
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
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

        // A phone's sheet: the attendees or the chat slide up over the pod from the bottom
        // bar; a tap on the dimmed pod, the close control or the back key puts it away.
        Rectangle {
            id: sheetScrim
            objectName: "sheetScrim"
            anchors.fill: parent
            z: 5
            color: Theme.backdrop
            readonly property bool open: root.compact && root.view && root.view.sheet !== ""
            opacity: open ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Close")
            TapHandler { onTapped: root.view.closeSheet() }
        }
        Rectangle {
            id: sheet
            objectName: "sheet"
            z: 6
            // Opaque: what it covers is not seen while it stands open.
            readonly property bool coversBelow: open && settled
            readonly property bool open: sheetScrim.open
            // Whether it stands where it goes, for whoever waits for the slide to end.
            readonly property bool settled: y === (open ? openY : closedY)
            readonly property real openY: middle.height - height
            readonly property real closedY: middle.height + 6 * root.unit + (root.view ? root.view.podsBottomMargin : 0)
            width: root.wide ? Math.min(middle.width * 0.62, 420 * root.unit) : middle.width
            height: root.wide ? middle.height : middle.height * 0.82
            x: 0
            y: open ? openY : closedY
            visible: root.compact && (open || y < closedY)
            Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            color: Theme.surface
            radius: Theme.radiusLarge
            // The corners at the bottom stay square, against the bottom bar.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }
            Rectangle {
                id: sheetHandle
                anchors.top: parent.top
                anchors.topMargin: Theme.gapTiny
                anchors.horizontalCenter: parent.horizontalCenter
                width: 36 * root.unit
                height: 4 * root.unit
                radius: height / 2
                color: Theme.outline
            }
            // A drag down on the handle's band closes the sheet.
            DragHandler {
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: if (!active && centroid.scenePosition.y - centroid.scenePressPosition.y > 40 * root.unit)
                    root.view.closeSheet()
            }
            Item {
                id: sheetBody
                objectName: "sheetBody"
                anchors.fill: parent
                anchors.topMargin: 2 * Theme.gapTiny + sheetHandle.height
            }
            Button {
                id: btn_closeSheet
                objectName: "btn_closeSheet"
                anchors.top: sheetBody.top
                anchors.right: parent.right
                width: Theme.control
                height: Theme.control
                flat: true
                text: qsTr("Close")
                Accessible.name: text
                onClicked: root.view.closeSheet()
                contentItem: Image {
                    source: "qrc:/app/Views/Skins/images/bar/close_dark.svg"
                    sourceSize: Qt.size(22 * root.unit, 22 * root.unit)
                    fillMode: Image.Pad
                }
                background: Rectangle {
                    radius: Theme.radius
                    color: btn_closeSheet.down ? Theme.skinPressedOnLight : "transparent"
                    border.width: btn_closeSheet.visualFocus ? Theme.focusRingWidth : 0
                    border.color: Theme.focusRing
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

    // The bottom bar: the pods as one segmented control whose highlight names the pod on
    // screen, the microphone and camera toggles, on a phone the sheets' controls, and Leave,
    // red, at the end. On a phone held upright the pods get a row of their own.
    Rectangle {
        id: group_BottonButtons
        objectName: "group_BottonButtons"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.view ? root.view.bottomBarHeight : 0
        visible: height > 0 && !root.staged
        clip: true
        z: 10
        color: root.brand

        readonly property bool twoRows: root.view ? root.view.bottomBarRows === 2 : false
        readonly property real rowHeight: twoRows ? height / 2 : height
        readonly property real space: 3 * root.unit
        readonly property int actionCount: 3 + (root.compact ? 2 : 0)
        readonly property real usable: width - 2 * root.gutter
        // Each control's width: the pods and the actions share one row, or each has its own.
        readonly property real cell: twoRows
            ? Math.min(96 * root.unit, (usable - 4 * space) / 5)
            : Math.min(96 * root.unit, (usable - Theme.gap - (4 + actionCount) * space - 2 * space) / (5 + actionCount))
        readonly property real controlHeight: rowHeight - 6 * root.unit
        readonly property string shown: root.view ? root.view.activePod : ""

        Rectangle {
            id: podSegments
            objectName: "podSegments"
            x: group_BottonButtons.twoRows ? (group_BottonButtons.width - width) / 2 : root.gutter
            y: (group_BottonButtons.rowHeight - height) / 2
            width: segmentRow.width + 2 * group_BottonButtons.space
            height: group_BottonButtons.controlHeight + 2 * group_BottonButtons.space
            radius: Theme.radius + group_BottonButtons.space
            color: Theme.brandDark
            Accessible.role: Accessible.PageTabList
            Accessible.name: qsTr("Pods")
            Row {
                id: segmentRow
                anchors.centerIn: parent
                Repeater {
                    model: [
                        { name: "btn_home", layout: "screenShare", icon: "home", label: qsTr("Home"), run: () => root.view.btn_home_clickHandler() },
                        { name: "btn_videoConferencing", layout: "liveVideo", icon: "cameras", label: qsTr("Cams"), run: () => root.view.btn_videoConferencing_clickHandler() },
                        { name: "btn_presentSlide", layout: "slidePresenter", icon: "slides", label: qsTr("Slides"), run: () => root.view.btn_presentSlide_clickHandler() },
                        { name: "btn_presentVideo", layout: "presentVideo", icon: "video", label: qsTr("Video"), run: () => root.view.btn_presentVideo_clickHandler() },
                        { name: "btn_docCenter", layout: "documentCenter", icon: "docs", label: qsTr("Docs"), run: () => root.view.btn_docCenter_clickHandler() }
                    ]
                    delegate: MeetingBarButton {
                        required property var modelData
                        objectName: modelData.name
                        readonly property var button: root.view ? root.view[modelData.name] : null
                        kind: "segment"
                        glyphName: modelData.icon
                        label: modelData.label
                        on: group_BottonButtons.shown === modelData.layout
                        visible: button ? button.visible : true
                        enabled: button ? button.enabled : true
                        width: group_BottonButtons.cell
                        height: group_BottonButtons.controlHeight
                        Accessible.role: Accessible.PageTab
                        Accessible.selected: on
                        onClicked: modelData.run()
                    }
                }
            }
        }

        Row {
            id: actionRow
            objectName: "barActions"
            spacing: group_BottonButtons.space
            x: group_BottonButtons.twoRows ? (group_BottonButtons.width - width) / 2
                                           : group_BottonButtons.width - root.gutter - width
            y: (group_BottonButtons.twoRows ? group_BottonButtons.rowHeight : 0)
               + (group_BottonButtons.rowHeight - height) / 2
            MeetingBarButton {
                objectName: "btn_handfree"
                readonly property var button: root.view ? root.view.btn_handfree : null
                kind: "toggle"
                glyphName: "mic"
                glyphOff: "mic_off"
                label: qsTr("Mic")
                on: button ? button.selected : false
                visible: button ? button.visible : true
                enabled: button ? button.enabled : true
                width: group_BottonButtons.cell
                height: group_BottonButtons.controlHeight
                onClicked: root.view.btn_handfree_clickHandler()
            }
            MeetingBarButton {
                objectName: "btn_webcam"
                readonly property var button: root.view ? root.view.btn_webcam : null
                kind: "toggle"
                glyphName: "cam"
                glyphOff: "cam_off"
                label: qsTr("Cam")
                on: button ? button.selected : false
                visible: button ? button.visible : true
                enabled: button ? button.enabled : true
                width: group_BottonButtons.cell
                height: group_BottonButtons.controlHeight
                onClicked: root.view.btn_webcam_clickHandler()
            }
            MeetingBarButton {
                objectName: "btn_attendees"
                visible: root.compact
                kind: "plain"
                glyphName: "people"
                label: qsTr("People")
                on: root.view ? root.view.sheet === "attendees" : false
                width: group_BottonButtons.cell
                height: group_BottonButtons.controlHeight
                onClicked: root.view.btn_attendees_clickHandler()
            }
            MeetingBarButton {
                objectName: "btn_chat"
                visible: root.compact
                kind: "plain"
                glyphName: "chat"
                label: qsTr("Chat")
                badge: root.view ? root.view.unreadCount : 0
                Accessible.description: badge > 0 ? qsTr("%n unread", "", badge) : ""
                on: root.view ? root.view.sheet === "chat" : false
                width: group_BottonButtons.cell
                height: group_BottonButtons.controlHeight
                onClicked: root.view.btn_chat_clickHandler()
            }
            MeetingBarButton {
                objectName: "btn_logout"
                kind: "danger"
                glyphName: "leave"
                label: qsTr("Leave")
                width: group_BottonButtons.cell
                height: group_BottonButtons.controlHeight
                onClicked: root.view.btn_leave_clickHandler()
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

    MutedHint { hint: root.view ? root.view.mutedHint : null; z: 60; anchors.horizontalCenter: parent.horizontalCenter; anchors.top: toolbar.bottom; anchors.topMargin: 2 * root.gutter }

    // The stage: a tile shown over everything but the popups, with its name and a close
    // control; a double tap and the back key lead back as well.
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
                MeetingTile {
                    objectName: "stageTile"
                    tile: root.view.fullScreenTile
                    staged: true
                    Component.onCompleted: if (tile) tile.inView = true
                }
            }
        }
        Button {
            id: btn_closeFullScreen
            objectName: "btn_closeFullScreen"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: Theme.gapSmall
            width: Theme.control
            height: Theme.control
            text: qsTr("Close full screen")
            Accessible.name: text
            onClicked: root.view.closeFullScreen()
            contentItem: Image {
                source: "qrc:/app/Views/Skins/images/bar/close_light.svg"
                sourceSize: Qt.size(24 * root.unit, 24 * root.unit)
                fillMode: Image.Pad
            }
            background: Rectangle {
                radius: width / 2
                color: btn_closeFullScreen.down ? "#cc000000" : "#8c000000"
                border.width: btn_closeFullScreen.visualFocus ? Theme.focusRingWidth : Math.max(1, root.unit)
                border.color: btn_closeFullScreen.visualFocus ? Theme.focusRing : "#80ffffff"
            }
        }
    }

    // "Leave the meeting?" before Leave logs out; Stay, the back key or a tap beside it keeps
    // the user in.
    Item {
        id: leaveConfirmation
        objectName: "leaveConfirmation"
        anchors.fill: parent
        z: 90
        visible: root.view ? root.view.leaveConfirmationVisible : false
        Rectangle {
            anchors.fill: parent
            color: Theme.backdrop
            MouseArea {
                anchors.fill: parent
                onClicked: root.view.cancelLeave()
                Accessible.name: qsTr("Stay")
            }
        }
        Rectangle {
            id: leaveBox
            objectName: "leaveBox"
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * Theme.gapLarge, 360 * root.unit)
            height: leaveColumn.implicitHeight + 2 * Theme.gapLarge
            radius: Theme.radiusLarge
            color: Theme.surface
            Accessible.role: Accessible.Dialog
            Accessible.name: leaveTitle.text
            MouseArea { anchors.fill: parent }
            Column {
                id: leaveColumn
                anchors.centerIn: parent
                width: parent.width - 2 * Theme.gapLarge
                spacing: Theme.gapLarge
                Label {
                    id: leaveTitle
                    objectName: "leaveTitle"
                    width: parent.width
                    text: qsTr("Leave the meeting?")
                    font.family: Theme.titleFamily
                    font.bold: true
                    font.pixelSize: Theme.titleSize
                    color: Theme.ink
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Theme.gap
                    readonly property real each: Math.min(140 * root.unit, (leaveColumn.width - spacing) / 2)
                    Button {
                        id: btn_leaveStay
                        objectName: "btn_leaveStay"
                        width: parent.each
                        height: Theme.control
                        text: qsTr("Stay")
                        Accessible.name: text
                        onClicked: root.view.cancelLeave()
                        contentItem: Text {
                            text: btn_leaveStay.text
                            font.family: Theme.titleFamily
                            font.bold: true
                            font.pixelSize: Theme.labelSize
                            color: Theme.ink
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: Theme.radius
                            color: btn_leaveStay.down ? Theme.skinPressedOnLight : Theme.surfaceAlt
                            border.width: btn_leaveStay.visualFocus ? Theme.focusRingWidth : Math.max(1, root.unit)
                            border.color: btn_leaveStay.visualFocus ? Theme.focusRing : Theme.outline
                        }
                    }
                    Button {
                        id: btn_leaveConfirm
                        objectName: "btn_leaveConfirm"
                        width: parent.each
                        height: Theme.control
                        text: qsTr("Leave")
                        Accessible.name: text
                        onClicked: root.view.confirmLeave()
                        contentItem: Text {
                            text: btn_leaveConfirm.text
                            font.family: Theme.titleFamily
                            font.bold: true
                            font.pixelSize: Theme.labelSize
                            color: Theme.inkOnBrand
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: Theme.radius
                            color: btn_leaveConfirm.down ? Theme.skinLogoutFill : Theme.danger
                            border.width: btn_leaveConfirm.visualFocus ? Theme.focusRingWidth : 0
                            border.color: Theme.focusRing
                        }
                    }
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
