#pragma once

#include <QVideoFrame>

#include <cstdint>
#include <optional>

namespace media {

// The synthetic camera's picture: a moving pattern under a strip of black and white blocks in
// the top rows that carries the frame number and the capture time, so that a player can tell
// which frame it shows and how late.
//
// The strip has stripRows rows of stripColumns blocks, each stripBlockHeight lines high and
// width / stripColumns pixels wide; the bits, most significant first, are a sync byte, the frame
// number (32 bits), the capture time in microseconds of MediaClock (48 bits) and a CRC-8 of the
// eleven bytes before it.
class TestPattern
{
public:
    static constexpr int stripColumns = 32;
    static constexpr int stripRows = 3;
    static constexpr int stripBlockHeight = 8;
    static constexpr std::uint8_t syncByte = 0xa7;

    struct Stamp
    {
        std::uint32_t frameNumber = 0;
        std::int64_t captureUs = 0;
        bool operator==(const Stamp &other) const = default;
    };

    // A YUV 4:2:0 frame; width and height even, width at least 4 * stripColumns.
    static QVideoFrame render(int width, int height, std::uint32_t frameNumber,
                              std::int64_t captureUs);
    // Draws into planes that the caller owns.
    static void renderInto(std::uint8_t *y, int yStride, std::uint8_t *u, int uStride,
                           std::uint8_t *v, int vStride, int width, int height,
                           std::uint32_t frameNumber, std::int64_t captureUs);

    // The stamp of a picture (any format with a luma plane first), none when the strip does not
    // read back intact.
    static std::optional<Stamp> read(const QVideoFrame &frame);
    static std::optional<Stamp> readLuma(const std::uint8_t *y, int stride, int width, int height);

    static bool fits(int width, int height);

    TestPattern() = delete;
};

} // namespace media
