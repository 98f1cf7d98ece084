#pragma once

#include "media/FfmpegPointers.h"

#include <QVideoFrame>

namespace media {

// Turns a captured picture of any layout into a YUV 4:2:0 picture of the size an encoder wants.
// A picture of another shape is cut to the wanted shape around its centre before scaling, so
// that nothing is stretched. Not thread-safe; one per encoder.
class FrameConverter
{
public:
    // The converted picture, owned by the converter until the next call; null when the frame
    // cannot be read.
    AVFrame *convert(const QVideoFrame &frame, int width, int height);
    // From FFmpeg's own picture (a decoder's output) into a new YUV 4:2:0 frame of its size.
    static QVideoFrame toVideoFrame(const AVFrame *picture, SwsPtr &scaler);

    static AVPixelFormat pixelFormatOf(QVideoFrameFormat::PixelFormat format, bool *swapChroma);

private:
    AVFrame *scale(const uint8_t *const planes[4], const int strides[4], AVPixelFormat format,
                   int sourceWidth, int sourceHeight, int width, int height);

    SwsPtr scaler;
    FramePtr output;
};

} // namespace media
