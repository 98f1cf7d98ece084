#pragma once

#include "model/vocs/StreamRecord.h"

#include <QString>

class NetConnectionProxy;
class NetStream;

// The camera, microphone and stream operations of the media-server session. The session calls
// them at the points where its connection, shared-object and command handling need them; an
// implementation decides what the device can do.
class StreamController
{
public:
    virtual ~StreamController() = default;

    // The session that owns this controller; set once, before any other call.
    void setSession(NetConnectionProxy *owner) { session = owner; }

    // Start or stop the camera by publishVideo (body of "startWebcam": the camera name).
    virtual void startVideo(const QString &cameraName) = 0;
    // Start or stop the microphone by publishAudio.
    virtual void startAudio() = 0;
    // Make and publish the two outgoing streams.
    virtual void initiateNetStream() = 0;
    // Close and drop both outgoing streams.
    virtual void destroyNetStream() = 0;
    // Apply the H.264 settings of cameraResolution to the main outgoing stream.
    virtual void h264SettingChange() = 0;
    // Prepare the play stream for the session state's streamName and report it with
    // "netStreamReceied".
    virtual void addStream(bool video, bool audio) = 0;
    // A fresh play stream for the shared desktop, replacing any earlier one.
    virtual StreamRecord addShareDesktopStream(const QString &name) = 0;
    // Stop, close and forget the desktop play stream, if any.
    virtual void removeShareDesktopStream() = 0;
    // Stop and close the play stream held under that name, if any; the entry becomes none.
    virtual void dropPlayStream(const QString &name) = 0;
    // Someone new joined or began to publish: the published pictures make a key frame after
    // `afterMs` (the time the newcomer takes to start its players, which the server starts at a
    // key frame), so that they need not wait for the scheduled one.
    virtual void sendKeyFrames(int afterMs) { Q_UNUSED(afterMs); }

    virtual NetStream *sendStream() const = 0;
    virtual NetStream *sendStreamH263() const = 0;
    virtual NetStream *shareDesktopStream() const = 0;

protected:
    NetConnectionProxy *session = nullptr;
};
