import QtQuick
import "parts"

// Shows a forward picture in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/forward.svg")
}
