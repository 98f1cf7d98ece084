import QtQuick
import Conference.Theme 1.0
import "parts"

// The button's label after a red mark, alike in all four states.
PictureSkin {
    markSource: Qt.resolvedUrl("images/mark_red.svg")
    textColor: Theme.inkOnBrand
}
