import QtQuick
import "parts"

// Shows the picture of clearing the drawings in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/clear.svg")
}
