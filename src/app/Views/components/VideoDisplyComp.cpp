/*
 * Works out the geometry of a strip of tiles from its room, direction, growth limit and number of
 * tiles. The setters drop an unchanged value, store a new one and call relayout(), as a change of
 * the count does. relayout() raises geometryChanged only when the resulting shape differs.
 */
#include "Views/components/VideoDisplyComp.h"

VideoDisplyComp::VideoDisplyComp(QObject *parent) : ElementList(parent)
{
    setObjectName(QStringLiteral("videoComp"));
    connect(this, &ElementList::countChanged, this, &VideoDisplyComp::relayout);
}

void VideoDisplyComp::setArea(qreal width, qreal height)
{
    const QSizeF size(width, height);
    if (size == area)
        return;
    area = size;
    relayout();
}

void VideoDisplyComp::setHorizontal(bool on)
{
    if (on == alongTop)
        return;
    alongTop = on;
    relayout();
    // The direction alone decides which side extent() and thickness() read, so the signal is
    // raised even where relayout() finds the shape equal.
    emit geometryChanged();
}

void VideoDisplyComp::setMaxGrowth(qreal value)
{
    if (qFuzzyCompare(value, growth))
        return;
    growth = value;
    relayout();
}

qreal VideoDisplyComp::extent() const
{
    const int n = shape.shownWhole;
    if (n <= 0)
        return 0;
    const qreal tile = alongTop ? shape.tileWidth : shape.tileHeight;
    // Gaps lie only between tiles: 3 tiles of 120 take 360 plus 2 gaps.
    return n * tile + (n - 1) * TileGrid::SPACING;
}

void VideoDisplyComp::relayout()
{
    // An empty strip still knows its tile size, so that the first tile comes in at its place.
    const TileGeometry next = TileGrid::strip(area, qMax(1, count()), alongTop, growth);
    TileGeometry shown = next;
    if (count() == 0) {
        shown.shownWhole = 0;
        shown.scrolls = false;
    }
    if (shown == shape)
        return;
    shape = shown;
    emit geometryChanged();
}
