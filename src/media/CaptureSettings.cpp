/*
 * Turns the layout's two choices into capture settings: the size index selects a table row with
 * size and level, and the quality choice selects the rate. The lookups share one row function, so
 * size and level agree for the same index.
 */
#include "media/CaptureSettings.h"

namespace media {

namespace {

struct Row
{
    int width;
    int height;
    int level;
};

// By cameraResolution; any other index takes the last row. The first row is taller than wide
// on purpose.
constexpr Row rows[] = {
    {160, 240, 11}, {240, 180, 12}, {320, 240, 20}, {480, 360, 21}, {640, 480, 30}, {1280, 720, 31},
};

const Row &rowFor(int cameraResolution)
{
    constexpr int last = int(sizeof(rows) / sizeof(rows[0])) - 1;
    // Negative and too large indexes both end at the last row: -1 and 9 give 1280x720 at level 31.
    return cameraResolution >= 0 && cameraResolution < last ? rows[cameraResolution] : rows[last];
}

} // namespace

CaptureSettings CaptureSettings::forLayout(int cameraResolution, int cameraQuality)
{
    const Row &row = rowFor(cameraResolution);
    return CaptureSettings{row.width, row.height, frameRateFor(cameraQuality), row.level};
}

int CaptureSettings::h264LevelFor(int cameraResolution)
{
    return rowFor(cameraResolution).level;
}

QSize CaptureSettings::sizeFor(int cameraResolution)
{
    const Row &row = rowFor(cameraResolution);
    return QSize(row.width, row.height);
}

int CaptureSettings::frameRateFor(int cameraQuality)
{
    // Any value but 1 gives the low rate.
    return cameraQuality == 1 ? highFrameRate : lowFrameRate;
}

} // namespace media
