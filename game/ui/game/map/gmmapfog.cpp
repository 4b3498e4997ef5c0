/*
 * Turns explored bits into two forms of the same fog: corner fractions for chunk meshes and 4-bit
 * alpha for satellite blocks. Both start from GmMapExploredNeighbours and GmMapFogCornersOf, so
 * the two layers fade alike. After a change, GmMapFogUpdateRectsOf gives a texel rectangle that
 * GmMapFogPlanPatches can split into per-tile patches, and GmMapFogFillPatch then writes the alpha
 * of one patch. The border functions at the end are independent of the fog. Nothing is kept
 * between calls.
 */
#include "game/ui/game/map/gmmapfog.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "game/seam/charseam.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float TEXEL_PIXELS = 8;   // map pixels per satellite texel
constexpr float CHUNK_MARGIN = 128; // map pixels of chunks refreshed around a change
constexpr float TEXEL_MARGIN = 16;  // satellite texels refreshed around a change
// Corners are numbered top left, top right, bottom left, bottom right, so both triangles share the
// diagonal from 0 to 3.
constexpr u16 QUAD_INDICES[6] = {0, 3, 2, 0, 1, 3};

// Values must not exceed 2^31 for the loop to end; the caller passes at most one tile's size. 0
// and 1 both give 1.
u32 NextPowerOfTwo(u32 value) {
    u32 p = 1;
    while (p < value) p <<= 1;
    return p;
}

} // namespace

GmMapExplored GmMapExploredGet() {
    GmMapExplored explored = {};
    const GameCharCliProcs *character = g_gameCharCliSeam.Get();
    character->charCliMapGetDims(&explored.columns, &explored.rows);
    character->charCliMapGetBits(&explored.words, &explored.wordCount);
    return explored;
}

bool GmMapExploredIsSet(const GmMapExplored &explored, i32 x, i32 y) {
    // Out-of-range cells are a normal case: neighbour lookups at the map's edge ask for x or y of
    // -1.
    if (!explored.words || x < 0 || y < 0 || (u32)x >= explored.columns || (u32)y >= explored.rows)
        return false;
    // With 64 columns, cell (37, 2) is word 2 * 2 + 1 = 5, bit 5.
    u64 word = (u64)(u32)y * (explored.columns / 32) + (u32)x / 32;
    return word < explored.wordCount && (explored.words[word] >> (x % 32)) & 1;
}

u32 GmMapExploredNeighbours(const GmMapExplored &explored, i32 x, i32 y) {
    u32 mask = 0;
    for (i32 dy = -1; dy <= 1; ++dy)
        for (i32 dx = -1; dx <= 1; ++dx)
            if (GmMapExploredIsSet(explored, x + dx, y + dy)) mask |= 1u << (3 * (dy + 1) + (dx + 1));
    return mask;
}

GmMapFogCorners GmMapFogCornersOf(u32 mask) {
    // Bit 4 is the cell itself, and each corner averages the four cells that meet there. Adjacent
    // cells therefore compute the same value for a shared corner, which keeps the fog free of
    // seams. A lone explored cell (mask 16) gets 0.25 at all four corners.
    auto m = [mask](u32 k) { return (float)((mask >> k) & 1); };
    return {(m(0) + m(1) + m(3) + m(4)) / 4, (m(1) + m(2) + m(4) + m(5)) / 4, (m(3) + m(4) + m(6) + m(7)) / 4,
            (m(4) + m(5) + m(7) + m(8)) / 4};
}

u64 GmMapFogBlockAlpha(u32 mask) {
    if (!mask) return 0;
    GmMapFogCorners corner = GmMapFogCornersOf(mask);
    u64 alpha = 0;
    // Texels sample the corner blend at 0, 1/4, 1/2 and 3/4; the far edge belongs to the next
    // block's first texel. Mask 16 gives 0.25 * 15 = 3.75, floored to 3 in every texel.
    for (u32 r = 0; r < 4; ++r) {
        float fr = r / 4.0f;
        float left = corner.topLeft * (1 - fr) + corner.bottomLeft * fr;
        float right = corner.topRight * (1 - fr) + corner.bottomRight * fr;
        for (u32 c = 0; c < 4; ++c) {
            float value = left + (right - left) * (c / 4.0f);
            alpha |= (u64)(u32)std::floor(value * 15) << (4 * (4 * r + c));
        }
    }
    return alpha;
}

void GmMapChunkFogMeshBuild(u32 chunkX, u32 chunkY, const GmMapExplored &explored, GmMapFogVertex *vertices,
                            u16 *indices) {
    float x0 = (float)(chunkX * GM_MAP_CHUNK_PIXELS), y0 = (float)(chunkY * GM_MAP_CHUNK_PIXELS);
    const float step = 1.0f / GM_MAP_CHUNK_CELLS, cell = (float)GM_MAP_CELL_PIXELS;
    GmMapFogVertex *v = vertices;
    u16 *index = indices;
    for (u32 i = 0; i < GM_MAP_CHUNK_CELLS; ++i) {
        for (u32 j = 0; j < GM_MAP_CHUNK_CELLS; ++j) {
            // Neighbours are looked up in whole-map cell coordinates, so cells at a chunk's rim
            // see across into the next chunk.
            u32 mask = GmMapExploredNeighbours(explored, (i32)(chunkX * GM_MAP_CHUNK_CELLS + j),
                                               (i32)(chunkY * GM_MAP_CHUNK_CELLS + i));
            GmMapFogCorners f = GmMapFogCornersOf(mask);
            float x = x0 + cell * j, y = y0 + cell * i;
            // A chunk has 16 * 16 * 4 = 1024 vertices, so the base index fits in 16 bits.
            u16 base = (u16)(v - vertices);
            *v++ = {x, -y, 0, j * step, i * step, f.topLeft, f.topLeft};
            *v++ = {x + cell, -y, 0, (j + 1) * step, i * step, f.topRight, f.topRight};
            *v++ = {x, -(y + cell), 0, j * step, (i + 1) * step, f.bottomLeft, f.bottomLeft};
            *v++ = {x + cell, -(y + cell), 0, (j + 1) * step, (i + 1) * step, f.bottomRight, f.bottomRight};
            for (u16 k : QUAD_INDICES) *index++ = (u16)(base + k);
        }
    }
}

GmMapFogUpdateRects GmMapFogUpdateRectsOf(float x0, float y0, float x1, float y1) {
    const float chunk = (float)GM_MAP_CHUNK_PIXELS;
    GmMapFogUpdateRects rects;
    // Low sides are clamped to 0, but high sides may reach past the map. For x from 600 to 700 the
    // chunks are 0 up to but excluding 2, and the texels 59 up to 104.
    rects.chunkLeft = std::max(0, (i32)std::floor((x0 - CHUNK_MARGIN) / chunk));
    rects.chunkTop = std::max(0, (i32)std::floor((y0 - CHUNK_MARGIN) / chunk));
    rects.chunkRight = (i32)std::ceil((x1 + CHUNK_MARGIN) / chunk);
    rects.chunkBottom = (i32)std::ceil((y1 + CHUNK_MARGIN) / chunk);
    rects.texelLeft = (i32)std::floor(std::max(0.0f, x0 / TEXEL_PIXELS - TEXEL_MARGIN));
    rects.texelTop = (i32)std::floor(std::max(0.0f, y0 / TEXEL_PIXELS - TEXEL_MARGIN));
    rects.texelRight = (i32)std::ceil(x1 / TEXEL_PIXELS + TEXEL_MARGIN);
    rects.texelBottom = (i32)std::ceil(y1 / TEXEL_PIXELS + TEXEL_MARGIN);
    return rects;
}

void GmMapFogPlanPatches(i32 left, i32 top, i32 right, i32 bottom, u32 tileSize, u32 tilesX, u32 tilesY,
                         TArray<GmMapFogPatch> *patches) {
    patches->Truncate(0);
    // The start is rounded down to a whole block because compressed texels can only be replaced by
    // the block: 59 becomes 56.
    left = std::max(0, left) / (i32)DXT_BLOCK_SIZE * (i32)DXT_BLOCK_SIZE;
    top = std::max(0, top) / (i32)DXT_BLOCK_SIZE * (i32)DXT_BLOCK_SIZE;
    const i32 size = (i32)tileSize, totalW = size * (i32)tilesX, totalH = size * (i32)tilesY;
    for (u32 row = 0; row < tilesY; ++row) {
        for (u32 column = 0; column < tilesX; ++column) {
            i32 tl = (i32)column * size, tt = (i32)row * size, tr = tl + size, tb = tt + size;
            if (left >= tr || right <= tl || top >= tb || bottom <= tt) continue;
            i32 ux = std::max(left, tl), uy = std::max(top, tt);
            // An inverted rectangle covers nothing.
            if (std::min(right, tr) <= ux || std::min(bottom, tb) <= uy) continue;
            ASSERT(ux % (i32)DXT_BLOCK_SIZE == 0);
            ASSERT(uy % (i32)DXT_BLOCK_SIZE == 0);
            // The extent is rounded up to a power of two, at least one block and at most one tile:
            // texels 56 to 104 span 48 and give a 64 wide image.
            i32 width = std::clamp((i32)NextPowerOfTwo((u32)(std::min(right, tr) - ux)), 4, size);
            i32 height = std::clamp((i32)NextPowerOfTwo((u32)(std::min(bottom, tb) - uy)), 4, size);
            // Only a patch in the last column can pass the layer's edge, and it moves back rather
            // than shrinking. On a layer 256 wide, a 64 wide patch at 200 moves to 192. As width
            // is at most a tile, the start stays inside that tile and destX cannot go negative.
            if (ux + width > totalW) ux = totalW - width;
            if (uy + height > totalH) uy = totalH - height;
            GmMapFogPatch patch;
            patch.tile = row * tilesX + column;
            patch.ux = (u32)ux;
            patch.uy = (u32)uy;
            patch.width = (u32)width;
            patch.height = (u32)height;
            patch.destX = (u32)(ux - tl);
            patch.destY = (u32)(uy - tt);
            // The copy stays within this tile: a shifted or oversized image is clipped at the tile's edges.
            patch.copyWidth = (u32)std::min(width, tr - ux);
            patch.copyHeight = (u32)std::min(height, tb - uy);
            patches->Add(patch);
        }
    }
}

void GmMapFogFillPatch(const GmMapExplored &explored, const GmMapFogPatch &patch, u8 *blocks) {
    u32 blocksX = patch.width / DXT_BLOCK_SIZE, blocksY = patch.height / DXT_BLOCK_SIZE;
    for (u32 by = 0; by < blocksY; ++by) {
        for (u32 bx = 0; bx < blocksX; ++bx) {
            u32 mask = GmMapExploredNeighbours(explored, (i32)(patch.ux / DXT_BLOCK_SIZE + bx),
                                               (i32)(patch.uy / DXT_BLOCK_SIZE + by));
            u64 alpha = GmMapFogBlockAlpha(mask);
            // Alpha fills the first 8 bytes of each 16-byte block. The copy relies on
            // little-endian order to put the first texel in the lowest bits.
            memcpy(blocks + 16 * (by * blocksX + bx), &alpha, sizeof(alpha));
        }
    }
}

GmMapExplored GmMapExploredForLayer(const GmMapExplored &explored, u32 layerWidth) {
    // Missing data returns an empty result without logging; every cell then tests as unexplored
    // and gets alpha 0.
    if (!explored.words || !explored.columns) return {};
    if (layerWidth != explored.columns * DXT_BLOCK_SIZE) {
        LogPrintfAtA(
            2, __FILE__, __LINE__,
            "world map: explored columns %u do not fit a satellite layer %u texels wide; shown unexplored",
            explored.columns, layerWidth);
        return {};
    }
    return explored;
}

void GmMapBuildGradientFrameGeometry(const GmMapViewRect &inner, float w, const GmMapViewRect &outer,
                                     GmMapBorderVertex *v, u16 *indices) {
    // These are the centres of the ramp's first and last texels: d samples row 0, the opaque end,
    // and f samples row 31, the clear end.
    const float d = 0.5f / GM_MAP_BORDER_RAMP, f = 31.5f / GM_MAP_BORDER_RAMP;
    const float x0 = inner.x0, ya = inner.ya, x1 = inner.x1, yb = inner.yb;
    const float points[GM_MAP_BORDER_VERTICES][3] = {
        {x0, yb, d},
        {x0 + w, yb, f},
        {x0, ya, d},
        {x0 + w, ya, f},
        {x1 - w, yb, f},
        {x1, yb, d},
        {x1 - w, ya, f},
        {x1, ya, d},
        {x0, yb - w, f},
        {x1, yb - w, f},
        {x0, ya + w, f},
        {x1, ya + w, f},
        {outer.x0, outer.yb, d},
        {outer.x1, outer.yb, d},
        {outer.x0, outer.ya, d},
        {outer.x1, outer.ya, d},
    };
    for (u32 i = 0; i < GM_MAP_BORDER_VERTICES; ++i)
        v[i] = {points[i][0], points[i][1], 0, points[i][2], points[i][2]};
    // The first 24 indices are the four ramp bands, which overlap at the corners; the last 24 fill
    // the surround out to the outer rectangle, with d at every vertex.
    static const u16 s_indices[GM_MAP_BORDER_INDICES] = {
        0,  1, 3, 0,  3, 2,  4,  5,  7, 4, 7,  6, 0,  5,  9, 0,  9, 8, 10, 11, 7,  10, 7, 2,
        12, 0, 2, 12, 2, 14, 13, 15, 5, 5, 15, 7, 12, 13, 5, 12, 5, 0, 14, 2,  15, 2,  7, 15,
    };
    memcpy(indices, s_indices, sizeof(s_indices));
}

float GmMapBorderWidth(const GmMapViewRect &a, const GmMapViewRect &b) {
    bool overlaps =
        std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.yb, b.yb) > std::max(a.ya, b.ya);
    return overlaps ? 85.0f : 16.0f;
}

GmMapViewRect GmMapBorderInner(const GmMapViewRect &r, u32 parchmentCX, u32 parchmentCY) {
    // Tile counts of 3 and 2 shrink each side by 8, and a single tile by nothing. At least one
    // count must be nonzero because the subtraction is unsigned.
    float shrink = 4.0f * (float)(std::max(parchmentCX, parchmentCY) - 1);
    return {r.x0 + shrink, r.ya + shrink, r.x1 - shrink, r.yb - shrink};
}

u8 GmMapBorderRampTexel(u32 row) {
    // Row 15 gives 255 - 123 = 132. Rows past 31 would make the subtraction wrap.
    return (u8)(255 - (u32)std::floor(row / 31.0f * 255));
}
