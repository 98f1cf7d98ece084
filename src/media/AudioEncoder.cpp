/*
 * Encodes mono 16-bit samples into Nellymoser FLV tag bodies. open fixes the codec's rate and must
 * succeed before encode returns anything. encode resamples its input to that rate and appends it
 * to pending, from which encodePending cuts whole frames; the rest waits for the next call.
 * pendingStartMs moves along with the samples removed and supplies the timestamps.
 */
#include "media/AudioEncoder.h"
#include "media/FfmpegLog.h"

#include "media/FlvAudioTag.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace media {

AudioEncoder::~AudioEncoder() = default;

// Samples still short of a full frame are dropped, not encoded. The rate is kept, and the next
// encode takes its timeline from its own startMs.
void AudioEncoder::close()
{
    context.reset();
    packet.reset();
    frame.reset();
    resampler.reset();
    resamplerInputRate = 0;
    pending.clear();
    timelineStarted = false;
}

// Asks an empty tag built for the current rate, so the answer matches the tags that encodePending
// makes.
int AudioEncoder::flvSoundFormat() const
{
    return int(FlvAudioTag::nellymoser({}, rate).format);
}

bool AudioEncoder::open(int sampleRate, QString *error)
{
    FfmpegLog::install();
    close();
    // Closing here makes isOpen false after any failed open, including when an encoder was open
    // before.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        close();
        return false;
    };
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_NELLYMOSER);
    if (!codec)
        return fail(QStringLiteral("no Nellymoser encoder"));
    context.reset(avcodec_alloc_context3(codec));
    packet.reset(av_packet_alloc());
    frame.reset(av_frame_alloc());
    if (!context || !packet || !frame)
        return fail(QStringLiteral("out of memory"));
    context->sample_rate = sampleRate;
    context->sample_fmt = AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&context->ch_layout, 1);
    context->time_base = AVRational{1, sampleRate};
    const int opened = avcodec_open2(context.get(), codec, nullptr);
    if (opened < 0)
        return fail(QStringLiteral("cannot open the encoder: ") + ffmpegError(opened));
    // Set only on success, so a failed open leaves the earlier rate in place.
    rate = sampleRate;
    return true;
}

QList<AudioEncoder::Tag> AudioEncoder::encode(const QByteArray &pcm, int inputRate,
                                              std::int64_t startMs)
{
    if (!context || inputRate < 1000 || inputRate > 384000 || pcm.size() < 2)
        return {};
    // Two bytes per sample; an odd last byte is ignored, so 641 bytes give 320 samples.
    const int inputSamples = int(pcm.size() / 2);

    if (!resampler || resamplerInputRate != inputRate) {
        SwrContext *created = nullptr;
        AVChannelLayout mono;
        av_channel_layout_default(&mono, 1);
        if (swr_alloc_set_opts2(&created, &mono, AV_SAMPLE_FMT_FLT, rate, &mono, AV_SAMPLE_FMT_S16,
                                inputRate, 0, nullptr) < 0 ||
            swr_init(created) < 0) {
            swr_free(&created);
            return {};
        }
        resampler.reset(created);
        resamplerInputRate = inputRate;
    }

    // Samples continue the timeline unless the capture clock says they are elsewhere (a gap of
    // the device, a restart).
    const double expected = pendingStartMs + double(pending.size()) * 1000.0 / rate;
    // With pendingStartMs 1000 and 160 samples waiting at 16000 Hz, 1010 is expected. A startMs of
    // 1130 is exactly 120 off and continues; 1131 discards the waiting samples and restarts there.
    if (!timelineStarted || std::fabs(expected - double(startMs)) > resyncMs) {
        pending.clear();
        pendingStartMs = double(startMs);
        timelineStarted = true;
    }

    const int capacity = int(swr_get_out_samples(resampler.get(), inputSamples));
    if (capacity <= 0)
        return {};
    QList<float> converted(capacity);
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(converted.data())};
    const uint8_t *in[1] = {reinterpret_cast<const uint8_t *>(pcm.constData())};
    const int produced = swr_convert(resampler.get(), out, capacity, in, inputSamples);
    if (produced > 0)
        pending.append(converted.mid(0, produced));
    return encodePending();
}

QList<AudioEncoder::Tag> AudioEncoder::encodePending()
{
    QList<Tag> tags;
    const int frameSize = context->frame_size > 0 ? context->frame_size : 256;
    // With a frame size of 256, 600 waiting samples give two frames and leave 88.
    while (pending.size() >= frameSize) {
        // Unreferencing the frame below clears its fields, so they are set again in each round,
        // before the buffer is allocated from them.
        frame->nb_samples = frameSize;
        frame->format = AV_SAMPLE_FMT_FLT;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        frame->sample_rate = rate;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            break;
        std::memcpy(frame->data[0], pending.constData(), std::size_t(frameSize) * sizeof(float));
        // Taken before the start moves on. The sum stays a double and only the stamp is rounded,
        // so fractions such as 23.22 ms for 256 samples at 11025 Hz do not add up to drift.
        const auto frameStartMs = std::int64_t(std::llround(pendingStartMs));
        pending.remove(0, frameSize);
        pendingStartMs += double(frameSize) * 1000.0 / rate;
        const int sent = avcodec_send_frame(context.get(), frame.get());
        av_frame_unref(frame.get());
        // The samples of this frame are already removed, so they are lost while the timeline stays
        // right for the rest.
        if (sent < 0)
            break;
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            // Copies the bytes, because the packet's own buffer is released below.
            const QByteArray data(reinterpret_cast<const char *>(packet->data), packet->size);
            tags.append(Tag{std::uint32_t(std::max<std::int64_t>(0, frameStartMs)),
                            FlvAudioTag::nellymoser(data, rate).serialize()});
            av_packet_unref(packet.get());
        }
    }
    return tags;
}

} // namespace media
