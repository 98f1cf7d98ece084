#include "model/proxys/PlaybackStreamController.h"

#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpServices.h"

namespace {

void releaseStream(NetStream *stream)
{
    if (!stream)
        return;
    QObject::disconnect(stream, nullptr, nullptr, nullptr);
    stream->close();
    stream->deleteLater();
}

} // namespace

PlaybackStreamController::~PlaybackStreamController()
{
    releaseStream(desktopStream.data());
}

QString PlaybackStreamController::cammicStatus(bool publishAudio, bool publishVideo)
{
    return QString::fromLatin1(publishAudio ? "microphone" : "null") + QLatin1Char(' ') +
           QString::fromLatin1(publishVideo ? "camera" : "null");
}

void PlaybackStreamController::startVideo(const QString &cameraName)
{
    UtilityClass *state = UtilityClass::getInstance();
    const bool video = state->publishVideo();
    const bool audio = state->publishAudio();
    if (video) {
        state->setCameraName(cameraName);
        if (!audio)
            initiateNetStream();
    } else if (!audio) {
        destroyNetStream();
    }
    session->changeCammicSharedObject(cammicStatus(audio, video));
}

void PlaybackStreamController::startAudio()
{
    UtilityClass *state = UtilityClass::getInstance();
    const bool video = state->publishVideo();
    const bool audio = state->publishAudio();
    if (audio) {
        if (!video)
            initiateNetStream();
    } else if (!video) {
        destroyNetStream();
    }
    session->changeCammicSharedObject(cammicStatus(audio, video));
}

void PlaybackStreamController::initiateNetStream()
{
    // Without capture there is nothing to publish: no outgoing stream is made, so nothing is
    // reported as published and no device is ever attached.
}

void PlaybackStreamController::destroyNetStream()
{
    // No outgoing stream is ever made (see initiateNetStream), so none is left to close.
}

void PlaybackStreamController::h264SettingChange()
{
    // The settings go to the main outgoing stream only, which this controller never makes.
}

void PlaybackStreamController::addStream(bool video, bool audio)
{
    UtilityClass *state = UtilityClass::getInstance();
    const QString name = state->streamName();
    StreamRecord record;
    record.name = name;
    record.cam = video;
    record.mic = audio;

    auto *stream = qobject_cast<NetStream *>(state->stream(name));
    if (!stream) {
        NetConnection *connection = session->netConnection();
        stream = RtmpServices::createNetStream(connection, connection);
        if (!stream)
            return;
        stream->setBufferTime(PLAY_BUFFER_SECONDS);
        QObject::connect(stream, &NetStream::netStatus, session,
                         &NetConnectionProxy::netStatusHandler);
        stream->setClient(session->streamClient());
        state->setStream(name, stream);
        record.playNow = true;
    }
    record.stream = stream;
    session->sendNotification(NoticeBoard::NETSTREAM_RECEIVED, record);
}

StreamRecord PlaybackStreamController::addShareDesktopStream(const QString &name)
{
    releaseStream(desktopStream.data());
    desktopStream = nullptr;

    StreamRecord record;
    record.name = name;
    NetConnection *connection = session->netConnection();
    if (NetStream *stream = RtmpServices::createNetStream(connection, connection)) {
        // Its statuses change nothing, so nothing listens to them.
        stream->setBufferTime(PLAY_BUFFER_SECONDS);
        desktopStream = stream;
    }
    record.stream = desktopStream;
    return record;
}

void PlaybackStreamController::removeShareDesktopStream()
{
    releaseStream(desktopStream.data());
    desktopStream = nullptr;
}

void PlaybackStreamController::dropPlayStream(const QString &name)
{
    UtilityClass *state = UtilityClass::getInstance();
    releaseStream(qobject_cast<NetStream *>(state->stream(name)));
    state->setStream(name, nullptr);
}
