/*
 * Sizes, fills and queries the terrain's per-point data. TrnMapInit has to run first, because the
 * readers take their sizes from it: the dimensions set there decide how many bytes a grid or
 * variation read consumes and how many shadow entries are read, and the data itself carries no
 * such count. The readers take chunk after chunk through a cursor that moves only when the read
 * succeeds. The chunk height ranges are derived from the height grid, so they have to be
 * recomputed after the heights change and before TrnChunkBox reads them.
 */
#include "engine/map/terrain/trnmap.h"

#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trnterrain.h"

#include "engine/map/services/msbytes.h"

#include <cstring>

void TrnMapInit(TrnMapMgr *mgr, const TrnDims &dims) {
    mgr->dims = dims;
    mgr->heights.Init(dims);
    mgr->tiles.Init(dims);
    mgr->intensity.Init(dims);
    // The dimensions are expected in whole chunks, as the divisions drop any remainder. A map of
    // 64 x 96 cells has 2 * 3 = 6 chunks.
    const u32 chunks = (dims.x / CHUNK_SIZE) * (dims.y / CHUNK_SIZE);
    mgr->ranges.SetCount(chunks);
    mgr->ranges.ZeroRange(0, chunks);
    mgr->tileFlags.Clear();
    mgr->tileTypes.Clear();
    TrnShadowStoreInit(&mgr->shadows, {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE});
    mgr->variation.dims = dims;
    mgr->variation.bytes.SetCount(dims.x * dims.y / 4);
    mgr->variation.bytes.ZeroRange(0, mgr->variation.bytes.Count());
}

namespace {

// The upper bounds are exclusive and may reach dims + 1, because the grids also hold the repeated
// column dims.x and row dims.y. An empty rectangle passes, and its iterator is invalid from the
// start.
template <typename T> void CheckRect(TrnTerrain *terrain, const TrnRect &rect) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(rect.x1 <= terrain->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERTMSG(rect.y1 <= terrain->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERTMSG(rect.x0 <= rect.x1, "rect.x0 <= rect.x1");
    ASSERTMSG(rect.y0 <= rect.y1, "rect.y0 <= rect.y1");
}

} // namespace

void TerrainMapIterInit(TrnHeightIter *iter, TrnTerrain *terrain, const TrnRect &rect) {
    CheckRect<f32>(terrain, rect);
    iter->Init(&terrain->mapMgr.heights, rect);
}

void TerrainTileIterInit(TrnTileIter *iter, TrnTerrain *terrain, const TrnRect &rect) {
    CheckRect<u8>(terrain, rect);
    iter->Init(&terrain->mapMgr.tiles, rect);
}

// Reads point by point through At because the grid is stored in cells, while the output is plain
// rows. The repeated edge column and row are left out.
void TrnGetHeights(TrnMapMgr *mgr, TrnDims *dims, TArray<f32> *heights) {
    *dims = mgr->dims;
    heights->SetCount(mgr->dims.x * mgr->dims.y);
    f32 *out = heights->Ptr();
    for (u32 y = 0; y < mgr->dims.y; ++y)
        for (u32 x = 0; x < mgr->dims.x; ++x) *out++ = mgr->heights.At(x, y);
}

// Chunk rows count downwards from the top edge of rect, so a larger cy gives a smaller y. The z
// extent is 0 to 0 until the ranges have been computed.
void TrnChunkBox(const TrnMapMgr *mgr, const TrnWorldRect &rect, u32 cx, u32 cy, TrnBox *box) {
    const f32 side = (f32)(CHUNK_SIZE * TRN_XY_DIST);
    box->x0 = rect.x0 + (f32)cx * side;
    box->x1 = box->x0 + side;
    box->y1 = rect.y1 - (f32)cy * side;
    box->y0 = box->y1 - side;
    const TrnHeightRange &range = mgr->ranges[cy * (mgr->dims.x / CHUNK_SIZE) + cx];
    box->z0 = range.min;
    box->z1 = range.max;
}

void TrnHeightRangeUpdate(TrnMapMgr *mgr, const TrnRect &chunks) {
    const u32 chunksX = mgr->dims.x / CHUNK_SIZE;
    for (u32 cy = chunks.y0; cy < chunks.y1; ++cy)
        for (u32 cx = chunks.x0; cx < chunks.x1; ++cx) {
            // Starting from the infinities lets the first height set both limits.
            f32 lo = __builtin_inff(), hi = -__builtin_inff();
            TrnHeightIter iter;
            // A chunk spans 33 x 33 points, because its last cells end on the next chunk's first
            // points. Chunk 0 reads columns 0 to 32, so a changed height in column 32 affects the
            // ranges of chunks 0 and 1 alike. The last chunks read the repeated edge, which must
            // be up to date.
            iter.Init(&mgr->heights, {cx * CHUNK_SIZE, cy * CHUNK_SIZE, cx * CHUNK_SIZE + CHUNK_SIZE + 1,
                                      cy * CHUNK_SIZE + CHUNK_SIZE + 1});
            for (; iter.Valid(); iter.Next()) {
                const f32 h = iter.Value();
                lo = h < lo ? h : lo;
                hi = h > hi ? h : hi;
            }
            mgr->ranges[cy * chunksX + cx] = {lo, hi};
        }
}

void TrnHeightRangeUpdateAll(TrnMapMgr *mgr) {
    TrnHeightRangeUpdate(mgr, {0, 0, mgr->dims.x / CHUNK_SIZE, mgr->dims.y / CHUNK_SIZE});
}

bool TrnGridReadFloats(TrnGrid<f32> *grid, const u8 **cursor, const u8 *end) {
    return grid->ReadChunks(cursor, end);
}

bool TrnGridReadBytes(TrnGrid<u8> *grid, const u8 **cursor, const u8 *end) {
    return grid->ReadChunks(cursor, end);
}

void TrnTileSetFlags(TrnMapMgr *mgr, u32 count, const u32 *values) {
    mgr->tileFlags.Truncate(0);
    mgr->tileFlags.AddCount(values, count);
}

void TrnTileSetTypes(TrnMapMgr *mgr, u32 count, const u8 *types) {
    mgr->tileTypes.Truncate(0);
    mgr->tileTypes.AddCount(types, count);
}

u32 TrnGetTileFlagsAt(TrnTerrain *terrain, u32 x, u32 y) {
    ASSERTMSG(terrain, "terrain");
    TrnMapMgr &mgr = terrain->mapMgr;
    const u32 tileId = mgr.tiles.At(x, y);
    ASSERTMSG(tileId < mgr.GetTileCount(), "tileId < terrain->mapMgr.GetTileCount()");
    // The flag table may be shorter than the type table, which is what bounds the tile id. A tile
    // without an entry has no flags.
    return tileId < mgr.tileFlags.Count() ? mgr.tileFlags[tileId] : 0;
}

const u32 *TrnGetTileFlags(TrnTerrain *terrain, u32 *count) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(count, "count");
    *count = terrain->mapMgr.GetTileCount();
    return terrain->mapMgr.tileFlags.Ptr();
}

// Turns chunk order into plain rows. Each chunk supplies 32 rows of 8 bytes. With dims.x = 64 the
// pitch is 16, so row 2 of chunk (1, 0) goes to byte 2 * 16 + 8 = 40.
bool TrnVariationGridRead(TrnVariationGrid *grid, const u8 **cursor, const u8 *end) {
    const u32 bytes = grid->dims.x * grid->dims.y / 4;
    if ((u32)(end - *cursor) < bytes) return false;
    const u32 pitch = grid->dims.x / 4, chunksX = grid->dims.x / CHUNK_SIZE,
              chunksY = grid->dims.y / CHUNK_SIZE;
    constexpr u32 CHUNK_ROW_BYTES = CHUNK_SIZE / 4;
    for (u32 cy = 0; cy < chunksY; ++cy)
        for (u32 cx = 0; cx < chunksX; ++cx)
            for (u32 r = 0; r < CHUNK_SIZE; ++r) {
                memcpy(grid->bytes.Ptr() + (size_t)(cy * CHUNK_SIZE + r) * pitch + cx * CHUNK_ROW_BYTES,
                       *cursor, CHUNK_ROW_BYTES);
                *cursor += CHUNK_ROW_BYTES;
            }
    return true;
}

u32 TrnVariationGet(const TrnVariationGrid *grid, u32 x, u32 y) {
    // Four cells share a byte, lowest bits first. With dims.x = 64, cell (6, 1) has index 70, so
    // it is in byte 17, shifted right by 2 * 2 = 4.
    const u32 index = y * grid->dims.x + x;
    return grid->bytes[index / 4] >> (2 * (x % 4)) & 3;
}

// ---- the shadow store
// ----------------------------------------------------------------------------------------

void TrnShadowStoreInit(TrnShadowStore *store, const TrnDims &chunkDims) {
    store->chunksX = chunkDims.x;
    store->chunksY = chunkDims.y;
    const u32 count = chunkDims.x * chunkDims.y;
    store->cellMasks.SetCount(count * TRN_SHADOW_CELL_MASK_BYTES);
    store->cellMasks.ZeroRange(0, store->cellMasks.Count());
    store->entries.SetCount(count);
    // The cell mask pointers lead into cellMasks, so that array must keep its size and place for
    // as long as the entries are used.
    for (u32 i = 0; i < count; ++i)
        store->entries[i] = {0, nullptr, store->cellMasks.Ptr() + (size_t)i * TRN_SHADOW_CELL_MASK_BYTES};
    store->m_shadowData.Clear();
}

bool TrnShadowStoreRead(TrnShadowStore *store, const u8 **cursor, const u8 *end) {
    const u8 *at = *cursor;
    store->m_shadowData.Truncate(0);
    TArray<u32> offsets(32);
    for (u32 i = 0; i < store->entries.Count(); ++i) {
        // Every entry is checked against the record's end: the byte count, its bytes and the cell mask.
        if ((u32)(end - at) < 4) return false;
        const u32 bytes = MsReadU32(at);
        at += 4;
        // The sum is made in 64 bits because a byte count near the u32 limit would wrap.
        // 0xFFFFFFFF + 128 would become 127 and pass.
        if ((u64)(end - at) < (u64)bytes + TRN_SHADOW_CELL_MASK_BYTES) return false;
        // Offsets are kept for now because a later AddCount may move the array and leave earlier
        // pointers dangling.
        offsets.Add(store->m_shadowData.Count());
        store->entries[i].bytes = bytes;
        store->m_shadowData.AddCount(at, bytes);
        at += bytes;
        memcpy(store->entries[i].cellMask, at, TRN_SHADOW_CELL_MASK_BYTES);
        at += TRN_SHADOW_CELL_MASK_BYTES;
    }
    // The array no longer moves: offsets become pointers.
    for (u32 i = 0; i < store->entries.Count(); ++i)
        store->entries[i].compressed = store->m_shadowData.Ptr() + offsets[i];
    *cursor = at;
    return true;
}

// Writes the layout that TrnShadowStoreRead takes, with the byte count's lowest byte first: 0x1234
// becomes 34 12 00 00.
void TrnShadowStoreWrite(const TrnShadowStore *store, TArray<u8> *output) {
    for (u32 i = 0; i < store->entries.Count(); ++i) {
        const TrnShadowEntry &entry = store->entries[i];
        const u8 count[4] = {(u8)entry.bytes, (u8)(entry.bytes >> 8), (u8)(entry.bytes >> 16),
                             (u8)(entry.bytes >> 24)};
        output->AddCount(count, 4);
        // After TrnShadowStoreInit an entry has no bytes and a null pointer, so there is nothing
        // to append.
        if (entry.bytes) output->AddCount(entry.compressed, entry.bytes);
        output->AddCount(entry.cellMask, TRN_SHADOW_CELL_MASK_BYTES);
    }
}

bool TrnShadowStoreGetMask(const TrnShadowStore *store, u32 cx, u32 cy, u8 *mask) {
    const u32 index = cy * store->chunksX + cx;
    ASSERTMSG(index < store->entries.Count(), "index < m_entries.Count()");
    const TrnShadowEntry &entry = store->entries[index];
    return TrnShadowDecode(entry.compressed, entry.bytes, mask, TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_PITCH,
                           TRN_SHADOW_ROWS);
}

void TrnShadowStoreSetDefault(TrnShadowStore *store) {
    TArray<u8> zero;
    zero.SetCount(TRN_SHADOW_MASK_BYTES);
    zero.ZeroRange(0, zero.Count());
    // The buffer starts at the size of the raw mask, as the limit for the encoder, and is cut to
    // the encoded length before the entries take its address.
    store->m_shadowData.SetCount(TRN_SHADOW_MASK_BYTES);
    u32 bytes = 0;
    const bool result =
        TrnShadowEncode(zero.Ptr(), TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_PITCH, TRN_SHADOW_ROWS,
                        store->m_shadowData.Ptr(), TRN_SHADOW_MASK_BYTES, &bytes);
    ASSERTMSG(result, "result");
    store->m_shadowData.Truncate(bytes);
    store->cellMasks.ZeroRange(0, store->cellMasks.Count());
    for (u32 i = 0; i < store->entries.Count(); ++i) {
        TrnShadowEntry &entry = store->entries[i];
        entry.bytes = bytes;
        entry.compressed = store->m_shadowData.Ptr();
    }
}
