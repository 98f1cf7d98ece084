/*
 * Counts the holders of a microphone: the first acquire() starts capture, the last release() stops
 * it, and a surplus release() is ignored.
 */
#include "media/Microphone.h"

#include <algorithm>

namespace media {

void Microphone::setEncodeQuality(int quality)
{
    speechQuality = std::clamp(quality, 0, 10);
}

void Microphone::acquire()
{
    if (consumers++ == 0)
        startCapture();
}

void Microphone::release()
{
    if (consumers == 0)
        return;
    if (--consumers == 0)
        stopCapture();
}

} // namespace media
