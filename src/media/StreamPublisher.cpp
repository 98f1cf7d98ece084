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

// The ladder the pictures step down on a link that falls behind: the bit rate first (a share of
// what the pictures took when the link first fell behind), then the frame rate, then the size.
struct AdaptationStep
{
    double rateShare;
    int frameRateDivisor;
    int sizeDivisor;
};

constexpr AdaptationStep adaptationLadder[] = {
    {1.0, 1, 1}, {0.7, 1, 1},  {0.5, 1, 1},  {0.35, 1, 1},
    {0.35, 2, 1}, {0.25, 3, 1}, {0.25, 3, 2}, {0.15, 3, 2},
};

// Below this the pictures are not worth their key frames.
constexpr qint64 minAdaptedBitRate = 48000;
constexpr qint64 rateWindowMs = 3000;
// Between two steps down, so that the queue a step left behind is not taken for a new one.
constexpr int stepDownSpacingMs = 1500;

int evenAtLeast16(int value)
{
    return std::max(16, value & ~1);
}

} // namespace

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
    connect(stream, &NetStream::keyFrameWanted, this, &StreamPublisher::requestKeyFrame);
    keyFrameTimer.setSingleShot(true);
    connect(&keyFrameTimer, &QTimer::timeout, this, [this] {
        if (keyFramePending)
            requestKeyFrame();
    });
    adaptTimer.setInterval(checkIntervalMs);
    connect(&adaptTimer, &QTimer::timeout, this, &StreamPublisher::adapt);
    adaptTimer.start();
    connect(worker, &EncodeWorker::videoStarted, this,
            [this](int codecId, int width, int height, int frameRate) {
                if (!attachedCamera)
                    return;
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
    thread.start();
}

StreamPublisher::~StreamPublisher()
{
    detachCamera();
    detachMicrophone();
    {
        QMutexLocker locker(&link->lock);
        link->worker = nullptr;
    }
    thread.quit();
    thread.wait();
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
    if (h264Level == levelIdc)
        return true;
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
    if (step > 0) {
        const AdaptationStep &down = adaptationLadder[step];
        // The rate decides from here on; the camera's own limit stays the ceiling.
        qint64 bytesPerSecond =
            std::max<qint64>(minAdaptedBitRate, qint64(double(baseBitRate) * down.rateShare)) / 8;
        if (settings.bandwidth > 0)
            bytesPerSecond = std::min<qint64>(bytesPerSecond, settings.bandwidth);
        settings.quality = 0;
        settings.bandwidth = int(bytesPerSecond);
        settings.frameRate = std::max(1, settings.frameRate / down.frameRateDivisor);
        if (down.sizeDivisor > 1) {
            settings.width = evenAtLeast16(settings.width / down.sizeDivisor);
            settings.height = evenAtLeast16(settings.height / down.sizeDivisor);
        }
    }
    return settings;
}

int StreamPublisher::adaptationSteps()
{
    return int(std::size(adaptationLadder));
}

void StreamPublisher::count(std::deque<std::pair<qint64, qint64>> &window, qint64 bytes)
{
    const qint64 now = clock.elapsed();
    window.emplace_back(now, bytes);
    while (!window.empty() && now - window.front().first > rateWindowMs)
        window.pop_front();
}

qint64 StreamPublisher::rateOf(const std::deque<std::pair<qint64, qint64>> &window, qint64 nowMs)
{
    qint64 bytes = 0;
    for (const auto &entry : window) {
        if (nowMs - entry.first <= rateWindowMs)
            bytes += entry.second;
    }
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

void StreamPublisher::requestKeyFrame()
{
    if (!attachedCamera)
        return;
    const qint64 now = clock.elapsed();
    const qint64 wait = lastKeyFrameMs + minKeyFrameSpacingMs - now;
    if (wait > 0) {
        keyFramePending = true;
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
    const bool dropped = queue.videoDropped > lastVideoDropped;
    lastVideoDropped = queue.videoDropped;
    if (dropped || queue.waitingMs > behindWaitingMs) {
        calmSinceMs = -1;
        if (step + 1 < adaptationSteps() && now - lastStepMs >= stepDownSpacingMs) {
            if (step == 0)
                baseBitRate = std::max(videoBitRate(), 2 * minAdaptedBitRate);
            ++step;
            lastStepMs = now;
            restartVideo();
        }
        return;
    }
    if (queue.waitingMs > calmWaitingMs) {
        calmSinceMs = -1;
        return;
    }
    if (calmSinceMs < 0)
        calmSinceMs = now;
    if (step > 0 && now - calmSinceMs >= stepUpAfterMs && now - lastStepMs >= stepUpAfterMs) {
        --step;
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
    cameraFrames = connect(
        camera, &Camera::frameCaptured, this,
        [guard](const QVideoFrame &frame, qint64 captureUs) {
            QMutexLocker locker(&guard->lock);
            if (guard->worker)
                guard->worker->offerFrame(frame, captureUs);
        },
        Qt::DirectConnection);
    cameraMode = connect(camera, &Camera::modeChanged, this, [this] { restartVideo(); });
    camera->acquire();
}

void StreamPublisher::detachCamera()
{
    if (cameraFrames)
        disconnect(cameraFrames);
    if (cameraMode)
        disconnect(cameraMode);
    if (attachedCamera) {
        attachedCamera->release();
        attachedCamera = nullptr;
        QMetaObject::invokeMethod(worker, [w = worker] { w->stopVideo(); });
    }
    sentCodec = 0;
    step = 0;
    baseBitRate = 0;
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
    microphoneSamples = connect(
        microphone, &Microphone::samplesCaptured, this,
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
    sentSoundFormat = -1;
}

void StreamPublisher::sendMetaData()
{
    if (!netStream)
        return;
    StreamMetaData meta;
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
