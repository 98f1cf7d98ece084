#pragma once

namespace media {

// FFmpeg's own messages: errors go to the category conference.media.ffmpeg as warnings, the
// chatter below (encoder statistics, stream notes) is left out.
class FfmpegLog
{
public:
    // Once per process; every codec wrapper calls it before opening a codec.
    static void install();

    FfmpegLog() = delete;
};

} // namespace media
