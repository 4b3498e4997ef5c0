// A cursor over a grid stored in square blocks: blocks of GRID_ITER_BLOCK x GRID_ITER_BLOCK cells, the cells
// row-major within a block, the blocks row-major with a given number of blocks per row (the layout of the
// map's terrain-aligned grids). Seeking a cell finds its block and the run of cells that follows it in memory
// on the same row: up to the end of the block's row or of the visited rectangle, whichever comes first.
//
//   GridIterSeek(&cursor, x, y);  ... cursor.cell[0 .. cursor.run - 1] are cells x .. x + run - 1 of row y
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"

constexpr u32 GRID_ITER_BLOCK_LOG2 = 5;
constexpr u32 GRID_ITER_BLOCK = 1u << GRID_ITER_BLOCK_LOG2;

template <typename T> struct GridIterCursor {
    // The grid.
    T *blocks = nullptr;
    u32 blockCount = 0;
    u32 blocksPerRow = 0;
    // One past the last column a run may reach (the visited rectangle's right edge).
    u32 rowEnd = 0;
    // Where the cursor stands: the cell, its block's index, the cell's address, the cells of the run from it
    // and the run's last cell.
    u32 x = 0, y = 0;
    u32 slot = 0;
    T *cell = nullptr;
    u32 run = 0;
    T *runLast = nullptr;
};

// Moves the cursor to cell (x, y), which lies left of rowEnd. A cell whose block index is at or past the
// block count restarts the cursor at (0, 0).
template <typename T> void GridIterSeek(GridIterCursor<T> *cursor, u32 x, u32 y) {
    ASSERTMSG(cursor->blocks && cursor->blocksPerRow, "cursor->blocks && cursor->blocksPerRow");
    u32 index = (x >> GRID_ITER_BLOCK_LOG2) + (y >> GRID_ITER_BLOCK_LOG2) * cursor->blocksPerRow;
    if (index >= cursor->blockCount) x = y = index = 0;
    ASSERTMSG(index < cursor->blockCount, "index < m_count");
    const u32 inX = x & (GRID_ITER_BLOCK - 1), inY = y & (GRID_ITER_BLOCK - 1);
    cursor->x = x, cursor->y = y;
    cursor->slot = index;
    cursor->cell = cursor->blocks + (size_t)index * GRID_ITER_BLOCK * GRID_ITER_BLOCK + inY * GRID_ITER_BLOCK + inX;
    const u32 toRowEnd = cursor->rowEnd > x ? cursor->rowEnd - x : 1;
    cursor->run = toRowEnd < GRID_ITER_BLOCK - inX ? toRowEnd : GRID_ITER_BLOCK - inX;
    cursor->runLast = cursor->cell + (cursor->run - 1);
}
