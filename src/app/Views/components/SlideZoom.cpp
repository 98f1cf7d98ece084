/*
 * Keeps the scale and top left corner of a picture shown in an area. A new area, a new picture or
 * a switch of the enabled state returns to scale 1; gestures act only while enabled. Changes of
 * scale or position pass through keepInside() before the signal goes out, so a reader gets a
 * corner already within bounds.
 */
#include "Views/components/SlideZoom.h"

#include <QtGlobal>

SlideZoom::SlideZoom(QObject *parent) : QObject(parent) {}

void SlideZoom::setArea(qreal width, qreal height)
{
    const QSizeF size(qMax<qreal>(0, width), qMax<qreal>(0, height));
    if (size == area)
        return;
    area = size;
    zoom = 1;
    keepInside();
    emit changed();
}

void SlideZoom::setPicture(const QSizeF &size)
{
    if (size == picture)
        return;
    picture = size;
    zoom = 1;
    keepInside();
    emit changed();
}

void SlideZoom::setEnabled(bool enabled)
{
    if (enabled == on)
        return;
    on = enabled;
    zoom = 1;
    keepInside();
    emit changed();
}

void SlideZoom::pinch(qreal factor, qreal centreX, qreal centreY)
{
    if (!on || factor <= 0 || picture.isEmpty())
        return;
    const qreal next = qBound<qreal>(1, zoom * factor, MAXIMUM_SCALE);
    if (next == zoom)
        return;
    // The point of the picture under the fingers stays there.
    const QPointF centre(centreX, centreY);
    // From scale 1 to 2 about (100, 50), a corner at (0, 0) moves to (-100, -50); keepInside() may
    // then shift it.
    place = centre - (centre - place) * (next / zoom);
    zoom = next;
    keepInside();
    emit changed();
}

void SlideZoom::pan(qreal dx, qreal dy)
{
    if (!on || !zoomed())
        return;
    const QPointF before = place;
    place += QPointF(dx, dy);
    keepInside();
    // A drag against an edge is undone by the clamping and emits nothing.
    if (place != before)
        emit changed();
}

void SlideZoom::toggle(qreal atX, qreal atY)
{
    if (!on)
        return;
    if (zoomed())
        reset();
    else
        pinch(2, atX, atY);
}

void SlideZoom::reset()
{
    if (zoom == 1 && place == QPointF((area.width() - picture.width()) / 2,
                                      (area.height() - picture.height()) / 2))
        return;
    zoom = 1;
    keepInside();
    emit changed();
}

void SlideZoom::keepInside()
{
    auto axis = [](qreal at, qreal shown, qreal room) {
        if (shown <= room)
            return (room - shown) / 2;
        // With 800 shown in 400, the corner may lie from -400 to 0. The early return above keeps
        // the lower bound below the upper.
        return qBound(room - shown, at, qreal(0));
    };
    if (zoom == 1) {
        place =
            QPointF((area.width() - picture.width()) / 2, (area.height() - picture.height()) / 2);
        return;
    }
    place = QPointF(axis(place.x(), shownWidth(), area.width()),
                    axis(place.y(), shownHeight(), area.height()));
}
