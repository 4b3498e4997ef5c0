// Walks, in order, the cells of a uniform rectangular grid that a segment or a ray crosses. Rows count from
// the grid rectangle's maximum y (row 0 is the top strip), columns from its minimum x. A ray leaving a cell
// exactly through a corner moves vertically first; a segment ends when no edge of its current cell lies
// within the remaining distance.
//
//   GridWalkerInit(&walker, rect, {columns, rows});
//   if (GridWalkerStartSegment(&walker, from, to)) do { ... walker.column, walker.row ... }
//   while (GridWalkerNextCell(&walker));
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"

struct GridRect {
    f32 minX, minY, maxX, maxY;
};

struct GridDims {
    i32 columns, rows;
};

// A directed edge: origin and vector.
struct GridEdge {
    f32 originX, originY, vectorX, vectorY;
};

// The current cell's edges, in this order.
constexpr u32 GRID_EDGE_TOP = 0;
constexpr u32 GRID_EDGE_BOTTOM = 1;
constexpr u32 GRID_EDGE_LEFT = 2;
constexpr u32 GRID_EDGE_RIGHT = 3;

struct GridWalker {
    u32 rangeLimited;   // a ray's walk stays inside the cell range
    i32 x0, y0, x1, y1; // cell range: columns x0 .. x1 - 1, rows y0 .. y1 - 1
    f32 remaining;      // distance left along the direction (+infinity for rays)
    GridDims dims;      // columns, rows
    GridRect grid;      // the grid rectangle
    f32 pointX, pointY; // current point
    f32 dirX, dirY;     // direction
    i32 column, row;    // current cell; tests compare them as unsigned values
    GridEdge edges[4];  // the current cell's edges: top, bottom, left, right
    f32 cellWidth, cellHeight;
};

// The directed edges of a rectangle: top, bottom, left, right.
void GridCellEdges(const GridRect &rect, GridEdge edges[4]);

void GridWalkerInit(GridWalker *walker, const GridRect &grid, GridDims dims);
// Direction (to - from) normalised and remaining distance |to - from| (both zero for a zero-length segment);
// the range limit is left as it is. Whether a first cell exists.
bool GridWalkerStartSegment(GridWalker *walker, MathVec2 from, MathVec2 to);
// A ray from start along direction (not normalised: distances are in multiples of its length), limited to the
// cells that cover the limit rectangle clipped to the grid. Whether a first cell exists.
bool GridWalkerStartRay(GridWalker *walker, MathVec2 start, MathVec2 direction, const GridRect &limit);
// Moves to the next cell crossed; whether the walk continues.
bool GridWalkerNextCell(GridWalker *walker);
// The current cell's rectangle.
GridRect GridWalkerGetCellRect(const GridWalker *walker);
