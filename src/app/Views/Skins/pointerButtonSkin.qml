import QtQuick
import "parts"

// Shows the pointer tool's picture in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/pointer.svg")
}
