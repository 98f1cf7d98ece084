/*
 * Holds the requested mode and quality and counts the consumers; the first one starts the capture
 * and the last one stops it. Values are clamped before they are compared, so a request that
 * changes nothing emits no signal.
 */
#include "media/Camera.h"

#include <algorithm>

namespace media {

void Camera::setMode(int width, int height, int frameRate)
{
    // Clearing the lowest bit makes the size even: 641 becomes 640.
    width = std::clamp(width, 16, 4096) & ~1;
    height = std::clamp(height, 16, 4096) & ~1;
    frameRate = std::clamp(frameRate, 1, 120);
    if (width == modeWidth && height == modeHeight && frameRate == modeFrameRate)
        return;
    modeWidth = width;
    modeHeight = height;
    modeFrameRate = frameRate;
    if (consumers > 0)
        applyMode();
    emit modeChanged();
}

void Camera::setQuality(int bandwidth, int quality)
{
    bandwidth = std::max(0, bandwidth);
    quality = std::clamp(quality, 0, 100);
    if (bandwidth == bandwidthLimit && quality == pictureQuality)
        return;
    bandwidthLimit = bandwidth;
    pictureQuality = quality;
    emit modeChanged();
}

void Camera::acquire()
{
    if (consumers++ == 0)
        startCapture();
}

void Camera::release()
{
    // A release without a matching acquire is ignored, so the count stays at zero or above.
    if (consumers == 0)
        return;
    if (--consumers == 0)
        stopCapture();
}

} // namespace media
