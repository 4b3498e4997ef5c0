// The terrain's map manager (mapMgr): the per-point data the Terrain chunk fills and that texturing, queries,
// path building and ground cover read: the height field with each chunk's height range, the tile grid with
// its tile tables, the intensity grid, the variation grid and the shadow store.
//
// A grid holds one value per point for 0 <= x <= dims.x and 0 <= y <= dims.y, stored as cells of 32 x 32
// values, one cell per chunk in chunk order, plus one extra column and one extra row of cells; the values
// of column dims.x repeat column dims.x - 1 and those of row dims.y repeat row dims.y - 1.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/map/terrain/trncodecheight.h"
#include "engine/services/grid/griditer.h"

#include <cstring>

struct TrnTerrain;

// A rectangle of points, chunks or cells: x0..x1 - 1 by y0..y1 - 1.
struct TrnRect {
    u32 x0, y0, x1, y1;
};
// A rectangle in world units; y1 is the top edge.
struct TrnWorldRect {
    f32 x0, y0, x1, y1;
};
struct TrnBox {
    f32 x0, y0, z0, x1, y1, z1;
};
struct TrnHeightRange {
    f32 min, max;
};

template <typename T> class TrnGrid {
public:
    void Init(const TrnDims &dims) {
        m_dims = dims;
        m_cellsX = dims.x / CHUNK_SIZE + 1;
        m_cellsY = dims.y / CHUNK_SIZE + 1;
        m_values.SetCount(m_cellsX * m_cellsY * CHUNK_SIZE * CHUNK_SIZE);
        m_values.ZeroRange(0, m_values.Count());
    }
    u32 CellCount() const { return m_cellsX * m_cellsY; }
    T *Cell(u32 cx, u32 cy) {
        return m_values.Ptr() + (size_t)(cy * m_cellsX + cx) * CHUNK_SIZE * CHUNK_SIZE;
    }
    T &At(u32 x, u32 y) {
        return Cell(x >> CHUNK_SIZE_LOG2,
                    y >> CHUNK_SIZE_LOG2)[(y & (CHUNK_SIZE - 1)) * CHUNK_SIZE + (x & (CHUNK_SIZE - 1))];
    }
    // The repeated last column and row, from the real cells.
    void CopyEdges() {
        const u32 lastX = m_cellsX - 1, lastY = m_cellsY - 1;
        for (u32 cy = 0; cy < lastY; ++cy) {
            const T *from = Cell(lastX - 1, cy);
            T *to = Cell(lastX, cy);
            for (u32 r = 0; r < CHUNK_SIZE; ++r) to[r * CHUNK_SIZE] = from[r * CHUNK_SIZE + CHUNK_SIZE - 1];
        }
        for (u32 cx = 0; cx <= lastX; ++cx) {
            const T *from = Cell(cx, lastY - 1);
            T *to = Cell(cx, lastY);
            for (u32 c = 0; c < CHUNK_SIZE; ++c) to[c] = from[(CHUNK_SIZE - 1) * CHUNK_SIZE + c];
        }
    }
    // dims.x * dims.y values, chunk after chunk (1024 each, row-major), then the edges. False when the
    // bytes before end are too few.
    bool ReadChunks(const u8 **cursor, const u8 *end) {
        const u64 bytes = (u64)m_dims.x * m_dims.y * sizeof(T);
        if ((u64)(end - *cursor) < bytes) return false;
        const u32 chunksX = m_cellsX - 1, chunksY = m_cellsY - 1;
        for (u32 cy = 0; cy < chunksY; ++cy)
            for (u32 cx = 0; cx < chunksX; ++cx) {
                memcpy(Cell(cx, cy), *cursor, CHUNK_SIZE * CHUNK_SIZE * sizeof(T));
                *cursor += CHUNK_SIZE * CHUNK_SIZE * sizeof(T);
            }
        CopyEdges();
        return true;
    }
    const TrnDims &Dims() const { return m_dims; }
    // The cells as a grid cursor sees them: blocks of one cell each, m_cellsX a row.
    T *Blocks() { return m_values.Ptr(); }
    u32 BlocksPerRow() const { return m_cellsX; }

private:
    TrnDims m_dims{};
    u32 m_cellsX = 0, m_cellsY = 0;
    TArray<T> m_values{4096};
};

// Visits x0..x1 - 1 of row y0, then of row y0 + 1, up to row y1 - 1, run by run inside the cells.
template <typename T> class TrnGridIter {
    static_assert(GRID_ITER_BLOCK == CHUNK_SIZE, "the grid cursor's blocks are the grid's cells");

public:
    void Init(TrnGrid<T> *grid, const TrnRect &rect) {
        m_rect = rect;
        m_cursor.blocks = grid->Blocks();
        m_cursor.blockCount = grid->CellCount();
        m_cursor.blocksPerRow = grid->BlocksPerRow();
        m_cursor.rowEnd = rect.x1;
        m_value = nullptr;
        if (rect.x0 < rect.x1 && rect.y0 < rect.y1) Seek(rect.x0, rect.y0);
    }
    bool Valid() const { return m_value != nullptr; }
    T &Value() const { return *m_value; }
    u32 X() const { return m_x; }
    u32 Y() const { return m_y; }
    void Next() {
        if (m_value != m_cursor.runLast) {
            ++m_value, ++m_x;
            return;
        }
        if (m_x + 1 < m_rect.x1) {
            Seek(m_x + 1, m_y);
        } else if (m_y + 1 < m_rect.y1) {
            Seek(m_rect.x0, m_y + 1);
        } else {
            m_value = nullptr;
        }
    }

private:
    void Seek(u32 x, u32 y) {
        GridIterSeek(&m_cursor, x, y);
        m_x = m_cursor.x, m_y = m_cursor.y;
        m_value = m_cursor.cell;
    }
    GridIterCursor<T> m_cursor;
    TrnRect m_rect{};
    u32 m_x = 0, m_y = 0;
    T *m_value = nullptr;
};
using TrnHeightIter = TrnGridIter<f32>;
using TrnTileIter = TrnGridIter<u8>;

// One chunk's compressed shadow mask and its cell mask (one bit per cell).
struct TrnShadowEntry {
    u32 bytes;
    const u8 *compressed;
    u8 *cellMask;
};
static_assert(sizeof(void *) != 8 || sizeof(TrnShadowEntry) == 24);
constexpr u32 TRN_SHADOW_CELL_MASK_BYTES = 128;

struct TrnShadowStore {
    TArray<TrnShadowEntry> entries{32};
    u32 chunksX = 0, chunksY = 0;
    TArray<u8> cellMasks{4096};
    TArray<u8> m_shadowData{256};
};

void TrnShadowStoreInit(TrnShadowStore *store, const TrnDims &chunkDims);
// Entries in chunk order: byte count, the compressed bytes, the cell mask. False when an entry runs past end
// (the store is then left with empty entries).
bool TrnShadowStoreRead(TrnShadowStore *store, const u8 **cursor, const u8 *end);
void TrnShadowStoreWrite(const TrnShadowStore *store, TArray<u8> *output);
// Decodes a chunk's mask into 9,248 bytes.
bool TrnShadowStoreGetMask(const TrnShadowStore *store, u32 cx, u32 cy, u8 *mask);
// One all-zero mask shared by every entry, zeroed cell masks.
void TrnShadowStoreSetDefault(TrnShadowStore *store);

struct TrnVariationGrid {
    TrnDims dims{};
    TArray<u8> bytes{4096}; // row-major, dims.x / 4 bytes a row, 2 bits a cell
};

class TrnMapMgr {
public:
    u32 GetTileCount() const { return tileTypes.Count(); }

    TrnDims dims{};
    TrnGrid<f32> heights;
    TArray<TrnHeightRange> ranges{64}; // one per chunk, in chunk order
    TrnGrid<u8> tiles;
    TArray<u32> tileFlags{64};
    TArray<u8> tileTypes{64};
    TrnGrid<u8> intensity;
    TrnShadowStore shadows;
    TrnVariationGrid variation;
};

// Surface types of the tile flags: bits 2-5.
constexpr u32 TRN_TILE_FLAG_SURFACE_MASK = 0x3C;

void TrnMapInit(TrnMapMgr *mgr, const TrnDims &dims);
void TerrainMapIterInit(TrnHeightIter *iter, TrnTerrain *terrain, const TrnRect &rect);
void TerrainTileIterInit(TrnTileIter *iter, TrnTerrain *terrain, const TrnRect &rect);
// dims.x * dims.y heights, row-major from row 0.
void TrnGetHeights(TrnMapMgr *mgr, TrnDims *dims, TArray<f32> *heights);
void TrnChunkBox(const TrnMapMgr *mgr, const TrnWorldRect &rect, u32 cx, u32 cy, TrnBox *box);
void TrnHeightRangeUpdate(TrnMapMgr *mgr, const TrnRect &chunks);
void TrnHeightRangeUpdateAll(TrnMapMgr *mgr);
bool TrnGridReadFloats(TrnGrid<f32> *grid, const u8 **cursor, const u8 *end);
bool TrnGridReadBytes(TrnGrid<u8> *grid, const u8 **cursor, const u8 *end);
void TrnTileSetFlags(TrnMapMgr *mgr, u32 count, const u32 *values);
void TrnTileSetTypes(TrnMapMgr *mgr, u32 count, const u8 *types);
// The tile flags of the tile under a point.
u32 TrnGetTileFlagsAt(TrnTerrain *terrain, u32 x, u32 y);
const u32 *TrnGetTileFlags(TrnTerrain *terrain, u32 *count);
bool TrnVariationGridRead(TrnVariationGrid *grid, const u8 **cursor, const u8 *end);
// The 2-bit variation of a cell.
u32 TrnVariationGet(const TrnVariationGrid *grid, u32 x, u32 y);
