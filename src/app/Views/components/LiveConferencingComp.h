#pragma once

#include "Views/components/MeetingPod.h"
#include "Views/components/TileGrid.h"

#include <QSizeF>

// The live-video pod: while it is shown, every camera tile stands in its content, side by
// side in rows that wrap, as large as the pod holds them all (one tile fills it, four make
// two rows of two); past the smallest tile size the rows scroll.
class LiveConferencingComp : public MeetingPod
{
    Q_OBJECT
    Q_PROPERTY(int columns READ columns NOTIFY geometryChanged)
    Q_PROPERTY(int rows READ rows NOTIFY geometryChanged)
    Q_PROPERTY(qreal tileWidth READ tileWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal tileHeight READ tileHeight NOTIFY geometryChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY geometryChanged)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY geometryChanged)

public:
    explicit LiveConferencingComp(QObject *parent = nullptr);

    // The pod's room, in layout units.
    Q_INVOKABLE void setArea(qreal width, qreal height);

    int columns() const { return shape.columns; }
    int rows() const { return shape.rows; }
    qreal tileWidth() const { return shape.tileWidth; }
    qreal tileHeight() const { return shape.tileHeight; }
    qreal contentWidth() const { return shape.contentWidth; }
    qreal contentHeight() const { return shape.contentHeight; }
    bool scrolls() const { return shape.scrolls; }
    const TileGeometry &geometry() const { return shape; }

signals:
    void geometryChanged();

private:
    void relayout();

    QSizeF area;
    TileGeometry shape;
};
