// Chunk texture steps: the shadow mask, the low-resolution blend from the tile pieces level by level, and the
// mips below texture level 3.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/trnblock.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trnterrain.h"

#include <cstring>

namespace {

// Blocks in one row of cells: at level 0, 32 cells of 8 x 8 blocks make 2048. Fewer blocks a row
// allow more rows a step.
constexpr u32 BLOCKS_PER_ROW[TILE_LEVELS] = {2048, 512, 128, 32};
constexpr u32 ROWS_PER_STEP[TILE_LEVELS] = {1, 4, 16, 32};
constexpr u32 COST_FACTOR[TILE_LEVELS] = {700, 748, 983, 1147};
// Base-layer pieces of the four variations.
constexpr u32 BASE_PIECE[4] = {12, 2, 5, 8};

i64 BlendCost(u32 level) {
    // Level 0 gives 2048 * 700 * 1 >> 10 = 1400, which is returned as 1000; the cap bounds the
    // allowance a single step can demand.
    const u32 cost = (BLOCKS_PER_ROW[level] * COST_FACTOR[level] * ROWS_PER_STEP[level]) >> 10;
    return cost < 1000 ? cost : 1000;
}

// A level outside the table, negative ones included, falls back to the coarsest, so the result can
// index the level tables.
u32 StartLevel(const TrnChunk *chunk) {
    return chunk->texLevelAtStart >= 0 && chunk->texLevelAtStart < (s32)TILE_LEVELS ? (u32)chunk->texLevelAtStart
                                                                                     : TILE_LEVELS - 1;
}

// Null comes back only for an empty tile set, which BlendCell tests once on its base tile.
const TrnTileTexture *Tile(const TrnTexWork *work, u32 index) {
    const TArray<TrnTileTexture *> &tiles = work->atlas.tiles;
    // A grid index beyond the tile set (invalid content) draws tile 0.
    return index < tiles.Count() ? tiles[index] : tiles.Count() ? tiles[0] : nullptr;
}

// Blends one cell of level L into its (8 >> L)^2 blocks of out (rows `pitch` blocks apart).
void BlendCell(TrnTerrain *terrain, TrnTexWork *work, u32 level, const u32 cornerTiles[4], u8 order,
               u32 variation, u8 *out, u32 pitch) {
    ASSERTMSG(level < TILE_LEVELS, "level < TILE_LEVELS");
    const TrnMapMgr &mgr = terrain->mapMgr;
    ASSERTMSG(mgr.tileTypes.Count(), "tileType");
    u32 corner[4], tile[4], type[4];
    for (u32 k = 0; k < 4; ++k) {
        // The order packs four corner numbers of 2 bits, lowest first: 0xE4 yields 0, 1, 2, 3. The
        // first one supplies the base layer.
        corner[k] = (order >> (2 * k)) & 3;
        tile[k] = cornerTiles[corner[k]];
        type[k] = tile[k] < mgr.tileTypes.Count() ? mgr.tileTypes[tile[k]] : 0;
    }
    // Drawn even when a variation is given, so each cell uses up one number and the choices of
    // later cells do not depend on it.
    const u32 next = work->random.Next();
    if (!variation) variation = next % 4;
    const u8 *layer[3] = {nullptr, nullptr, nullptr};
    const TrnTileTexture *base = Tile(work, tile[0]);
    if (!base) return;
    // Zero was replaced by a random 0 to 3 above; the mask brings other values into range, so a 4
    // selects entry 0, piece 12.
    layer[0] = TrnTileTextureGetPiece(base, BASE_PIECE[variation & 3], level);
    u32 count = 1, groupTile = 0, groupType = 0, mask = 0;
    bool open = false;
    auto close = [&] {
        // A cell has room for three layers; more (four tile types) are dropped.
        if (count < 3) layer[count++] = TrnTileTextureGetPiece(Tile(work, groupTile), mask, level);
    };
    // Gathers neighbouring corners of one type into a layer, so the order has to place equal types
    // side by side. With types a, b, b, c at corners 0, 1, 3, 2, the b layer gets mask 2 | 8 = 10
    // and the c layer mask 4.
    for (u32 k = 1; k < 4; ++k) {
        if (!open) {
            if (type[k] == type[0]) continue;
            open = true;
            groupTile = tile[k], groupType = type[k], mask = 1u << corner[k];
        } else if (type[k] == groupType) {
            mask |= 1u << corner[k];
        } else {
            close();
            groupTile = tile[k], groupType = type[k], mask = 1u << corner[k];
        }
    }
    // The last group has no later corner of another type to close it.
    if (open) close();
    const u32 side = 8 >> level;
    for (u32 by = 0; by < side; ++by)
        for (u32 bx = 0; bx < side; ++bx) {
            // One block index serves all layers, because a piece's blocks are contiguous; only the
            // output needs the row pitch.
            const u32 b = by * side + bx;
            TrnBlockBlend(layer[0] + 16 * b, layer[1] ? layer[1] + 16 * b : nullptr,
                          layer[2] ? layer[2] + 16 * b : nullptr, out + TRN_DXT1_BLOCK_BYTES * (by * pitch + bx));
        }
}

} // namespace

// A false return means too little allowance and leaves the task as it was, so the same step can be
// tried again.
bool TrnTextureShadowStep(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance) {
    ASSERTMSG(chunk, "chunk");
    if (*allowance < 300) return false;
    *allowance -= 300;
    TrnTexWork *work = terrain->tex.work;
    const TrnShadowStore &store = terrain->mapMgr.shadows;
    const bool inside = chunk->y * store.chunksX + chunk->x < store.entries.Count();
    // A chunk without a readable mask is not an error for the task: a zeroed mask adds no shadow
    // and the work goes on.
    if (!inside || !TrnShadowStoreGetMask(&store, chunk->x, chunk->y, work->shadowMask)) {
        memset(work->shadowMask, 0, sizeof(work->shadowMask));
        LogPrintfA(2, "Shadow decompression failure");
    }
    task->phase = 2;
    task->progress = 0;
    return true;
}

bool TrnTextureBlendStep(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance) {
    // Progress holds the levels done in its high half and the next cell row in its low half: with
    // K = 1, 0x10010 means level 2, row 16.
    const u32 K = StartLevel(chunk), L = K + (task->progress >> 16), row = task->progress & 0xFFFF;
    ASSERTMSG(L < TILE_LEVELS, "level < TILE_LEVELS");
    if (*allowance < BlendCost(L)) return false;
    *allowance -= BlendCost(L);
    TrnTexState *state = &terrain->tex;
    TrnTexWork *work = state->work;
    TrnTexPrepare(state, terrain, chunk->x, chunk->y);
    // Zero occurs only at a chunk's first step, since each later value carries a row or a level,
    // so the buffer is allocated once.
    if (task->progress == 0) {
        TrnTexSeed(state, chunk->x, chunk->y);
        ASSERTMSG(!work->m_loResBuffer, "!m_loResBuffer");
        // The side is that of the start level, and the full mip chain leaves room for the
        // finer-to-coarser levels blended here and for those TrnTextureMipStep adds.
        const u32 side = 1024 >> K;
        work->m_loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, ImgDims{side, side},
                                           GrImageCalcLevelCount(ImgDims{side, side}), nullptr);
        work->loResSide = side;
    }
    TrnMapMgr &mgr = terrain->mapMgr;
    const u32 blocksPerCell = 8 >> L, pitch = blocksPerCell * CHUNK_SIZE;
    u8 *image = (u8 *)work->m_loResBuffer[L - K];
    const u32 x0 = chunk->x * CHUNK_SIZE, y0 = chunk->y * CHUNK_SIZE;
    const u32 end = row + ROWS_PER_STEP[L] < CHUNK_SIZE ? row + ROWS_PER_STEP[L] : CHUNK_SIZE;
    for (u32 y = row; y < end; ++y)
        for (u32 x = 0; x < CHUNK_SIZE; ++x) {
            const u32 gx = x0 + x, gy = y0 + y;
            // Reads one point beyond the cell on both axes, so the last row and column of a chunk
            // use the first points of its neighbours.
            const u32 corners[4] = {mgr.tiles.At(gx, gy), mgr.tiles.At(gx + 1, gy), mgr.tiles.At(gx, gy + 1),
                                    mgr.tiles.At(gx + 1, gy + 1)};
            // At level 2 a cell is 2 blocks wide and the pitch 64, so cell 3 of row 1 starts at
            // block 2 * (64 + 3) = 134: block row 2, column 6.
            BlendCell(terrain, work, L, corners, work->cornerOrder[y * CHUNK_SIZE + x],
                      TrnVariationGet(&mgr.variation, gx, gy), image + TRN_DXT1_BLOCK_BYTES * blocksPerCell * (y * pitch + x),
                      pitch);
        }
    if (end < CHUNK_SIZE) {
        task->progress = (L - K) << 16 | end;
        return true;
    }
    // Seeds again from the same chunk coordinates before the next level, which visits the cells in
    // the same order, so that a cell's random variation can match across levels.
    TrnTexSeed(state, chunk->x, chunk->y);
    if (L == TILE_LEVELS - 1) {
        task->phase = 4;
        task->progress = 0;
    } else {
        task->progress = (L + 1 - K) << 16;
    }
    return true;
}

bool TrnTextureMipStep(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance) {
    if (*allowance < 265) return false;
    *allowance -= 265;
    TrnTexWork *work = terrain->tex.work;
    const u32 K = StartLevel(chunk);
    const u32 levels = GrImageCalcLevelCount(ImgDims{work->loResSide, work->loResSide});
    // Mip m of the buffer is texture level K + m; level 3 (128 texels, 32 x 32 blocks) is mip 3 - K.
    u32 blocks = 32;
    // Starts at mip 4 - K, one below the last blended level: for K = 1 that is mip 3, reduced from
    // mip 2, which is 512 >> 2 = 128 texels wide.
    for (u32 m = TILE_LEVELS - 1 - K + 1; m < levels && work->m_loResBuffer; ++m) {
        const u8 *above = (const u8 *)work->m_loResBuffer[m - 1];
        u8 *out = (u8 *)work->m_loResBuffer[m];
        // The block count runs 32, 16, 8, 4, 2, 1; from then on the mips are smaller than a block
        // and take the other branch.
        if (blocks >= 2) {
            const u32 half = blocks / 2;
            for (u32 by = 0; by < half; ++by)
                for (u32 bx = 0; bx < half; ++bx) {
                    // The four source blocks are a 2 x 2 group: the right neighbour lies 8 bytes
                    // on, the one below a row of blocks further.
                    const u8 *tl = above + 8 * ((2 * by) * blocks + 2 * bx);
                    TrnBlockReduce(tl, tl + 8, tl + 8 * blocks, tl + 8 * blocks + 8, out + 8 * (by * half + bx));
                }
            blocks = half;
        } else {
            // The 2- and 1-texel mips: the single block above reduced from its own texels.
            TrnBlockReduce(above, above, above, above, out);
        }
    }
    task->phase = 5;
    task->progress = 0;
    return true;
}
