import QtQuick
import "parts"

// Shows the pause picture in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/pause.svg")
}
