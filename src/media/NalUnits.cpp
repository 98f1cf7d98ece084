/*
 * Splits H.264 data into NAL units and joins them again, in start-code or length-prefixed framing.
 * Converting goes through the list of bare units: split with one framing, join with the other. The
 * units are copied unchanged.
 */
#include "media/NalUnits.h"

#include <cstdint>

namespace media {

QList<QByteArray> NalUnits::splitAnnexB(const QByteArray &stream)
{
    QList<QByteArray> units;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(stream.constData());
    const qsizetype size = stream.size();
    qsizetype start = -1;
    qsizetype i = 0;
    // Closes the unit that began at start. While start is -1 no start code has been seen, so bytes
    // before the first one are dropped.
    auto finish = [&](qsizetype end) {
        if (start < 0)
            return;
        // Trailing zeros belong to the next start code (a four-byte one).
        while (end > start && bytes[end - 1] == 0)
            --end;
        if (end > start)
            units.append(stream.mid(start, end - start));
    };
    // Searching for the three-byte code also finds the four-byte one, one byte later. In 00 00 00
    // 01 65 88 00 00 01 41 the codes match at 1 and 6, giving the units 65 88 and 41.
    while (i + 2 < size) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            finish(i);
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    finish(size);
    return units;
}

std::optional<QList<QByteArray>> NalUnits::splitLengthPrefixed(const QByteArray &data,
                                                               int lengthSize)
{
    if (lengthSize < 1 || lengthSize > 4)
        return std::nullopt;
    QList<QByteArray> units;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.constData());
    const qsizetype size = data.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (size - pos < lengthSize)
            return std::nullopt;
        std::uint32_t length = 0;
        for (int k = 0; k < lengthSize; ++k)
            length = length << 8 | bytes[pos + k];
        pos += lengthSize;
        // Compared in 64 bits before any narrowing, so a length near 4 GiB is refused and not
        // taken for a negative one.
        if (length > std::uint64_t(size - pos))
            return std::nullopt;
        if (length > 0)
            units.append(data.mid(pos, qsizetype(length)));
        pos += qsizetype(length);
    }
    return units;
}

QByteArray NalUnits::joinLengthPrefixed(const QList<QByteArray> &units, int lengthSize)
{
    QByteArray out;
    for (const QByteArray &unit : units) {
        const auto length = std::uint32_t(unit.size());
        // Highest byte first: a 300-byte unit with lengthSize 2 is preceded by 01 2C.
        for (int k = lengthSize - 1; k >= 0; --k)
            out.append(char((length >> (8 * k)) & 0xff));
        out.append(unit);
    }
    return out;
}

QByteArray NalUnits::joinAnnexB(const QList<QByteArray> &units)
{
    QByteArray out;
    for (const QByteArray &unit : units) {
        // The explicit count is needed because the literal begins with a zero byte, which would
        // otherwise end the string at once.
        out.append("\x00\x00\x00\x01", 4);
        out.append(unit);
    }
    return out;
}

} // namespace media
