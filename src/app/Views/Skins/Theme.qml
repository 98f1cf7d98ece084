pragma Singleton
import QtQuick
import Conference 1.0

// The one visual language of every screen, pod, popup and skin: colours, type scale, spacing
// and the size of a finger. Sizes are layout units already multiplied by the scaling factor.
// Text colours keep at least 4.5:1 against the surface they are drawn on, so that a phone in
// daylight stays readable; the pairs are named for what they are drawn on.
QtObject {
    readonly property real unit: Scaling.SCALING_FACTOR

    // Tahoma and Verdana, shipped with the application, by the names that draw the shipped
    // faces even where the system has faces of those families too.
    readonly property string titleFamily: Fonts.titleFamily
    readonly property string textFamily: Fonts.textFamily

    // Type scale (pixel sizes).
    readonly property real captionSize: 12 * unit
    readonly property real smallSize: 13 * unit
    readonly property real bodySize: 14 * unit
    readonly property real labelSize: 15 * unit
    readonly property real subtitleSize: 17 * unit
    readonly property real titleSize: 20 * unit

    // Spacing steps.
    readonly property real gapTiny: 4 * unit
    readonly property real gapSmall: 8 * unit
    readonly property real gap: 12 * unit
    readonly property real gapLarge: 16 * unit
    readonly property real gapHuge: 24 * unit
    readonly property real radius: 6 * unit
    readonly property real radiusLarge: 10 * unit

    // The smallest side of anything a finger taps (44 points).
    readonly property real finger: 44 * unit
    // What bars and buttons are drawn at, a little above the minimum.
    readonly property real control: 48 * unit

    // Surfaces.
    readonly property color window: "#eef2f7"
    readonly property color surface: "#ffffff"
    readonly property color surfaceAlt: "#f4f7fb"
    readonly property color outline: "#b9c8d8"
    readonly property color backdrop: "#99000000"

    // Text on light surfaces.
    readonly property color ink: "#14283d"         // 15.0:1 on white
    readonly property color inkMuted: "#4a5a6b"    // 7.0:1 on white
    readonly property color link: "#14508a"        // 8.2:1 on white

    // The brand: bars and primary buttons, with white text on them.
    readonly property color brand: "#14508a"       // white on it 8.2:1
    readonly property color brandDark: "#0b2f52"
    readonly property color brandLight: "#2a6cab"  // white on it 5.5:1
    readonly property color inkOnBrand: "#ffffff"

    // The warm accent (guest sign-in, the selected pod), with dark text on it.
    readonly property color accent: "#f2a900"      // ink on it 7.5:1
    readonly property color accentDark: "#c98a00"
    readonly property color inkOnAccent: "#14283d"

    // States.
    readonly property color danger: "#b3261e"      // white on it 6.5:1
    readonly property color success: "#1e7b34"     // white on it 5.3:1
    readonly property color focusRing: "#f2a900"
    readonly property real focusRingWidth: 3 * unit
    readonly property color disabledFill: "#c5cfda"
    readonly property color disabledInk: "#3f4d5c" // 5.5:1 on the disabled fill

    // Skins.
    readonly property color skinLabelUp: "#000000"          // the drawn login button's label
    readonly property color skinLoginTop: "#ffd466"
    readonly property color skinLoginBottom: "#f2a900"
    readonly property color skinLoginOverTop: "#ffe08f"
    readonly property color skinLoginDownTop: "#e09e00"
    readonly property color skinLoginDownBottom: "#c98a00"   // ink on it 5.1:1
    readonly property color skinToggleTop: "#3a7cbc"
    readonly property color skinToggleOverTop: "#4b8fd0"
    readonly property color skinToggleDownTop: "#0b2f52"
    readonly property color skinToggleBorder: "#8fb3d6"
    readonly property color skinSelectedTop: "#ffc533"
    readonly property color skinDisabledInkOnBrand: "#d6e0ea" // 6.2:1 on the brand
    readonly property color skinPressedOnLight: "#d5e1ee"
    readonly property color skinPressedOnDark: "#0b2f52"
    readonly property color skinCheckedOnLight: "#fde7a8"
    readonly property color skinLogoutFill: "#8c1d17"       // white on it 9.1:1
    readonly property real skinPicture: 28 * unit
    readonly property real skinMark: 14 * unit

    // A ticked row of the document list and the address book, under ink and link
    // text (link on it 6.6:1).
    readonly property color selectedRow: "#dce8f5"
}
