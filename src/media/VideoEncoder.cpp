/*
 * Turns camera pictures into FLV video tag bodies through FFmpeg. open() builds a codec context
 * from the settings and, for H.264, the sequence header; encode() then converts a picture to the
 * encoder's size, gives it a growing timestamp and sends it, and drain() collects the finished
 * packets and wraps them as tags. A failed open() leaves the encoder closed, and encode() then
 * returns nothing. Opening again replaces the context and starts the timestamps afresh, while the
 * frame count and a pending key frame request carry over.
 */
#include "media/VideoEncoder.h"
#include "media/FfmpegLog.h"

#include "media/AvcDecoderConfiguration.h"
#include "media/FlvVideoTag.h"
#include "media/NalUnits.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

namespace media {

VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::h264Available()
{
    // Looked up by name, not by codec id, because open() sets options that belong to libx264, such
    // as preset and crf.
    return avcodec_find_encoder_by_name("libx264") != nullptr;
}

int VideoEncoder::flvCodecId() const
{
    return current.codec == VideoEncoderSettings::Codec::H264 ? 7 : 2;
}

void VideoEncoder::close()
{
    context.reset();
    packet.reset();
    sequenceHeaderBody.clear();
    lastPts = -1;
}

bool VideoEncoder::open(const VideoEncoderSettings &settings, QString *error)
{
    FfmpegLog::install();
    close();
    // Each failure after this point goes through here, so a half-built context is not left behind
    // for isOpen() to report.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        close();
        return false;
    };
    if (!settings.isValid())
        return fail(QStringLiteral("unusable encoder settings"));
    const bool h264 = settings.codec == VideoEncoderSettings::Codec::H264;
    const AVCodec *codec =
        h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_FLV1);
    if (!codec)
        return fail(h264 ? QStringLiteral("no H.264 encoder")
                         : QStringLiteral("no Sorenson encoder"));

    context.reset(avcodec_alloc_context3(codec));
    packet.reset(av_packet_alloc());
    if (!context || !packet)
        return fail(QStringLiteral("out of memory"));
    AVCodecContext *c = context.get();
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is a millisecond, the unit of FLV timestamps, so pts and dts pass through without
    // scaling.
    c->time_base = AVRational{1, 1000};
    c->framerate = AVRational{settings.frameRate, 1};
    c->gop_size = settings.keyFrameInterval();
    c->max_b_frames = 0;

    const long long maxRate = settings.maxBitRate();
    if (h264) {
        // Puts the parameter sets into extradata when the encoder opens, where the sequence header
        // below is made from them.
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        c->profile = FF_PROFILE_H264_BASELINE;
        if (settings.h264Level > 0)
            c->level = settings.h264Level;
        // Half a second at the least between key frames the encoder chooses itself: 7 frames at 15
        // per second, and 1 at a rate of 1, where the division gives 0.
        c->keyint_min = std::max(1, settings.frameRate / 2);
        // These are libx264's own options and must be set before avcodec_open2, which reads them.
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        av_opt_set(c->priv_data, "profile", "baseline", 0);
        // With a quality, the constant rate factor decides the size and maxRate only caps it; with
        // quality 0, maxRate itself becomes the target.
        if (settings.quality > 0)
            av_opt_set_double(c->priv_data, "crf", settings.x264Crf(), 0);
        else if (maxRate > 0)
            c->bit_rate = maxRate;
        if (maxRate > 0) {
            c->rc_max_rate = maxRate;
            c->rc_buffer_size = int(std::min<long long>(settings.bufferSize(), INT32_MAX));
        }
        // Slices in parallel keep the frame delay at zero.
        c->thread_count = std::clamp(settings.width * settings.height / (320 * 240), 1, 4);
        // The count above is one thread per 320x240 of picture: 640x480 gives 4, while 160x120
        // divides to 0 and is raised to 1.
        c->thread_type = FF_THREAD_SLICE;
    } else {
        // A fixed quantiser is used for a given quality, and also when there is no limit to aim a
        // bit rate at.
        if (settings.quality > 0 || maxRate == 0) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            // FFmpeg takes this value in lambda units, so the quantiser is scaled by FF_QP2LAMBDA.
            c->global_quality = FF_QP2LAMBDA * settings.sorensonQuantizer();
        } else {
            c->bit_rate = maxRate;
        }
        if (maxRate > 0) {
            c->rc_max_rate = maxRate;
            c->rc_buffer_size = int(std::min<long long>(settings.bufferSize(), INT32_MAX));
        }
        c->thread_count = 1;
    }

    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0)
        return fail(QStringLiteral("cannot open the encoder: ") + ffmpegError(opened));

    if (h264) {
        const QByteArray extradata(reinterpret_cast<const char *>(c->extradata), c->extradata_size);
        // The extradata separates its units by start codes; FLV wants them as an AVC configuration
        // record, which players need before the first picture.
        const auto config =
            AvcDecoderConfiguration::fromParameterSets(NalUnits::splitAnnexB(extradata));
        if (!config)
            return fail(QStringLiteral("the encoder gave no parameter sets"));
        sequenceHeaderBody = FlvVideoTag::avcSequenceHeader(config->serialize()).serialize();
    }
    // Set only on success, so after a failed open() settings() and flvCodecId() still describe the
    // last encoder that opened.
    current = settings;
    return true;
}

QList<VideoEncoder::Tag> VideoEncoder::encode(const QVideoFrame &frame, std::uint32_t timestampMs)
{
    if (!context)
        return {};
    AVFrame *picture = converter.convert(frame, current.width, current.height);
    if (!picture)
        return {};
    // Timestamps must grow; two pictures in one millisecond are spread apart.
    std::int64_t pts = timestampMs;
    // Pictures at 40, 40 and 41 ms are sent as 40, 41 and 42.
    if (pts <= lastPts)
        pts = lastPts + 1;
    lastPts = pts;
    picture->pts = pts;
    // AV_PICTURE_TYPE_NONE leaves the choice to the encoder's schedule. The request is read only
    // after conversion, so a picture that cannot be converted does not use it up.
    picture->pict_type = keyFrameWanted ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    keyFrameWanted = false;
    // With a fixed quantiser the quality is also carried by each picture, so it is copied from the
    // context.
    if (current.codec == VideoEncoderSettings::Codec::Sorenson &&
        (context->flags & AV_CODEC_FLAG_QSCALE))
        picture->quality = context->global_quality;
    if (avcodec_send_frame(context.get(), picture) < 0)
        return {};
    ++frames;
    return drain();
}

QList<VideoEncoder::Tag> VideoEncoder::drain()
{
    QList<Tag> tags;
    const bool h264 = current.codec == VideoEncoderSettings::Codec::H264;
    // Ends when the encoder has no packet ready; one picture may give none.
    while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
        // A deep copy, because the packet's memory is released at the end of each turn.
        const QByteArray data(reinterpret_cast<const char *>(packet->data), packet->size);
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        const std::int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        // FLV timestamps are unsigned, so a negative decoding time becomes 0 instead of wrapping
        // to a huge one.
        const auto timestamp = std::uint32_t(std::max<std::int64_t>(0, dts));
        if (h264) {
            QList<QByteArray> units;
            for (const QByteArray &unit : NalUnits::splitAnnexB(data)) {
                // Parameter sets travel in the sequence header.
                const int type = NalUnits::type(unit);
                if (type != NalUnits::Sps && type != NalUnits::Pps &&
                    type != NalUnits::AccessUnitDelimiter)
                    units.append(unit);
            }
            if (!units.isEmpty()) {
                // The header shares the key frame's timestamp and precedes it. A packet with
                // nothing but parameter sets or delimiters makes no tag at all.
                if (key)
                    tags.append(Tag{timestamp, sequenceHeaderBody, true});
                // The composition offset is display time minus decoding time; without B-frames the
                // two match, as in 80 - 80 = 0.
                const auto cts =
                    std::int32_t(packet->pts != AV_NOPTS_VALUE ? packet->pts - dts : 0);
                tags.append(
                    Tag{timestamp,
                        FlvVideoTag::avcNalUnits(NalUnits::joinLengthPrefixed(units), key, cts)
                            .serialize(),
                        key});
            }
        } else {
            tags.append(Tag{timestamp, FlvVideoTag::sorensonFrame(data, key).serialize(), key});
        }
        av_packet_unref(packet.get());
    }
    return tags;
}

} // namespace media
