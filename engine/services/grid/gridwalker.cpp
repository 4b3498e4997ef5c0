/*
 * Traces a line through a grid by intersecting it with the edges of the cell it is in. Both start
 * functions set point, direction and remaining distance, then share one entry step that moves an
 * outside start onto the grid's border, derives the cell from the point and builds its edges. Each
 * further step crosses one edge, changes the column or row by one and shifts the edges along, so
 * point, cell and edges must change together.
 */
#include "engine/services/grid/gridwalker.h"

#include <cmath>
#include <limits>

namespace {

// Where the ray p + t d meets the edge o + s v with 0 <= s <= 1 and 0 <= t <= limit; false when it does
// not, or runs parallel to it.
bool RayEdgeCrossing(f32 px, f32 py, f32 dx, f32 dy, const GridEdge &edge, f32 limit, f32 *t) {
    // Cross products solve p + t d = o + s v. From (1, 1) along (1, 0), an edge at (4, 4) with
    // vector (0, -4) gives denominator 4, s = 3 / 4 and t = 12 / 4 = 3.
    const f32 denominator = dy * edge.vectorX - dx * edge.vectorY;
    if (denominator == 0) return false;
    const f32 ox = edge.originX - px, oy = edge.originY - py;
    const f32 s = (dx * oy - dy * ox) / denominator;
    const f32 tt = (oy * edge.vectorX - ox * edge.vectorY) / denominator;
    // Written as a negated conjunction so that a NaN in s or t also counts as a miss.
    if (!(s >= 0 && s <= 1 && tt >= 0 && tt <= limit)) return false;
    *t = tt;
    return true;
}

// The crossing of the four edges with the smallest t not above the remaining distance.
bool GridWalkerNearestEdgeHit(const GridWalker *walker, const GridEdge edges[4], f32 *t) {
    bool found = false;
    for (u32 i = 0; i < 4; ++i) {
        f32 hit;
        if (!RayEdgeCrossing(walker->pointX, walker->pointY, walker->dirX, walker->dirY, edges[i],
                             walker->remaining, &hit))
            continue;
        // A line through the grid meets its outline on entry and again on exit; the smaller t is
        // the entry.
        if (!found || hit < *t) *t = hit;
        found = true;
    }
    return found;
}

// A crossing of the current cell's edge within the remaining distance moves the point there.
bool GridWalkerCrossEdge(GridWalker *walker, u32 edge) {
    f32 t;
    if (!RayEdgeCrossing(walker->pointX, walker->pointY, walker->dirX, walker->dirY, walker->edges[edge],
                         walker->remaining, &t))
        return false;
    walker->pointX += t * walker->dirX;
    walker->pointY += t * walker->dirY;
    walker->remaining -= t;
    return true;
}

bool InRange(const GridWalker *walker) {
    return walker->column >= walker->x0 && walker->column < walker->x1 && walker->row >= walker->y0 &&
           walker->row < walker->y1;
}

bool GridWalkerEnterGrid(GridWalker *walker) {
    const GridRect &g = walker->grid;
    const bool inside = walker->pointX >= g.minX && walker->pointX < g.maxX && walker->pointY >= g.minY &&
                        walker->pointY < g.maxY;
    if (!inside) {
        if (walker->dirX == 0 && walker->dirY == 0) return false;
        GridEdge outer[4];
        GridCellEdges(g, outer);
        f32 t;
        if (!GridWalkerNearestEdgeHit(walker, outer, &t)) return false;
        walker->remaining -= t;
        walker->pointX += t * walker->dirX;
        walker->pointY += t * walker->dirY;
    }
    // Rounding can leave the computed hit slightly outside the grid, which would give a cell index
    // of -1.
    walker->pointX = std::fmin(std::fmax(walker->pointX, g.minX), g.maxX);
    walker->pointY = std::fmin(std::fmax(walker->pointY, g.minY), g.maxY);
    walker->column = (i32)std::floor((walker->pointX - g.minX) / walker->cellWidth);
    walker->row = (i32)std::floor((g.maxY - walker->pointY) / walker->cellHeight);
    // A point exactly on the maximum x or minimum y belongs to the last cell: with 4 columns of
    // width 10 from 0, x = 40 gives 4 and is lowered to 3.
    if (walker->column > walker->dims.columns - 1) walker->column = walker->dims.columns - 1;
    if (walker->row > walker->dims.rows - 1) walker->row = walker->dims.rows - 1;
    if (walker->rangeLimited && !InRange(walker)) return false;
    GridRect cell;
    cell.minX = g.minX + (f32)walker->column * walker->cellWidth;
    cell.maxX = cell.minX + walker->cellWidth;
    cell.maxY = g.maxY - (f32)walker->row * walker->cellHeight;
    cell.minY = cell.maxY - walker->cellHeight;
    GridCellEdges(cell, walker->edges);
    return true;
}

// All cells have the same size, so only the origins move and the edge vectors stay valid.
void ShiftEdges(GridWalker *walker, f32 dx, f32 dy) {
    for (GridEdge &edge : walker->edges) {
        edge.originX += dx;
        edge.originY += dy;
    }
}

} // namespace

void GridCellEdges(const GridRect &r, GridEdge edges[4]) {
    const f32 w = r.maxX - r.minX, h = r.maxY - r.minY;
    edges[GRID_EDGE_TOP] = {r.minX, r.maxY, w, 0};
    edges[GRID_EDGE_BOTTOM] = {r.maxX, r.minY, -w, 0};
    edges[GRID_EDGE_LEFT] = {r.minX, r.minY, 0, h};
    edges[GRID_EDGE_RIGHT] = {r.maxX, r.maxY, 0, -h};
}

void GridWalkerInit(GridWalker *walker, const GridRect &grid, GridDims dims) {
    *walker = GridWalker{};
    walker->grid = grid;
    walker->dims = dims;
    walker->rangeLimited = 0;
    walker->cellWidth = (grid.maxX - grid.minX) / (f32)dims.columns;
    walker->cellHeight = (grid.maxY - grid.minY) / (f32)dims.rows;
}

bool GridWalkerStartSegment(GridWalker *walker, MathVec2 from, MathVec2 to) {
    const f32 dx = to.x - from.x, dy = to.y - from.y;
    const f32 length = std::sqrt(dx * dx + dy * dy);
    walker->pointX = from.x;
    walker->pointY = from.y;
    if (length > 0) {
        walker->dirX = dx / length;
        walker->dirY = dy / length;
    } else {
        // With no direction the walk yields at most the cell holding the point, since the next
        // step finds no edge to cross.
        walker->dirX = walker->dirY = 0;
    }
    walker->remaining = length;
    return GridWalkerEnterGrid(walker);
}

bool GridWalkerStartRay(GridWalker *walker, MathVec2 start, MathVec2 direction, const GridRect &limit) {
    const GridRect &g = walker->grid;
    walker->rangeLimited = 1;
    walker->remaining = std::numeric_limits<f32>::infinity();
    walker->pointX = start.x;
    walker->pointY = start.y;
    walker->dirX = direction.x;
    walker->dirY = direction.y;
    // Floor for the first and ceil for the end index include partly covered cells: with cells of
    // 10 from 0, a limit from 25 to 47 gives columns 2 to 4. Rows count downwards, so y0 comes
    // from the limit's maximum y.
    walker->x0 = (i32)std::floor((std::fmax(limit.minX, g.minX) - g.minX) / walker->cellWidth);
    walker->y0 = (i32)std::floor((g.maxY - std::fmin(limit.maxY, g.maxY)) / walker->cellHeight);
    walker->x1 = (i32)std::ceil((std::fmin(limit.maxX, g.maxX) - g.minX) / walker->cellWidth);
    walker->y1 = (i32)std::ceil((g.maxY - std::fmax(limit.minY, g.minY)) / walker->cellHeight);
    return GridWalkerEnterGrid(walker);
}

bool GridWalkerNextCell(GridWalker *walker) {
    bool moved = false;
    // Only edges the direction points towards are tried; otherwise the edge just crossed would be
    // hit again at t = 0. After an exact corner, the following call makes the horizontal move at t
    // = 0.
    if (walker->dirY > 0 && GridWalkerCrossEdge(walker, GRID_EDGE_TOP)) {
        walker->row -= 1;
        ShiftEdges(walker, 0, walker->cellHeight);
        moved = true;
    } else if (walker->dirY < 0 && GridWalkerCrossEdge(walker, GRID_EDGE_BOTTOM)) {
        walker->row += 1;
        ShiftEdges(walker, 0, -walker->cellHeight);
        moved = true;
    }
    if (!moved) {
        if (walker->dirX > 0 && GridWalkerCrossEdge(walker, GRID_EDGE_RIGHT)) {
            walker->column += 1;
            ShiftEdges(walker, walker->cellWidth, 0);
        } else if (walker->dirX < 0 && GridWalkerCrossEdge(walker, GRID_EDGE_LEFT)) {
            walker->column -= 1;
            ShiftEdges(walker, -walker->cellWidth, 0);
        } else {
            return false;
        }
    }
    if (walker->rangeLimited) return InRange(walker);
    // As unsigned, an index of -1 becomes a huge value, so one comparison rejects both sides.
    return (u32)walker->column < (u32)walker->dims.columns && (u32)walker->row < (u32)walker->dims.rows;
}

GridRect GridWalkerGetCellRect(const GridWalker *walker) {
    // Relies on each edge's origin being a corner that lies on that edge, as GridCellEdges lays
    // them out.
    return {walker->edges[GRID_EDGE_LEFT].originX, walker->edges[GRID_EDGE_BOTTOM].originY,
            walker->edges[GRID_EDGE_RIGHT].originX, walker->edges[GRID_EDGE_TOP].originY};
}
