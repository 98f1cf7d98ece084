#pragma once

#include <QSizeF>

// Where camera tiles stand: the live-video pod's grid and the webcam strip. Sizes are layout
// units at scaling 1 (the QML multiplies by the factor); a tile keeps 4:3 and never drops
// below its smallest size, 160 x 120.
struct TileGeometry
{
    int columns = 0;
    int rows = 0;
    qreal tileWidth = 0;
    qreal tileHeight = 0;
    // The box all tiles take, spacing included; larger than the area when it scrolls.
    qreal contentWidth = 0;
    qreal contentHeight = 0;
    // Along a strip: how many tiles the area shows whole at a time.
    int shownWhole = 0;
    bool scrolls = false;

    bool operator==(const TileGeometry &) const = default;
};

namespace TileGrid {

constexpr qreal MIN_WIDTH = 160;
constexpr qreal MIN_HEIGHT = 120;
constexpr qreal SPACING = 6;

// The grid of the live-video pod: as large tiles as the area holds for all of them, rows
// filled in order; where even the smallest tiles do not fit, as many columns of at least the
// smallest size as the width holds, and the rows scroll.
TileGeometry grid(QSizeF area, int count, qreal spacing = SPACING);

// The webcam strip: tiles in a row along the top of the pod (`horizontal`) or in a column
// down its side. The strip shows a whole number of tiles, never one cut through, and the
// others scroll into that place; a row shares the width out among the tiles it shows, a
// column grows them by at most `maxGrowth` over the smallest size.
TileGeometry strip(QSizeF area, int count, bool horizontal, qreal maxGrowth,
                   qreal spacing = SPACING);

} // namespace TileGrid
