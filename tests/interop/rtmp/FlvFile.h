#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace interop {

// One tag of an FLV file: the tag header's type and timestamp, and the body as RTMP carries it.
struct FlvTag
{
    enum class Type : std::uint8_t { Audio = 8, Video = 9, Script = 18 };
    Type type = Type::Audio;
    std::uint32_t timestampMs = 0;
    QByteArray body;
};

// Reads and writes FLV files. The reader is bounded: a tag that claims more bytes than the file
// holds ends the read with an error instead of allocating for it.
class FlvFile
{
public:
    static bool parse(const QByteArray &bytes, QList<FlvTag> *tags, QString *error);
    static bool read(const QString &path, QList<FlvTag> *tags, QString *error);
    static QByteArray serialize(const QList<FlvTag> &tags, bool hasAudio, bool hasVideo);
    static bool write(const QString &path, const QList<FlvTag> &tags, QString *error);
};

} // namespace interop
