/*
 * Hands pictures and sound from the capture threads to the encoders and sends the encoded tags out
 * as signals. An offer stores its data under the lock and queues a drain on the worker's thread,
 * which takes all that waits and encodes it with the lock released. Starting or stopping an
 * encoder also empties its queue, so nothing left from before reaches a newly opened one.
 */
#include "media/EncodeWorker.h"

#include "media/MediaClock.h"

#include <QLoggingCategory>
#include <QMetaObject>

namespace media {

namespace {
Q_LOGGING_CATEGORY(encodeLog, "conference.media.encode")
}

EncodeWorker::EncodeWorker(std::int64_t streamStartUs) : startUs(streamStartUs) {}

EncodeWorker::~EncodeWorker() = default;

std::uint64_t EncodeWorker::droppedFrames() const
{
    QMutexLocker locker(&lock);
    return dropped;
}

void EncodeWorker::schedule()
{
    // Under the lock.
    if (drainScheduled)
        return;
    drainScheduled = true;
    // Queued, so the drain runs later on this object's thread; a direct call would lock the same
    // mutex again and hang.
    QMetaObject::invokeMethod(this, &EncodeWorker::drain, Qt::QueuedConnection);
}

void EncodeWorker::offerFrame(const QVideoFrame &frame, qint64 captureUs)
{
    QMutexLocker locker(&lock);
    // The count covers pictures replaced before a drain took them, not those that drain skips for
    // the frame rate.
    if (hasFrame)
        ++dropped;
    pendingFrame = frame;
    pendingFrameUs = captureUs;
    hasFrame = true;
    schedule();
}

void EncodeWorker::offerSamples(const QByteArray &pcm, int sampleRate, qint64 firstSampleUs)
{
    QMutexLocker locker(&lock);
    pendingSamples.push_back(Samples{pcm, sampleRate, firstSampleUs});
    pendingSampleCount += pcm.size() / 2;
    // Blocks go whole, and the newest stays even if it alone is over the bound. With blocks of 480
    // samples, 200 fit exactly; the 201st makes 96480 and pushes the oldest out.
    while (pendingSampleCount > maxPendingSamples && pendingSamples.size() > 1) {
        pendingSampleCount -= pendingSamples.front().pcm.size() / 2;
        pendingSamples.pop_front();
    }
    schedule();
}

void EncodeWorker::startVideo(const VideoEncoderSettings &settings)
{
    QString why;
    VideoEncoderSettings used = settings;
    bool opened = video.open(used, &why);
    if (!opened && used.codec == VideoEncoderSettings::Codec::H264) {
        qCWarning(encodeLog) << "H.264 encoder unavailable (" << why << "), using Sorenson Spark";
        used.codec = VideoEncoderSettings::Codec::Sorenson;
        used.h264Level = 0;
        opened = video.open(used, &why);
    }
    if (!opened)
        qCWarning(encodeLog) << "no video encoder:" << why;
    videoOn = opened;
    // Minus one marks that nothing is encoded yet, so drain does not take the first picture for an
    // early one.
    lastEncodedUs = -1;
    lastFrame = QVideoFrame();
    {
        QMutexLocker locker(&lock);
        hasFrame = false;
        pendingFrame = QVideoFrame();
    }
    // Sent on failure too, with codec 0, and with the settings in use after a fallback.
    emit videoStarted(opened ? video.flvCodecId() : 0, used.width, used.height, used.frameRate);
}

void EncodeWorker::stopVideo()
{
    video.close();
    videoOn = false;
    lastFrame = QVideoFrame();
    QMutexLocker locker(&lock);
    hasFrame = false;
    pendingFrame = QVideoFrame();
}

void EncodeWorker::requestKeyFrame()
{
    if (!videoOn)
        return;
    video.requestKeyFrame();
    // The last picture again, now: a slow camera (two pictures a second) would otherwise keep
    // the key frame back until its next one.
    if (!lastFrame.isValid())
        return;
    const qint64 nowUs = MediaClock::nowUs();
    // A negative time lies before the stream's start; cast to unsigned it would become a huge
    // timestamp.
    const std::int64_t at = streamTimeMs(nowUs);
    if (at < 0)
        return;
    lastEncodedUs = nowUs;
    for (const VideoEncoder::Tag &tag : video.encode(lastFrame, std::uint32_t(at)))
        emit videoTag(tag.timestampMs, tag.body, tag.keyFrame);
}

void EncodeWorker::startAudio()
{
    QString why;
    audioOn = audio.open(AudioEncoder::defaultSampleRate, &why);
    if (!audioOn)
        qCWarning(encodeLog) << "no audio encoder:" << why;
    {
        QMutexLocker locker(&lock);
        pendingSamples.clear();
        pendingSampleCount = 0;
    }
    if (audioOn)
        emit audioStarted(audio.flvSoundFormat(), audio.sampleRate());
}

void EncodeWorker::stopAudio()
{
    audio.close();
    audioOn = false;
    QMutexLocker locker(&lock);
    pendingSamples.clear();
    pendingSampleCount = 0;
}

void EncodeWorker::drain()
{
    QVideoFrame frame;
    qint64 frameUs = 0;
    bool haveFrame = false;
    std::deque<Samples> samples;
    {
        QMutexLocker locker(&lock);
        // Cleared under the same lock that empties the queues: an offer made after this point
        // schedules a drain of its own, so none is left waiting.
        drainScheduled = false;
        if (hasFrame) {
            frame = std::exchange(pendingFrame, QVideoFrame());
            frameUs = pendingFrameUs;
            haveFrame = true;
            hasFrame = false;
        }
        samples.swap(pendingSamples);
        pendingSampleCount = 0;
    }
    // Sound first: it is small and late sound is heard.
    if (audioOn) {
        for (const Samples &block : samples) {
            const std::int64_t start = streamTimeMs(block.firstUs);
            if (start < 0)
                continue;
            for (const AudioEncoder::Tag &tag : audio.encode(block.pcm, block.sampleRate, start))
                emit audioTag(tag.timestampMs, tag.body);
        }
    }
    if (videoOn && haveFrame) {
        const std::int64_t at = streamTimeMs(frameUs);
        // A frame rate below the camera's (the link's choice) skips pictures; a little early
        // is on time, so that the camera's own jitter skips none at an equal rate.
        const int rate = video.settings().frameRate;
        // At 15 pictures a second the product reaches 850000 after about 56.7 ms instead of 66.7.
        // From a camera at 30, a picture after 33.3 ms gives 500000 and is skipped, the next gives
        // 1000000 and is encoded. A rate of 0 skips none.
        const bool early = rate > 0 && lastEncodedUs >= 0 && frameUs >= lastEncodedUs &&
                           (frameUs - lastEncodedUs) * rate < 850000;
        if (at >= 0 && !early) {
            lastEncodedUs = frameUs;
            lastFrame = frame;
            for (const VideoEncoder::Tag &tag : video.encode(frame, std::uint32_t(at)))
                emit videoTag(tag.timestampMs, tag.body, tag.keyFrame);
        }
    }
}

} // namespace media
