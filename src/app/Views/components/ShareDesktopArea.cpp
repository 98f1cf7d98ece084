/*
 * Tracks the size of a drawing area, the surface it holds and the rectangle that surface is drawn
 * in. Each setter announces only a real change. Fitting reads the current size, so it has to be
 * called again after the area is resized.
 */
#include "Views/components/ShareDesktopArea.h"

#include "media/VideoSurface.h"

ShareDesktopArea::ShareDesktopArea(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("mainGroupVideo"));
}

void ShareDesktopArea::setVisible(bool on)
{
    if (on == isVisible)
        return;
    isVisible = on;
    emit visibleChanged();
}

void ShareDesktopArea::setAreaSize(qreal width, qreal height)
{
    const QSizeF next(qMax<qreal>(0, width), qMax<qreal>(0, height));
    if (next == size)
        return;
    size = next;
    emit sizeChanged();
}

void ShareDesktopArea::addChild(media::VideoSurface *surface)
{
    if (child == surface)
        return;
    // Replaces the previous surface. The QPointer owns nothing and turns null when the surface is
    // destroyed.
    child = surface;
    emit videoObjectChanged();
}

void ShareDesktopArea::setVideoRect(const QRectF &rect)
{
    if (rect == placement)
        return;
    placement = rect;
    emit videoRectChanged();
}

void ShareDesktopArea::fitPicture(qreal pictureWidth, qreal pictureHeight)
{
    const qreal room = width() - 2;
    const qreal roomHeight = height() - 4;
    if (pictureWidth <= 0 || pictureHeight <= 0 || room <= 0 || roomHeight <= 0) {
        setVideoRect(QRectF());
        return;
    }
    // The tighter direction decides. In an area of 402 x 304, a picture of 800 x 400 gets scale
    // 0.5 and lies at (1, 52), sized 400 x 200.
    const qreal scale = qMin(roomHeight / pictureHeight, room / pictureWidth);
    const qreal shownWidth = pictureWidth * scale;
    const qreal shownHeight = pictureHeight * scale;
    setVideoRect(QRectF(1 + (room - shownWidth) / 2, 2 + (roomHeight - shownHeight) / 2, shownWidth,
                        shownHeight));
}

QObject *ShareDesktopArea::videoObjectAsObject() const
{
    return child.data();
}
