#pragma once

#include "Views/components/MeetingPod.h"

// The live-video pod: while it is shown, every camera tile stands side by side in its content.
class LiveConferencingComp : public MeetingPod
{
    Q_OBJECT

public:
    explicit LiveConferencingComp(QObject *parent = nullptr);
};
