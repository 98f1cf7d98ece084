/*
 * Implements the palette model and the callout that edits one colour through swatches or
 * hexadecimal text. Hovering and typing both feed the preview, and a commit reports whatever the
 * preview holds at that moment. open() has to come first, because closing a callout that is not
 * open does nothing.
 */
#include "Views/components/colorpicker/ColorPickerCallout.h"

ColorPalette::ColorPalette(QObject *parent) : QAbstractListModel(parent)
{
    // Six steps per channel give 216 entries with blue running fastest: the row is 36 * red + 6 *
    // green + blue in steps, so 0x336600 is at 36 + 12 + 0 = 48.
    for (quint32 red = 0; red <= 0xff; red += 0x33)
        for (quint32 green = 0; green <= 0xff; green += 0x33)
            for (quint32 blue = 0; blue <= 0xff; blue += 0x33)
                colours.append(red << 16 | green << 8 | blue);
}

int ColorPalette::rowCount(const QModelIndex &parent) const
{
    // A flat list: an entry has no children.
    return parent.isValid() ? 0 : int(colours.size());
}

QVariant ColorPalette::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const quint32 colour = colours.at(index.row());
    switch (role) {
    case ColorRole:
        return QColor::fromRgb(colour);
    case ValueRole:
        return colour;
    case LabelRole:
        return QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ColorPalette::roleNames() const
{
    return {{ColorRole, "swatchColor"}, {ValueRole, "value"}, {LabelRole, "label"}};
}

ColorPickerCallout::ColorPickerCallout(QObject *parent) : QObject(parent), palette(this) {}

quint32 ColorPickerCallout::parseHex(const QString &text)
{
    quint32 value = 0;
    if (text.isEmpty())
        return 0;
    for (const QChar c : text) {
        const int digit = QStringView(&c, 1).toInt(nullptr, 16);
        // toInt gives 0 for a bad character as well as for "0", so this range test is what tells
        // them apart.
        const bool isDigit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
        if (!isDigit)
            return 0;
        // Unsigned arithmetic wraps, which is the modulo 2^32 of a longer text.
        value = value * 16 + quint32(digit);
    }
    // "1f" gives 1 * 16 + 15 = 31.
    return value;
}

void ColorPickerCallout::setTi(const QString &value)
{
    if (text != value) {
        text = value;
        emit tiChanged();
    }
    setPreview(parseHex(value));
}

void ColorPickerCallout::setPreview(quint32 value)
{
    if (preview == value)
        return;
    preview = value;
    emit previewColorChanged();
}

void ColorPickerCallout::swatchHovered(int index)
{
    if (index < 0 || index >= palette.rowCount())
        return;
    const quint32 colour = palette.value(index);
    setPreview(colour);
    // No leading zeros are written: 0x0033ff shows as "33ff", which parseHex reads back as the
    // same value.
    const QString hex = QString::number(colour, 16);
    if (text != hex) {
        text = hex;
        emit tiChanged();
    }
    if (hovered != index) {
        hovered = index;
        emit hoveredIndexChanged();
    }
}

void ColorPickerCallout::swatchTapped(int index)
{
    if (index < 0 || index >= palette.rowCount())
        return;
    swatchHovered(index);
    closeCallout(true);
}

void ColorPickerCallout::tiEnter()
{
    closeCallout(true);
}

void ColorPickerCallout::dismiss()
{
    closeCallout(false);
}

// The red level is rounded to the nearest step: red 0x80 gives (128 + 25) / 51 = 3, the level of
// 0x99.
void ColorPickerCallout::open(quint32 shown)
{
    // The callout opens on the picker's colour, so a commit without a choice keeps it.
    setPreview(shown);
    const QString hex = QString::number(shown, 16);
    if (text != hex) {
        text = hex;
        emit tiChanged();
    }
    if (hovered != -1) {
        hovered = -1;
        emit hoveredIndexChanged();
    }
    // The level of the shown colour's red, so that the grid holds it or its nearest swatch.
    setRedLevel(int((((shown >> 16) & 0xff) + 0x33 / 2) / 0x33));
    if (!isOpen) {
        isOpen = true;
        emit openedChanged();
    }
}

void ColorPickerCallout::setRedLevel(int value)
{
    value = qBound(0, value, 5);
    if (level == value)
        return;
    level = value;
    emit redLevelChanged();
}

void ColorPickerCallout::closeCallout(bool commit)
{
    if (!isOpen)
        return;
    // Cleared before the signals, so a nested close finds the callout closed and "closed" is
    // raised once per opening.
    isOpen = false;
    emit openedChanged();
    emit closed(commit, preview);
}
