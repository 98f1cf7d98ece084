/*
 * Converts between the bytes of an RTMP video message and an FlvVideoTag. parse() and serialize()
 * mirror each other: one byte for frame type and codec, then for AVC a packet type and a
 * three-byte composition time, then the payload. The static builders set the fields that
 * serialize() reads for each kind of message.
 */
#include "media/FlvVideoTag.h"

#include <algorithm>

namespace media {

std::optional<FlvVideoTag> FlvVideoTag::parse(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    const auto first = std::uint8_t(body[0]);
    FlvVideoTag tag;
    // The high four bits are the frame type and the low four the codec: 0x17 gives 1 (Key) and 7
    // (Avc). Values without an enumerator pass through the cast unchanged.
    tag.frameType = FrameType(first >> 4);
    tag.codec = Codec(first & 0x0f);
    if (tag.codec != Codec::Avc) {
        tag.data = body.mid(1);
        return tag;
    }
    // Exactly five bytes are enough; the payload is then empty.
    if (body.size() < 5)
        return std::nullopt;
    const auto packetType = std::uint8_t(body[1]);
    if (packetType > 2)
        return std::nullopt;
    tag.avcPacketType = AvcPacketType(packetType);
    // Big-endian, so FF FF D8 reads as 16777176; bit 23 is set, and subtracting 16777216 gives -40
    // ms.
    std::uint32_t raw = std::uint32_t(std::uint8_t(body[2])) << 16 |
                        std::uint32_t(std::uint8_t(body[3])) << 8 | std::uint8_t(body[4]);
    // Sign-extend the 24-bit field.
    tag.compositionTimeMs = (raw & 0x800000) ? std::int32_t(raw) - (1 << 24) : std::int32_t(raw);
    tag.data = body.mid(5);
    return tag;
}

QByteArray FlvVideoTag::serialize() const
{
    QByteArray body;
    body.reserve(data.size() + 5);
    body.append(char(std::uint8_t(frameType) << 4 | (std::uint8_t(codec) & 0x0f)));
    if (codec == Codec::Avc) {
        body.append(char(avcPacketType));
        const std::int32_t cts =
            std::clamp(compositionTimeMs, minCompositionTime, maxCompositionTime);
        // The mask keeps the low 24 bits of the two's complement value: -40 becomes 0xFFFFD8,
        // which parse() turns back into -40.
        const auto raw = std::uint32_t(cts) & 0xffffff;
        body.append(char(raw >> 16));
        body.append(char(raw >> 8));
        body.append(char(raw));
    }
    body.append(data);
    return body;
}

FlvVideoTag FlvVideoTag::avcSequenceHeader(const QByteArray &decoderConfiguration)
{
    FlvVideoTag tag;
    tag.frameType = FrameType::Key;
    tag.codec = Codec::Avc;
    tag.avcPacketType = AvcPacketType::SequenceHeader;
    tag.data = decoderConfiguration;
    return tag;
}

FlvVideoTag FlvVideoTag::avcNalUnits(const QByteArray &lengthPrefixedNalUnits, bool keyFrame,
                                     std::int32_t compositionTimeMs)
{
    FlvVideoTag tag;
    tag.frameType = keyFrame ? FrameType::Key : FrameType::Inter;
    tag.codec = Codec::Avc;
    tag.avcPacketType = AvcPacketType::Nalu;
    tag.compositionTimeMs = compositionTimeMs;
    tag.data = lengthPrefixedNalUnits;
    return tag;
}

FlvVideoTag FlvVideoTag::sorensonFrame(const QByteArray &frame, bool keyFrame)
{
    FlvVideoTag tag;
    tag.frameType = keyFrame ? FrameType::Key : FrameType::Inter;
    tag.codec = Codec::SorensonH263;
    tag.data = frame;
    return tag;
}

} // namespace media
