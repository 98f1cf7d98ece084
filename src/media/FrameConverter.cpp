/*
 * Moves pictures between Qt video frames and FFmpeg frames, in both directions. convert() maps the
 * captured frame, or turns it into a QImage when that is not possible, and hands the plane
 * pointers to scale(), which crops and scales into the reused output frame. toVideoFrame() goes
 * the other way without changing the shape: it copies 4:2:0 planes directly and converts other
 * formats with a scaler that the caller keeps between calls. Plane pointers are used only while
 * their frame is mapped.
 */
#include "media/FrameConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <QImage>

#include <algorithm>
#include <cstring>

namespace media {

// AV_PIX_FMT_NONE tells convert() to take the QImage route. YV12 is YUV420P with the V plane
// stored before U, so it shares that format and sets the flag for the caller to exchange the
// planes.
AVPixelFormat FrameConverter::pixelFormatOf(QVideoFrameFormat::PixelFormat format, bool *swapChroma)
{
    *swapChroma = false;
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
        return AV_PIX_FMT_YUV420P;
    case QVideoFrameFormat::Format_YV12:
        *swapChroma = true;
        return AV_PIX_FMT_YUV420P;
    case QVideoFrameFormat::Format_YUV422P:
        return AV_PIX_FMT_YUV422P;
    case QVideoFrameFormat::Format_NV12:
        return AV_PIX_FMT_NV12;
    case QVideoFrameFormat::Format_NV21:
        return AV_PIX_FMT_NV21;
    case QVideoFrameFormat::Format_YUYV:
        return AV_PIX_FMT_YUYV422;
    case QVideoFrameFormat::Format_UYVY:
        return AV_PIX_FMT_UYVY422;
    case QVideoFrameFormat::Format_Y8:
        return AV_PIX_FMT_GRAY8;
    case QVideoFrameFormat::Format_P010:
        return AV_PIX_FMT_P010LE;
    case QVideoFrameFormat::Format_ARGB8888:
    // Premultiplied and plain alpha share a mapping because the byte order is the same, and the
    // 4:2:0 output has no alpha.
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
        return AV_PIX_FMT_ARGB;
    case QVideoFrameFormat::Format_XRGB8888:
        return AV_PIX_FMT_0RGB;
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
        return AV_PIX_FMT_BGRA;
    case QVideoFrameFormat::Format_BGRX8888:
        return AV_PIX_FMT_BGR0;
    case QVideoFrameFormat::Format_ABGR8888:
        return AV_PIX_FMT_ABGR;
    case QVideoFrameFormat::Format_XBGR8888:
        return AV_PIX_FMT_0BGR;
    case QVideoFrameFormat::Format_RGBA8888:
        return AV_PIX_FMT_RGBA;
    case QVideoFrameFormat::Format_RGBX8888:
        return AV_PIX_FMT_RGB0;
    default:
        return AV_PIX_FMT_NONE;
    }
}

AVFrame *FrameConverter::scale(const uint8_t *const planes[4], const int strides[4],
                               AVPixelFormat format, int sourceWidth, int sourceHeight, int width,
                               int height)
{
    // Sizes under 2 are refused because the crop is rounded to even numbers and a 4:2:0 chroma
    // sample covers two pixels each way.
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor || sourceWidth < 2 || sourceHeight < 2 || width < 2 || height < 2)
        return nullptr;

    // The largest centred part of the source with the target's shape, on even coordinates so
    // that subsampled chroma stays aligned.
    int cropWidth = sourceWidth;
    int cropHeight = sourceHeight;
    // Compares the two aspect ratios by cross-multiplying in 64 bits, which avoids rounding and
    // overflow. For 1920x1080 into 640x480, 921600 > 691200, so the source is too wide: the width
    // becomes 1080 * 640 / 480 = 1440, the height stays 1080, and x below is (1920 - 1440) / 2 =
    // 240.
    if (qint64(sourceWidth) * height > qint64(sourceHeight) * width)
        cropWidth = int(qint64(sourceHeight) * width / height);
    else
        cropHeight = int(qint64(sourceWidth) * height / width);
    // Clearing the lowest bit rounds down to even; the lower bound of 2 keeps a very narrow or
    // flat target from giving an empty crop.
    cropWidth = std::max(2, cropWidth & ~1);
    cropHeight = std::max(2, cropHeight & ~1);
    const int x = ((sourceWidth - cropWidth) / 2) & ~1;
    const int y = ((sourceHeight - cropHeight) / 2) & ~1;

    int steps[4] = {};
    av_image_fill_max_pixsteps(steps, nullptr, descriptor);
    const uint8_t *cropped[4] = {};
    const int planeCount = av_pix_fmt_count_planes(format);
    for (int p = 0; p < planeCount && p < 4; ++p) {
        // Planes 1 and 2 carry chroma, so their offsets shrink by the subsampling shifts. With
        // NV12 and x = 240, plane 1 moves 240 >> 1 = 120 positions of 2 bytes each, as U and V are
        // interleaved there.
        const bool chroma = (p == 1 || p == 2);
        const int shiftX = chroma ? descriptor->log2_chroma_w : 0;
        const int shiftY = chroma ? descriptor->log2_chroma_h : 0;
        cropped[p] = planes[p] + std::ptrdiff_t(y >> shiftY) * strides[p] +
                     std::ptrdiff_t(x >> shiftX) * steps[p];
    }

    // The buffer is allocated on the first call and again only when the wanted size changes. The
    // format is always YUV420P, so it needs no check.
    if (!output || output->width != width || output->height != height) {
        output.reset(av_frame_alloc());
        if (!output)
            return nullptr;
        output->format = AV_PIX_FMT_YUV420P;
        output->width = width;
        output->height = height;
        if (av_frame_get_buffer(output.get(), 0) < 0) {
            output.reset();
            return nullptr;
        }
    }
    // The encoder may still hold the previous picture.
    if (av_frame_make_writable(output.get()) < 0)
        return nullptr;

    // sws_getCachedContext() either returns the context it is given or frees it and makes another.
    // Ownership must therefore be released before the call and taken back after it; otherwise the
    // old context could be freed twice.
    SwsContext *context =
        sws_getCachedContext(scaler.release(), cropWidth, cropHeight, format, width, height,
                             AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    scaler.reset(context);
    if (!context)
        return nullptr;
    // The strides are still those of the whole source, so each step to the next row also passes
    // over the columns cut off at the sides.
    sws_scale(context, cropped, strides, 0, cropHeight, output->data, output->linesize);
    return output.get();
}

AVFrame *FrameConverter::convert(const QVideoFrame &frame, int width, int height)
{
    // Mapping needs a non-const frame; the copy shares the picture data with the parameter.
    QVideoFrame source = frame;
    if (!source.isValid())
        return nullptr;
    bool swap = false;
    const AVPixelFormat format = pixelFormatOf(source.pixelFormat(), &swap);
    if (format != AV_PIX_FMT_NONE && source.map(QVideoFrame::ReadOnly)) {
        const uint8_t *planes[4] = {};
        int strides[4] = {};
        for (int p = 0; p < source.planeCount() && p < 4; ++p) {
            planes[p] = source.bits(p);
            strides[p] = source.bytesPerLine(p);
        }
        // Puts U in plane 1 and V in plane 2, the order YUV420P expects. The strides must move
        // together with their pointers.
        if (swap) {
            std::swap(planes[1], planes[2]);
            std::swap(strides[1], strides[2]);
        }
        AVFrame *result =
            scale(planes, strides, format, source.width(), source.height(), width, height);
        // The result lies in the converter's own buffer, so it stays usable after the source is
        // unmapped.
        source.unmap();
        return result;
    }
    // Formats without a direct mapping (textures, compressed camera modes) go through Qt.
    const QImage image = source.toImage().convertToFormat(QImage::Format_RGBX8888);
    if (image.isNull())
        return nullptr;
    // RGBX is packed into a single plane, so the others stay null. The image must outlive the
    // scale() call, which reads its pixels in place.
    const uint8_t *planes[4] = {image.constBits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    return scale(planes, strides, AV_PIX_FMT_RGB0, image.width(), image.height(), width, height);
}

QVideoFrame FrameConverter::toVideoFrame(const AVFrame *picture, SwsPtr &scaler)
{
    if (!picture || picture->width < 2 || picture->height < 2)
        return {};
    // An odd last column or row is dropped: a 641x481 picture gives a 640x480 frame, whose chroma
    // planes are exactly half its size each way.
    const int width = picture->width & ~1;
    const int height = picture->height & ~1;
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const auto format = AVPixelFormat(picture->format);
    // Both formats have the same three-plane layout as the target, so no conversion is needed.
    // Rows are copied one at a time because the strides of the two sides may differ through
    // padding.
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? height : height / 2;
            const int bytes = p == 0 ? width : width / 2;
            for (int row = 0; row < rows; ++row) {
                std::memcpy(frame.bits(p) + std::ptrdiff_t(row) * frame.bytesPerLine(p),
                            picture->data[p] + std::ptrdiff_t(row) * picture->linesize[p],
                            std::size_t(bytes));
            }
        }
    } else {
        // The size is the same on both sides, so this changes the pixel format only. The released
        // scaler is handed back to the caller's pointer even when it is null.
        SwsContext *context =
            sws_getCachedContext(scaler.release(), width, height, format, width, height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        scaler.reset(context);
        if (!context) {
            frame.unmap();
            return {};
        }
        uint8_t *planes[4] = {frame.bits(0), frame.bits(1), frame.bits(2), nullptr};
        const int strides[4] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2),
                                0};
        sws_scale(context, picture->data, picture->linesize, 0, height, planes, strides);
    }
    frame.unmap();
    return frame;
}

} // namespace media
