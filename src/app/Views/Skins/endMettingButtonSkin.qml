import QtQuick
import Conference.Theme 1.0
import "parts"

// A red mark and the button's label, alike in all four states.
PictureSkin {
    markSource: Qt.resolvedUrl("images/mark_red.svg")
    textColor: Theme.inkOnBrand
}
