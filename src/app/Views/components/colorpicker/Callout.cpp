/*
 * Hands the picker to the base as parent and keeps it typed.
 */
#include "Views/components/colorpicker/Callout.h"

#include "Views/components/colorpicker/ColorPicker.h"

Callout::Callout(ColorPicker *outerDocument)
    : ColorPickerCallout(outerDocument), picker(outerDocument)
{}
