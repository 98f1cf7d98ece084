/*
 * Converts between FLV bytes and a list of tags, in memory or through a file. Reading checks each
 * length against the bytes that are left before using it, and writing produces the same layout: a
 * 9-byte header, a zero back pointer, then each tag followed by its own length. Numbers are
 * big-endian, which the small helpers at the top take care of.
 */
#include "FlvFile.h"

#include <QFile>

namespace interop {

namespace {

std::uint32_t readU24(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | std::uint32_t(p[2]);
}

std::uint32_t readU32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | readU24(p + 1);
}

void appendU24(QByteArray &out, std::uint32_t v)
{
    out.append(char((v >> 16) & 0xff));
    out.append(char((v >> 8) & 0xff));
    out.append(char(v & 0xff));
}

void appendU32(QByteArray &out, std::uint32_t v)
{
    out.append(char((v >> 24) & 0xff));
    appendU24(out, v);
}

} // namespace

// Appends to *tags without clearing it; on an error, the tags read before the bad spot stay in the
// list.
bool FlvFile::parse(const QByteArray &bytes, QList<FlvTag> *tags, QString *error)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    // 13 bytes are the smallest valid file: the 9-byte header and the first back pointer, with no
    // tags.
    if (size < 13 || data[0] != 'F' || data[1] != 'L' || data[2] != 'V') {
        *error = QStringLiteral("not an FLV file");
        return false;
    }
    const std::uint32_t headerSize = readU32(data + 5);
    if (headerSize < 9 || qsizetype(headerSize) + 4 > size) {
        *error = QStringLiteral("bad FLV header size %1").arg(headerSize);
        return false;
    }
    qsizetype pos = qsizetype(headerSize) + 4; // the first back pointer is always zero
    while (pos < size) {
        if (size - pos < 11) {
            *error = QStringLiteral("truncated tag header at %1").arg(pos);
            return false;
        }
        const unsigned char *h = data + pos;
        const std::uint8_t type = h[0] & 0x1f;
        const std::uint32_t bodySize = readU24(h + 1);
        // The low 24 bits come first and the top 8 bits follow in a byte of their own: 00 00 01
        // and then 01 give 0x01000001, or 16777217 ms.
        const std::uint32_t timestamp = readU24(h + 4) | (std::uint32_t(h[7]) << 24);
        if (qsizetype(bodySize) > size - pos - 11) {
            *error =
                QStringLiteral("tag at %1 claims %2 bytes beyond the end").arg(pos).arg(bodySize);
            return false;
        }
        // Audio, video and script data are kept. Other types are stepped over and are not an
        // error.
        if (type == 8 || type == 9 || type == 18) {
            FlvTag tag;
            tag.type = FlvTag::Type(type);
            tag.timestampMs = timestamp;
            tag.body = bytes.mid(pos + 11, bodySize);
            tags->append(tag);
        }
        // A tag at 13 with a 5-byte body ends at 29, and the next starts at 33. The back pointer's
        // value is not checked.
        pos += 11 + qsizetype(bodySize);
        // A file that ends right after a tag body without its back pointer is still usable.
        pos = qMin(size, pos + 4);
    }
    return true;
}

bool FlvFile::read(const QString &path, QList<FlvTag> *tags, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    return parse(file.readAll(), tags, error);
}

QByteArray FlvFile::serialize(const QList<FlvTag> &tags, bool hasAudio, bool hasVideo)
{
    QByteArray out("FLV\x01", 4);
    // Bit 2 announces audio and bit 0 video, so a file with both has 5 here.
    out.append(char((hasAudio ? 0x04 : 0) | (hasVideo ? 0x01 : 0)));
    appendU32(out, 9);
    appendU32(out, 0);
    for (const FlvTag &tag : tags) {
        out.append(char(tag.type));
        appendU24(out, std::uint32_t(tag.body.size()));
        appendU24(out, tag.timestampMs & 0xffffff);
        out.append(char((tag.timestampMs >> 24) & 0xff));
        appendU24(out, 0);
        out.append(tag.body);
        // The back pointer counts the 11-byte tag header plus the body, but not itself: 16 for a
        // 5-byte body.
        appendU32(out, std::uint32_t(11 + tag.body.size()));
    }
    return out;
}

bool FlvFile::write(const QString &path, const QList<FlvTag> &tags, QString *error)
{
    // The header flags are derived from the tags themselves. An empty list gives a 13-byte file
    // with no flags set, which parse() accepts as a file without tags.
    bool audio = false;
    bool video = false;
    for (const FlvTag &tag : tags) {
        audio = audio || tag.type == FlvTag::Type::Audio;
        video = video || tag.type == FlvTag::Type::Video;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = serialize(tags, audio, video);
    // A short write counts as a failure too, so a partly written file is not reported as success.
    if (file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace interop
