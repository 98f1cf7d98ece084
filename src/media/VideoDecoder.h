#pragma once

#include "media/FfmpegPointers.h"
#include "media/FlvVideoTag.h"

#include <QByteArray>
#include <QList>
#include <QVideoFrame>

#include <cstdint>

namespace media {

// Decodes the video of a played stream from its FLV tag bodies: H.264 (AVC sequence header and
// NAL units) and Sorenson Spark. Other codecs and broken data are counted and skipped; pictures
// larger than maxPixels are refused, so a hostile stream cannot make it allocate without bound.
class VideoDecoder
{
public:
    static constexpr int maxPixels = 4096 * 2304;
    static constexpr int maxSide = 8192;

    struct Picture
    {
        QVideoFrame frame; // YUV 4:2:0
        std::int64_t presentationMs = 0;
    };

    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    QList<Picture> decode(const QByteArray &tagBody, std::uint32_t timestampMs);
    // The pictures a decoder holds back for reordering, at the end of a stream; decoding goes
    // on afterwards from the next key frame.
    QList<Picture> flush();
    // Whether the stream reorders pictures, so that the decoder holds some back.
    bool holdsPictures() const { return context && context->has_b_frames > 0; }
    void reset();

    std::uint64_t decodedFrames() const { return decoded; }
    std::uint64_t skippedTags() const { return skipped; }
    int codecId() const { return openCodec; }

private:
    bool openDecoder(FlvVideoTag::Codec codec, const QByteArray &extradata);
    QList<Picture> send(const QByteArray &data, std::int64_t dts, std::int64_t pts, bool key);
    QList<Picture> receive(std::int64_t fallbackPts);

    CodecContextPtr context;
    PacketPtr packet;
    FramePtr picture;
    SwsPtr scaler;
    int openCodec = 0;
    QByteArray avcConfiguration;
    int lengthSize = 4;
    bool waitingForKeyFrame = true;
    std::uint64_t decoded = 0;
    std::uint64_t skipped = 0;
};

} // namespace media
