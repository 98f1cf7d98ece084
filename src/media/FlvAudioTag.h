#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace media {

// The body of an RTMP audio message: the FLV audio tag without its tag header.
struct FlvAudioTag
{
    enum class Format : std::uint8_t {
        LinearPcm = 0,
        Adpcm = 1,
        Mp3 = 2,
        LinearPcmLittleEndian = 3,
        Nellymoser16kMono = 4,
        Nellymoser8kMono = 5,
        Nellymoser = 6,
        G711ALaw = 7,
        G711MuLaw = 8,
        Aac = 10,
        Speex = 11,
        Mp3At8k = 14,
        DeviceSpecific = 15,
    };
    // The rate field: 5.5, 11, 22 or 44 kHz.
    enum class Rate : std::uint8_t { Khz5 = 0, Khz11 = 1, Khz22 = 2, Khz44 = 3 };
    enum class AacPacketType : std::uint8_t { SequenceHeader = 0, Raw = 1 };

    Format format = Format::Nellymoser16kMono;
    Rate rate = Rate::Khz5;
    bool sixteenBit = true;
    bool stereo = false;
    // AAC only.
    AacPacketType aacPacketType = AacPacketType::Raw;
    QByteArray data;

    bool isAacSequenceHeader() const
    {
        return format == Format::Aac && aacPacketType == AacPacketType::SequenceHeader;
    }
    // The sample rate that a decoder works at: fixed by the format for Nellymoser 8/16 kHz and
    // Speex, by the rate field otherwise (AAC takes its rate from its configuration, 0 here).
    int sampleRate() const;

    static std::optional<FlvAudioTag> parse(const QByteArray &body);
    QByteArray serialize() const;

    // A Nellymoser tag for mono 16-bit audio at that rate: 8 and 16 kHz have formats of their
    // own, other rates use the generic format with the rate field.
    static FlvAudioTag nellymoser(const QByteArray &packet, int sampleRate);
    // The rate field nearest to a sample rate.
    static Rate rateFor(int sampleRate);

    bool operator==(const FlvAudioTag &other) const = default;
};

} // namespace media
