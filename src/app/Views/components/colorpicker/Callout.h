#pragma once

#include "Views/components/colorpicker/ColorPickerCallout.h"

class ColorPicker;

// The picker's own callout: it knows the picker that opened it.
class Callout : public ColorPickerCallout
{
    Q_OBJECT

public:
    explicit Callout(ColorPicker *outerDocument);
    ColorPicker *outerDocument() const { return picker; }

private:
    ColorPicker *picker;
};
