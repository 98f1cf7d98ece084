/*
 * Turns FLV video tag bodies into pictures through FFmpeg. decode parses the tag and opens a
 * decoder when needed, from the sequence header for H.264 or at the first tag for Sorenson; send
 * then feeds one packet and receive collects the pictures that are ready. openCodec tells which
 * decoder is open, and waitingForKeyFrame holds back difference frames after an opening or a
 * flush. Tags that can't be used add to skipped and give an empty list.
 */
#include "media/VideoDecoder.h"
#include "media/FfmpegLog.h"

#include "media/AvcDecoderConfiguration.h"
#include "media/FrameConverter.h"
#include "media/NalUnits.h"

#include <cstring>

namespace media {

VideoDecoder::~VideoDecoder() = default;

// Back to the state before the first tag; the decoded and skipped counts carry on.
void VideoDecoder::reset()
{
    context.reset();
    packet.reset();
    picture.reset();
    openCodec = 0;
    avcConfiguration.clear();
    lengthSize = 4;
    waitingForKeyFrame = true;
}

// Replaces whatever decoder was open, along with any pictures still inside it. Each failure after
// the reset leaves openCodec at 0, so decode sees no decoder. extradata must not refer to
// avcConfiguration, which the reset clears.
bool VideoDecoder::openDecoder(FlvVideoTag::Codec codec, const QByteArray &extradata)
{
    FfmpegLog::install();
    reset();
    const AVCodecID id = codec == FlvVideoTag::Codec::Avc ? AV_CODEC_ID_H264 : AV_CODEC_ID_FLV1;
    const AVCodec *decoder = avcodec_find_decoder(id);
    if (!decoder)
        return false;
    context.reset(avcodec_alloc_context3(decoder));
    packet.reset(av_packet_alloc());
    picture.reset(av_frame_alloc());
    if (!context || !packet || !picture) {
        reset();
        return false;
    }
    if (!extradata.isEmpty()) {
        // FFmpeg frees extradata with the context, so it has to come from FFmpeg's allocator. Its
        // readers may run past the end, hence the zeroed padding.
        context->extradata = static_cast<uint8_t *>(
            av_mallocz(std::size_t(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) {
            reset();
            return false;
        }
        std::memcpy(context->extradata, extradata.constData(), std::size_t(extradata.size()));
        context->extradata_size = int(extradata.size());
    }
    // Lets FFmpeg refuse an oversized picture itself; receive checks the size again on what comes
    // out.
    context->max_pixels = maxPixels;
    // Tag timestamps are milliseconds, so they pass through unscaled.
    context->time_base = AVRational{1, 1000};
    context->pkt_timebase = AVRational{1, 1000};
    // Played streams share a few playback threads; threads of each decoder's own would grow
    // with the number of people in the meeting (and frame threads would hold pictures back).
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
        reset();
        return false;
    }
    openCodec = int(codec);
    return true;
}

QList<VideoDecoder::Picture> VideoDecoder::decode(const QByteArray &tagBody,
                                                  std::uint32_t timestampMs)
{
    const auto tag = FlvVideoTag::parse(tagBody);
    if (!tag || tag->frameType == FlvVideoTag::FrameType::Info) {
        ++skipped;
        return {};
    }
    if (tag->codec == FlvVideoTag::Codec::Avc) {
        if (tag->avcPacketType == FlvVideoTag::AvcPacketType::SequenceHeader) {
            // Parsed before FFmpeg sees it, both to turn away a broken header and to learn the
            // length size of the units that follow.
            const auto config = AvcDecoderConfiguration::parse(tag->data);
            if (!config) {
                ++skipped;
                return {};
            }
            // The same header again (sent before every key frame) keeps the decoder.
            if (openCodec == int(FlvVideoTag::Codec::Avc) && tag->data == avcConfiguration)
                return {};
            if (!openDecoder(FlvVideoTag::Codec::Avc, tag->data)) {
                ++skipped;
                return {};
            }
            // Stored only after opening, because openDecoder resets both fields.
            avcConfiguration = tag->data;
            lengthSize = config->lengthSize;
            return {};
        }
        // Units can't be decoded before a sequence header has opened the decoder.
        if (tag->avcPacketType != FlvVideoTag::AvcPacketType::Nalu ||
            openCodec != int(FlvVideoTag::Codec::Avc)) {
            ++skipped;
            return {};
        }
        // The decoder reads lengthSize-prefixed units from the configuration; check them first
        // so that a lying length never reaches it.
        if (!NalUnits::splitLengthPrefixed(tag->data, lengthSize)) {
            ++skipped;
            return {};
        }
        // The tag's time is the decoding time, and the composition offset gives the time to show
        // the picture: 1000 with an offset of 80 is shown at 1080.
        return send(tag->data, timestampMs, std::int64_t(timestampMs) + tag->compositionTimeMs,
                    tag->isKeyFrame());
    }
    if (tag->codec == FlvVideoTag::Codec::SorensonH263) {
        // Sorenson has no sequence header, so the first tag opens the decoder, also when the
        // stream changes over from H.264.
        if (openCodec != int(FlvVideoTag::Codec::SorensonH263) &&
            !openDecoder(FlvVideoTag::Codec::SorensonH263, {})) {
            ++skipped;
            return {};
        }
        return send(tag->data, timestampMs, timestampMs, tag->isKeyFrame());
    }
    ++skipped;
    return {};
}

QList<VideoDecoder::Picture> VideoDecoder::send(const QByteArray &data, std::int64_t dts,
                                                std::int64_t pts, bool key)
{
    QList<Picture> pictures;
    // FFmpeg takes a packet without data as the end of the stream, so an empty body must stop
    // here.
    if (data.isEmpty()) {
        ++skipped;
        return pictures;
    }
    // Differences before the first key frame have nothing to apply to.
    if (waitingForKeyFrame && !key) {
        ++skipped;
        return pictures;
    }
    waitingForKeyFrame = false;
    // The packet gets its own padded buffer, which the QByteArray doesn't promise to have.
    if (av_new_packet(packet.get(), int(data.size())) < 0)
        return pictures;
    std::memcpy(packet->data, data.constData(), std::size_t(data.size()));
    packet->dts = dts;
    packet->pts = pts;
    if (key)
        packet->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(context.get(), packet.get());
    av_packet_unref(packet.get());
    if (sent < 0) {
        ++skipped;
        // After these two errors the decoder may still hold finished pictures, and after EAGAIN
        // reading them makes room for later packets. The refused packet is not sent again.
        if (sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
            return pictures;
    }
    pictures += receive(pts);
    return pictures;
}

QList<VideoDecoder::Picture> VideoDecoder::receive(std::int64_t fallbackPts)
{
    QList<Picture> pictures;
    // Ends on any nonzero result, be it a need for more input, the end of the stream or an error.
    while (avcodec_receive_frame(context.get(), picture.get()) == 0) {
        // The stream sets the picture size, so each picture is checked; the product is taken in 64
        // bits so that it can't overflow.
        if (picture->width > 0 && picture->height > 0 && picture->width <= maxSide &&
            picture->height <= maxSide && qint64(picture->width) * picture->height <= maxPixels) {
            QVideoFrame frame = FrameConverter::toVideoFrame(picture.get(), scaler);
            if (frame.isValid()) {
                // Pictures may come out later than their packets went in, so the picture's own
                // time is preferred to that of the packet just sent.
                const std::int64_t presentation = picture->best_effort_timestamp != AV_NOPTS_VALUE
                                                      ? picture->best_effort_timestamp
                                                      : fallbackPts;
                pictures.append(Picture{frame, presentation});
                ++decoded;
            }
        }
        av_frame_unref(picture.get());
    }
    return pictures;
}

QList<VideoDecoder::Picture> VideoDecoder::flush()
{
    if (!context || waitingForKeyFrame)
        return {};
    QList<Picture> pictures;
    // A null packet makes the decoder hand out the pictures it still holds.
    if (avcodec_send_packet(context.get(), nullptr) == 0)
        pictures = receive(0);
    // A drained decoder takes no packets until its buffers are flushed. That drops its reference
    // pictures as well, so decoding resumes at a key frame, with the same decoder and
    // configuration.
    avcodec_flush_buffers(context.get());
    waitingForKeyFrame = true;
    return pictures;
}

} // namespace media
