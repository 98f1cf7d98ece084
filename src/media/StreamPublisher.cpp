/*
 * Encodes an attached camera and microphone on a thread of its own, sends the tags on a NetStream
 * and fits the pictures to what the link carries. Captured frames and samples go directly from the
 * capture signal to the EncodeWorker under Link's lock; encoded tags come back to this object's
 * thread, which sends and counts them. A timer runs adapt, which reads the send queue and moves
 * stepDown or stepUp, after which restartVideo hands the worker the result of videoSettings. On
 * destruction the sources are detached and Link is emptied before the thread is stopped and the
 * worker deleted.
 */
#include "media/StreamPublisher.h"

#include "media/Camera.h"
#include "media/EncodeWorker.h"
#include "media/MediaClock.h"
#include "media/Microphone.h"
#include "media/StreamMetaData.h"
#include "media/VideoEncoder.h"
#include "platform/rtmp/NetStream.h"

#include <QMetaObject>
#include <QMutex>

#include <algorithm>

namespace media {

namespace {

// Each step down takes the pictures' bit rate to 70 % of what it was, or to 80 % of what the link
// carried for them, whichever is lower, until the rate is as low as the picture's size and frame
// rate can bear; then the frame rate halves and thirds, then the size halves. Steps up go back
// in the opposite order, the rate half as high again each time, until the camera's own settings
// are reached.
constexpr double stepDownShare = 0.7;
constexpr double carriedShare = 0.8;
constexpr double stepUpFactor = 1.5;
// frameRateLevel and sizeLevel index these two tables, level 0 being the camera's own setting. A
// camera at 30 pictures a second gives 30, 15 and 10.
constexpr int frameRateDivisors[] = {1, 2, 3};
constexpr int sizeDivisors[] = {1, 2};
// Below about this many bits per pixel and picture, a lower frame rate or size looks better.
constexpr double minBitsPerPixel = 0.03;
// Below this the pictures are not worth their key frames.
constexpr qint64 minAdaptedBitRate = 48000;
constexpr qint64 rateWindowMs = 2000;
// Between two steps down, so that the queue a step left behind is not taken for a new one.
constexpr int stepDownSpacingMs = 1500;

int evenAtLeast16(int value)
{
    // Clearing the lowest bit makes the value even: 175 becomes 174, while 9 is raised to 16.
    return std::max(16, value & ~1);
}

} // namespace

// Shared between the publisher and the capture callbacks, which may run on another thread while
// the publisher is being destroyed. The worker may be used only with the lock held, and null means
// that it is going away. Each callback holds its own shared_ptr, so the lock outlives the
// publisher if need be.
struct StreamPublisher::Link
{
    QMutex lock;
    EncodeWorker *worker = nullptr;
};

StreamPublisher::StreamPublisher(NetStream *stream)
    : QObject(stream), netStream(stream), link(std::make_shared<Link>())
{
    thread.setObjectName(QStringLiteral("stream encoder"));
    const std::int64_t startUs = MediaClock::nowUs();
    startMs = startUs / 1000;
    worker = new EncodeWorker(startUs);
    worker->moveToThread(&thread);
    link->worker = worker;

    clock.start();
    connect(worker, &EncodeWorker::videoTag, this,
            [this](quint32 timestampMs, const QByteArray &body, bool) {
                // Tags are queued across threads, so some encoded before detachCamera arrive after
                // it; they are dropped here. Only what is sent counts towards the bit rate.
                if (netStream && attachedCamera) {
                    netStream->sendVideo(timestampMs, body);
                    ++videoTags;
                    count(videoWindow, body.size());
                }
            });
    connect(worker, &EncodeWorker::audioTag, this,
            [this](quint32 timestampMs, const QByteArray &body) {
                if (netStream && attachedMicrophone) {
                    netStream->sendAudio(timestampMs, body);
                    ++audioTags;
                    count(audioWindow, body.size());
                }
            });
    connect(stream, &NetStream::keyFrameWanted, this, [this] { requestKeyFrame(); });
    keyFrameTimer.setSingleShot(true);
    connect(&keyFrameTimer, &QTimer::timeout, this, [this] {
        // restartVideo may have cleared the request while the timer ran, since a new encoder
        // brings its own key frame; the timeout then does nothing.
        if (keyFramePending)
            requestKeyFrame();
    });
    keyFrameTimer.setTimerType(Qt::PreciseTimer);
    adaptTimer.setInterval(checkIntervalMs);
    connect(&adaptTimer, &QTimer::timeout, this, &StreamPublisher::adapt);
    adaptTimer.start();
    connect(worker, &EncodeWorker::videoStarted, this,
            [this](int codecId, int width, int height, int frameRate) {
                if (!attachedCamera)
                    return;
                // Each encoder start sends fresh metadata, but an adaptation step that changes
                // only size or rate does not signal a codec change. The codec is stored first, so
                // listeners find it up to date.
                const bool changed = codecId != sentCodec;
                sentCodec = codecId;
                sentWidth = width;
                sentHeight = height;
                sentFrameRate = frameRate;
                sendMetaData();
                if (changed)
                    emit videoCodecChanged(codecId);
            });
    connect(worker, &EncodeWorker::audioStarted, this, [this](int soundFormat, int sampleRate) {
        if (!attachedMicrophone)
            return;
        sentSoundFormat = soundFormat;
        sentSampleRate = sampleRate;
        sendMetaData();
    });
    // Started last, when the worker's signals are all connected.
    thread.start();
}

StreamPublisher::~StreamPublisher()
{
    detachCamera();
    detachMicrophone();
    {
        // Taking the lock waits for an offer in progress; callbacks that come later find null and
        // do nothing.
        QMutexLocker locker(&link->lock);
        link->worker = nullptr;
    }
    thread.quit();
    thread.wait();
    // Once wait has returned nothing runs on the worker's thread, so it can be deleted from this
    // one.
    delete worker;
}

StreamPublisher *StreamPublisher::of(NetStream *stream)
{
    if (!stream)
        return nullptr;
    return stream->findChild<StreamPublisher *>(QString(), Qt::FindDirectChildrenOnly);
}

StreamPublisher *StreamPublisher::ensure(NetStream *stream)
{
    if (!stream)
        return nullptr;
    if (StreamPublisher *existing = of(stream))
        return existing;
    return new StreamPublisher(stream);
}

bool StreamPublisher::setH264Settings(int levelIdc)
{
    if (!VideoEncoder::h264Available() || levelIdc <= 0)
        return false;
    // An unchanged level is a success without a restart, which would cost a key frame.
    if (h264Level == levelIdc)
        return true;
    // Without a camera the level is only kept; attachCamera applies it when it starts the encoder.
    h264Level = levelIdc;
    if (attachedCamera)
        restartVideo();
    return true;
}

void StreamPublisher::clearH264Settings()
{
    if (h264Level == 0)
        return;
    h264Level = 0;
    if (attachedCamera)
        restartVideo();
}

VideoEncoderSettings StreamPublisher::videoSettings() const
{
    VideoEncoderSettings settings;
    if (!attachedCamera)
        return settings;
    settings.codec =
        h264Level > 0 ? VideoEncoderSettings::Codec::H264 : VideoEncoderSettings::Codec::Sorenson;
    settings.width = attachedCamera->width();
    settings.height = attachedCamera->height();
    settings.frameRate = attachedCamera->frameRate();
    settings.quality = attachedCamera->quality();
    settings.bandwidth = attachedCamera->bandwidth();
    settings.h264Level = h264Level;
    // With a 640x480 camera at 30 pictures a second, frameRateLevel 2 and sizeLevel 1 give 320x240
    // at 10, and a target of 96000 bits becomes a bandwidth of 12000 bytes per second.
    if (step > 0) {
        settings.frameRate = std::max(1, settings.frameRate / frameRateDivisors[frameRateLevel]);
        if (sizeDivisors[sizeLevel] > 1) {
            settings.width = evenAtLeast16(settings.width / sizeDivisors[sizeLevel]);
            settings.height = evenAtLeast16(settings.height / sizeDivisors[sizeLevel]);
        }
        if (targetBitRate > 0) {
            // The rate decides from here on; the camera's own limit stays the ceiling.
            qint64 bytesPerSecond = targetBitRate / 8;
            // A camera bandwidth of 0 must stay out of the minimum, or it would win and bring the
            // rate down to 0.
            if (settings.bandwidth > 0)
                bytesPerSecond = std::min<qint64>(bytesPerSecond, settings.bandwidth);
            settings.quality = 0;
            settings.bandwidth = int(bytesPerSecond);
        }
    }
    return settings;
}

// The lowest bit rate that the present frame rate and size can bear. 640x480 at 30 gives 307200 *
// 30 * 0.03 = 276480; 320x240 at 10 gives 23040, which is raised to 48000.
qint64 StreamPublisher::rateFloor() const
{
    if (!attachedCamera)
        return minAdaptedBitRate;
    const int divisor = sizeDivisors[sizeLevel];
    const double pixels =
        double(attachedCamera->width() / divisor) * double(attachedCamera->height() / divisor);
    const double pictures =
        std::max(1, attachedCamera->frameRate() / frameRateDivisors[frameRateLevel]);
    return std::max<qint64>(minAdaptedBitRate, qint64(pixels * pictures * minBitsPerPixel));
}

bool StreamPublisher::stepDown(const NetStream::SendQueue &queue)
{
    // The first step starts from the rate measured just now, which is also where stepUp later
    // lifts the limit. Holding it at 96000 or more means that the first step can always lower the
    // rate.
    if (step == 0) {
        ceilingBitRate = std::max(videoBitRate(), 2 * minAdaptedBitRate);
        targetBitRate = ceilingBitRate;
    }
    qint64 next = qint64(double(targetBitRate) * stepDownShare);
    // The queue's rate includes the sound, which is not adapted, so it is taken off. With a target
    // of 1000000, 500000 sent and 40000 of sound, 460000 were carried; 80 % of that, 368000, is
    // below 700000 and wins.
    const qint64 carried = queue.sentBitRate - audioBitRate();
    if (carried > 0)
        next = std::min(next, qint64(double(carried) * carriedShare));
    next = std::max(minAdaptedBitRate, next);
    const bool lowerFrameRate = frameRateLevel + 1 < int(std::size(frameRateDivisors));
    const bool smaller = sizeLevel + 1 < int(std::size(sizeDivisors));
    const bool rateFalls = next < targetBitRate;
    // At the lowest rate, frame rate and size nothing is left to give, and false spares the caller
    // a useless restart.
    if (!rateFalls && !lowerFrameRate && !smaller)
        return false;
    targetBitRate = std::min(targetBitRate, next);
    // Too few bits for the picture: fewer pictures first, then smaller ones.
    if (targetBitRate < rateFloor() || !rateFalls) {
        // Also taken when the rate is already at its minimum, as the step would otherwise change
        // nothing. For 640x480 at 30, a fall from 368000 to 257600 goes below the floor of 276480,
        // so the frame rate is halved in the same step.
        if (lowerFrameRate)
            ++frameRateLevel;
        else if (smaller)
            ++sizeLevel;
    }
    ++step;
    return true;
}

void StreamPublisher::stepUp()
{
    if (sizeLevel > 0) {
        --sizeLevel;
    } else if (frameRateLevel > 0) {
        --frameRateLevel;
    } else {
        targetBitRate = qint64(double(targetBitRate) * stepUpFactor);
        // A target of 0 means no limit beyond the camera's own settings. With a ceiling of
        // 1000000, 368000 rises to 552000, then 828000; the next value, 1242000, passes the
        // ceiling and ends the limit.
        if (targetBitRate >= ceilingBitRate)
            targetBitRate = 0;
    }
    // step reaches 0 only when the rate, frame rate and size are all restored. Until then it stays
    // at 1 or more, because videoSettings applies the reductions, and adapt goes on stepping up,
    // only while it is above 0.
    step = targetBitRate == 0 && frameRateLevel == 0 && sizeLevel == 0 ? 0 : std::max(1, step - 1);
}

void StreamPublisher::count(std::deque<std::pair<qint64, qint64>> &window, qint64 bytes)
{
    const qint64 now = clock.elapsed();
    window.emplace_back(now, bytes);
    // Entries are added in time order, so the outdated ones are all at the front.
    while (!window.empty() && now - window.front().first > rateWindowMs)
        window.pop_front();
}

qint64 StreamPublisher::rateOf(const std::deque<std::pair<qint64, qint64>> &window, qint64 nowMs)
{
    qint64 bytes = 0;
    for (const auto &entry : window) {
        // The window is trimmed only when a tag is added, so old entries linger in a stalled one
        // and have to be skipped here.
        if (nowMs - entry.first <= rateWindowMs)
            bytes += entry.second;
    }
    // The divisor is the whole window even just after a start, when the result reads low. 250000
    // bytes within 2000 ms give 1000000 bits per second.
    return bytes * 8 * 1000 / rateWindowMs;
}

qint64 StreamPublisher::videoBitRate() const
{
    return attachedCamera ? rateOf(videoWindow, clock.elapsed()) : 0;
}

qint64 StreamPublisher::audioBitRate() const
{
    return attachedMicrophone ? rateOf(audioWindow, clock.elapsed()) : 0;
}

void StreamPublisher::requestKeyFrame(int afterMs)
{
    if (!attachedCamera)
        return;
    const qint64 now = clock.elapsed();
    // The wait is the longer of the delay asked for and what is left of the minimum spacing since
    // the last key frame.
    const qint64 wait = std::max<qint64>(afterMs, lastKeyFrameMs + minKeyFrameSpacingMs - now);
    if (wait > 0) {
        keyFramePending = true;
        // A running timer is not restarted, so a burst of requests ends in one key frame and
        // cannot push it ever further away.
        if (!keyFrameTimer.isActive())
            keyFrameTimer.start(int(wait));
        return;
    }
    keyFramePending = false;
    lastKeyFrameMs = now;
    QMetaObject::invokeMethod(worker, [w = worker] { w->requestKeyFrame(); });
}

void StreamPublisher::adapt()
{
    if (!netStream || !attachedCamera || !netStream->isPublishing())
        return;
    const qint64 now = clock.elapsed();
    const NetStream::SendQueue queue = netStream->sendQueue();
    // videoDropped is a running total; only its growth since the last check tells of new losses.
    const bool dropped = queue.videoDropped > lastVideoDropped;
    lastVideoDropped = queue.videoDropped;
    // One long wait is a key frame going out; two checks in a row, the link falling behind.
    const bool waiting = queue.waitingMs > behindWaitingMs;
    const bool behind = dropped || (waiting && wasWaiting);
    wasWaiting = waiting;
    if (waiting)
        calmSinceMs = -1;
    if (behind) {
        calmSinceMs = -1;
        if (now - lastStepMs >= stepDownSpacingMs && stepDown(queue)) {
            lastStepMs = now;
            restartVideo();
        }
        // Returns even when the spacing or the lower limits forbade a step, so that a link that is
        // behind never counts as calm.
        return;
    }
    // Between the calm and the behind limits the pictures stay as they are, but the calm period
    // has to begin again.
    if (queue.waitingMs > calmWaitingMs) {
        calmSinceMs = -1;
        return;
    }
    if (calmSinceMs < 0)
        calmSinceMs = now;
    // calmSinceMs is -1 while there is no calm period. The time since the last step is tested as
    // well, so a step in either direction gets its full trial before the next one up.
    if (step > 0 && now - calmSinceMs >= stepUpAfterMs && now - lastStepMs >= stepUpAfterMs) {
        stepUp();
        lastStepMs = now;
        calmSinceMs = now;
        restartVideo();
    }
}

void StreamPublisher::restartVideo()
{
    // A new encoder starts with a key frame.
    lastKeyFrameMs = clock.elapsed();
    keyFramePending = false;
    // The settings are worked out on this thread and copied into the call, so the worker never
    // reads the camera or the adaptation state.
    const VideoEncoderSettings settings = videoSettings();
    QMetaObject::invokeMethod(worker, [w = worker, settings] { w->startVideo(settings); });
}

void StreamPublisher::attachCamera(Camera *camera)
{
    if (camera == attachedCamera.data())
        return;
    detachCamera();
    if (!camera)
        return;
    attachedCamera = camera;
    restartVideo();
    std::shared_ptr<Link> guard = link;
    // The direct connection runs on the emitting thread and spares frames the way through this
    // object's thread. That is why the lambda captures the guard and not this object.
    cameraFrames = connect(
        camera, &Camera::frameCaptured, this,
        [guard](const QVideoFrame &frame, qint64 captureUs) {
            QMutexLocker locker(&guard->lock);
            if (guard->worker)
                guard->worker->offerFrame(frame, captureUs);
        },
        Qt::DirectConnection);
    cameraMode = connect(camera, &Camera::modeChanged, this, [this] { restartVideo(); });
    // Acquired last, when startVideo is queued and the connections are in place.
    camera->acquire();
}

void StreamPublisher::detachCamera()
{
    if (cameraFrames)
        disconnect(cameraFrames);
    if (cameraMode)
        disconnect(cameraMode);
    // Clearing attachedCamera is also what makes the videoTag handler drop tags still on their
    // way.
    if (attachedCamera) {
        attachedCamera->release();
        attachedCamera = nullptr;
        QMetaObject::invokeMethod(worker, [w = worker] { w->stopVideo(); });
    }
    // With codec 0 the metadata leaves the video out, and the next camera's encoder start is
    // signalled as a change. The adaptation state is cleared too, so that camera begins at its own
    // settings.
    sentCodec = 0;
    step = 0;
    targetBitRate = 0;
    ceilingBitRate = 0;
    frameRateLevel = 0;
    sizeLevel = 0;
    calmSinceMs = -1;
    videoWindow.clear();
}

void StreamPublisher::attachMicrophone(Microphone *microphone)
{
    if (microphone == attachedMicrophone.data())
        return;
    detachMicrophone();
    if (!microphone)
        return;
    attachedMicrophone = microphone;
    QMetaObject::invokeMethod(worker, [w = worker] { w->startAudio(); });
    std::shared_ptr<Link> guard = link;
    // Works like the camera's frames: called on the emitting thread, and guarded by the lock in
    // case the publisher goes away meanwhile.
    microphoneSamples = connect(
        microphone, &Microphone::samplesReady, this,
        [guard](const QByteArray &pcm, int sampleRate, qint64 firstSampleUs) {
            QMutexLocker locker(&guard->lock);
            if (guard->worker)
                guard->worker->offerSamples(pcm, sampleRate, firstSampleUs);
        },
        Qt::DirectConnection);
    microphone->acquire();
}

void StreamPublisher::detachMicrophone()
{
    if (microphoneSamples)
        disconnect(microphoneSamples);
    if (attachedMicrophone) {
        attachedMicrophone->release();
        attachedMicrophone = nullptr;
        QMetaObject::invokeMethod(worker, [w = worker] { w->stopAudio(); });
    }
    // Reset to -1 rather than 0, because 0 is itself a valid FLV sound format.
    sentSoundFormat = -1;
}

void StreamPublisher::sendMetaData()
{
    if (!netStream)
        return;
    StreamMetaData meta;
    // Only a source whose encoder has reported its format is described. With both attached, the
    // first start sends one half alone and the second sends both together.
    if (attachedCamera && sentCodec > 0) {
        meta.width = sentWidth;
        meta.height = sentHeight;
        meta.frameRate = sentFrameRate;
        meta.videoCodecId = sentCodec;
    }
    if (attachedMicrophone && sentSoundFormat >= 0) {
        meta.audioCodecId = sentSoundFormat;
        meta.audioSampleRate = sentSampleRate;
    }
    const QByteArray body = meta.serialize();
    if (!body.isEmpty())
        netStream->sendData(0, body);
}

} // namespace media
