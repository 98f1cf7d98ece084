#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace media {

// H.264 NAL units between their two framings: Annex B start codes (what encoders write) and
// length prefixes (what FLV carries).
class NalUnits
{
public:
    enum Type { NonIdrSlice = 1, IdrSlice = 5, Sei = 6, Sps = 7, Pps = 8, AccessUnitDelimiter = 9 };

    // Units between 00 00 01 / 00 00 00 01 start codes; empty units are dropped.
    static QList<QByteArray> splitAnnexB(const QByteArray &stream);
    // Units behind big-endian lengths of lengthSize (1 to 4) bytes; none when a length runs past
    // the end or the size is not one of those.
    static std::optional<QList<QByteArray>> splitLengthPrefixed(const QByteArray &data,
                                                                int lengthSize = 4);
    static QByteArray joinLengthPrefixed(const QList<QByteArray> &units, int lengthSize = 4);
    static QByteArray joinAnnexB(const QList<QByteArray> &units);

    static int type(const QByteArray &unit) { return unit.isEmpty() ? 0 : (unit[0] & 0x1f); }
};

} // namespace media
