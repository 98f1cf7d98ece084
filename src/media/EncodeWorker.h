#pragma once

#include "media/AudioEncoder.h"
#include "media/VideoEncoder.h"
#include "media/VideoEncoderSettings.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QVideoFrame>

#include <cstdint>
#include <deque>

namespace media {

// The encoders of one outgoing stream, on the publisher's worker thread. Pictures and samples
// are offered from the capture threads; only the newest picture waits (an encoder that falls
// behind skips pictures), while every sample is kept within a bound. Tags go out as signals, to
// be sent on the main thread.
class EncodeWorker : public QObject
{
    Q_OBJECT
public:
    // Sound waiting beyond this (in samples at the capture rate) is dropped, oldest first.
    static constexpr int maxPendingSamples = 48000 * 2;

    explicit EncodeWorker(std::int64_t streamStartUs);
    ~EncodeWorker() override;

    // Any thread.
    void offerFrame(const QVideoFrame &frame, qint64 captureUs);
    void offerSamples(const QByteArray &pcm, int sampleRate, qint64 firstSampleUs);

    // Worker thread (queued calls).
    void startVideo(const VideoEncoderSettings &settings);
    void stopVideo();
    void startAudio();
    void stopAudio();
    // A key frame at once: the last picture again, as a key frame.
    void requestKeyFrame();

    std::uint64_t droppedFrames() const;

signals:
    // codecId: the FLV codec id actually used (H.264 settings that fail fall back to Sorenson),
    // 0 when no encoder could start.
    void videoStarted(int codecId, int width, int height, int frameRate);
    void audioStarted(int soundFormat, int sampleRate);
    void videoTag(quint32 timestampMs, const QByteArray &body, bool keyFrame);
    void audioTag(quint32 timestampMs, const QByteArray &body);

private:
    struct Samples
    {
        QByteArray pcm;
        int sampleRate = 0;
        qint64 firstUs = 0;
    };

    void drain();
    void schedule();
    std::int64_t streamTimeMs(qint64 us) const { return (us - startUs) / 1000; }

    const std::int64_t startUs;
    VideoEncoder video;
    AudioEncoder audio;
    bool videoOn = false;
    bool audioOn = false;

    mutable QMutex lock;
    QVideoFrame pendingFrame;
    qint64 pendingFrameUs = 0;
    bool hasFrame = false;
    std::deque<Samples> pendingSamples;
    qsizetype pendingSampleCount = 0;
    bool drainScheduled = false;
    // Worker thread only.
    qint64 lastEncodedUs = -1;
    QVideoFrame lastFrame;
    std::uint64_t dropped = 0;
};

} // namespace media
