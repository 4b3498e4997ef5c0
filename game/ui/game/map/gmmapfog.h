// The world map's fog of war and border frame. The character client keeps one explored bit per cell of 32 x
// 32 map pixels; the map view turns the bits into per-vertex fog values of the detail chunks' meshes and
// into the alpha channel of the satellite layer (one cell is one 4 x 4 DXT3 block there). Neighbouring
// cells are averaged so the boundary is smooth. The border frame fades the map out at the world's edge.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

constexpr u32 DXT_BLOCK_SIZE = 4;
constexpr u32 GM_MAP_CELL_PIXELS = 32;   // map pixels per explored cell
constexpr u32 GM_MAP_CHUNK_PIXELS = 512; // map pixels per detail chunk
constexpr u32 GM_MAP_CHUNK_CELLS = GM_MAP_CHUNK_PIXELS / GM_MAP_CELL_PIXELS;
constexpr u32 GM_MAP_FOG_VERTICES = GM_MAP_CHUNK_CELLS * GM_MAP_CHUNK_CELLS * 4;
constexpr u32 GM_MAP_FOG_INDICES = GM_MAP_CHUNK_CELLS * GM_MAP_CHUNK_CELLS * 6;
constexpr u32 GM_MAP_BORDER_RAMP = 32; // texels of the border's luminance ramp, each way

// The explored cells of the current world: columns (a multiple of 32) x rows, row-major, 32 a word. Words the
// array lacks and cells outside it count as unexplored.
struct GmMapExplored {
    u32 columns, rows;
    const u32 *words;
    u32 wordCount;
};
// The character client's explored cells.
GmMapExplored GmMapExploredGet();
bool GmMapExploredIsSet(const GmMapExplored &explored, i32 x, i32 y);
// Bit 3 (dy + 1) + (dx + 1) for each explored cell (x + dx, y + dy), dx and dy in -1..1.
u32 GmMapExploredNeighbours(const GmMapExplored &explored, i32 x, i32 y);

struct GmMapFogCorners {
    float topLeft, topRight, bottomLeft, bottomRight;
};
GmMapFogCorners GmMapFogCornersOf(u32 mask);
// The 64-bit alpha half of a DXT3 block for a cell's mask: 4 bits a texel, row by row.
u64 GmMapFogBlockAlpha(u32 mask);

// A vertex of a chunk's fog mesh (28 bytes): position (y is the negated map y), texture coordinates across
// the chunk, and the fog coordinates (both the corner fraction).
struct GmMapFogVertex {
    float x, y, z;
    float u, v;
    float s, t;
};
static_assert(sizeof(GmMapFogVertex) == 28);
// Chunk (cx, cy)'s 16 x 16 quads; vertices hold GM_MAP_FOG_VERTICES, indices GM_MAP_FOG_INDICES.
void GmMapChunkFogMeshBuild(u32 chunkX, u32 chunkY, const GmMapExplored &explored, GmMapFogVertex *vertices,
                            u16 *indices);

// The regions an explored change around a rectangle of map pixels touches: the cached chunks in the half-open
// chunk rectangle, and the satellite texels (8 map pixels a texel).
struct GmMapFogUpdateRects {
    i32 chunkLeft, chunkTop, chunkRight, chunkBottom;
    i32 texelLeft, texelTop, texelRight, texelBottom;
};
GmMapFogUpdateRects GmMapFogUpdateRectsOf(float x0, float y0, float x1, float y1);

// One patch of the satellite layer: a width x height DXT3 image whose texel (0, 0) is layer texel (ux, uy),
// copied into tile `tile` (row-major) at (destX, destY); only copyWidth x copyHeight of it is copied, so that
// a power-of-two image reaching past an inner tile's edge stays within that tile.
struct GmMapFogPatch {
    u32 tile;
    u32 ux, uy, width, height;
    u32 destX, destY, copyWidth, copyHeight;
};
// The patches that fill a texel rectangle of a layer of tilesX x tilesY tiles of tileSize texels.
void GmMapFogPlanPatches(i32 left, i32 top, i32 right, i32 bottom, u32 tileSize, u32 tilesX, u32 tilesY,
                         TArray<GmMapFogPatch> *patches);
// Writes the alpha halves of a patch's blocks (row by row, width / 4 x height / 4 blocks of 16 bytes; the
// colour halves are left as they are).
void GmMapFogFillPatch(const GmMapExplored &explored, const GmMapFogPatch &patch, u8 *blocks);

// The explored cells a satellite layer of the given total width in texels can show: when the dimensions do
// not match (the width is not the columns x 4) nothing is shown and the mismatch is logged.
GmMapExplored GmMapExploredForLayer(const GmMapExplored &explored, u32 layerWidth);

// The border frame: a band of width w inside the world's edge ramps from opaque at the edge to clear
// inside; beyond the edge up to the outer rectangle it is opaque. Rectangles are view space {x0, ya, x1, yb}
// (ya < yb).
struct GmMapBorderVertex {
    float x, y, z;
    float u, v;
};
struct GmMapViewRect {
    float x0, ya, x1, yb;
};
constexpr u32 GM_MAP_BORDER_VERTICES = 16;
constexpr u32 GM_MAP_BORDER_INDICES = 48;
void GmMapBuildGradientFrameGeometry(const GmMapViewRect &inner, float width, const GmMapViewRect &outer,
                                     GmMapBorderVertex *vertices, u16 *indices);
// The band's width: 85 map pixels when the world rectangle overlaps the world row's own rectangle on both
// axes, else 16.
float GmMapBorderWidth(const GmMapViewRect &worldRect, const GmMapViewRect &rowRect);
// The inner rectangle: the world rectangle shrunk by 4 (max(parchment tiles) - 1) on every side.
GmMapViewRect GmMapBorderInner(const GmMapViewRect &worldRect, u32 parchmentCX, u32 parchmentCY);
// The ramp's luminance at row i (0..31): 255 at row 0 down to 0 at row 31.
u8 GmMapBorderRampTexel(u32 row);
