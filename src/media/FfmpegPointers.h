/*
 * Ties each FFmpeg object to a unique pointer whose deleter calls the matching free function, and
 * turns FFmpeg error codes into text.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <memory>

namespace media {

// Owners of FFmpeg's objects, freed by FFmpeg's own functions.
struct CodecContextDeleter
{
    // FFmpeg wants the address of the pointer so that it can null it. Here that clears only the
    // local copy, which is enough because the unique pointer is giving the object up.
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct SwsDeleter
{
    // Unlike the others, this function takes the pointer itself.
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
struct SwrDeleter
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

inline QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // For a code it does not know, FFmpeg still fills in a generic text.
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace media
