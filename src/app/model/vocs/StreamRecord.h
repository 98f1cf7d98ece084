#pragma once

#include "platform/rtmp/NetStream.h"

#include <QMetaType>
#include <QPointer>
#include <QString>

// Body of "netStreamReceied" (name, stream, cam, mic, playNow) and of "playShareScrenStream"
// (name and stream only). The stream belongs to the session; the pointer clears itself when the
// session drops it.
struct StreamRecord
{
    QString name;
    QPointer<NetStream> stream;
    bool cam = false;
    bool mic = false;
    // Set only when the stream was just made and has not been played yet.
    bool playNow = false;
};

Q_DECLARE_METATYPE(StreamRecord)
