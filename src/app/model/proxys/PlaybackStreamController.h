#pragma once

#include "media/Camera.h"
#include "media/Microphone.h"
#include "model/proxys/StreamController.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class NetConnection;
class NetStream;
struct NetStatusEvent;

// The camera, microphone and stream operations of the session, on the media pipeline: the two
// outgoing streams carry the camera (H.264 on the main stream where the pipeline offers it,
// Sorenson Spark on the "_H263" companion) and the microphone (Nellymoser); the play streams for
// the others and for the shared desktop are made with their players, so that what the meeting
// mediator plays is seen and heard.
//
// A device the machine lacks is left out: the status is announced all the same and the streams
// carry no picture or no sound. A start while no connection is up makes and announces nothing;
// after a connection of the session succeeds (the first one, a start having come before it was
// even asked for, and every reconnection), what publishVideo and publishAudio ask for is
// published on it and announced, once the event loop has turned.
//
// Play streams get a player at once, which costs nothing until media arrive; the own stream's
// player has its sound off from the start.
class PlaybackStreamController : public StreamController
{
public:
    static constexpr double PLAY_BUFFER_SECONDS = 1.0;
    static constexpr double PUBLISH_BUFFER_SECONDS = 0.0;
    static constexpr const char *COMPANION_SUFFIX = "_H263";

    PlaybackStreamController();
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
    void sendKeyFrames(int afterMs) override;

    NetStream *sendStream() const override { return mainStream.data(); }
    NetStream *sendStreamH263() const override { return companionStream.data(); }
    NetStream *shareDesktopStream() const override { return desktopStream.data(); }

    // The devices in use, for tests; null when none was found or none is in use.
    media::Camera *camera() const { return currentCamera.data(); }
    media::Microphone *microphone() const { return currentMicrophone.data(); }

    // The CammicStatus text for the two wishes.
    static QString cammicStatus(bool publishAudio, bool publishVideo);

private:
    bool connectionIsUp() const;
    void watch(NetConnection *connection);
    void connectionSucceeded(NetConnection *source);
    void publishWishes();
    NetStream *makeOutgoingStream(bool withStatus);
    media::Camera *cameraFor(const QString &name);
    media::Microphone *defaultMicrophone();
    // The capture mode and quality of the host's layout.
    void configureCamera(media::Camera *camera);
    void attachCamera(media::Camera *camera);
    void attachMicrophone(media::Microphone *microphone);
    // While the microphone is off in a connected meeting it is still heard here, never sent,
    // so that the screen can say "You are muted" when the user speaks.
    void listenWhileMuted(bool on);

    // Context of the connections this controller makes; goes with it.
    std::unique_ptr<QObject> context;
    QPointer<NetConnection> watched;
    // The connection the outgoing streams were last made on.
    QPointer<NetConnection> publishedOn;
    QPointer<NetStream> mainStream;
    QPointer<NetStream> companionStream;
    QPointer<NetStream> desktopStream;
    QPointer<media::Camera> currentCamera;
    QString currentCameraName;
    bool cameraLookedUp = false;
    QPointer<media::Microphone> currentMicrophone;
    bool microphoneLookedUp = false;
    bool listening = false;
};
