#pragma once

namespace media {

// How one outgoing stream encodes its camera: codec, size, rate and the camera's quality
// settings turned into rate control.
struct VideoEncoderSettings
{
    enum class Codec { H264, Sorenson };

    Codec codec = Codec::Sorenson;
    int width = 0;
    int height = 0;
    int frameRate = 0;
    // 0 to 100; 0 lets the bandwidth alone decide.
    int quality = 90;
    // Bytes per second; 0 for no limit.
    int bandwidth = 0;
    // level_idc for H.264 (baseline profile), 0 for the encoder's choice.
    int h264Level = 0;

    bool isValid() const;
    // Frames between key frames: two seconds, so that a player who joins waits no longer.
    int keyFrameInterval() const;
    // Constant rate factor of x264 for the quality (lower is better).
    double x264Crf() const;
    // Fixed quantiser of the Sorenson encoder for the quality (2 best, 31 worst).
    int sorensonQuantizer() const;
    // The ceiling of the bit rate in bits per second: the level's maximum for H.264, lowered to
    // the bandwidth limit if there is one; 0 for none.
    long long maxBitRate() const;
    // The decoder buffer that goes with maxBitRate, in bits.
    long long bufferSize() const;

    // Baseline-profile maxima of a level (bits per second and bits), 0 for an unknown level.
    static long long levelMaxBitRate(int levelIdc);
    static long long levelMaxBufferSize(int levelIdc);

    bool operator==(const VideoEncoderSettings &other) const = default;
};

} // namespace media
