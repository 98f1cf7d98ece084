/*
 * Replaces FFmpeg's log callback with one that writes errors to a Qt logging category.
 */
#include "media/FfmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QLoggingCategory>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace media {

namespace {

Q_LOGGING_CATEGORY(ffmpegLog, "conference.media.ffmpeg")

void forward(void *context, int level, const char *format, va_list args)
{
    // FFmpeg's levels grow as severity falls. The check is needed here because the level set at
    // installation is applied by FFmpeg's default callback, not by a custom one.
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    int prefix = 1;
    av_log_format_line(context, level, format, args, line, int(sizeof line), &prefix);
    qCWarning(ffmpegLog).noquote() << QString::fromUtf8(line).trimmed();
}

} // namespace

void FfmpegLog::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(forward);
    });
}

} // namespace media
