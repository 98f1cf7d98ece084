import QtQuick
import "parts"

// Shows the stop picture in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/stop.svg")
}
