#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

// A popup that is made once and shown again: it covers the whole active screen with its box
// (`content`) centred on it, and closing it keeps the object and what its fields hold. The
// popup host draws it while it is open.
class KeptPopup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(bool fieldsEnabled READ fieldsEnabled NOTIFY fieldsEnabledChanged)
    Q_PROPERTY(QObject *activeView READ activeView NOTIFY openChanged)
    Q_PROPERTY(qreal x READ x NOTIFY geometryChanged)
    Q_PROPERTY(qreal y READ y NOTIFY geometryChanged)
    Q_PROPERTY(qreal width READ width NOTIFY geometryChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY geometryChanged)
    Q_PROPERTY(qreal contentX READ contentX NOTIFY geometryChanged)
    Q_PROPERTY(qreal contentY READ contentY NOTIFY geometryChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY geometryChanged)

public:
    explicit KeptPopup(QObject *parent = nullptr);

    bool isOpen() const { return open; }
    bool fieldsEnabled() const { return enabled; }
    // The screen the popup was last opened over.
    QObject *activeView() const { return screen.data(); }
    qreal x() const { return 0; }
    qreal y() const { return 0; }
    qreal width() const { return cover.width(); }
    qreal height() const { return cover.height(); }
    // The drawn height; the popup covers the screen whatever its file reports.
    void setHeight(qreal) {}
    QRectF content() const { return box; }
    qreal contentX() const { return box.x(); }
    qreal contentY() const { return box.y(); }
    qreal contentWidth() const { return box.width(); }
    qreal contentHeight() const { return box.height(); }

    // Takes the popup off the screen; it keeps its fields.
    Q_INVOKABLE void close();

signals:
    void openChanged();
    void fieldsEnabledChanged();
    void geometryChanged();

protected:
    // Remembers the active screen, sizes the popup over it and opens it (on top if open).
    void openOverActiveScreen();
    void setFieldsEnabled(bool value);
    // The box's size on a screen of that size.
    virtual QSizeF boxSize(const QSizeF &screen) const = 0;
    // After each sizing, for what depends on the screen besides the box.
    virtual void screenSized(const QSizeF &) {}
    void layout();
    // What a popup forgets when the screen it was opened over goes away (the meeting left).
    virtual void forgetFields() {}

private:
    void screenDestroyed(QObject *gone);

    bool open = false;
    bool enabled = true;
    QPointer<QObject> screen;
    QSizeF cover;
    QRectF box;
};
