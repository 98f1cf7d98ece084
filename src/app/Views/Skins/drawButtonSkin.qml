import QtQuick
import "parts"

// Shows the drawing tool's picture in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/draw.svg")
}
