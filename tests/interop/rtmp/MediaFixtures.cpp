/*
 * Makes short synthetic FLV clips by running ffmpeg and measures media by running ffprobe, so that
 * tests can compare a clip before and after it has travelled over RTMP. Each operation waits for
 * its tool and reports a failure by returning false with the tool's stderr in *error. Probing
 * turns ffprobe's JSON into ProbedStream values in a fixed order, which lets callers compare two
 * results index by index. Nothing is kept between calls.
 */
#include "MediaFixtures.h"

#include "ExternalProcess.h"

#include <QJsonDocument>

#include <algorithm>

namespace interop {

// Holds all six fields, so comparing two texts compares the whole stream and a mismatch prints
// readably. An H.264 fixture gives "video h264 320x240 0 Hz, 30 frames": video has no sample rate,
// and two seconds at 15 per second make 30 frames.
QString ProbedStream::toText() const
{
    return QStringLiteral("%1 %2 %3x%4 %5 Hz, %6 frames")
        .arg(codecType, codecName)
        .arg(width)
        .arg(height)
        .arg(sampleRate)
        .arg(frames);
}

bool MediaFixtures::generate(Kind kind, const QString &path, QString *error)
{
    // -y overwrites an existing file instead of asking, and the log level leaves only real
    // complaints in stderr, which becomes the error text.
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-y")};
    if (kind == Kind::H264Nellymoser) {
        // Both sources are endless, so -t 2, placed after the inputs as an output option, is what
        // ends the clip. -g 15 at 15 frames per second allows at most one second between
        // keyframes.
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=320x240:rate=15") << QStringLiteral("-f")
             << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=22050") << QStringLiteral("-t")
             << QStringLiteral("2") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
             << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-profile:v")
             << QStringLiteral("baseline") << QStringLiteral("-g") << QStringLiteral("15")
             << QStringLiteral("-c:a") << QStringLiteral("nellymoser") << QStringLiteral("-ar")
             << QStringLiteral("22050") << QStringLiteral("-ac") << QStringLiteral("1");
    } else {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=176x144:rate=15") << QStringLiteral("-f")
             << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=11025") << QStringLiteral("-t")
             << QStringLiteral("2") << QStringLiteral("-c:v") << QStringLiteral("flv1")
             << QStringLiteral("-g") << QStringLiteral("15") << QStringLiteral("-c:a")
             << QStringLiteral("nellymoser") << QStringLiteral("-ar") << QStringLiteral("11025")
             << QStringLiteral("-ac") << QStringLiteral("1");
    }
    // The container is named outright, so the extension of the path does not matter.
    args << QStringLiteral("-f") << QStringLiteral("flv") << path;
    const ProcessResult result = runProcess(QStringLiteral("ffmpeg"), args, 60000);
    if (!result.finished || result.exitCode != 0) {
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(result.err);
        return false;
    }
    return true;
}

bool MediaFixtures::probe(const QString &pathOrUrl, QList<ProbedStream> *streams, QString *error)
{
    // -count_frames makes ffprobe read the streams through to fill nb_read_frames; without it the
    // frame count would be absent and parse as 0.
    const ProcessResult result = runProcess(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
         QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_type,codec_name,width,height,sample_rate,nb_read_frames"),
         QStringLiteral("-of"), QStringLiteral("json"), pathOrUrl},
        60000);
    if (!result.finished || result.exitCode != 0) {
        *error = QStringLiteral("ffprobe failed: ") + QString::fromUtf8(result.err);
        return false;
    }
    // Output that is not JSON gives an empty object here, and so ends in the "no streams" error
    // below.
    const QJsonObject root = QJsonDocument::fromJson(result.out).object();
    streams->clear();
    for (const QJsonValue &entry : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = entry.toObject();
        ProbedStream p;
        p.codecType = s.value(QStringLiteral("codec_type")).toString();
        p.codecName = s.value(QStringLiteral("codec_name")).toString();
        p.width = s.value(QStringLiteral("width")).toInt();
        p.height = s.value(QStringLiteral("height")).toInt();
        // ffprobe writes the sample rate and the frame count as JSON strings, unlike width and
        // height. Calling toInt() directly on such a value would give 0.
        p.sampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
        p.frames = s.value(QStringLiteral("nb_read_frames")).toString().toInt();
        streams->append(p);
    }
    std::sort(streams->begin(), streams->end(), [](const ProbedStream &a, const ProbedStream &b) {
        return a.codecType < b.codecType;
    });
    if (streams->isEmpty()) {
        *error = QStringLiteral("ffprobe found no streams in ") + pathOrUrl;
        return false;
    }
    return true;
}

} // namespace interop
