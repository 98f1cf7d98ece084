/*
 * Sets up a meeting pod named "videoConferencing" with nothing added.
 */
#include "Views/components/LiveConferencingComp.h"

LiveConferencingComp::LiveConferencingComp(QObject *parent)
    : MeetingPod(QStringLiteral("videoConferencing"), parent)
{}
