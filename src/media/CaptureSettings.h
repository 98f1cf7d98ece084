#pragma once

#include <QSize>

namespace media {

// What the host's layout asks of every camera: the capture size and H.264 level by the size
// index, the frame rate by the quality choice, and the fixed picture settings.
struct CaptureSettings
{
    // No bandwidth limit, so that the picture quality governs.
    static constexpr int bandwidthLimit = 0;
    static constexpr int pictureQuality = 90;
    static constexpr int speechEncodeQuality = 9;
    static constexpr int highFrameRate = 18;
    static constexpr int lowFrameRate = 2;

    int width = 0;
    int height = 0;
    int frameRate = 0;
    // level_idc of the baseline profile: 11 for 1.1 ... 31 for 3.1.
    int h264Level = 0;

    QSize size() const { return QSize(width, height); }

    static CaptureSettings forLayout(int cameraResolution, int cameraQuality);
    static int h264LevelFor(int cameraResolution);
    static QSize sizeFor(int cameraResolution);
    static int frameRateFor(int cameraQuality);
};

} // namespace media
