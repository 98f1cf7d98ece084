/*
 * Opens its callout on the current colour and takes over the colour of a committed close.
 */
#include "Views/components/colorpicker/ColorPicker.h"

ColorPicker::ColorPicker(QObject *parent) : QObject(parent), own(this)
{
    connect(&own, &ColorPickerCallout::closed, this, [this](bool committed, quint32 picked) {
        if (!committed)
            return;
        setCurrentColor(picked);
        emit change();
    });
}

void ColorPicker::setCurrentColor(quint32 rgb)
{
    // Drops everything above 24 bits: 0xff123456 is stored as 0x123456.
    rgb &= 0xffffff;
    if (colour == rgb)
        return;
    colour = rgb;
    emit currentColorChanged();
}

void ColorPicker::swatchTapped()
{
    own.open(colour);
}
