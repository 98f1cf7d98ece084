#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>

// How a guest looks closer at the slide: the picture, fitted into the slide area, is shown
// larger by a pinch and moved by a drag, never smaller than fitted and never so far that an
// edge of the picture comes inside the area while the picture is larger than the area. The
// host's slide stays fitted, since the host's touches draw on it.
//
// Positions are in the slide area's pixels; `x` and `y` place the picture's top left corner.
class SlideZoom : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale NOTIFY changed)
    Q_PROPERTY(qreal x READ x NOTIFY changed)
    Q_PROPERTY(qreal y READ y NOTIFY changed)
    Q_PROPERTY(qreal shownWidth READ shownWidth NOTIFY changed)
    Q_PROPERTY(qreal shownHeight READ shownHeight NOTIFY changed)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)

public:
    static constexpr qreal MAXIMUM_SCALE = 4;

    explicit SlideZoom(QObject *parent = nullptr);

    // The slide area's size, as the drawing has it, and the fitted picture's size; the
    // picture is fitted again (scale 1, centred) when either changes.
    Q_INVOKABLE void setArea(qreal width, qreal height);
    void setPicture(const QSizeF &picture);
    void setEnabled(bool on);

    // One step of a pinch: the scale grows by `factor` about the point `centre` of the area,
    // which stays under the fingers.
    Q_INVOKABLE void pinch(qreal factor, qreal centreX, qreal centreY);
    // One step of a drag while zoomed.
    Q_INVOKABLE void pan(qreal dx, qreal dy);
    // A double tap: in to twice the size about the tapped point, or back to fitted.
    Q_INVOKABLE void toggle(qreal atX, qreal atY);
    // Back to the fitted picture.
    Q_INVOKABLE void reset();

    qreal scale() const { return zoom; }
    qreal x() const { return place.x(); }
    qreal y() const { return place.y(); }
    qreal shownWidth() const { return picture.width() * zoom; }
    qreal shownHeight() const { return picture.height() * zoom; }
    bool zoomed() const { return zoom > 1.001; }
    bool enabled() const { return on; }

signals:
    void changed();

private:
    // Keeps the picture covering the area where it is larger, centred where it is smaller.
    void keepInside();

    QSizeF area;
    QSizeF picture;
    QPointF place;
    qreal zoom = 1;
    bool on = false;
};
