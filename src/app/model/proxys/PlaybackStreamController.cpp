/*
 * Publishes the user's camera and microphone on a pair of outgoing streams and makes the streams
 * that play the others and the shared desktop. What to publish is read from UtilityClass:
 * startVideo and startAudio apply it when the connection is up, and otherwise connectionSucceeded
 * does so later through publishWishes. The outgoing pair is made and destroyed together and shares
 * one camera and one microphone. Play streams are kept by name in UtilityClass, the desktop stream
 * here.
 */
#include "model/proxys/PlaybackStreamController.h"

#include "media/Camera.h"
#include "media/CaptureSettings.h"
#include "media/MediaDevices.h"
#include "media/Microphone.h"
#include "media/StreamPlayer.h"
#include "media/StreamPublisher.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpServices.h"
#include "util/Platform.h"

namespace {

// The publisher lets go of the devices first, since these are shared and the stream is deleted
// only later. Signals are cut before close() so that the closing reports nothing to the session.
void releaseStream(NetStream *stream)
{
    if (!stream)
        return;
    if (media::StreamPublisher *publisher = media::StreamPublisher::of(stream)) {
        publisher->attachCamera(nullptr);
        publisher->attachMicrophone(nullptr);
    }
    QObject::disconnect(stream, nullptr, nullptr, nullptr);
    stream->close();
    stream->deleteLater();
}

media::MediaDevices::Naming cameraNaming()
{
    return Platform::isIos() ? media::MediaDevices::Naming::Description
                             : media::MediaDevices::Naming::Index;
}

} // namespace

PlaybackStreamController::PlaybackStreamController() : context(std::make_unique<QObject>())
{
    // A start tapped before the first connection exists leaves only its wish; the connection
    // that comes next is watched from the moment it is made, so that its success publishes it.
    QObject::connect(UtilityClass::getInstance(), &UtilityClass::netConnectionChanged,
                     context.get(), [this] {
                         if (session)
                             watch(session->netConnection());
                     });
}

// Streams go first: they live on until the event loop deletes them, so releaseStream must take the
// devices off their publishers before the devices are deleted.
PlaybackStreamController::~PlaybackStreamController()
{
    releaseStream(mainStream.data());
    releaseStream(companionStream.data());
    releaseStream(desktopStream.data());
    delete currentCamera.data();
    delete currentMicrophone.data();
}

// Microphone first, camera second, the order onSyncronizationCammic reads: audio without video
// gives "microphone null".
QString PlaybackStreamController::cammicStatus(bool publishAudio, bool publishVideo)
{
    return QString::fromLatin1(publishAudio ? "microphone" : "null") + QLatin1Char(' ') +
           QString::fromLatin1(publishVideo ? "camera" : "null");
}

// True also proves that session is set, which lets startVideo and startAudio use it unchecked
// afterwards.
bool PlaybackStreamController::connectionIsUp() const
{
    const NetConnection *connection = session ? session->netConnection() : nullptr;
    return connection && connection->isConnected();
}

// Keeps one handler on one connection: the same connection is not wired twice, and an older one is
// let go first. Null leaves the present watch as it is.
void PlaybackStreamController::watch(NetConnection *connection)
{
    if (!connection || connection == watched.data())
        return;
    if (watched)
        QObject::disconnect(watched.data(), nullptr, context.get(), nullptr);
    watched = connection;
    // The queued call may run after the connection is gone; the guarded pointer then hands on
    // null, which connectionSucceeded rejects.
    QPointer<NetConnection> source(connection);
    QObject::connect(connection, &NetConnection::netStatus, context.get(),
                     [this, source](const NetStatusEvent &event) {
                         if (event.code != QLatin1String(netstatus::connectSuccess))
                             return;
                         // This may be heard before the session, which must have taken the
                         // success in (the client ID names the streams) before they are made.
                         QMetaObject::invokeMethod(
                             context.get(), [this, source] { connectionSucceeded(source.data()); },
                             Qt::QueuedConnection);
                     });
}

// Time has passed since the success, so the facts are checked again. publishedOn, set by
// initiateNetStream, prevents a second publish over streams that startVideo or startAudio made in
// the meantime.
void PlaybackStreamController::connectionSucceeded(NetConnection *source)
{
    // A start after the success has published already; a later end or another connection
    // leaves nothing to do.
    if (!source || !session || source != session->netConnection() || !connectionIsUp() ||
        publishedOn.data() == source)
        return;
    publishWishes();
}

// Without a wish nothing is announced and the microphone is only listened to. Otherwise the order
// matters: attaching reaches only streams that exist, and initiateNetStream ends the listening, so
// listenWhileMuted comes after it.
void PlaybackStreamController::publishWishes()
{
    UtilityClass *state = UtilityClass::getInstance();
    const bool video = state->publishVideo();
    const bool audio = state->publishAudio();
    if (!video && !audio) {
        listenWhileMuted(true);
        return;
    }
    // The streams of an earlier connection ended with it.
    initiateNetStream();
    if (video) {
        media::Camera *camera = cameraFor(state->cameraName());
        configureCamera(camera);
        attachCamera(camera);
    }
    if (audio)
        attachMicrophone(defaultMicrophone());
    listenWhileMuted(!audio);
    session->changeCammicSharedObject(cammicStatus(audio, video));
}

// Hands out one camera, owned here, and looks it up again only for another name. A null result is
// remembered as well, so a missing camera is not searched for on every start.
media::Camera *PlaybackStreamController::cameraFor(const QString &name)
{
    if (cameraLookedUp && currentCameraName == name)
        return currentCamera.data();
    // The old camera is taken off both streams before it is deleted, so that no publisher is left
    // holding it.
    attachCamera(nullptr);
    delete currentCamera.data();
    currentCamera = media::MediaDevices::getCamera(name, cameraNaming());
    currentCameraName = name;
    cameraLookedUp = true;
    return currentCamera.data();
}

media::Microphone *PlaybackStreamController::defaultMicrophone()
{
    if (!microphoneLookedUp) {
        currentMicrophone = media::MediaDevices::defaultMicrophone();
        microphoneLookedUp = true;
    }
    if (currentMicrophone)
        currentMicrophone->setEncodeQuality(media::CaptureSettings::speechEncodeQuality);
    return currentMicrophone.data();
}

void PlaybackStreamController::configureCamera(media::Camera *camera)
{
    if (!camera)
        return;
    UtilityClass *state = UtilityClass::getInstance();
    const media::CaptureSettings settings =
        media::CaptureSettings::forLayout(state->cameraResolution(), state->cameraQuality());
    camera->setQuality(media::CaptureSettings::bandwidthLimit,
                       media::CaptureSettings::pictureQuality);
    camera->setMode(settings.width, settings.height, settings.frameRate);
}

void PlaybackStreamController::attachCamera(media::Camera *camera)
{
    for (NetStream *stream : {mainStream.data(), companionStream.data()}) {
        if (media::StreamPublisher *publisher = media::StreamPublisher::of(stream))
            publisher->attachCamera(camera);
    }
}

void PlaybackStreamController::attachMicrophone(media::Microphone *microphone)
{
    for (NetStream *stream : {mainStream.data(), companionStream.data()}) {
        if (media::StreamPublisher *publisher = media::StreamPublisher::of(stream))
            publisher->attachMicrophone(microphone);
    }
}

// Applies the current wishes, so it turns the camera off as well as on. With audio on, the streams
// are kept and only the camera changes; with audio off, turning video on makes them and turning it
// off destroys them.
void PlaybackStreamController::startVideo(const QString &cameraName)
{
    UtilityClass *state = UtilityClass::getInstance();
    const bool video = state->publishVideo();
    const bool audio = state->publishAudio();
    if (session)
        watch(session->netConnection());
    if (video)
        state->setCameraName(cameraName);
    // Nothing can be published or announced without a connection; the wish stays and is
    // published when the connection succeeds.
    if (!connectionIsUp())
        return;

    if (video) {
        media::Camera *camera = cameraFor(cameraName);
        configureCamera(camera);
        // With the microphone on, the streams made for it take the camera as well.
        if (!audio)
            initiateNetStream();
        // cameraFor may return the camera already attached, now with another mode, so it is taken
        // off and attached anew.
        attachCamera(nullptr);
        attachCamera(camera);
    } else if (!audio) {
        destroyNetStream();
    } else {
        attachCamera(nullptr);
    }
    listenWhileMuted(!audio);
    session->changeCammicSharedObject(cammicStatus(audio, video));
}

// The mirror of startVideo: streams are made or destroyed only while the camera is off; otherwise
// the microphone alone is put on or taken off.
void PlaybackStreamController::startAudio()
{
    UtilityClass *state = UtilityClass::getInstance();
    const bool video = state->publishVideo();
    const bool audio = state->publishAudio();
    if (session)
        watch(session->netConnection());
    if (!connectionIsUp())
        return;

    if (audio) {
        if (!video)
            initiateNetStream();
        attachMicrophone(defaultMicrophone());
    } else if (!video) {
        destroyNetStream();
    } else {
        attachMicrophone(nullptr);
    }
    listenWhileMuted(!audio);
    session->changeCammicSharedObject(cammicStatus(audio, video));
}

NetStream *PlaybackStreamController::makeOutgoingStream(bool withStatus)
{
    NetConnection *connection = session ? session->netConnection() : nullptr;
    NetStream *stream = RtmpServices::createNetStream(connection, connection);
    if (!stream)
        return nullptr;
    stream->setBufferTime(PUBLISH_BUFFER_SECONDS);
    // Error reports of outgoing streams are ignored; only the main stream's statuses reach the
    // session.
    if (withStatus)
        QObject::connect(stream, &NetStream::netStatus, session,
                         &NetConnectionProxy::netStatusHandler);
    stream->setClient(session->streamClient());
    // The attach methods, h264SettingChange and sendKeyFrames act only on streams with a
    // publisher, so one is made here.
    media::StreamPublisher::ensure(stream);
    return stream;
}

// Starts over with a new pair. Without a main stream it gives up before the companion and the
// notice; without a companion it goes on. Devices are not attached here: publishWishes and the
// start methods do that afterwards.
void PlaybackStreamController::initiateNetStream()
{
    destroyNetStream();
    if (!session || !session->netConnection())
        return;
    const QString clientId = UtilityClass::getInstance()->clientID();

    mainStream = makeOutgoingStream(true);
    if (!mainStream)
        return;
    // Recorded only once a main stream exists, so a failed attempt does not keep
    // connectionSucceeded from trying.
    publishedOn = session->netConnection();
    h264SettingChange();
    mainStream->publish(clientId);

    companionStream = makeOutgoingStream(false);
    // A client ID of 17 publishes 17 on the main stream and 17_H263 on this one.
    if (companionStream)
        companionStream->publish(clientId + QLatin1String(COMPANION_SUFFIX));

    StreamRecord published;
    published.name = clientId;
    published.stream = mainStream;
    session->sendNotification(NoticeBoard::NETSTREAM_PUBLISHED, published);
}

// The flag pairs each acquire() with one release(): repeated calls change nothing, and without a
// microphone it stays false, so nothing is released that was not acquired.
void PlaybackStreamController::listenWhileMuted(bool on)
{
    if (on == listening)
        return;
    if (on) {
        if (media::Microphone *microphone = defaultMicrophone()) {
            microphone->acquire();
            listening = true;
        }
        return;
    }
    if (currentMicrophone)
        currentMicrophone->release();
    listening = false;
}

void PlaybackStreamController::destroyNetStream()
{
    // Leaving the meeting (or starting its streams again) ends the listening too.
    listenWhileMuted(false);
    releaseStream(mainStream.data());
    releaseStream(companionStream.data());
    // Deletion is deferred, so the guarded pointers would still show the closed streams; they are
    // emptied by hand.
    mainStream = nullptr;
    companionStream = nullptr;
}

void PlaybackStreamController::h264SettingChange()
{
    media::StreamPublisher *publisher = media::StreamPublisher::of(mainStream.data());
    if (!publisher)
        return;
    const int level =
        media::CaptureSettings::h264LevelFor(UtilityClass::getInstance()->cameraResolution());
    // Without an H.264 encoder the main stream stays on Sorenson Spark like its companion.
    publisher->setH264Settings(level);
}

// Needs a session, and the stream name set in the state beforehand. A known stream is reused and
// its cam and mic flags are announced again; playNow is set here just for a new one. If none can
// be made, no notice is sent.
void PlaybackStreamController::addStream(bool video, bool audio)
{
    UtilityClass *state = UtilityClass::getInstance();
    if (session)
        watch(session->netConnection());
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
        // Sound plays once the stream does, with or without a picture on screen. The own
        // stream is played with its sound off, so it never needs a sound output.
        media::StreamPlayer *player = media::StreamPlayer::ensure(stream);
        if (name == state->clientID())
            player->setSoundOff(true);
        state->setStream(name, stream);
        record.playNow = true;
    }
    record.stream = stream;
    session->sendNotification(NoticeBoard::NETSTREAM_RECEIVED, record);
}

// Replaces any earlier desktop stream. The record comes back even when no stream could be made,
// with its name set and its stream null.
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
        media::StreamPlayer::ensure(stream);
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

// The two streams are encoded separately, so each needs its own request.
void PlaybackStreamController::sendKeyFrames(int afterMs)
{
    for (NetStream *stream : {mainStream.data(), companionStream.data()}) {
        if (media::StreamPublisher *publisher = media::StreamPublisher::of(stream))
            publisher->requestKeyFrame(afterMs);
    }
}

// The entry is cleared at once, so a later addStream for this name makes a new stream instead of
// reusing the closed one.
void PlaybackStreamController::dropPlayStream(const QString &name)
{
    UtilityClass *state = UtilityClass::getInstance();
    releaseStream(qobject_cast<NetStream *>(state->stream(name)));
    state->setStream(name, nullptr);
}
