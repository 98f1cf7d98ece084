#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

namespace media {

// The onMetaData script body that a publisher sends ahead of its media, and the picture size
// that a player reads from one.
struct StreamMetaData
{
    int width = 0;
    int height = 0;
    int frameRate = 0;
    int videoCodecId = 0;  // FLV codec id, 0 without video
    int audioCodecId = -1; // FLV sound format, -1 without audio
    int audioSampleRate = 0;

    // "onMetaData" and an ECMA array, as an FLV script tag body (AMF0).
    QByteArray serialize() const;
    // The size in the arguments of an onMetaData call; empty when it has none.
    static QSize pictureSize(const QList<rtmp::amf::Value> &args);
};

} // namespace media
