/*
 * Signals only real changes of visibility, and announces holdsStrip whenever the content's count
 * changes, since that answer depends on "videoComp" being among the elements.
 */
#include "Views/components/MeetingPod.h"

MeetingPod::MeetingPod(const QString &name, QObject *parent) : QObject(parent), content(this)
{
    setObjectName(name);
    content.setObjectName(QStringLiteral("maincontent"));
    connect(&content, &ElementList::countChanged, this, &MeetingPod::holdsStripChanged);
}

void MeetingPod::setVisible(bool on)
{
    if (on == isVisible)
        return;
    isVisible = on;
    emit visibleChanged();
}

bool MeetingPod::holdsStrip() const
{
    return content.contains(QStringLiteral("videoComp"));
}
