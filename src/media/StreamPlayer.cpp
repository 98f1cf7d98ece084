/*
 * Feeds one stream's audio and video tags to a PlaybackWorker on a shared thread and brings the
 * decoded pictures back to this object's thread. videoArrived and audioArrived choose the tags
 * that are wanted and put the stored decoder configuration ahead of the first one; forward makes
 * the worker on first need and queues the tag to it. Each change in whether pictures are wanted
 * raises videoGeneration, which travels with the tags so that the worker can tell stale pictures.
 * The worker is driven by queued calls, and their order matters: settings are queued before the
 * media that depend on them.
 */
#include "media/StreamPlayer.h"

#include "media/MeetingSound.h"
#include "media/PlaybackThreads.h"
#include "media/PlaybackWorker.h"
#include "media/VideoSurface.h"
#include "platform/rtmp/NetStream.h"

#include <QMediaDevices>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace media {

namespace {

int bufferMsOf(const NetStream *stream)
{
    // A missing stream and a zero, negative, infinite or NaN buffer time all give 0. 0.5 s gives
    // 500, and the cap of an hour (3600000 ms) keeps the conversion to int in range.
    const double seconds = stream ? stream->bufferTime() : 0;
    return std::isfinite(seconds) && seconds > 0 ? int(std::min(seconds, 3600.0) * 1000.0) : 0;
}

// The first bytes of FLV tag bodies, read without copying them.
constexpr int avcCodec = 7;
// A video body's first byte holds the frame type in its high four bits and the codec in the low
// four: 0x17 is an AVC key frame.
constexpr int keyFrame = 1;
constexpr int infoFrame = 5;
constexpr int aacFormat = 10;

bool isAvcSequenceHeader(const QByteArray &body)
{
    // The second byte of an AVC body is the packet type, 0 for a sequence header: 0x17 0x00
    // matches, 0x17 0x01 is picture data. The size is tested first so that a one-byte body is not
    // read past its end.
    return body.size() >= 2 && (uchar(body[0]) & 0x0f) == avcCodec && uchar(body[1]) == 0;
}

bool isAac(const QByteArray &body)
{
    return !body.isEmpty() && (uchar(body[0]) >> 4) == aacFormat;
}

bool isAacSequenceHeader(const QByteArray &body)
{
    return isAac(body) && body.size() >= 2 && uchar(body[1]) == 0;
}

} // namespace

StreamPlayer *StreamPlayer::of(NetStream *stream)
{
    return stream ? stream->findChild<StreamPlayer *>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

StreamPlayer *StreamPlayer::ensure(NetStream *stream)
{
    if (!stream)
        return nullptr;
    // Reusing the direct child keeps it to one player per stream; a second one would decode the
    // same tags again.
    if (StreamPlayer *existing = of(stream))
        return existing;
    return new StreamPlayer(stream);
}

StreamPlayer::StreamPlayer(NetStream *stream) : QObject(stream), netStream(stream)
{
    connect(stream, &NetStream::videoReceived, this, &StreamPlayer::videoArrived);
    connect(stream, &NetStream::audioReceived, this, &StreamPlayer::audioArrived);
    // endOfStream is queued behind the media already pushed. The lambda copies the worker pointer
    // because it runs on the worker's thread, where this object's members must not be read.
    connect(stream, &NetStream::netStatus, this, [this](const NetStatusEvent &event) {
        if (worker && (event.code == QLatin1String("NetStream.Play.UnpublishNotify") ||
                       event.code == QLatin1String("NetStream.Play.Stop")))
            QMetaObject::invokeMethod(worker, [w = worker] { w->endOfStream(); });
    });
}

StreamPlayer::~StreamPlayer()
{
    // The attendee left or the stream was closed: the mix goes on without it from its next block.
    MeetingSound::instance().leave(mixInput);
    for (const QPointer<VideoSurface> &surface : std::as_const(surfaces)) {
        if (surface)
            disconnect(surface.data(), nullptr, this, nullptr);
    }
    if (worker) {
        // Its timer and audio sink belong to its thread, which may be busy with other streams:
        // it goes there, after what was queued for it, and nobody waits.
        worker->deleteLater();
        // The deletion is posted before the player gives up its claim on the thread.
        PlaybackThreads::release(workerThread);
        worker = nullptr;
    }
}

void StreamPlayer::setSoundOff(bool off)
{
    if (muted == off)
        return;
    muted = off;
    // The decoder starts again from the configuration when sound comes back.
    audioConfigurationSent = false;
    // Only leaving happens here. When sound comes back, the empty mixInput makes forward join the
    // mix again with the next sound.
    if (off && mixInput) {
        MeetingSound::instance().leave(mixInput);
        mixInput.reset();
    }
    if (worker)
        QMetaObject::invokeMethod(worker, [w = worker, off] { w->setSoundOff(off); });
}

void StreamPlayer::addSurface(VideoSurface *surface)
{
    if (!surface || surfaces.contains(surface))
        return;
    surfaces.append(surface);
    connect(surface, &VideoSurface::displayedChanged, this, &StreamPlayer::updateVideoWanted);
    // By the time destroyed is emitted the QPointer reads null, so updateVideoWanted drops the
    // entry instead of asking a dying surface.
    connect(surface, &QObject::destroyed, this, &StreamPlayer::updateVideoWanted);
    updateVideoWanted();
}

void StreamPlayer::removeSurface(VideoSurface *surface)
{
    if (surface)
        disconnect(surface, nullptr, this, nullptr);
    surfaces.removeAll(surface);
    updateVideoWanted();
}

void StreamPlayer::updateVideoWanted()
{
    // Dead entries have to go first, since the test below dereferences each pointer unchecked.
    surfaces.removeAll(nullptr);
    const bool wanted = std::any_of(surfaces.cbegin(), surfaces.cend(),
                                    [](const QPointer<VideoSurface> &s) { return s->displayed(); });
    // A second displayed surface changes nothing here, so the running picture is not interrupted
    // to wait for a key frame.
    if (wanted == videoWanted)
        return;
    videoWanted = wanted;
    // Whatever was queued before the change is not decoded, and the next picture decoded is a
    // key frame.
    ++videoGeneration;
    awaitingKeyFrame = true;
    if (worker)
        QMetaObject::invokeMethod(worker,
                                  [w = worker, g = videoGeneration] { w->setVideoGeneration(g); });
    emit decodingVideoChanged();
}

void StreamPlayer::videoArrived(quint32 timestampMs, const QByteArray &body)
{
    if (body.isEmpty())
        return;
    const bool avc = (uchar(body[0]) & 0x0f) == avcCodec;
    if (isAvcSequenceHeader(body)) {
        videoConfiguration = body;
        // While a key frame is awaited the header is only stored; it goes out just ahead of that
        // key frame.
        if (videoWanted && !awaitingKeyFrame)
            forward(true, timestampMs, body);
        return;
    }
    const int frameType = uchar(body[0]) >> 4;
    // Info frames carry a command and no picture. This comes after the header was stored, so a
    // surface displayed later still finds a configuration.
    if (!videoWanted || frameType == infoFrame)
        return;
    if (awaitingKeyFrame) {
        if (frameType != keyFrame)
            return;
        if (avc) {
            // Without a configuration an AVC key frame cannot be decoded either.
            if (videoConfiguration.isEmpty())
                return;
            forward(true, timestampMs, videoConfiguration);
        }
        // Reached only with a key frame that can be decoded; from here on the frames that build on
        // it pass too.
        awaitingKeyFrame = false;
    }
    forward(true, timestampMs, body);
}

void StreamPlayer::audioArrived(quint32 timestampMs, const QByteArray &body)
{
    if (body.isEmpty())
        return;
    // Stored even while muted, so that sound can start later. A new header in mid-stream also
    // clears the flag and is sent on at once when sound is on.
    if (isAacSequenceHeader(body)) {
        audioConfiguration = body;
        audioConfigurationSent = false;
    }
    if (muted)
        return;
    if (isAac(body) && !audioConfigurationSent) {
        if (audioConfiguration.isEmpty())
            return;
        forward(false, timestampMs, audioConfiguration);
        audioConfigurationSent = true;
        // The stored copy just sent was this very body; going on would send it twice.
        if (isAacSequenceHeader(body))
            return;
    }
    forward(false, timestampMs, body);
}

// Returns false when no thread can be had; the tag is then dropped and the next one tries again.
bool StreamPlayer::ensureWorker()
{
    if (worker)
        return true;
    QThread *thread = PlaybackThreads::take();
    if (!thread)
        return false;
    workerThread = thread;
    worker = new PlaybackWorker;
    worker->moveToThread(thread);
    connect(worker, &PlaybackWorker::pictureReady, this,
            [this](const QVideoFrame &frame, qint64) { show(frame); });
    connect(worker, &PlaybackWorker::bufferFull, this, [this] { report(bufferFullCode); });
    connect(worker, &PlaybackWorker::bufferEmpty, this, [this] { report(bufferEmptyCode); });
    // A new worker starts at generation 0 with sound on, while this side may have moved on, so
    // both are queued before the first push.
    QMetaObject::invokeMethod(worker, [w = worker, g = videoGeneration, off = muted] {
        w->setVideoGeneration(g);
        w->setSoundOff(off);
    });
    return true;
}

void StreamPlayer::forward(bool video, quint32 timestampMs, const QByteArray &body)
{
    if (!ensureWorker())
        return;
    if (!video && !mixInput) {
        // Asked only now: a stream that is never heard never looks for a device.
        QString key = netStream ? netStream->streamName() : QString();
        // "room7_H263" is chopped by five characters to "room7" and so joins under the same key as
        // the stream without the suffix.
        if (key.endsWith(QLatin1String("_H263")))
            key.chop(5);
        mixInput = MeetingSound::instance().join(key, QMediaDevices::defaultAudioOutput());
        QMetaObject::invokeMethod(worker,
                                  [w = worker, input = mixInput] { w->setMixInput(input); });
    }
    const int bufferMs = bufferMsOf(netStream.data());
    const PlayBuffer::Kind kind = video ? PlayBuffer::Kind::Video : PlayBuffer::Kind::Audio;
    // The buffer time is read anew for each tag, so a change takes effect with the next one.
    // Capturing the body shares its bytes instead of copying them.
    QMetaObject::invokeMethod(worker,
                              [w = worker, kind, timestampMs, body, bufferMs, g = videoGeneration] {
                                  w->push(kind, timestampMs, body, bufferMs, g);
                              });
}

bool StreamPlayer::soundOutputOpened() const
{
    return bool(mixInput);
}

std::uint64_t StreamPlayer::soundPlayed() const
{
    // Called directly across threads, which works because the counter is atomic.
    return worker ? worker->soundPlayed() : 0;
}

PlayTiming StreamPlayer::timing() const
{
    return worker ? worker->timing() : PlayTiming{};
}

std::uint64_t StreamPlayer::picturesDecoded() const
{
    return worker ? worker->picturesDecoded() : 0;
}

void StreamPlayer::show(const QVideoFrame &frame)
{
    lastFrame = frame;
    ++shown;
    const QSize size = frame.size();
    if (size != pictureSize) {
        pictureSize = size;
        // lastFrame and pictureSize are already set, so a listener that reads them back from
        // either signal gets the new picture.
        emit naturalSizeChanged();
    }
    emit frameShown(frame);
}

void StreamPlayer::report(const char *code)
{
    // The constructor listens to this same signal, but reacts to neither buffer code, so a report
    // does not loop back.
    if (netStream)
        emit netStream->netStatus(NetStatusEvent::make(
            QString::fromLatin1(code), QString::fromLatin1(netstatus::levelStatus)));
}

} // namespace media
