#pragma once

#include <QList>

namespace media {

// Picks, among the modes a camera offers, the one nearest to a wanted size and frame rate: the
// size counts most (a mode at least as large as wanted is preferred, since scaling down loses
// nothing), then the rate.
class CaptureModeChooser
{
public:
    struct Mode
    {
        int width = 0;
        int height = 0;
        double minFrameRate = 0;
        double maxFrameRate = 0;
    };

    // The index of the nearest mode, -1 for an empty list.
    static int nearest(const QList<Mode> &modes, int width, int height, int frameRate);
    static double distance(const Mode &mode, int width, int height, int frameRate);

    CaptureModeChooser() = delete;
};

} // namespace media
