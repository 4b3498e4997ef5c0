// Chunk light maps: the per-point light intensity and the chunk's shadow mask composed into a light buffer
// cell row by cell row, then encoded into a DXT5 image with its mips whose colour is the shadow colour and
// whose alpha is the shadow strength.
#include "base/core/assert.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/trnblock.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trnterrain.h"

#include <cstring>

namespace {

constexpr u32 MASK_PITCH = 34;
constexpr i64 COMPOSE_COST[TILE_LEVELS] = {1000, 1000, 210, 125};
constexpr i64 CONVERT_COST[TILE_LEVELS] = {1000, 601, 151, 38};
constexpr u32 CONVERT = 0x10000;

// The mask bit at row r, column c relative to the cell's first bit (negative values reach the neighbours).
u32 Bit(const u8 *mask, s32 r, s32 c) {
    const u8 *row = mask + (ptrdiff_t)r * MASK_PITCH;
    const s32 byte = c >> 3; // floor for negative columns
    return row[byte] >> (7 - (c & 7)) & 1;
}

const u32 WEIGHT[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};

// Shadow weight W of texel (i, j) at n texels a side, and log2 of its maximum.
u32 Weight(u32 n, const u8 *mask, s32 i, s32 j, u32 *shift) {
    u32 w = 0;
    switch (n) {
    case 8:
        for (s32 dr = -1; dr <= 1; ++dr)
            for (s32 dc = -1; dc <= 1; ++dc) w += WEIGHT[dr + 1][dc + 1] * Bit(mask, j + dr, i + dc);
        *shift = 4;
        return w;
    case 4:
        for (s32 dr = -1; dr <= 1; ++dr)
            for (s32 dc = -1; dc <= 1; ++dc) {
                const s32 r = 2 * (j + dr), c = 2 * (i + dc);
                const u32 group = Bit(mask, r, c) + Bit(mask, r, c + 1) + Bit(mask, r + 1, c) + Bit(mask, r + 1, c + 1);
                w += WEIGHT[dr + 1][dc + 1] * group;
            }
        *shift = 6;
        return w;
    case 2:
        for (s32 r = 0; r < 4; ++r)
            for (s32 c = 0; c < 4; ++c) w += Bit(mask, 4 * j + r, 4 * i + c);
        *shift = 4;
        return w;
    default:
        for (s32 r = 0; r < 8; ++r)
            for (s32 c = 0; c < 8; ++c) w += Bit(mask, r, c);
        *shift = 6;
        return w;
    }
}

// num / den rounded half up (den > 0), for any sign of num.
s32 RoundHalfUp(i64 num, i64 den) {
    i64 q = (2 * num + den);
    const i64 d = 2 * den;
    return (s32)(q >= 0 ? q / d : -((-q + d - 1) / d));
}

// The cell shader of n texels a side: the corner intensities interpolated over the cell's two triangles,
// darkened by the shadow weight of each texel.
template <u32 n> void TileShader(u32 i00, u32 i10, u32 i01, u32 i11, const u8 *mask, u8 *out, u32 stride) {
    for (u32 j = 0; j < n; ++j)
        for (u32 i = 0; i < n; ++i) {
            const i64 N = n;
            s32 v;
            if (i + j <= n)
                v = RoundHalfUp((i64)i00 * N + (i64)i * ((i64)i10 - i00) + (i64)j * ((i64)i01 - i00), N);
            else
                v = RoundHalfUp((i64)i11 * N - ((N - i) * ((i64)i11 - i01) + (N - j) * ((i64)i11 - i10)), N);
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            u32 shift = 0;
            const u32 w = Weight(n, mask, (s32)i, (s32)j, &shift);
            const u32 max = 1u << shift;
            out[j * stride + i] = (u8)(((u32)v * (max - w)) >> shift);
        }
}

using TileShaderProc = void (*)(u32 i00, u32 i10, u32 i01, u32 i11, const u8 *mask, u8 *out, u32 stride);

// The cell shader of each texture level: 8 x 8, 4 x 4, 2 x 2 and 1 x 1 texels a cell.
const TileShaderProc s_tileShader[TILE_LEVELS] = {TileShader<8>, TileShader<4>, TileShader<2>, TileShader<1>};

} // namespace

void TrnLightCell(u32 n, u32 i00, u32 i10, u32 i01, u32 i11, const u8 *mask, bool shadowed, u8 *out,
                  u32 stride) {
    if (shadowed) {
        for (u32 j = 0; j < n; ++j) memset(out + j * stride, 0, n);
        return;
    }
    const u32 level = n >= 8 ? 0 : n >= 4 ? 1 : n >= 2 ? 2 : 3;
    s_tileShader[level](i00, i10, i01, i11, mask, out, stride);
}

bool TrnLightStep(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance) {
    TrnTexWork *work = terrain->tex.work;
    const u32 level = chunk->texLevelAtStart >= 0 && chunk->texLevelAtStart < (s32)TILE_LEVELS
                          ? (u32)chunk->texLevelAtStart
                          : TILE_LEVELS - 1;
    const u32 n = 8 >> level, side = TRN_LIGHT_BUFFER_SIDE >> level;
    if (task->progress < CONVERT) {
        if (*allowance < COMPOSE_COST[level]) return false;
        *allowance -= COMPOSE_COST[level];
        const u32 steps = level == 0 ? 2 : 1, rows = CHUNK_SIZE / steps;
        const u32 step = task->progress;
        TrnMapMgr &mgr = terrain->mapMgr;
        const TrnShadowStore &store = mgr.shadows;
        const u32 entry = chunk->y * store.chunksX + chunk->x;
        const u8 *cellMask = entry < store.entries.Count() ? store.entries[entry].cellMask : nullptr;
        const u32 x0 = chunk->x * CHUNK_SIZE, y0 = chunk->y * CHUNK_SIZE;
        for (u32 y = step * rows; y < (step + 1) * rows; ++y)
            for (u32 x = 0; x < CHUNK_SIZE; ++x) {
                const bool shadowed = cellMask && (cellMask[4 * y + x / 8] >> (7 - x % 8) & 1);
                const u8 *mask = work->shadowMask + (8 + 8 * y) * MASK_PITCH + 1 + x;
                u8 *out = work->light + (n * y) * side + n * x;
                if (shadowed) {
                    for (u32 j = 0; j < n; ++j) memset(out + j * side, 0, n);
                    continue;
                }
                s_tileShader[level](mgr.intensity.At(x0 + x, y0 + y), mgr.intensity.At(x0 + x + 1, y0 + y),
                                    mgr.intensity.At(x0 + x, y0 + y + 1), mgr.intensity.At(x0 + x + 1, y0 + y + 1),
                                    mask, out, side);
            }
        task->progress = step + 1 < steps ? step + 1 : CONVERT;
        return true;
    }
    if (*allowance < CONVERT_COST[level]) return false;
    *allowance -= CONVERT_COST[level];
    ASSERTMSG(!work->m_lightMap, "!m_lightMap");
    const ImgDims dims = {side, side};
    const u32 levels = GrImageCalcLevelCount(dims);
    work->m_lightMap = GrImageAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    work->lightMapSide = side;
    const u16 shadow = (u16)(terrain->tex.shadowColor & 0xFFFF);
    u8 pad[16], averages[16];
    for (u32 m = 0; m < levels; ++m) {
        const u32 s = side >> m;
        u8 *out = (u8 *)work->m_lightMap[m];
        if (s >= 4) {
            const u32 blocks = s / 4;
            for (u32 by = 0; by < blocks; ++by)
                for (u32 bx = 0; bx < blocks; ++bx) {
                    u8 *at = work->light + 4 * by * side + 4 * bx;
                    TrnLightBlockEncode(at, side, shadow, out + 16 * (by * blocks + bx),
                                        work->light + 2 * by * side + 2 * bx);
                }
        } else {
            // A 2- or 1-texel level: its texels repeated over one block; the next level is their mean.
            for (u32 t = 0; t < 16; ++t) pad[t] = work->light[(t / 4 * s / 4) * side + (t % 4) * s / 4];
            TrnLightBlockEncode(pad, 4, shadow, out, averages);
            if (s == 2)
                work->light[0] = (u8)((work->light[0] + work->light[1] + work->light[side] + work->light[side + 1]) / 4);
        }
    }
    task->progress = 0;
    task->phase = chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL) ? 5 : 3;
    return true;
}
