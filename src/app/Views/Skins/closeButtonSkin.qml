import QtQuick
import "parts"

// Shows a close picture in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/close.svg")
}
