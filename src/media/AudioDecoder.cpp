/*
 * Turns FLV audio tag bodies into interleaved 16-bit samples with FFmpeg. decode parses a tag,
 * makes sure the open decoder fits it, sends the data as one packet and passes each frame that
 * comes out through resample, which converts it to the output format. AAC needs its sequence
 * header before any sound data, while the other formats open their decoder from the tag itself.
 * Failures return an empty array and leave the object usable for the next tag.
 */
#include "media/AudioDecoder.h"
#include "media/FfmpegLog.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>

namespace media {

AudioDecoder::~AudioDecoder() = default;

// Values outside the range are clamped, so 4000 Hz with 6 channels becomes 8000 Hz with 2.
// Dropping the resampler makes the next frame build one for the new format; the decoder stays
// open.
void AudioDecoder::setOutputFormat(int sampleRate, int channels)
{
    outRate = std::clamp(sampleRate, 8000, 192000);
    outChannels = std::clamp(channels, 1, 2);
    resampler.reset();
}

// The output format and both counters survive. An openFormat of -1 equals no tag format, so the
// next tag has to open a decoder, and AAC has to wait for a new sequence header.
void AudioDecoder::reset()
{
    context.reset();
    packet.reset();
    frame.reset();
    resampler.reset();
    openFormat = -1;
    openRate = 0;
    openChannels = 0;
    aacConfiguration.clear();
}

// Starts from a full reset and records what it opened only at the end, so after a failure
// openFormat is -1 and decode will not use a half-made context.
bool AudioDecoder::openDecoder(const FlvAudioTag &tag, const QByteArray &extradata)
{
    FfmpegLog::install();
    reset();
    AVCodecID id = AV_CODEC_ID_NONE;
    switch (tag.format) {
    case FlvAudioTag::Format::Nellymoser16kMono:
    case FlvAudioTag::Format::Nellymoser8kMono:
    case FlvAudioTag::Format::Nellymoser:
        id = AV_CODEC_ID_NELLYMOSER;
        break;
    case FlvAudioTag::Format::Speex:
        id = AV_CODEC_ID_SPEEX;
        break;
    case FlvAudioTag::Format::Aac:
        id = AV_CODEC_ID_AAC;
        break;
    case FlvAudioTag::Format::Mp3:
    case FlvAudioTag::Format::Mp3At8k:
        id = AV_CODEC_ID_MP3;
        break;
    default:
        return false;
    }
    const AVCodec *decoder = avcodec_find_decoder(id);
    if (!decoder)
        return false;
    context.reset(avcodec_alloc_context3(decoder));
    packet.reset(av_packet_alloc());
    frame.reset(av_frame_alloc());
    if (!context || !packet || !frame) {
        reset();
        return false;
    }
    // Nellymoser and Speex in FLV are mono whatever the stereo bit says.
    const bool monoOnly = id == AV_CODEC_ID_NELLYMOSER || id == AV_CODEC_ID_SPEEX;
    const int channels = monoOnly ? 1 : (tag.stereo ? 2 : 1);
    av_channel_layout_default(&context->ch_layout, channels);
    const int rate = tag.sampleRate();
    context->sample_rate = rate > 0 ? rate : 44100;
    if (!extradata.isEmpty()) {
        // The context frees this buffer itself, so it must come from FFmpeg's allocator. Its
        // parsers may read past the end, hence the zeroed padding, which extradata_size leaves
        // out.
        context->extradata = static_cast<uint8_t *>(
            av_mallocz(std::size_t(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) {
            reset();
            return false;
        }
        std::memcpy(context->extradata, extradata.constData(), std::size_t(extradata.size()));
        context->extradata_size = int(extradata.size());
    }
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
        reset();
        return false;
    }
    openFormat = int(tag.format);
    // Keeps the tag's own rate and not the 44100 fallback, because decode compares it with the
    // next tag's rate; a substituted value would never match and would reopen the decoder for each
    // tag.
    openRate = rate;
    openChannels = channels;
    return true;
}

QByteArray AudioDecoder::decode(const QByteArray &tagBody)
{
    const auto tag = FlvAudioTag::parse(tagBody);
    if (!tag) {
        ++skipped;
        return {};
    }
    if (tag->format == FlvAudioTag::Format::Aac) {
        if (tag->isAacSequenceHeader()) {
            if (tag->data.isEmpty() || tag->data.size() > 64) {
                ++skipped;
                return {};
            }
            // A repeated, identical header is ignored, so the running decoder keeps its state.
            if (openFormat == int(FlvAudioTag::Format::Aac) && tag->data == aacConfiguration)
                return {};
            if (!openDecoder(*tag, tag->data)) {
                ++skipped;
                return {};
            }
            // Must follow openDecoder, whose reset clears this field.
            aacConfiguration = tag->data;
            return {};
        }
        // AAC sound without an accepted header is skipped. This also holds after a change to
        // another format and back, since that change reset the decoder.
        if (openFormat != int(FlvAudioTag::Format::Aac)) {
            ++skipped;
            return {};
        }
    } else {
        // Has to agree with the mono rule in openDecoder. Otherwise a Speex tag with the stereo
        // bit set would compare 2 with the stored 1 and reopen the decoder each time.
        const bool monoOnly = tag->format == FlvAudioTag::Format::Nellymoser16kMono ||
                              tag->format == FlvAudioTag::Format::Nellymoser8kMono ||
                              tag->format == FlvAudioTag::Format::Nellymoser ||
                              tag->format == FlvAudioTag::Format::Speex;
        const int channels = monoOnly ? 1 : (tag->stereo ? 2 : 1);
        if (openFormat != int(tag->format) || openRate != tag->sampleRate() ||
            openChannels != channels) {
            if (!openDecoder(*tag, {})) {
                ++skipped;
                return {};
            }
        }
    }
    if (tag->data.isEmpty()) {
        ++skipped;
        return {};
    }

    if (av_new_packet(packet.get(), int(tag->data.size())) < 0)
        return {};
    std::memcpy(packet->data, tag->data.constData(), std::size_t(tag->data.size()));
    const int sent = avcodec_send_packet(context.get(), packet.get());
    // The decoder holds its own reference to what it accepted, so the packet can be released
    // whatever the result.
    av_packet_unref(packet.get());
    if (sent < 0) {
        ++skipped;
        return {};
    }
    QByteArray pcm;
    // One packet may yield no frame or several; the loop ends when the decoder wants more input or
    // reports an error.
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
        pcm.append(resample(frame.get()));
        av_frame_unref(frame.get());
    }
    // Counts tags that produced sound. A tag that was accepted but gave no samples yet is neither
    // decoded nor skipped.
    if (!pcm.isEmpty())
        ++decoded;
    return pcm;
}

QByteArray AudioDecoder::resample(const AVFrame *decodedFrame)
{
    const int channels = decodedFrame->ch_layout.nb_channels;
    if (channels < 1 || channels > maxChannels || decodedFrame->sample_rate < 1000 ||
        decodedFrame->sample_rate > 384000 || decodedFrame->nb_samples <= 0)
        return {};
    // The resampler holds samples back between calls, so it is rebuilt only when the input's rate,
    // channel count or sample format changes.
    if (!resampler || swrInRate != decodedFrame->sample_rate || swrInChannels != channels ||
        swrInFormat != decodedFrame->format) {
        SwrContext *created = nullptr;
        AVChannelLayout out;
        av_channel_layout_default(&out, outChannels);
        AVChannelLayout in;
        if (av_channel_layout_copy(&in, &decodedFrame->ch_layout) < 0)
            return {};
        const int made = swr_alloc_set_opts2(&created, &out, AV_SAMPLE_FMT_S16, outRate, &in,
                                             AVSampleFormat(decodedFrame->format),
                                             decodedFrame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (made < 0 || swr_init(created) < 0) {
            swr_free(&created);
            return {};
        }
        resampler.reset(created);
        swrInRate = decodedFrame->sample_rate;
        swrInChannels = channels;
        swrInFormat = decodedFrame->format;
    }
    // An upper bound per channel that includes samples held back from earlier calls.
    const int capacity = swr_get_out_samples(resampler.get(), decodedFrame->nb_samples);
    if (capacity <= 0)
        return {};
    QByteArray pcm(qsizetype(capacity) * outChannels * 2, Qt::Uninitialized);
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(pcm.data())};
    const int produced = swr_convert(resampler.get(), out, capacity,
                                     const_cast<const uint8_t **>(decodedFrame->extended_data),
                                     decodedFrame->nb_samples);
    if (produced <= 0)
        return {};
    // Two bytes per sample and channel: with a stereo capacity of 1024 the buffer has 4096 bytes,
    // and 1000 produced samples cut it to 4000.
    pcm.truncate(qsizetype(produced) * outChannels * 2);
    return pcm;
}

} // namespace media
