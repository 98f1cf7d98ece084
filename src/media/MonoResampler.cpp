/*
 * Resamples mono blocks through one libswresample context that configure() builds and convert()
 * feeds; without a context, convert() adds nothing.
 */
#include "media/MonoResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace media {

bool MonoResampler::configure(int inputRate, int outputRate, int outputChannels)
{
    // Unchanged settings keep the context, since a new one would lose the samples its filter still
    // holds.
    if (context && inputRate == inRate && outputRate == outRate && outputChannels == channels)
        return true;
    context.reset();
    inRate = inputRate;
    outRate = outputRate;
    channels = outputChannels == 2 ? 2 : 1;
    AVChannelLayout in;
    AVChannelLayout out;
    av_channel_layout_default(&in, 1);
    av_channel_layout_default(&out, channels);
    SwrContext *made = nullptr;
    if (swr_alloc_set_opts2(&made, &out, AV_SAMPLE_FMT_S16, outRate, &in, AV_SAMPLE_FMT_S16, inRate,
                            0, nullptr) < 0 ||
        swr_init(made) < 0) {
        swr_free(&made);
        return false;
    }
    context.reset(made);
    return true;
}

void MonoResampler::convert(const std::int16_t *samples, int count, std::vector<std::int16_t> &out)
{
    if (!context || count <= 0)
        return;
    // An upper bound that includes samples held inside the resampler. The vector grows to it and
    // is then cut to what came out: with 480 produced in stereo, 960 values follow start; an error
    // leaves out as it was.
    const int capacity = swr_get_out_samples(context.get(), count);
    if (capacity <= 0)
        return;
    const std::size_t start = out.size();
    out.resize(start + std::size_t(capacity) * std::size_t(channels));
    uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(out.data() + start)};
    const uint8_t *inPlanes[1] = {reinterpret_cast<const uint8_t *>(samples)};
    const int produced = swr_convert(context.get(), outPlanes, capacity, inPlanes, count);
    out.resize(start + std::size_t(std::max(produced, 0)) * std::size_t(channels));
}

} // namespace media
