/*
 * Draws the test picture and reads its stamp back. Drawing lays down a black strip and the moving
 * bars and square, then paints a white block for each set bit of the 12-byte payload. Reading
 * averages the middle of each block, rebuilds the bytes and accepts them only if the sync byte and
 * the checksum match. Both directions walk the bits in the same order and derive the block width
 * from the picture width, so a change to the layout has to be made in both.
 */
#include "media/TestPattern.h"

#include <QVideoFrameFormat>

#include <array>
#include <cstring>

namespace media {

namespace {

constexpr int payloadBytes = 12;

// Bitwise CRC-8 with polynomial 0x07, highest bit first, starting from 0. Writer and reader share
// it, so the two stay in agreement.
std::uint8_t crc8(const std::uint8_t *data, int size)
{
    std::uint8_t crc = 0;
    for (int i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? std::uint8_t((crc << 1) ^ 0x07) : std::uint8_t(crc << 1);
    }
    return crc;
}

// Packs the stamp big-endian: sync in byte 0, the frame number in 1 to 4, the time in 5 to 10 and
// the checksum of those eleven in 11. The time keeps its low 48 bits, enough for almost nine years
// of microseconds; a negative time would not read back as itself.
std::array<std::uint8_t, payloadBytes> payloadOf(std::uint32_t frameNumber, std::int64_t captureUs)
{
    std::array<std::uint8_t, payloadBytes> bytes{};
    bytes[0] = TestPattern::syncByte;
    for (int i = 0; i < 4; ++i)
        bytes[1 + i] = std::uint8_t(frameNumber >> (8 * (3 - i)));
    const auto time = std::uint64_t(captureUs) & 0xffffffffffffULL;
    for (int i = 0; i < 6; ++i)
        bytes[5 + i] = std::uint8_t(time >> (8 * (5 - i)));
    bytes[11] = crc8(bytes.data(), 11);
    return bytes;
}

// Colour bars (luma, u, v) of the pattern under the strip.
constexpr std::uint8_t bars[8][3] = {
    {235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
    {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128},
};

} // namespace

// The smallest picture is 128x32: blocks 4 pixels wide, and 8 lines of pattern below the 24 lines
// of strip.
bool TestPattern::fits(int width, int height)
{
    return width >= 4 * stripColumns && height >= stripRows * stripBlockHeight + 8 &&
           width % 2 == 0 && height % 2 == 0;
}

// Checks nothing itself: the size must satisfy fits, and the planes must hold height lines of luma
// and height / 2 lines of each chroma.
void TestPattern::renderInto(std::uint8_t *y, int yStride, std::uint8_t *u, int uStride,
                             std::uint8_t *v, int vStride, int width, int height,
                             std::uint32_t frameNumber, std::int64_t captureUs)
{
    const int stripHeight = stripRows * stripBlockHeight;
    // The bars move 4 pixels to the left with each frame and wrap at the picture width.
    const int shift = int(frameNumber * 4u % std::uint32_t(width));
    const int barWidth = std::max(1, width / 8);
    // A square that moves along the diagonal, so that motion shows even at 2 frames a second.
    const int square = std::max(8, height / 6) & ~1;
    // The position runs up to travel and back down. At 160x120 the square is 20 and travel 76, so
    // frame 12 is at 72 and frame 13, with offset 78, is at 74 on the way back. The lower bound of
    // 1 keeps the divisions below valid at height 32, where the square fills the space under the
    // strip.
    const int travel = std::max(1, std::min(width, height - stripHeight) - square);
    const int offset = int(frameNumber * 6u % std::uint32_t(2 * travel));
    const int position = offset < travel ? offset : 2 * travel - offset;
    const int squareX = position * (width - square) / travel;
    const int squareY = stripHeight + position * (height - stripHeight - square) / travel;

    for (int row = 0; row < height; ++row) {
        std::uint8_t *line = y + std::ptrdiff_t(row) * yStride;
        if (row < stripHeight) {
            // Black stands for a 0 bit, so only the 1 bits need painting later. Pixels to the
            // right of the last whole block stay black too.
            std::memset(line, 16, std::size_t(width));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int bar = ((x + shift) / barWidth) % 8;
            const bool inSquare =
                x >= squareX && x < squareX + square && row >= squareY && row < squareY + square;
            line[x] = inSquare ? 235 : bars[bar][0];
        }
    }
    for (int row = 0; row < height / 2; ++row) {
        std::uint8_t *lineU = u + std::ptrdiff_t(row) * uStride;
        std::uint8_t *lineV = v + std::ptrdiff_t(row) * vStride;
        const int lumaRow = row * 2;
        for (int x = 0; x < width / 2; ++x) {
            const int lumaX = x * 2;
            const bool inSquare = lumaX >= squareX && lumaX < squareX + square &&
                                  lumaRow >= squareY && lumaRow < squareY + square;
            // Neutral chroma keeps the strip and the square free of colour.
            if (lumaRow < stripHeight || inSquare) {
                lineU[x] = 128;
                lineV[x] = 128;
            } else {
                const int bar = ((lumaX + shift) / barWidth) % 8;
                lineU[x] = bars[bar][1];
                lineV[x] = bars[bar][2];
            }
        }
    }

    const auto payload = payloadOf(frameNumber, captureUs);
    const int blockWidth = width / stripColumns;
    // Bit 40, for example, is the top bit of byte 5 and lands in strip row 1, column 8.
    for (int bit = 0; bit < stripRows * stripColumns; ++bit) {
        if (!((payload[std::size_t(bit / 8)] >> (7 - bit % 8)) & 1))
            continue;
        const int column = bit % stripColumns;
        const int stripRow = bit / stripColumns;
        for (int line = 0; line < stripBlockHeight; ++line) {
            std::uint8_t *target = y +
                                   std::ptrdiff_t(stripRow * stripBlockHeight + line) * yStride +
                                   column * blockWidth;
            std::memset(target, 235, std::size_t(blockWidth));
        }
    }
}

QVideoFrame TestPattern::render(int width, int height, std::uint32_t frameNumber,
                                std::int64_t captureUs)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
    // A size that doesn't fit or a failed mapping gives an invalid frame, which callers have to
    // test for.
    if (!fits(width, height) || !frame.map(QVideoFrame::WriteOnly))
        return {};
    renderInto(frame.bits(0), frame.bytesPerLine(0), frame.bits(1), frame.bytesPerLine(1),
               frame.bits(2), frame.bytesPerLine(2), width, height, frameNumber, captureUs);
    frame.unmap();
    return frame;
}

std::optional<TestPattern::Stamp> TestPattern::readLuma(const std::uint8_t *y, int stride,
                                                        int width, int height)
{
    if (!y || !fits(width, height) || stride < width)
        return std::nullopt;
    const int blockWidth = width / stripColumns;
    std::array<std::uint8_t, payloadBytes> bytes{};
    for (int bit = 0; bit < stripRows * stripColumns; ++bit) {
        const int column = bit % stripColumns;
        const int stripRow = bit / stripColumns;
        // The middle of the block, away from the ringing at its edges.
        const int x0 = column * blockWidth + blockWidth / 4;
        const int x1 = column * blockWidth + (3 * blockWidth + 3) / 4;
        const int y0 = stripRow * stripBlockHeight + stripBlockHeight / 4;
        const int y1 = stripRow * stripBlockHeight + (3 * stripBlockHeight) / 4;
        int sum = 0;
        int count = 0;
        for (int row = y0; row < y1; ++row) {
            for (int x = x0; x < std::max(x1, x0 + 1); ++x) {
                sum += y[std::ptrdiff_t(row) * stride + x];
                ++count;
            }
        }
        // The threshold lies midway between the drawn levels 16 and 235.
        if (count > 0 && sum / count >= 126)
            bytes[std::size_t(bit / 8)] |= std::uint8_t(1u << (7 - bit % 8));
    }
    // The checksum alone would pass an all-black strip, because the CRC of zero bytes is 0; the
    // sync byte rules that out.
    if (bytes[0] != syncByte || crc8(bytes.data(), 11) != bytes[11])
        return std::nullopt;
    Stamp stamp;
    for (int i = 0; i < 4; ++i)
        stamp.frameNumber = stamp.frameNumber << 8 | bytes[std::size_t(1 + i)];
    std::uint64_t time = 0;
    for (int i = 0; i < 6; ++i)
        time = time << 8 | bytes[std::size_t(5 + i)];
    stamp.captureUs = std::int64_t(time);
    return stamp;
}

std::optional<TestPattern::Stamp> TestPattern::read(const QVideoFrame &frame)
{
    // Mapping changes the frame object, so it is done on a copy, which shares the pixels.
    QVideoFrame copy = frame;
    if (!copy.isValid() || !copy.map(QVideoFrame::ReadOnly))
        return std::nullopt;
    std::optional<Stamp> stamp;
    // These formats have 8-bit luma as plane 0, which is all that readLuma needs; others give no
    // stamp.
    switch (copy.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_Y8:
        stamp = readLuma(copy.bits(0), copy.bytesPerLine(0), copy.width(), copy.height());
        break;
    default:
        break;
    }
    copy.unmap();
    return stamp;
}

} // namespace media
