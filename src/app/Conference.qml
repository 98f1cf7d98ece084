import QtQuick
import QtQuick.Window
import Conference 1.0
import Conference.Theme 1.0

// The application window: the active screen, the open popups over it, and the splash screen
// over everything until the first screen is up.
Window {
    id: window

    width: 360
    height: 640
    // Full screen where windows are (phones, tablets); a phone-sized window elsewhere.
    visibility: Window.AutomaticVisibility
    visible: true
    color: App.backgroundColor
    // Popups and screens alike take their look from the one theme.
    readonly property var theme: Theme
    title: qsTr("Conference")

    function loadScreen() {
        const view = App.activeView
        const source = App.activeViewSource
        if (view && source.toString() !== "")
            screenLoader.setSource(source, { "view": view })
        else
            screenLoader.source = ""
    }

    Item {
        id: screenArea
        objectName: "screenArea"
        anchors.fill: parent

        function reportSize() {
            if (width > 0 && height > 0)
                ScreenNavigator.viewSize = Qt.size(width, height)
        }
        onWidthChanged: reportSize()
        onHeightChanged: reportSize()
        Component.onCompleted: reportSize()

        Loader {
            id: screenLoader
            objectName: "screenLoader"
            anchors.fill: parent
            focus: true
        }
    }

    Connections {
        target: App
        function onActiveViewChanged() { window.loadScreen() }
    }
    Connections {
        target: PopupHost
        function onCountChanged() {
            if (PopupHost.count === 0)
                screenLoader.forceActiveFocus()
        }
    }
    Component.onCompleted: loadScreen()

    // Each popup blocks input to everything below it, earlier popups included.
    Repeater {
        model: PopupHost

        delegate: Item {
            id: layer
            objectName: "popupLayer"
            required property var popup
            required property int index
            required property url source
            anchors.fill: parent
            z: 10 + index

            // Keys too stay above the screen while a popup is open.
            focus: true
            Keys.onPressed: function(event) { event.accepted = true }
            Keys.onReleased: function(event) { event.accepted = true }
            Component.onCompleted: forceActiveFocus()

            // A popup that asks for it darkens what lies below it.
            Rectangle {
                objectName: "popupBackdrop"
                anchors.fill: parent
                color: Theme.backdrop
                visible: popupLoader.item ? popupLoader.item.dimsBehind === true : false
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                preventStealing: true
                onWheel: function(wheel) { wheel.accepted = true }
            }

            Loader {
                id: popupLoader
                x: layer.popup ? layer.popup.x : 0
                y: layer.popup ? layer.popup.y : 0
                width: layer.popup ? layer.popup.width : 0
                height: item ? item.implicitHeight : 0
                Component.onCompleted: setSource(layer.source, { "popup": layer.popup })
                onLoaded: layer.reportHeight()
            }

            function reportHeight() {
                if (popupLoader.item && layer.popup)
                    layer.popup.height = popupLoader.item.implicitHeight
            }
            Connections {
                target: popupLoader.item
                ignoreUnknownSignals: true
                function onImplicitHeightChanged() { layer.reportHeight() }
            }
        }
    }

    Loader {
        id: splashLoader
        objectName: "splashLoader"
        anchors.fill: parent
        z: 1000
        active: App.splashVisible
        Component.onCompleted: setSource("qrc:/app/DynamicSplash.qml", { "splash": App.splash })
    }
}
