/*
 * Computes tile sizes and counts from an area, a tile count and a spacing, and keeps no state. The
 * grid tries each column count for the largest tile and falls back to scrolling rows; the strip
 * first settles how many tiles fit whole, then sizes them to that number. An empty area or a count
 * of zero or less returns the default geometry, with zero sizes and no scrolling.
 */
#include "Views/components/TileGrid.h"

#include <QtMath>

#include <algorithm>

namespace TileGrid {

namespace {

constexpr qreal ASPECT = 4.0 / 3.0;

int wholeFit(qreal length, qreal tile, qreal spacing)
{
    // The last tile needs no gap after it, hence the spacing added to the length: 658 holds (658 +
    // 6) / (160 + 6) = 4 tiles. The small term keeps rounding from losing an exact fit, and the
    // result is at least 1.
    return std::max(1, int(std::floor((length + spacing) / (tile + spacing) + 1e-9)));
}

} // namespace

TileGeometry grid(QSizeF area, int count, qreal spacing)
{
    TileGeometry g;
    if (count <= 0 || area.width() <= 0 || area.height() <= 0)
        return g;
    const qreal w = area.width();
    const qreal h = area.height();
    qreal bestWidth = 0;
    int bestColumns = 1;
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        const qreal byWidth = (w - (columns - 1) * spacing) / columns;
        // The height limit is turned into a width so both limits compare. Four tiles in 646 x 486
        // with spacing 6 get 156 in one column, 320 in two, about 211 in three and 157 in four, so
        // two columns win.
        const qreal byHeight = (h - (rows - 1) * spacing) / rows * ASPECT;
        const qreal tile = std::min(byWidth, byHeight);
        // Fewer columns win a tie: rows read in order, like a page.
        if (tile > bestWidth + 1e-9) {
            bestWidth = tile;
            bestColumns = columns;
        }
    }
    if (bestWidth + 1e-9 >= MIN_WIDTH) {
        g.columns = bestColumns;
        g.tileWidth = bestWidth;
        g.scrolls = false;
    } else {
        // Even the smallest tiles do not all fit: the width takes as many as it holds, each
        // grown to share it out, and the rows scroll.
        g.columns = std::min(count, wholeFit(w, MIN_WIDTH, spacing));
        // A width of 500 takes three columns of about 162.7 each; an area narrower than 160 gets
        // one tile of its own width.
        g.tileWidth = std::max(std::min(w, MIN_WIDTH), (w - (g.columns - 1) * spacing) / g.columns);
    }
    g.tileHeight = g.tileWidth / ASPECT;
    g.rows = (count + g.columns - 1) / g.columns;
    g.contentWidth = g.columns * g.tileWidth + (g.columns - 1) * spacing;
    g.contentHeight = g.rows * g.tileHeight + (g.rows - 1) * spacing;
    // Half a unit of tolerance keeps rounding from making a grid that fits scroll.
    g.scrolls = g.contentHeight > h + 0.5;
    g.shownWhole = count;
    if (g.scrolls) {
        const int rowsShown =
            std::max(1, int(std::floor((h + spacing) / (g.tileHeight + spacing) + 1e-9)));
        g.shownWhole = std::min(count, rowsShown * g.columns);
    }
    return g;
}

TileGeometry strip(QSizeF area, int count, bool horizontal, qreal maxGrowth, qreal spacing)
{
    TileGeometry g;
    if (count <= 0 || area.width() <= 0 || area.height() <= 0)
        return g;
    if (horizontal) {
        const int across = wholeFit(area.width(), MIN_WIDTH, spacing);
        // The width is shared among the tiles that fit, not those present, so two tiles in a row
        // with room for three stay as narrow as three would be.
        g.tileWidth = std::max(std::min(area.width(), MIN_WIDTH),
                               (area.width() - (across - 1) * spacing) / across);
        g.tileHeight = g.tileWidth / ASPECT;
        g.shownWhole = std::min(count, across);
        g.columns = count;
        g.rows = 1;
    } else {
        const int down = wholeFit(area.height(), MIN_HEIGHT, spacing);
        const qreal shared = (area.height() - (down - 1) * spacing) / down;
        // A height of 600 fits four tiles with a share of 145.5 each; a maxGrowth of 1.1 caps them
        // at 132. A growth below 1 counts as 1, which keeps the clamp bounds in order.
        g.tileHeight = std::clamp(shared, std::min(area.height(), MIN_HEIGHT),
                                  MIN_HEIGHT * std::max<qreal>(1, maxGrowth));
        g.tileWidth = g.tileHeight * ASPECT;
        g.shownWhole = std::min(count, down);
        g.columns = 1;
        g.rows = count;
    }
    g.contentWidth = g.columns * g.tileWidth + (g.columns - 1) * spacing;
    g.contentHeight = g.rows * g.tileHeight + (g.rows - 1) * spacing;
    g.scrolls = count > g.shownWhole;
    return g;
}

} // namespace TileGrid
