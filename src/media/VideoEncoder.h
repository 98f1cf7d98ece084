#pragma once

#include "media/FfmpegPointers.h"
#include "media/FrameConverter.h"
#include "media/VideoEncoderSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVideoFrame>

#include <cstdint>

namespace media {

// One video encoder of an outgoing stream: H.264 baseline through libx264, tuned for live use
// (no B-frames, no look-ahead), or Sorenson Spark. Its output is FLV video tag bodies.
class VideoEncoder
{
public:
    struct Tag
    {
        std::uint32_t timestampMs = 0; // decoding time
        QByteArray body;
        bool keyFrame = false;
    };

    VideoEncoder() = default;
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder &) = delete;
    VideoEncoder &operator=(const VideoEncoder &) = delete;

    // Whether this FFmpeg has libx264.
    static bool h264Available();

    bool open(const VideoEncoderSettings &settings, QString *error = nullptr);
    void close();
    bool isOpen() const { return bool(context); }
    const VideoEncoderSettings &settings() const { return current; }

    // Encodes one picture taken at timestampMs (of the stream's clock). An H.264 key frame comes
    // after the AVC sequence header, so that a player joining at any key frame can start.
    QList<Tag> encode(const QVideoFrame &frame, std::uint32_t timestampMs);
    // The next picture is encoded as a key frame, outside the schedule.
    void requestKeyFrame() { keyFrameWanted = true; }
    // The AVC sequence header tag body; empty for Sorenson or before open.
    QByteArray sequenceHeader() const { return sequenceHeaderBody; }
    // The FLV codec id of the output: 7 for AVC, 2 for Sorenson.
    int flvCodecId() const;
    std::uint64_t encodedFrames() const { return frames; }

private:
    QList<Tag> drain();

    VideoEncoderSettings current;
    CodecContextPtr context;
    PacketPtr packet;
    FrameConverter converter;
    QByteArray sequenceHeaderBody;
    std::int64_t lastPts = -1;
    std::uint64_t frames = 0;
    bool keyFrameWanted = false;
};

} // namespace media
