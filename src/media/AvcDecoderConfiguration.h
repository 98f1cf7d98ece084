#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace media {

// The AVCDecoderConfigurationRecord that an AVC sequence header carries: profile, level, the
// NAL length size and the parameter sets.
struct AvcDecoderConfiguration
{
    static constexpr std::uint8_t profileBaseline = 66;

    std::uint8_t profile = 0;
    std::uint8_t compatibility = 0;
    std::uint8_t level = 0; // level_idc: 11 for 1.1, 31 for 3.1
    int lengthSize = 4;
    QList<QByteArray> sps;
    QList<QByteArray> pps;
    // What follows the parameter sets (chroma format and bit depths of high profiles), kept as is.
    QByteArray extension;

    static std::optional<AvcDecoderConfiguration> parse(const QByteArray &record);
    QByteArray serialize() const;
    // From the parameter sets an encoder wrote; profile, compatibility and level come from the
    // first SPS. None without an SPS and a PPS.
    static std::optional<AvcDecoderConfiguration> fromParameterSets(const QList<QByteArray> &units);

    bool operator==(const AvcDecoderConfiguration &other) const = default;
};

} // namespace media
