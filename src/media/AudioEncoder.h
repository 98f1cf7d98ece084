#pragma once

#include "media/FfmpegPointers.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace media {

// The Nellymoser encoder of an outgoing stream: mono 16-bit samples in (any rate, resampled),
// FLV audio tag bodies out, each stamped by the stream time of its first sample.
class AudioEncoder
{
public:
    static constexpr int defaultSampleRate = 16000;
    // A gap or drift of the capture clock beyond this restarts the sample count's timeline.
    static constexpr int resyncMs = 120;

    struct Tag
    {
        std::uint32_t timestampMs = 0;
        QByteArray body;
    };

    AudioEncoder() = default;
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder &) = delete;
    AudioEncoder &operator=(const AudioEncoder &) = delete;

    bool open(int sampleRate = defaultSampleRate, QString *error = nullptr);
    void close();
    bool isOpen() const { return bool(context); }
    int sampleRate() const { return rate; }
    // The FLV sound format of the output (4, 5 or 6).
    int flvSoundFormat() const;

    // pcm: interleaved signed 16-bit mono samples at inputRate; startMs: stream time of the first.
    QList<Tag> encode(const QByteArray &pcm, int inputRate, std::int64_t startMs);

private:
    QList<Tag> encodePending();

    int rate = defaultSampleRate;
    CodecContextPtr context;
    PacketPtr packet;
    FramePtr frame;
    SwrPtr resampler;
    int resamplerInputRate = 0;
    QList<float> pending;
    // Stream time of pending's first sample.
    double pendingStartMs = 0;
    bool timelineStarted = false;
};

} // namespace media
