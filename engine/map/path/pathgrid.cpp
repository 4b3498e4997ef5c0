// Queries of the obstacle grid: small circular obstacles (placed ground cover such as trees) kept in cells of
// 1024 units over the map rectangle instead of being cut out of the trapezoids.
#include "base/core/assert.h"
#include "engine/map/path/pathapi.h"
#include "engine/services/grid/gridwalker.h"

#include <cmath>

// The strict comparisons turn away points on the border and NaN coordinates. The circles tested
// are those of the point's own cell, so a circle that reaches into several cells has to be listed
// in each of them.
bool PathPointInObstacle(const PathObstacleGrid &grid, const MapRect &rect, f32 x, f32 y) {
    if (!(rect.minX < x && x < rect.maxX && rect.minY < y && y < rect.maxY)) return false;
    const f32 column = std::floor((x - rect.minX) / PATH_OBSTACLE_CELL_SIZE);
    // Rows count downward from maxY: a point 1500 units below the top edge gives floor(1.46),
    // which is row 1.
    const f32 row = std::floor((rect.maxY - y) / PATH_OBSTACLE_CELL_SIZE);
    if (column >= (f32)grid.width || row >= (f32)grid.height) return false;
    const PathObstacleCell &cell = grid.cells[(u32)row * grid.width + (u32)column];
    for (u32 i = 0; i < cell.count; ++i) {
        const PathObstacle &o = cell.first[i];
        const f32 dx = x - o.x, dy = y - o.y;
        if (o.radius * o.radius > dx * dx + dy * dy) return true;
    }
    return false;
}

// The result is a multiple of move: 0 when the mover already overlaps a circle it heads toward,
// INFINITY when nothing is hit. It is not capped at 1, so a hit beyond the end of the move is
// reported as well.
f32 PathObstacleQuery(const PathObstacleGrid &grid, const MapRect &rect, MathVec2 start, MathVec2 move,
                      f32 radius, const MapRect &searchRect, MathVec2 *obstacleCenter, f32 *obstacleRadius) {
    ASSERTMSG(obstacleCenter, "obstacleCenter");
    ASSERTMSG(obstacleRadius, "obstacleRadius");
    *obstacleCenter = {INFINITY, INFINITY};
    *obstacleRadius = 0;
    if (move.x == 0 && move.y == 0) return INFINITY;
    if (!grid.width || !grid.height) return INFINITY;
    GridWalker walker;
    GridWalkerInit(&walker, {rect.minX, rect.minY, rect.maxX, rect.maxY},
                   {(i32)grid.width, (i32)grid.height});
    if (!GridWalkerStartRay(&walker, start, move,
                            {searchRect.minX, searchRect.minY, searchRect.maxX, searchRect.maxY}))
        return INFINITY;
    const f32 a = move.x * move.x + move.y * move.y;
    do {
        // In a do-while, continue jumps to the condition, so the walker still steps on from a cell
        // outside the grid.
        if ((u32)walker.column >= grid.width || (u32)walker.row >= grid.height) continue;
        const PathObstacleCell &cell = grid.cells[(u32)walker.row * grid.width + (u32)walker.column];
        f32 best = INFINITY;
        const PathObstacle *hit = nullptr;
        for (u32 i = 0; i < cell.count; ++i) {
            const PathObstacle &o = cell.first[i];
            const MathVec2 d = {start.x - o.x, start.y - o.y};
            const f32 b = d.x * move.x + d.y * move.y;
            if (b >= 0) continue; // not approached
            const f32 reach = o.radius + radius;
            const f32 distSq = d.x * d.x + d.y * d.y;
            if (distSq < reach * reach) {
                *obstacleCenter = {o.x, o.y};
                *obstacleRadius = o.radius;
                return 0;
            }
            const f32 c = distSq - reach * reach;
            // Solves |d + t * move| = reach for the smaller t. With d = (-10, 0), move = (4, 0)
            // and reach 2: a = 16, b = -40, c = 96, disc = 64, so t = (40 - 8) / 16 = 2, where the
            // mover is 8 units on and touches the circle.
            const f32 disc = b * b - a * c;
            f32 t = disc > 0 ? (-b - std::sqrt(disc)) / a : INFINITY;
            if (t < 0) t = INFINITY;
            if (t < best) best = t, hit = &o;
        }
        // The first cell with a hit ends the walk; circles compete for the smallest t within that
        // cell.
        if (hit) {
            *obstacleCenter = {hit->x, hit->y};
            *obstacleRadius = hit->radius;
            return best;
        }
    } while (GridWalkerNextCell(&walker));
    return INFINITY;
}

f32 PathQueryObstacle(const PathState *path, const MapRect &rect, MathVec2 start, MathVec2 move, f32 radius,
                      const MapRect &searchRect, MathVec2 *obstacleCenter, f32 *obstacleRadius) {
    return PathObstacleQuery(path->staticData->grid, rect, start, move, radius, searchRect, obstacleCenter,
                             obstacleRadius);
}
