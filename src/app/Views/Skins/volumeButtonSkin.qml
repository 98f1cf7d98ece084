import QtQuick
import "parts"

// Shows the volume picture in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/volume.svg")
}
