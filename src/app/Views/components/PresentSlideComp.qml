import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Conference 1.0
import Conference.Theme 1.0
import Conference.Skins 1.0
import "colorpicker"
import "podparts"

// Draws a PresentSlideComp: the host's lists and buttons, the slide with its annotation layer
// and pointer mark, the thumbnail strip and the busy indicator. Input goes to the pod.
// A short pod (a phone) puts the host's controls in a column beside the slide, so that the
// slide keeps the pod's height; a tall one puts them in rows above it.
Rectangle {
    id: root
    property var pod
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool host: pod ? pod.isHost : false
    readonly property bool side: host && height < 420 * unit
    readonly property real pad: Theme.gapSmall
    // Above the slide, a bar too narrow for the four controls in one row.
    readonly property bool narrowBar: !side && width < 560 * unit
    radius: Theme.radiusLarge
    color: Theme.surface
    border.color: Theme.outline
    border.width: Math.max(1, unit)
    onPodChanged: { slideView.report(); slideScroller.report() }

    Flickable {
        id: controls
        objectName: "controls"
        visible: root.host
        // Placed by x, y and size: anchors that come and go with the layout would leave a
        // stretched size behind.
        x: root.width - width - root.pad
        y: root.pad
        // Wide enough for a list's label to stay readable in two lines.
        width: root.side ? Math.min(220 * root.unit, Math.max(170 * root.unit, root.width * 0.4))
                         : root.width - 2 * root.pad
        height: !visible ? 0 : (root.side ? stripRow.y - root.pad - y : controlColumn.height)
        contentWidth: width
        contentHeight: controlColumn.height
        interactive: root.side && contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: root.side
        // Always drawn while the column scrolls, so that a presenter sees there is more below.
        ScrollBar.vertical: ScrollBar {
            visible: controls.interactive
            policy: ScrollBar.AlwaysOn
        }

        // Above the slide the lists come first; in the side column the tools do, since they
        // are what a presenter reaches for while talking.
        Item {
            id: controlColumn
            width: controls.width
            height: hostBar.height + toolBox.height + root.pad

            Flow {
                id: hostBar
                objectName: "hostBar"
                y: root.side ? toolBox.height + root.pad : 0
                width: parent.width
                spacing: root.pad
                PodComboBox {
                    id: dd_slides
                    objectName: "dd_slides"
                    // A narrow bar gives the presentation's name a line of its own.
                    width: root.side || root.narrowBar ? hostBar.width : Math.min(280 * root.unit, hostBar.width * 0.4)
                    labelLines: 2
                    model: root.pod ? root.pod.dd_slides : null
                    textRole: "name"
                    currentIndex: root.pod ? root.pod.selectedIndex : -1
                    displayText: currentIndex < 0 ? qsTr("Select Presentation") : currentText
                    Accessible.name: qsTr("Presentation")
                    onActivated: index => root.pod.dd_slides_changeHandler(index)
                }
                PodComboBox {
                    id: dd_pageNo
                    objectName: "dd_pageNo"
                    width: root.side ? hostBar.width
                                     : root.narrowBar ? Math.max(130 * root.unit, hostBar.width - refreshButton.width - deleteButton.width - 2 * hostBar.spacing)
                                     : Math.min(170 * root.unit, hostBar.width * 0.25)
                    labelLines: 2
                    model: root.pod ? root.pod.dd_pageNo : null
                    textRole: "name"
                    enabled: root.pod ? root.pod.pageNoEnabled : false
                    currentIndex: root.pod ? root.pod.pageNoSelectedIndex : -1
                    displayText: currentIndex < 0 ? (root.pod ? root.pod.pageNoPrompt : "") : currentText
                    Accessible.name: qsTr("Page")
                    onActivated: index => root.pod.dd_pageNo_changeHandler(index)
                }
                PodButton {
                    id: refreshButton
                    objectName: "btn_refresh"
                    width: root.side ? (hostBar.width - hostBar.spacing) / 2 : implicitWidth
                    leftPadding: root.side ? Theme.gapTiny : Theme.gap
                    rightPadding: leftPadding
                    text: qsTr("Refresh")
                    onClicked: root.pod.btn_refresh_clickHandler()
                }
                PodButton {
                    id: deleteButton
                    objectName: "btn_delete"
                    width: root.side ? (hostBar.width - hostBar.spacing) / 2 : implicitWidth
                    leftPadding: root.side ? Theme.gapTiny : Theme.gap
                    rightPadding: leftPadding
                    text: qsTr("Delete")
                    onClicked: root.pod.btn_delete_clickHandler()
                }
            }

            // The tool buttons take their height from the row they stand in; in the side
            // column the grid breaks them over two rows of that height.
            Item {
                id: toolBox
                y: root.side ? 0 : hostBar.height + root.pad
                width: parent.width
                height: tools.childrenRect.height
                Grid {
                    id: tools
                    objectName: "tools"
                    height: Theme.control
                    // As many buttons to a row as the column has room for.
                    columns: root.side ? Math.max(1, Math.floor((width + spacing) / (btnDraw.width + spacing))) : 4
                    width: parent.width
                    spacing: root.pad
                    verticalItemAlignment: Grid.AlignVCenter
                    SkinnedButton {
                        id: btnDraw
                        objectName: "btnDraw"
                        height: parent.height
                        text: qsTr("Draw")
                        checkable: true
                        checked: root.pod ? root.pod.selectedTool === "draw" : false
                        onClicked: root.pod.btnDraw_clickHandler()
                        Accessible.checkable: true
                        Accessible.checked: checked
                        contentItem: DrawButtonSkin {}
                    }
                    SkinnedButton {
                        objectName: "btnPoint"
                        height: parent.height
                        text: qsTr("Point")
                        checkable: true
                        checked: root.pod ? root.pod.selectedTool === "point" : false
                        onClicked: root.pod.btnPoint_clickHandler()
                        Accessible.checkable: true
                        Accessible.checked: checked
                        contentItem: PointerButtonSkin {}
                    }
                    SkinnedButton {
                        objectName: "btnClear"
                        height: parent.height
                        text: qsTr("Clear")
                        onClicked: root.pod.btnClear_clickHandler()
                        contentItem: ClearButtonSkin {}
                    }
                    ColorPicker {
                        id: cp
                        objectName: "cp"
                        picker: root.pod ? root.pod.cp : null
                    }
                }
            }
        }
    }

    Item {
        id: slideView
        objectName: "slideView"
        anchors.left: parent.left
        anchors.right: root.side ? controls.left : parent.right
        anchors.top: root.side || !root.host ? parent.top : controls.bottom
        anchors.bottom: stripRow.top
        anchors.margins: root.pad
        clip: true
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Slide")
        // A narrow pod has no room to spare around the slide: the picture fills the area
        // instead of keeping the margin a wide one keeps.
        readonly property real fill: root.width < 600 * root.unit ? 20 : 0
        readonly property var zoom: root.pod ? root.pod.slideZoom : null
        function report() {
            if (!root.pod)
                return
            root.pod.setSlideAreaSize(width + fill, height + fill)
            root.pod.slideZoom.setArea(width, height)
        }
        onWidthChanged: report()
        onHeightChanged: report()
        onFillChanged: report()
        Component.onCompleted: report()

        // A guest pinches to look closer, drags to move about and double-taps to go in or
        // back; the host's touches belong to the tools.
        PinchArea {
            id: zoomArea
            objectName: "slideZoomArea"
            anchors.fill: parent
            enabled: !root.host && imgSlide.visible
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Slide")
            onPinchUpdated: pinch => {
                if (pinch.previousScale > 0)
                    slideView.zoom.pinch(pinch.scale / pinch.previousScale, pinch.center.x, pinch.center.y)
            }
            MouseArea {
                id: panArea
                objectName: "slidePanArea"
                anchors.fill: parent
                enabled: zoomArea.enabled
                property point last
                onPressed: mouse => last = Qt.point(mouse.x, mouse.y)
                onPositionChanged: mouse => {
                    slideView.zoom.pan(mouse.x - last.x, mouse.y - last.y)
                    last = Qt.point(mouse.x, mouse.y)
                }
                onDoubleClicked: mouse => slideView.zoom.toggle(mouse.x, mouse.y)
                onWheel: wheel => slideView.zoom.pinch(wheel.angleDelta.y > 0 ? 1.25 : 0.8, wheel.x, wheel.y)
            }
        }

        // The picture and its annotations, placed and sized by the zoom; at rest the picture
        // stands fitted in the middle of the area.
        Item {
            id: slideFrame
            objectName: "slideFrame"
            x: slideView.zoom ? slideView.zoom.x : 0
            y: slideView.zoom ? slideView.zoom.y : 0
            width: slideView.zoom ? slideView.zoom.shownWidth : 0
            height: slideView.zoom ? slideView.zoom.shownHeight : 0

            SlidePicture {
                id: imgSlide
                objectName: "imgSlide"
                anchors.fill: parent
                pictureKey: root.pod ? root.pod.imgSlide : ""
                visible: pictureKey !== ""
            }

            Item {
                id: drawingArea
                objectName: "drawingArea"
                // The layer keeps the fitted size the strokes are measured in, and grows with
                // the picture.
                width: root.pod ? root.pod.imgSlideWidth : 0
                height: root.pod ? root.pod.imgSlideHeight : 0
                transform: Scale {
                    xScale: slideView.zoom ? slideView.zoom.scale : 1
                    yScale: xScale
                }
                visible: imgSlide.visible
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Slide")
                Repeater {
                    model: root.pod ? root.pod.drawingArea : null
                    delegate: Shape {
                        id: line
                        required property color strokeColor
                        required property var points
                        anchors.fill: parent
                        ShapePath {
                            strokeWidth: 3
                            strokeColor: line.strokeColor
                            fillColor: "transparent"
                            capStyle: ShapePath.RoundCap
                            joinStyle: ShapePath.RoundJoin
                            PathPolyline { path: line.points }
                        }
                    }
                }
                Shape {
                    objectName: "pointer"
                    anchors.fill: parent
                    visible: root.pod ? root.pod.pointerVisible : false
                    ShapePath {
                        strokeWidth: 1
                        strokeColor: "#800000"
                        fillColor: "red"
                        PathPolyline { path: root.pod ? root.pod.pointer : [] }
                    }
                }
                MouseArea {
                    objectName: "drawingInput"
                    anchors.fill: parent
                    enabled: root.host
                    property bool moved: false
                    onPressed: mouse => { moved = false; root.pod.slidePressed(mouse.x, mouse.y) }
                    onPositionChanged: mouse => { moved = true; root.pod.slideMoved(mouse.x, mouse.y) }
                    onReleased: mouse => root.pod.slideReleased(mouse.x, mouse.y)
                    onClicked: mouse => root.pod.slideTapped(mouse.x, mouse.y)
                }
            }
        }

        BusyIndicator {
            objectName: "loaderimage"
            anchors.centerIn: parent
            width: 32
            height: 32
            running: visible
            visible: root.pod ? root.pod.loaderimage && root.host : false
        }
        Label {
            objectName: "loadMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            width: parent.width
            visible: text !== ""
            text: root.pod ? root.pod.loadMessage : ""
            color: Theme.danger
            font.family: Theme.textFamily
            font.pixelSize: Theme.smallSize
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            anchors.centerIn: parent
            visible: !imgSlide.visible && !(root.pod && root.pod.loaderimage)
            width: parent.width - 2 * Theme.gap
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("No presentation is shown")
            color: Theme.inkMuted
            font.family: Theme.textFamily
            font.pixelSize: Theme.bodySize
        }
    }

    Row {
        id: stripRow
        visible: root.host
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: root.pad
        height: visible ? (root.side ? 60 : 80) * root.unit : 0
        spacing: Theme.gapTiny
        SkinnedButton {
            id: btnPrevious
            objectName: "btnPrevious"
            width: Theme.control
            height: parent.height
            text: qsTr("Previous slide")
            onClicked: root.pod.btnPrevious_clickHandler()
            // The arrow as large as the finger that taps it.
            contentItem: PreviousSlidesButtonSkin { pictureSize: Theme.control - 2 * Theme.gapTiny }
        }
        Flickable {
            id: slideScroller
            objectName: "slideScroller"
            width: parent.width - 2 * (btnPrevious.width + parent.spacing)
            height: parent.height
            clip: true
            contentWidth: pagesRow.width
            contentHeight: height
            contentX: root.pod ? root.pod.stripContentX : 0
            onContentXChanged: if (root.pod) root.pod.stripContentX = contentX
            flickableDirection: Flickable.HorizontalFlick
            function report() { if (root.pod) root.pod.setStripGeometry(width, contentWidth, height) }
            onWidthChanged: report()
            onHeightChanged: report()
            onContentWidthChanged: report()
            Row {
                id: pagesRow
                objectName: "pages"
                height: parent.height
                Repeater {
                    model: root.pod ? root.pod.pages : null
                    delegate: Item {
                        objectName: "pageContainer"
                        required property int index
                        required property string pictureKey
                        required property real imageWidth
                        required property real imageHeight
                        required property real frameWidth
                        required property bool marked
                        width: frameWidth
                        height: slideScroller.height
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Slide %1").arg(index + 1)
                        Rectangle {
                            objectName: "rect"
                            anchors.fill: parent
                            color: "transparent"
                            border.width: 2
                            border.color: marked ? "red" : "black"
                        }
                        SlidePicture {
                            objectName: "img"
                            anchors.centerIn: parent
                            width: imageWidth
                            height: imageHeight - 4
                            thumbnail: true
                            pictureKey: parent.pictureKey
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.pod.pageTapped(index)
                        }
                    }
                }
            }
        }
        SkinnedButton {
            objectName: "btnNext"
            width: Theme.control
            height: parent.height
            text: qsTr("Next slide")
            onClicked: root.pod.btnNext_clickHandler()
            contentItem: NextSlidesButtonSkin { pictureSize: Theme.control - 2 * Theme.gapTiny }
        }
    }
}
