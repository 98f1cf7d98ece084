/*
 * Converts between the AVC configuration record and its fields, and builds the fields from an
 * encoder's NAL units. Parsing and serializing walk the same order: fixed header, counted SPS
 * list, counted PPS list, then the remaining bytes untouched. Input that ends early or lacks
 * either kind of parameter set gives no configuration.
 */
#include "media/AvcDecoderConfiguration.h"

#include "media/NalUnits.h"

namespace media {

namespace {

// Reads the u16-length-prefixed parameter sets of a record.
bool readSets(const QByteArray &record, qsizetype &pos, int count, QList<QByteArray> &out)
{
    // The position moves past each set read, so the next list starts where this one ended. On
    // failure the output may already hold some sets; the caller then discards the whole
    // configuration.
    for (int i = 0; i < count; ++i) {
        if (record.size() - pos < 2)
            return false;
        const int length = (std::uint8_t(record[pos]) << 8) | std::uint8_t(record[pos + 1]);
        pos += 2;
        // An empty set is refused as well as one that runs past the end of the record.
        if (length == 0 || record.size() - pos < length)
            return false;
        out.append(record.mid(pos, length));
        pos += length;
    }
    return true;
}

void writeSets(QByteArray &out, const QList<QByteArray> &sets)
{
    for (const QByteArray &set : sets) {
        // The prefix has 16 bits, so a longer set is cut to 65535 bytes to keep prefix and content
        // in agreement.
        const auto length = std::uint16_t(std::min<qsizetype>(set.size(), 0xffff));
        out.append(char(length >> 8));
        out.append(char(length & 0xff));
        out.append(set.left(length));
    }
}

} // namespace

std::optional<AvcDecoderConfiguration> AvcDecoderConfiguration::parse(const QByteArray &record)
{
    // Seven bytes are the least possible: five fixed ones and the two counts. The first is the
    // record version.
    if (record.size() < 7 || std::uint8_t(record[0]) != 1)
        return std::nullopt;
    AvcDecoderConfiguration config;
    config.profile = std::uint8_t(record[1]);
    config.compatibility = std::uint8_t(record[2]);
    config.level = std::uint8_t(record[3]);
    // The two low bits hold the size less one, so 0xff gives 4.
    config.lengthSize = (std::uint8_t(record[4]) & 0x03) + 1;
    if (config.lengthSize == 3)
        return std::nullopt; // not a size the format allows
    qsizetype pos = 5;
    // Only the low five bits are the count; 0xe1 means one SPS.
    const int spsCount = std::uint8_t(record[pos++]) & 0x1f;
    if (!readSets(record, pos, spsCount, config.sps))
        return std::nullopt;
    // The SPS list may have used up the record, leaving no byte for the PPS count.
    if (pos >= record.size())
        return std::nullopt;
    const int ppsCount = std::uint8_t(record[pos++]);
    if (!readSets(record, pos, ppsCount, config.pps))
        return std::nullopt;
    if (config.sps.isEmpty() || config.pps.isEmpty())
        return std::nullopt;
    config.extension = record.mid(pos);
    return config;
}

QByteArray AvcDecoderConfiguration::serialize() const
{
    QByteArray out;
    out.append(char(1));
    out.append(char(profile));
    out.append(char(compatibility));
    out.append(char(level));
    // The six high bits are reserved and written as ones: a length size of 4 gives 0xff.
    out.append(char(0xfc | ((lengthSize - 1) & 0x03)));
    // The count is limited to 31 by its five bits, and the list below is cut to match.
    out.append(char(0xe0 | (std::min<qsizetype>(sps.size(), 31) & 0x1f)));
    writeSets(out, sps.mid(0, 31));
    out.append(char(std::min<qsizetype>(pps.size(), 255)));
    writeSets(out, pps.mid(0, 255));
    out.append(extension);
    return out;
}

std::optional<AvcDecoderConfiguration>
AvcDecoderConfiguration::fromParameterSets(const QList<QByteArray> &units)
{
    AvcDecoderConfiguration config;
    for (const QByteArray &unit : units) {
        if (NalUnits::type(unit) == NalUnits::Sps)
            config.sps.append(unit);
        else if (NalUnits::type(unit) == NalUnits::Pps)
            config.pps.append(unit);
    }
    // Byte 0 of an SPS is the NAL header and the next three are profile, compatibility and level,
    // hence at least four bytes.
    if (config.sps.isEmpty() || config.pps.isEmpty() || config.sps.first().size() < 4)
        return std::nullopt;
    const QByteArray &sps = config.sps.first();
    config.profile = std::uint8_t(sps[1]);
    config.compatibility = std::uint8_t(sps[2]);
    config.level = std::uint8_t(sps[3]);
    config.lengthSize = 4;
    return config;
}

} // namespace media
