/*
 * Derives rate control values from the stream's settings. Quality maps linearly to a rate factor
 * or quantiser, while maxBitRate() combines the level table with the bandwidth and bufferSize()
 * builds on its result. In rates and buffer sizes, 0 stands for no limit or an unknown level.
 */
#include "media/VideoEncoderSettings.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// Rates and sizes are in thousands of bits; the public functions multiply them by 1000.
struct LevelLimit
{
    int levelIdc;
    long long maxBitRateKbps;
    long long maxBufferKbits;
};

// Baseline and main profile limits of the H.264 level table.
constexpr LevelLimit levelLimits[] = {
    {10, 64, 175},      {11, 192, 500},       {12, 384, 1000},      {13, 768, 2000},
    {20, 2000, 2000},   {21, 4000, 4000},     {22, 4000, 4000},     {30, 10000, 10000},
    {31, 14000, 14000}, {32, 20000, 20000},   {40, 20000, 25000},   {41, 50000, 62500},
    {42, 50000, 62500}, {50, 135000, 135000}, {51, 240000, 240000},
};

// Null for a level outside the table, including 0, the encoder's choice.
const LevelLimit *limitOf(int levelIdc)
{
    for (const LevelLimit &limit : levelLimits) {
        if (limit.levelIdc == levelIdc)
            return &limit;
    }
    return nullptr;
}

} // namespace

bool VideoEncoderSettings::isValid() const
{
    // Sides must be even because 4:2:0 chroma has half the width and height.
    return width >= 16 && height >= 16 && width <= 4096 && height <= 4096 && width % 2 == 0 &&
           height % 2 == 0 && frameRate >= 1 && frameRate <= 120 && quality >= 0 &&
           quality <= 100 && bandwidth >= 0;
}

int VideoEncoderSettings::keyFrameInterval() const
{
    // 15 frames per second gives 30; the minimum covers the default frame rate of 0.
    return std::max(1, frameRate * 2);
}

double VideoEncoderSettings::x264Crf() const
{
    // Quality 100 gives 18, 90 gives 21.3 and 0 gives 51.
    return 18.0 + (100 - std::clamp(quality, 0, 100)) * 0.33;
}

int VideoEncoderSettings::sorensonQuantizer() const
{
    // Quality 100 gives 2, 90 gives 4.9 rounded to 5, and 0 gives 31.
    return int(std::lround(2.0 + (100 - std::clamp(quality, 0, 100)) * 0.29));
}

long long VideoEncoderSettings::levelMaxBitRate(int levelIdc)
{
    const LevelLimit *limit = limitOf(levelIdc);
    return limit ? limit->maxBitRateKbps * 1000 : 0;
}

long long VideoEncoderSettings::levelMaxBufferSize(int levelIdc)
{
    const LevelLimit *limit = limitOf(levelIdc);
    return limit ? limit->maxBufferKbits * 1000 : 0;
}

long long VideoEncoderSettings::maxBitRate() const
{
    long long ceiling = codec == Codec::H264 ? levelMaxBitRate(h264Level) : 0;
    if (bandwidth > 0) {
        // Widened before the multiplication, as bytes times 8 can exceed an int.
        const long long limit = (long long)bandwidth * 8;
        // Level 30 allows 10,000,000 bits per second; a bandwidth of 100,000 bytes lowers that to
        // 800,000.
        ceiling = ceiling > 0 ? std::min(ceiling, limit) : limit;
    }
    return ceiling;
}

// Level 12 without a bandwidth limit gives 384,000, within the level's 1,000,000.
long long VideoEncoderSettings::bufferSize() const
{
    const long long rate = maxBitRate();
    if (rate == 0)
        return 0;
    const long long levelBuffer = codec == Codec::H264 ? levelMaxBufferSize(h264Level) : 0;
    // One second of the ceiling, within what the level allows.
    return levelBuffer > 0 ? std::min(levelBuffer, rate) : rate;
}

} // namespace media
