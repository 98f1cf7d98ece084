#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace media {

// The body of an RTMP video message: the FLV video tag without its tag header.
struct FlvVideoTag
{
    enum class FrameType : std::uint8_t { Key = 1, Inter = 2, Disposable = 3, Info = 5 };
    enum class Codec : std::uint8_t { SorensonH263 = 2, ScreenVideo = 3, Vp6 = 4, Avc = 7 };
    enum class AvcPacketType : std::uint8_t { SequenceHeader = 0, Nalu = 1, EndOfSequence = 2 };

    FrameType frameType = FrameType::Inter;
    Codec codec = Codec::SorensonH263;
    // AVC only.
    AvcPacketType avcPacketType = AvcPacketType::Nalu;
    // AVC only: presentation minus decoding time, signed 24 bits on the wire.
    std::int32_t compositionTimeMs = 0;
    // The codec's own bytes: an AVCDecoderConfigurationRecord, length-prefixed NAL units or a
    // Sorenson frame.
    QByteArray data;

    static constexpr std::int32_t minCompositionTime = -(1 << 23);
    static constexpr std::int32_t maxCompositionTime = (1 << 23) - 1;

    bool isKeyFrame() const { return frameType == FrameType::Key; }
    bool isAvcSequenceHeader() const
    {
        return codec == Codec::Avc && avcPacketType == AvcPacketType::SequenceHeader;
    }

    // Any first byte is accepted (unknown codecs are the caller's to skip); an AVC body needs its
    // four header bytes.
    static std::optional<FlvVideoTag> parse(const QByteArray &body);
    // The composition time is clamped into its 24-bit range.
    QByteArray serialize() const;

    static FlvVideoTag avcSequenceHeader(const QByteArray &decoderConfiguration);
    static FlvVideoTag avcNalUnits(const QByteArray &lengthPrefixedNalUnits, bool keyFrame,
                                   std::int32_t compositionTimeMs);
    static FlvVideoTag sorensonFrame(const QByteArray &frame, bool keyFrame);

    bool operator==(const FlvVideoTag &other) const = default;
};

} // namespace media
