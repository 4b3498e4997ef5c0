/*
 * Walks segments and rays over a small grid and compares the cells visited, in order, with lists
 * worked out by hand. Segment and Ray each set up a fresh walker, start it and pass the start's
 * result to Walk, which collects cells until the walker reports the end. Init has to come before a
 * start, and a start has to succeed before the current cell means anything. The last tests read
 * the walker's own fields and the geometry of single cells.
 */
#include "engine/services/grid/gridwalker.h"

#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace gridwalker_test {

namespace {

using Cells = std::vector<std::pair<int, int>>; // (column, row)

// 4 columns and 3 rows of 100-unit cells over x 0..400, y 0..300; row 0 is the strip y 200..300.
constexpr GridRect GRID{0, 0, 400, 300};
constexpr GridDims DIMS{4, 3};

// A successful start already stands in the first cell, so the cell is recorded before the first
// step. A failed start gives an empty list, which is how the cases express a miss.
Cells Walk(bool started, GridWalker *walker) {
    Cells cells;
    if (!started) return cells;
    do {
        cells.push_back({walker->column, walker->row});
        // The grid has 12 cells, so a list this long means the walk is not ending; stopping turns
        // a hang into a failed comparison.
        if (cells.size() > 64) break;
    } while (GridWalkerNextCell(walker));
    return cells;
}

Cells Segment(MathVec2 from, MathVec2 to) {
    GridWalker walker;
    GridWalkerInit(&walker, GRID, DIMS);
    return Walk(GridWalkerStartSegment(&walker, from, to), &walker);
}

Cells Ray(MathVec2 start, MathVec2 direction, GridRect limit = GRID) {
    GridWalker walker;
    GridWalkerInit(&walker, GRID, DIMS);
    return Walk(GridWalkerStartRay(&walker, start, direction, limit), &walker);
}

struct SegmentCase {
    const char *name;
    MathVec2 from, to;
    Cells cells;
};

TEST(GridWalkerTest, SegmentsVisitTheCellsTheyCrossInOrder) {
    // The second case shows how the order arises: from (350, 250) to (150, 30) the line reaches y
    // 200 at x 304.5, still in column 3, so the row changes first. It then meets x 300 at y 195, y
    // 100 at x 213.6 and x 200 at y 85, giving columns and rows in turn.
    const SegmentCase cases[] = {
        {"inside, eastward", {50, 250}, {350, 250}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"inside, westward and down", {350, 250}, {150, 30}, {{3, 0}, {3, 1}, {2, 1}, {2, 2}, {1, 2}}},
        {"enters through the west edge", {-50, 150}, {150, 150}, {{0, 1}, {1, 1}}},
        {"enters through the west edge, diagonally", {-100, 350}, {90, 150}, {{0, 0}, {0, 1}}},
        {"crosses two outer edges: enters at the nearer",
         {-100, 150},
         {500, 150},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"misses the grid", {-50, 400}, {450, 400}, {}},
        {"stops before the grid", {-100, 150}, {-10, 150}, {}},
        {"zero length inside", {150, 150}, {150, 150}, {{1, 1}}},
        {"zero length outside", {-150, 150}, {-150, 150}, {}},
        {"ends on a cell edge", {50, 150}, {200, 150}, {{0, 1}, {1, 1}, {2, 1}}},
        {"leaves the grid", {350, 50}, {550, 50}, {{3, 2}}},
    };
    for (const SegmentCase &c : cases) EXPECT_EQ(Segment(c.from, c.to), c.cells) << c.name;
}

struct RayCase {
    const char *name;
    MathVec2 start, direction;
    // The limit picks whole cells: x 120..280, y 120..180 means columns 1 and 2 of row 1. A start
    // inside the grid but outside those cells visits nothing, even when the ray points at them.
    GridRect limit;
    Cells cells;
};

TEST(GridWalkerTest, RaysWalkToTheEdgeOfTheirCellRange) {
    const RayCase cases[] = {
        // Through the corners (100, 100) and (200, 200): vertically first at each.
        {"corner exit", {50, 50}, {1, 1}, GRID, {{0, 2}, {0, 1}, {1, 1}, {1, 0}, {2, 0}}},
        {"horizontal: columns only", {50, 150}, {1, 0}, GRID, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"upward: the row decreases", {150, 50}, {0, 1}, GRID, {{1, 2}, {1, 1}, {1, 0}}},
        {"downward", {150, 250}, {0, -2}, GRID, {{1, 0}, {1, 1}, {1, 2}}},
        {"westward", {350, 50}, {-1, 0}, GRID, {{3, 2}, {2, 2}, {1, 2}, {0, 2}}},
        // On the maximum x edge: outside for the entry test, entered at distance 0 into the last column.
        {"start on the east edge", {400, 150}, {-1, 0}, GRID, {{3, 1}, {2, 1}, {1, 1}, {0, 1}}},
        {"start on the north edge", {150, 300}, {0, -1}, GRID, {{1, 0}, {1, 1}, {1, 2}}},
        {"limited to a cell range", {50, 150}, {1, 0}, {120, 120, 280, 180}, {}},
        {"starts inside the range", {150, 150}, {1, 0}, {120, 120, 280, 180}, {{1, 1}, {2, 1}}},
        {"range clipped to the grid", {50, 250}, {1, 0}, {-500, 210, 150, 900}, {{0, 0}, {1, 0}}},
        {"enters from outside", {-100, 150}, {1, 0}, GRID, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"zero direction outside", {-100, 150}, {0, 0}, GRID, {}},
    };
    for (const RayCase &c : cases) EXPECT_EQ(Ray(c.start, c.direction, c.limit), c.cells) << c.name;
}

TEST(GridWalkerTest, InitAndCellRectangles) {
    GridWalker walker;
    // 6144 units over 64 columns and 32 rows give cells of 96 by 192.
    GridWalkerInit(&walker, {-3072, -3072, 3072, 3072}, {64, 32});
    EXPECT_EQ(walker.cellWidth, 96.0f);
    EXPECT_EQ(walker.cellHeight, 192.0f);
    EXPECT_EQ(walker.rangeLimited, 0u);
    ASSERT_TRUE(GridWalkerStartSegment(&walker, {-3000, 3000}, {-3000, 2000}));
    // x -3000 is 72 units from the west edge, so column 0; y 3000 is 72 below the top, so row 0,
    // whose strip runs from 3072 down to 2880.
    GridRect cell = GridWalkerGetCellRect(&walker);
    EXPECT_EQ(cell.minX, -3072.0f);
    EXPECT_EQ(cell.maxX, -2976.0f);
    EXPECT_EQ(cell.maxY, 3072.0f);
    EXPECT_EQ(cell.minY, 2880.0f);
    ASSERT_TRUE(GridWalkerNextCell(&walker));
    cell = GridWalkerGetCellRect(&walker);
    EXPECT_EQ(walker.row, 1);
    EXPECT_EQ(cell.maxY, 2880.0f);
    EXPECT_EQ(cell.minY, 2688.0f);
    // The segment's direction is normalised and its remaining distance drops as it crosses.
    EXPECT_EQ(walker.dirY, -1.0f);
    // The first crossing is at y 2880, 120 units below the start.
    EXPECT_EQ(walker.remaining, 1000.0f - 120.0f);
    // A ray keeps its direction's length, and its remaining distance is unbounded.
    ASSERT_TRUE(GridWalkerStartRay(&walker, {0, 0}, {3, 0}, {-3072, -3072, 3072, 3072}));
    EXPECT_EQ(walker.dirX, 3.0f);
    EXPECT_EQ(walker.remaining, std::numeric_limits<f32>::infinity());
    EXPECT_EQ(walker.rangeLimited, 1u);
}

TEST(GridWalkerTest, CellEdgesAreDirectedAroundTheRectangle) {
    GridEdge edges[4];
    // The rectangle is 30 wide and 40 high. Taken as top, right, bottom, left, each edge ends
    // where the next begins, so the four run clockwise with y up.
    GridCellEdges({10, 20, 40, 60}, edges);
    auto same = [](const GridEdge &e, GridEdge want) {
        return e.originX == want.originX && e.originY == want.originY && e.vectorX == want.vectorX &&
               e.vectorY == want.vectorY;
    };
    EXPECT_TRUE(same(edges[GRID_EDGE_TOP], {10, 60, 30, 0}));
    EXPECT_TRUE(same(edges[GRID_EDGE_BOTTOM], {40, 20, -30, 0}));
    EXPECT_TRUE(same(edges[GRID_EDGE_LEFT], {10, 20, 0, 40}));
    EXPECT_TRUE(same(edges[GRID_EDGE_RIGHT], {40, 60, 0, -40}));
}

} // namespace

} // namespace gridwalker_test
