/*
 * Reads and writes the body of an FLV audio tag: one byte packs format, rate, sample size and
 * channels, AAC adds a packet type byte, and the rest is the codec's data. The rate reported
 * depends on the format first and on the rate bits only where the format does not fix it.
 */
#include "media/FlvAudioTag.h"

#include <cstdlib>

namespace media {

int FlvAudioTag::sampleRate() const
{
    switch (format) {
    case Format::Nellymoser8kMono:
    case Format::Mp3At8k:
        return 8000;
    case Format::Nellymoser16kMono:
    case Format::Speex:
        return 16000;
    case Format::Aac:
        // Zero says the tag does not tell; for AAC the rate is in its own configuration.
        return 0;
    default:
        break;
    }
    switch (rate) {
    case Rate::Khz5:
        return 5512;
    case Rate::Khz11:
        return 11025;
    case Rate::Khz22:
        return 22050;
    case Rate::Khz44:
        return 44100;
    }
    return 0;
}

std::optional<FlvAudioTag> FlvAudioTag::parse(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    const auto first = std::uint8_t(body[0]);
    FlvAudioTag tag;
    // The byte splits into 4, 2, 1 and 1 bits: 0xaf is format 10, rate index 3, 16-bit, stereo.
    tag.format = Format(first >> 4);
    tag.rate = Rate((first >> 2) & 0x03);
    tag.sixteenBit = (first & 0x02) != 0;
    tag.stereo = (first & 0x01) != 0;
    if (tag.format != Format::Aac) {
        tag.data = body.mid(1);
        return tag;
    }
    // AAC needs its second byte, though the data after it may be empty.
    if (body.size() < 2)
        return std::nullopt;
    const auto packetType = std::uint8_t(body[1]);
    if (packetType > 1)
        return std::nullopt;
    tag.aacPacketType = AacPacketType(packetType);
    tag.data = body.mid(2);
    return tag;
}

QByteArray FlvAudioTag::serialize() const
{
    QByteArray body;
    body.reserve(data.size() + 2);
    body.append(char(std::uint8_t(format) << 4 | std::uint8_t(rate) << 2 | (sixteenBit ? 0x02 : 0) |
                     (stereo ? 0x01 : 0)));
    // Must mirror the parser, which expects this byte for AAC alone.
    if (format == Format::Aac)
        body.append(char(aacPacketType));
    body.append(data);
    return body;
}

FlvAudioTag::Rate FlvAudioTag::rateFor(int sampleRate)
{
    const int rates[] = {5512, 11025, 22050, 44100};
    int best = 0;
    for (int i = 1; i < 4; ++i) {
        // On a tie the lower rate stays. 32000 gives 22050, which is 9950 away, while 44100 is
        // 12100 away.
        if (std::abs(rates[i] - sampleRate) < std::abs(rates[best] - sampleRate))
            best = i;
    }
    return Rate(best);
}

FlvAudioTag FlvAudioTag::nellymoser(const QByteArray &packet, int sampleRate)
{
    FlvAudioTag tag;
    if (sampleRate == 8000) {
        tag.format = Format::Nellymoser8kMono;
        // The rate bits carry no meaning here, since the format itself fixes 8000 and the rate
        // lookup does not consult them.
        tag.rate = Rate::Khz5;
    } else if (sampleRate == 16000) {
        tag.format = Format::Nellymoser16kMono;
        tag.rate = Rate::Khz5;
    } else {
        tag.format = Format::Nellymoser;
        tag.rate = rateFor(sampleRate);
    }
    tag.sixteenBit = true;
    tag.stereo = false;
    tag.data = packet;
    return tag;
}

} // namespace media
