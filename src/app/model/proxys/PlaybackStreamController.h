#pragma once

#include "model/proxys/StreamController.h"

#include <QPointer>

class NetStream;

// The stream operations of a client without a capture pipeline. It receives: play streams for
// the other participants and for the shared desktop are made, reported and dropped as usual.
// It publishes nothing, so there is no picture or sound of this user; the cam/mic state that
// the buttons ask for is announced all the same, as on a device without camera or microphone.
class PlaybackStreamController : public StreamController
{
public:
    static constexpr double PLAY_BUFFER_SECONDS = 1.0;

    ~PlaybackStreamController() override;

    void startVideo(const QString &cameraName) override;
    void startAudio() override;
    void initiateNetStream() override;
    void destroyNetStream() override;
    void h264SettingChange() override;
    void addStream(bool video, bool audio) override;
    StreamRecord addShareDesktopStream(const QString &name) override;
    void removeShareDesktopStream() override;
    void dropPlayStream(const QString &name) override;

    NetStream *sendStream() const override { return nullptr; }
    NetStream *sendStreamH263() const override { return nullptr; }
    NetStream *shareDesktopStream() const override { return desktopStream.data(); }

    // The CammicStatus text for the two wishes.
    static QString cammicStatus(bool publishAudio, bool publishVideo);

private:
    QPointer<NetStream> desktopStream;
};
