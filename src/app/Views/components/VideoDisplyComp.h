#pragma once

#include "Views/components/ElementList.h"
#include "Views/components/TileGrid.h"

#include <QSizeF>

// The webcam strip: the camera tiles that travel with the shown pod (first in its content)
// while the live-video pod is not shown. On a phone held upright it runs along the top of the
// pod, tiles side by side; elsewhere down the pod's side. It shows a whole number of tiles
// and the others scroll into their place.
class VideoDisplyComp : public ElementList
{
    Q_OBJECT
    Q_PROPERTY(bool horizontal READ horizontal NOTIFY geometryChanged)
    Q_PROPERTY(qreal tileWidth READ tileWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal tileHeight READ tileHeight NOTIFY geometryChanged)
    // How many tiles stand in view at a time, and the length they take along the strip.
    Q_PROPERTY(int shownWhole READ shownWhole NOTIFY geometryChanged)
    Q_PROPERTY(qreal extent READ extent NOTIFY geometryChanged)
    // Across the strip: a row's height or a column's width.
    Q_PROPERTY(qreal thickness READ thickness NOTIFY geometryChanged)

public:
    explicit VideoDisplyComp(QObject *parent = nullptr);

    // The room of the pod that holds the strip, in layout units.
    Q_INVOKABLE void setArea(qreal width, qreal height);
    void setHorizontal(bool on);
    // How much a column's tiles may grow over the smallest size.
    void setMaxGrowth(qreal growth);

    bool horizontal() const { return alongTop; }
    qreal tileWidth() const { return shape.tileWidth; }
    qreal tileHeight() const { return shape.tileHeight; }
    int shownWhole() const { return shape.shownWhole; }
    qreal extent() const;
    qreal thickness() const { return alongTop ? shape.tileHeight : shape.tileWidth; }
    const TileGeometry &geometry() const { return shape; }

signals:
    void geometryChanged();

private:
    void relayout();

    QSizeF area;
    bool alongTop = false;
    qreal growth = 1;
    TileGeometry shape;
};
