import QtQuick

// The splash picture, filling the window ("zoom": scaled up until no border shows, the
// overflow cropped).
Rectangle {
    id: root
    property var splash
    color: "white"

    Image {
        anchors.fill: parent
        source: root.splash ? root.splash.source : ""
        fillMode: root.splash && root.splash.scaleMode === "zoom" ? Image.PreserveAspectCrop
                                                                  : Image.PreserveAspectFit
        asynchronous: false
        smooth: true
    }

    // Input stays with the splash while it is shown.
    MouseArea { anchors.fill: parent }
}
