/*
 * Holds the visibility, size, surface and placement of the drawing area, and signals a value only
 * when it changes.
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
    // Negative sizes become 0 before the comparison, so they count as an empty area.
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
    // Replaces any former child; the guarded pointer turns null if the surface is destroyed.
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

QObject *ShareDesktopArea::videoObjectAsObject() const
{
    return child.data();
}
