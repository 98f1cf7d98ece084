import QtQuick
import "parts"

// Shows a back picture in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/back.svg")
}
