import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Conference 1.0
import Conference.Theme 1.0
import Conference.Skins 1.0
import "colorpicker"

// Draws a PresentSlideComp: the host's lists and buttons, the slide with its annotation layer
// and pointer mark, the thumbnail strip and the busy indicator. Input goes to the pod.
Rectangle {
    id: root
    property var pod
    readonly property real unit: Scaling.SCALING_FACTOR
    readonly property bool host: pod ? pod.isHost : false
    radius: 8 * unit
    color: "#ffffff"
    border.color: "#c8d6e5"
    onPodChanged: { slideView.report(); slideScroller.report() }

    Row {
        id: hostBar
        objectName: "hostBar"
        visible: root.host
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6 * root.unit
        height: visible ? 40 * root.unit : 0
        spacing: 6 * root.unit
        ComboBox {
            id: dd_slides
            objectName: "dd_slides"
            width: Math.min(220 * root.unit, hostBar.width * 0.35)
            height: parent.height
            model: root.pod ? root.pod.dd_slides : null
            textRole: "name"
            currentIndex: root.pod ? root.pod.selectedIndex : -1
            displayText: currentIndex < 0 ? qsTr("Select Presentation") : currentText
            onActivated: index => root.pod.dd_slides_changeHandler(index)
        }
        ComboBox {
            id: dd_pageNo
            objectName: "dd_pageNo"
            width: Math.min(140 * root.unit, hostBar.width * 0.25)
            height: parent.height
            model: root.pod ? root.pod.dd_pageNo : null
            textRole: "name"
            enabled: root.pod ? root.pod.pageNoEnabled : false
            currentIndex: root.pod ? root.pod.pageNoSelectedIndex : -1
            displayText: currentIndex < 0 ? (root.pod ? root.pod.pageNoPrompt : "") : currentText
            onActivated: index => root.pod.dd_pageNo_changeHandler(index)
        }
        Button {
            objectName: "btn_refresh"
            height: parent.height
            text: qsTr("Refresh")
            onClicked: root.pod.btn_refresh_clickHandler()
        }
        Button {
            objectName: "btn_delete"
            height: parent.height
            text: qsTr("Delete")
            onClicked: root.pod.btn_delete_clickHandler()
        }
    }

    Row {
        id: tools
        objectName: "tools"
        visible: root.host
        anchors.left: parent.left
        anchors.top: hostBar.bottom
        anchors.margins: 6 * root.unit
        height: visible ? 36 * root.unit : 0
        spacing: 6 * root.unit
        SkinnedButton {
            objectName: "btnDraw"
            // Taller than the row by a little, into the gaps around it.
            height: Theme.finger
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Draw")
            checkable: true
            checked: root.pod ? root.pod.selectedTool === "draw" : false
            Accessible.checkable: true
            Accessible.checked: checked
            onClicked: root.pod.btnDraw_clickHandler()
            contentItem: DrawButtonSkin {}
        }
        SkinnedButton {
            objectName: "btnPoint"
            // Taller than the row by a little, into the gaps around it.
            height: Theme.finger
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Point")
            checkable: true
            checked: root.pod ? root.pod.selectedTool === "point" : false
            Accessible.checkable: true
            Accessible.checked: checked
            onClicked: root.pod.btnPoint_clickHandler()
            contentItem: PointerButtonSkin {}
        }
        SkinnedButton {
            objectName: "btnClear"
            // Taller than the row by a little, into the gaps around it.
            height: Theme.finger
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Clear")
            onClicked: root.pod.btnClear_clickHandler()
            contentItem: ClearButtonSkin {}
        }
        ColorPicker {
            id: cp
            objectName: "cp"
            anchors.verticalCenter: parent.verticalCenter
            picker: root.pod ? root.pod.cp : null
        }
    }

    Item {
        id: slideView
        objectName: "slideView"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: tools.bottom
        anchors.bottom: stripRow.top
        anchors.margins: 6 * root.unit
        clip: true
        function report() { if (root.pod) root.pod.setSlideAreaSize(width, height) }
        onWidthChanged: report()
        onHeightChanged: report()
        Component.onCompleted: report()

        SlidePicture {
            id: imgSlide
            objectName: "imgSlide"
            anchors.centerIn: parent
            width: root.pod ? root.pod.imgSlideWidth : 0
            height: root.pod ? root.pod.imgSlideHeight : 0
            pictureKey: root.pod ? root.pod.imgSlide : ""
            visible: pictureKey !== ""
        }

        Item {
            id: drawingArea
            objectName: "drawingArea"
            x: imgSlide.x
            y: imgSlide.y
            width: imgSlide.width
            height: imgSlide.height
            visible: imgSlide.visible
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
                anchors.fill: parent
                enabled: root.host
                property bool moved: false
                onPressed: mouse => { moved = false; root.pod.slidePressed(mouse.x, mouse.y) }
                onPositionChanged: mouse => { moved = true; root.pod.slideMoved(mouse.x, mouse.y) }
                onReleased: mouse => root.pod.slideReleased(mouse.x, mouse.y)
                onClicked: mouse => root.pod.slideTapped(mouse.x, mouse.y)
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
            color: "#a01010"
            font.pixelSize: 13 * root.unit
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Label {
            anchors.centerIn: parent
            visible: !imgSlide.visible && !(root.pod && root.pod.loaderimage)
            text: qsTr("No presentation is shown")
            color: "#51657a"
            font.pixelSize: 14 * root.unit
        }
    }

    Row {
        id: stripRow
        visible: root.host
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6 * root.unit
        height: visible ? 72 * root.unit : 0
        spacing: 4 * root.unit
        SkinnedButton {
            id: btnPrevious
            objectName: "btnPrevious"
            width: Theme.finger
            height: parent.height
            text: qsTr("Previous slide")
            onClicked: root.pod.btnPrevious_clickHandler()
            contentItem: PreviousSlidesButtonSkin {}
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
            width: Theme.finger
            height: parent.height
            text: qsTr("Next slide")
            onClicked: root.pod.btnNext_clickHandler()
            contentItem: NextSlidesButtonSkin {}
        }
    }
}
