#pragma once

#include "FlvFile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace interop {

// What ffprobe says of one stream of a file: the facts a round trip must keep.
struct ProbedStream
{
    QString codecType; // "video" or "audio"
    QString codecName;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int frames = 0;

    bool operator==(const ProbedStream &other) const = default;
    QString toText() const;
};

// Test media made by ffmpeg from its own synthetic sources, and read back by ffprobe.
class MediaFixtures
{
public:
    enum class Kind { H264Nellymoser, Flv1Nellymoser };

    // Writes a two-second FLV of the kind; false with ffmpeg's complaint on failure.
    static bool generate(Kind kind, const QString &path, QString *error);
    // Streams in the order audio, video (sorted so that muxers' stream order does not matter).
    static bool probe(const QString &pathOrUrl, QList<ProbedStream> *streams, QString *error);
};

} // namespace interop
