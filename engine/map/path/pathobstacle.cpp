// Building the obstacle grid: the placed ground-cover objects as circles in the cells of 1024 units that
// they reach, in the form the path chunk stores.
#include "base/rtl/log.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/services/msbytes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr f32 OBSTACLE_MARGIN = 100.0f;
constexpr u32 OBSTACLE_CELL_MAX = 255;
constexpr u32 OBSTACLE_TOTAL_MAX = 65535;

} // namespace

void PathObstacleGridDims(const MapRect &rect, u32 *width, u32 *height) {
    // An empty or inverted rectangle has no cells; one beyond what 16 bits count has more than the stored
    // form holds.
    auto cells = [](f32 extent) {
        const f32 n = std::ceil(extent / PATH_OBSTACLE_CELL_SIZE);
        return n > 0 ? (u32)std::fmin(n, 65536.0f) : 0u;
    };
    *width = cells(rect.maxX - rect.minX);
    *height = cells(rect.maxY - rect.minY);
}

bool PathObstacleGridBuild(const MapRect &rect, u32 count, const PathPlacement *placements,
                           PathObstacleGrid *grid) {
    u32 w, h;
    PathObstacleGridDims(rect, &w, &h);
    std::vector<std::vector<PathObstacle>> cells((size_t)w * h);
    for (u32 i = 0; i < count; ++i) {
        const PathPlacement &p = placements[i];
        if (p.radius == 0) continue;
        if (!(p.radius >= 0) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.radius)) {
            LogPrintfA(2, "Path build: an obstacle at (%g, %g) has the radius %g", p.x, p.y, p.radius);
            return false;
        }
        const f32 reach = p.radius + OBSTACLE_MARGIN;
        const f32 x0 = std::fmax(p.x - reach, rect.minX), x1 = std::fmin(p.x + reach, rect.maxX);
        const f32 y0 = std::fmax(p.y - reach, rect.minY), y1 = std::fmin(p.y + reach, rect.maxY);
        // Beyond the rectangle, or touching it only along a line: no cell holds it.
        if (!(x0 < x1 && y0 < y1)) continue;
        const u32 r0 = (u32)std::floor((rect.maxY - y1) / PATH_OBSTACLE_CELL_SIZE);
        const u32 r1 = std::min(h, (u32)std::ceil((rect.maxY - y0) / PATH_OBSTACLE_CELL_SIZE));
        const u32 c0 = (u32)std::floor((x0 - rect.minX) / PATH_OBSTACLE_CELL_SIZE);
        const u32 c1 = std::min(w, (u32)std::ceil((x1 - rect.minX) / PATH_OBSTACLE_CELL_SIZE));
        for (u32 r = r0; r < r1; ++r)
            for (u32 c = c0; c < c1; ++c) cells[(size_t)r * w + c].push_back({p.x, p.y, p.radius});
    }
    // The stored form counts a cell's circles in a byte and the grid's in 16 bits.
    size_t total = 0;
    for (const std::vector<PathObstacle> &cell : cells) {
        if (cell.size() > OBSTACLE_CELL_MAX) {
            LogPrintfA(2, "Path build: a cell of the obstacle grid holds %zu obstacles (at most %u)",
                       cell.size(), OBSTACLE_CELL_MAX);
            return false;
        }
        total += cell.size();
    }
    if (total > OBSTACLE_TOTAL_MAX || w > 0xFFFF || h > 0xFFFF) {
        LogPrintfA(2, "Path build: the obstacle grid holds %zu entries (at most %u)", total,
                   OBSTACLE_TOTAL_MAX);
        return false;
    }
    grid->width = w;
    grid->height = h;
    grid->obstacles.SetCount((u32)total);
    grid->cells.SetCount(w * h);
    u32 next = 0;
    for (u32 i = 0; i < w * h; ++i) {
        grid->cells[i] = {(u32)cells[i].size(), grid->obstacles.Ptr() + next};
        for (const PathObstacle &o : cells[i]) grid->obstacles[next++] = o;
    }
    return true;
}

void PathObstacleGridWrite(const PathObstacleGrid &grid, TArray<u8> *out) {
    MsAppendU16(out, (u16)grid.width);
    MsAppendU16(out, (u16)grid.height);
    MsAppendU16(out, (u16)grid.obstacles.Count());
    for (u32 i = 0; i < grid.width * grid.height; ++i) {
        MsAppendU8(out, (u8)grid.cells[i].count);
        MsAppendU16(out, (u16)(grid.cells[i].first - grid.obstacles.Ptr()));
    }
    for (u32 i = 0; i < grid.obstacles.Count(); ++i) {
        MsAppendF32(out, grid.obstacles[i].x);
        MsAppendF32(out, grid.obstacles[i].y);
        MsAppendF32(out, grid.obstacles[i].radius);
    }
}
