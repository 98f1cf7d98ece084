#pragma once

#include "media/FfmpegPointers.h"

#include <cstdint>
#include <vector>

namespace media {

// Mono signed 16-bit sound from one rate to another (and to one or two channels) through
// libswresample, keeping its filter's state from block to block.
class MonoResampler
{
public:
    MonoResampler() = default;
    MonoResampler(const MonoResampler &) = delete;
    MonoResampler &operator=(const MonoResampler &) = delete;

    // False when libswresample refuses the rates.
    bool configure(int inputRate, int outputRate, int outputChannels = 1);
    int inputRate() const { return inRate; }
    int outputRate() const { return outRate; }

    // Appends the converted samples (interleaved when two channels) to out.
    void convert(const std::int16_t *samples, int count, std::vector<std::int16_t> &out);

private:
    SwrPtr context;
    int inRate = 0;
    int outRate = 0;
    int channels = 1;
};

} // namespace media
