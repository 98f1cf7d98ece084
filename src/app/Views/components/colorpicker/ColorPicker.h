#pragma once

#include "Views/components/colorpicker/Callout.h"

#include <QColor>
#include <QObject>

// A square swatch of the current colour; a tap opens its callout, and only a close with a
// colour changes the swatch and raises "change".
class ColorPicker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor currentColor READ currentColor NOTIFY currentColorChanged)
    Q_PROPERTY(Callout *callout READ callout CONSTANT)

public:
    static constexpr int SWATCH_SIZE = 25;

    explicit ColorPicker(QObject *parent = nullptr);

    QColor currentColor() const { return QColor::fromRgb(colour); }
    quint32 currentValue() const { return colour; }
    // Sets the colour without raising "change".
    void setCurrentColor(quint32 rgb);
    Callout *callout() { return &own; }

    Q_INVOKABLE void swatchTapped();

signals:
    void currentColorChanged();
    void change();

private:
    quint32 colour = 0;
    Callout own;
};
