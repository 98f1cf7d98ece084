#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

// A modal popup with a heading, a list of texts and a close button, centred over the current
// screen. A tap on an item closes it with that item's text; the close button closes it with no
// result. The popup host owns it once it is open.
class PopUpListContainer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString heading READ heading NOTIFY contentChanged)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY contentChanged)
    Q_PROPERTY(QStringList items READ items NOTIFY contentChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(qreal x READ x NOTIFY geometryChanged)
    Q_PROPERTY(qreal y READ y NOTIFY geometryChanged)
    Q_PROPERTY(qreal width READ width NOTIFY geometryChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY geometryChanged)

public:
    explicit PopUpListContainer(QObject *parent = nullptr);

    static void registerQml();

    Q_INVOKABLE void show(const QString &title, const QString &closeLabel,
                          const QStringList &items);
    Q_INVOKABLE void itemTapped(int index);
    Q_INVOKABLE void buttonClosePressed();

    QString heading() const { return title; }
    QString closeLabel() const { return closeText; }
    QStringList items() const { return texts; }
    bool isOpen() const { return open; }
    qreal x() const { return box.x(); }
    qreal y() const { return box.y(); }
    qreal width() const { return box.width(); }
    qreal height() const { return box.height(); }
    void setHeight(qreal height);

signals:
    // With a result, `chosen` holds the tapped item's text.
    void closed(bool hasResult, const QString &chosen);
    void contentChanged();
    void openChanged();
    void geometryChanged();

private:
    void center();
    void close(bool hasResult, const QString &chosen);

    QString title;
    QString closeText;
    QStringList texts;
    bool open = false;
    QRectF box;
};
