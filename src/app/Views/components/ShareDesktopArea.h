#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

#include "media/VideoSurface.h"

// The home pod's drawing area for a shared desktop (`mainGroupVideo`): the video surface it
// holds (at most one child, as the mediator uses it) and where in the area that surface is
// drawn. Its size is the size its QML gives it.
class ShareDesktopArea : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(qreal width READ width NOTIFY sizeChanged)
    Q_PROPERTY(qreal height READ height NOTIFY sizeChanged)
    Q_PROPERTY(QObject *videoObject READ videoObjectAsObject NOTIFY videoObjectChanged)
    Q_PROPERTY(QRectF videoRect READ videoRect NOTIFY videoRectChanged)

public:
    explicit ShareDesktopArea(QObject *parent = nullptr);

    bool visible() const { return isVisible; }
    void setVisible(bool on);

    qreal width() const { return size.width(); }
    qreal height() const { return size.height(); }
    // From the QML that draws the area (or a test).
    Q_INVOKABLE void setAreaSize(qreal width, qreal height);

    // The area's first child, or none.
    media::VideoSurface *videoObject() const { return child.data(); }
    bool hasChild() const { return !child.isNull(); }
    void addChild(media::VideoSurface *surface);
    QRectF videoRect() const { return placement; }
    void setVideoRect(const QRectF &rect);
    // Fits a picture of that natural size into the area, its aspect kept, centred within a
    // margin of 1 at the sides and 2 at the top and bottom. An area with no room for it yet
    // (not laid out) places nothing; the fitting is made again when the area gets its size.
    void fitPicture(qreal pictureWidth, qreal pictureHeight);

signals:
    void visibleChanged();
    void sizeChanged();
    void videoObjectChanged();
    void videoRectChanged();

private:
    QObject *videoObjectAsObject() const;

    bool isVisible = false;
    QSizeF size;
    QPointer<media::VideoSurface> child;
    QRectF placement;
};
