// The block-grid cursor: seeks land on the cell's address in its block, runs stop at the block's edge or at
// the row's end, and a seek past the blocks restarts at (0, 0). Checked against a grid whose every cell holds
// its own coordinates.
#include "engine/services/grid/griditer.h"

#include <gtest/gtest.h>

#include <vector>

namespace griditer_test {

// Three blocks a row, two rows of blocks; each cell holds x + 1000 y.
struct Grid {
    static constexpr u32 PER_ROW = 3, ROWS = 2;
    std::vector<u32> cells;
    Grid() : cells(PER_ROW * ROWS * GRID_ITER_BLOCK * GRID_ITER_BLOCK) {
        for (u32 y = 0; y < ROWS * GRID_ITER_BLOCK; ++y)
            for (u32 x = 0; x < PER_ROW * GRID_ITER_BLOCK; ++x) {
                const u32 block = x / 32 + (y / 32) * PER_ROW;
                cells[block * 1024 + (y % 32) * 32 + x % 32] = x + 1000 * y;
            }
    }
    GridIterCursor<u32> Cursor(u32 rowEnd) {
        GridIterCursor<u32> c;
        c.blocks = cells.data();
        c.blockCount = PER_ROW * ROWS;
        c.blocksPerRow = PER_ROW;
        c.rowEnd = rowEnd;
        return c;
    }
};

TEST(GridIter, SeekFindsTheCellAndItsRun) {
    Grid grid;
    struct Case {
        u32 x, y, rowEnd;
        u32 slot, run; // expected
        u32 wantX, wantY;
    } cases[] = {
        {0, 0, 96, 0, 32, 0, 0},       // a block's first cell: the whole block row
        {31, 0, 96, 0, 1, 31, 0},      // its last column: a run of one
        {40, 5, 96, 1, 24, 40, 5},     // inside the second block
        {40, 5, 50, 1, 10, 40, 5},     // the row ends before the block does
        {70, 63, 96, 5, 26, 70, 63},   // the last block's last row
        {65, 33, 66, 5, 1, 65, 33},    // a row end right after the cell
        {10, 64, 96, 0, 32, 0, 0},     // block index 6: past the blocks, back to (0, 0)
    };
    for (const Case &c : cases) {
        GridIterCursor<u32> cursor = grid.Cursor(c.rowEnd);
        GridIterSeek(&cursor, c.x, c.y);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " to " << c.rowEnd);
        EXPECT_EQ(cursor.slot, c.slot);
        EXPECT_EQ(cursor.x, c.wantX);
        EXPECT_EQ(cursor.y, c.wantY);
        EXPECT_EQ(cursor.run, c.run);
        EXPECT_EQ(cursor.runLast, cursor.cell + (c.run - 1));
        // Every cell of the run is the next one on the row.
        for (u32 i = 0; i < cursor.run; ++i) EXPECT_EQ(cursor.cell[i], c.wantX + i + 1000 * c.wantY) << i;
    }
}

// Walking a rectangle run by run visits each of its cells once, in row order.
TEST(GridIter, RunsCoverARectangleInRowOrder) {
    Grid grid;
    const u32 x0 = 20, x1 = 90, y0 = 30, y1 = 36;
    GridIterCursor<u32> cursor = grid.Cursor(x1);
    std::vector<u32> seen;
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = x0; x < x1; x += cursor.run) {
            GridIterSeek(&cursor, x, y);
            for (u32 i = 0; i < cursor.run; ++i) seen.push_back(cursor.cell[i]);
        }
    std::vector<u32> want;
    for (u32 y = y0; y < y1; ++y)
        for (u32 x = x0; x < x1; ++x) want.push_back(x + 1000 * y);
    EXPECT_EQ(seen, want);
}

} // namespace griditer_test
