/*
 * Gives each mode a cost for its distance from the wanted size and rate, and picks the cheapest.
 */
#include "media/CaptureModeChooser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace media {

double CaptureModeChooser::distance(const Mode &mode, int width, int height, int frameRate)
{
    if (mode.width <= 0 || mode.height <= 0 || width <= 0 || height <= 0)
        return std::numeric_limits<double>::infinity();
    // Logarithms make ratios count alike in both directions. For 320x240 wanted, 640x480 and
    // 160x120 both cost about 1.39, until the penalty below raises the smaller one to 2.39.
    const double scaleX = std::log(double(mode.width) / width);
    const double scaleY = std::log(double(mode.height) / height);
    double cost = std::abs(scaleX) + std::abs(scaleY);
    // Too small a mode must be scaled up, which shows.
    if (mode.width < width || mode.height < height)
        cost += 1.0;
    // The two rates may come in either order.
    const double low = std::min(mode.minFrameRate, mode.maxFrameRate);
    const double high = std::max(mode.minFrameRate, mode.maxFrameRate);
    if (frameRate > 0 && high > 0) {
        if (frameRate > high)
            cost += 0.5 * std::log(frameRate / high);
        else if (low > 0 && frameRate < low)
            cost += 0.25 * std::log(low / frameRate);
    }
    return cost;
}

int CaptureModeChooser::nearest(const QList<Mode> &modes, int width, int height, int frameRate)
{
    int best = -1;
    double bestCost = std::numeric_limits<double>::infinity();
    for (int i = 0; i < modes.size(); ++i) {
        const double cost = distance(modes[i], width, height, frameRate);
        // The first mode is taken even at infinite cost, so a list with entries gives a valid
        // index. On a tie the earlier mode stays.
        if (best < 0 || cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    return best;
}

} // namespace media
