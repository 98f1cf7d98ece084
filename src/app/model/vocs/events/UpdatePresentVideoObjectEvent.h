#pragma once

#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

// What the online-video pod raises to change the meeting's online-video record; the screen
// hands the record to the meeting mediator. It travels up to the screen whoever raised it.
struct UpdatePresentVideoObjectEvent
{
    static constexpr const char *UPDATE_PRESENT_VIDEO_OBJECT = "updateParesentVideoObject";

    bool bubbles = true;
#ifndef Q_MOC_RUN
    rtmp::amf::Value youTubeObject;
#endif
};
