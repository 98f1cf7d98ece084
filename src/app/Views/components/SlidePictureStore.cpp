/*
 * Keeps slide pictures in memory under generated keys and paints them in items that hold only a
 * key. put returns the key, paint looks up the image on each repaint, and release removes the
 * entry.
 */
#include "Views/components/SlidePictureStore.h"

#include <QPainter>

SlidePictureStore *SlidePictureStore::instance()
{
    // Not destroyed at exit, so late users still find it.
    static SlidePictureStore *shared = new SlidePictureStore;
    return shared;
}

QString SlidePictureStore::put(QImage picture)
{
    // The counter only rises, so a released key is not handed out again.
    const QString key = QString::number(++nextKey);
    Entry entry;
    // Small pictures are not enlarged; the thumbnail is then the picture itself.
    if (!picture.isNull() && picture.height() > THUMBNAIL_HEIGHT)
        entry.small = picture.scaledToHeight(THUMBNAIL_HEIGHT, Qt::SmoothTransformation);
    else
        entry.small = picture;
    entry.full = std::move(picture);
    entries.insert(key, std::move(entry));
    return key;
}

void SlidePictureStore::release(const QString &key)
{
    entries.remove(key);
}

QImage SlidePictureStore::picture(const QString &key) const
{
    // An unknown or released key yields a null image, for which paint draws nothing.
    return entries.value(key).full;
}

QImage SlidePictureStore::thumbnail(const QString &key) const
{
    return entries.value(key).small;
}

QSize SlidePictureStore::size(const QString &key) const
{
    return entries.value(key).full.size();
}

SlidePicture::SlidePicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SlidePicture::setPictureKey(const QString &value)
{
    if (key == value)
        return;
    key = value;
    emit pictureKeyChanged();
    update();
}

void SlidePicture::setThumbnail(bool value)
{
    if (small == value)
        return;
    small = value;
    emit thumbnailChanged();
    update();
}

void SlidePicture::paint(QPainter *painter)
{
    const SlidePictureStore *store = SlidePictureStore::instance();
    const QImage image = small ? store->thumbnail(key) : store->picture(key);
    if (image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The image is stretched to the item's bounds, so the item must have the picture's
    // proportions.
    painter->drawImage(boundingRect(), image);
}
