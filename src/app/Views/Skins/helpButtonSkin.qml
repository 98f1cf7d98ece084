import QtQuick
import Conference.Theme 1.0
import "parts"

// The toolbar's help button: the help picture and the button's label, alike in all four states.
PictureSkin {
    source: Qt.resolvedUrl("images/help.svg")
    textColor: Theme.inkOnBrand
}
