#pragma once

#include <QHash>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>

// Decoded slide pictures, each held once for the slide view and the thumbnails of every pod
// that shows it. A thumbnail is painted from a small copy made when the picture arrives, so a
// long deck keeps one full-size copy per slide and no more.
class SlidePictureStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int THUMBNAIL_HEIGHT = 160;

    static SlidePictureStore *instance();

    // Takes the picture; returns its key, never empty.
    QString put(QImage picture);
    void release(const QString &key);
    QImage picture(const QString &key) const;
    QImage thumbnail(const QString &key) const;
    QSize size(const QString &key) const;
    int count() const { return entries.size(); }

private:
    struct Entry
    {
        QImage full;
        QImage small;
    };
    QHash<QString, Entry> entries;
    quint64 nextKey = 0;
};

// Paints one stored picture scaled to the item, the full one or its thumbnail copy.
class SlidePicture : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString pictureKey READ pictureKey WRITE setPictureKey NOTIFY pictureKeyChanged)
    Q_PROPERTY(bool thumbnail READ thumbnail WRITE setThumbnail NOTIFY thumbnailChanged)

public:
    explicit SlidePicture(QQuickItem *parent = nullptr);

    QString pictureKey() const { return key; }
    void setPictureKey(const QString &value);
    bool thumbnail() const { return small; }
    void setThumbnail(bool value);

    void paint(QPainter *painter) override;

signals:
    void pictureKeyChanged();
    void thumbnailChanged();

private:
    QString key;
    bool small = false;
};
