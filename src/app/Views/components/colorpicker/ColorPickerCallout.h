#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

// The palette grid: the web-safe colours, each of red, green and blue a multiple of 0x33.
class ColorPalette : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { ColorRole = Qt::UserRole + 1, ValueRole, LabelRole };
    explicit ColorPalette(QObject *parent = nullptr);

    quint32 value(int row) const { return colours.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<quint32> colours;
};

// The callout of a colour picker: the palette, a preview of the colour that a commit would
// give, and a field for the colour in hexadecimal. It closes with a colour (commit) or
// without one (dismissed).
class ColorPickerCallout : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ColorPalette *dataGroup READ dataGroup CONSTANT)
    Q_PROPERTY(QColor previewColor READ previewColor NOTIFY previewColorChanged)
    Q_PROPERTY(QString ti READ ti WRITE setTi NOTIFY tiChanged)
    Q_PROPERTY(int hoveredIndex READ hoveredIndex NOTIFY hoveredIndexChanged)
    Q_PROPERTY(bool opened READ opened NOTIFY openedChanged)
    Q_PROPERTY(int redLevel READ redLevel WRITE setRedLevel NOTIFY redLevelChanged)

public:
    explicit ColorPickerCallout(QObject *parent = nullptr);

    // "0x" followed by the text, as an unsigned 32-bit number (taken modulo 2^32); text that
    // is no hexadecimal number, and the empty text, give 0.
    static quint32 parseHex(const QString &text);

    ColorPalette *dataGroup() { return &palette; }
    QColor previewColor() const { return QColor::fromRgb(preview & 0xffffff); }
    quint32 previewValue() const { return preview; }
    QString ti() const { return text; }
    // Every change of the text previews the colour it denotes.
    void setTi(const QString &value);
    int hoveredIndex() const { return hovered; }
    bool opened() const { return isOpen; }
    // The palette is shown one red level (0 to 5, red 0x00 to 0xff) at a time, as a 6 by 6
    // grid of green and blue, so that every swatch can be a finger wide.
    int redLevel() const { return level; }
    void setRedLevel(int value);

    // The swatches have no text.
    Q_INVOKABLE QString labelFunction(const QVariant &) const { return {}; }
    // Rolling over or touching a swatch previews it and writes it into the field.
    Q_INVOKABLE void swatchHovered(int index);
    Q_INVOKABLE void swatchTapped(int index);
    Q_INVOKABLE void tiEnter();
    Q_INVOKABLE void dismiss();

    void open(quint32 shown);

signals:
    void previewColorChanged();
    void tiChanged();
    void hoveredIndexChanged();
    void openedChanged();
    void redLevelChanged();
    void closed(bool committed, quint32 colour);

protected:
    void closeCallout(bool commit);

private:
    void setPreview(quint32 value);

    ColorPalette palette;
    quint32 preview = 0;
    QString text;
    int hovered = -1;
    bool isOpen = false;
    int level = 0;
};
