/*
 * Writes an onMetaData body as two AMF0 values, the name and then an array whose video and audio
 * halves are each left out when the stream lacks them. Reading goes the other way and takes the
 * first argument with a usable size.
 */
#include "media/StreamMetaData.h"

#include "rtmp/amf/Writer.h"

#include <cmath>

namespace media {

using rtmp::amf::Value;

QByteArray StreamMetaData::serialize() const
{
    std::vector<Value::Member> members;
    if (videoCodecId > 0) {
        members.emplace_back("width", Value(double(width)));
        members.emplace_back("height", Value(double(height)));
        members.emplace_back("framerate", Value(double(frameRate)));
        members.emplace_back("videocodecid", Value(double(videoCodecId)));
    }
    // Compared with 0 inclusive because 0 is a valid sound format; only a negative id drops the
    // audio members.
    if (audioCodecId >= 0) {
        members.emplace_back("audiocodecid", Value(double(audioCodecId)));
        members.emplace_back("audiosamplerate", Value(double(audioSampleRate)));
        members.emplace_back("audiosamplesize", Value(16.0));
        members.emplace_back("stereo", Value(false));
    }
    rtmp::amf::Writer writer;
    QByteArray body;
    if (!writer.writeAmf0(Value("onMetaData")) ||
        !writer.writeAmf0(Value::array({}, std::move(members))))
        return body;
    const auto &bytes = writer.bytes();
    body = QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    return body;
}

QSize StreamMetaData::pictureSize(const QList<Value> &args)
{
    for (const Value &arg : args) {
        const Value &width = arg.get("width");
        const Value &height = arg.get("height");
        if (width.isNumeric() && height.isNumeric()) {
            const double w = width.asNumber();
            const double h = height.asNumber();
            // Checked before the casts, since NaN or a huge double has no int value. A 640 by 0
            // pair fails h >= 1, and the next argument is tried.
            if (std::isfinite(w) && std::isfinite(h) && w >= 1 && h >= 1 && w <= 16384 &&
                h <= 16384)
                return QSize(int(w), int(h));
        }
    }
    return {};
}

} // namespace media
