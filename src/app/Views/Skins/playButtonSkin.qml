import QtQuick
import "parts"

// Shows the play picture in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/play.svg")
}
