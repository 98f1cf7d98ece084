/*
 * Refits the tile grid when the pod's room or its number of elements changes; both paths end in
 * relayout, which signals only if the resulting geometry differs from the last.
 */
#include "Views/components/LiveConferencingComp.h"

LiveConferencingComp::LiveConferencingComp(QObject *parent)
    : MeetingPod(QStringLiteral("videoConferencing"), parent)
{
    connect(maincontent(), &ElementList::countChanged, this, &LiveConferencingComp::relayout);
}

void LiveConferencingComp::setArea(qreal width, qreal height)
{
    const QSizeF size(width, height);
    if (size == area)
        return;
    area = size;
    relayout();
}

void LiveConferencingComp::relayout()
{
    const TileGeometry next = TileGrid::grid(area, maincontent()->count());
    if (next == shape)
        return;
    shape = next;
    emit geometryChanged();
}
