#pragma once

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

// What the slide pod raises each time it writes the meeting's slide record: the whole record,
// which replaces the value that guests follow.
struct UpdatePresenterSlideObjectEvent
{
    static constexpr const char *UPDATE_PRESENTER_SHARED_OBJECT = "updatePresenterSharedObject";

#ifndef Q_MOC_RUN
    rtmp::amf::Value sharedObjectdata;
#endif
};
