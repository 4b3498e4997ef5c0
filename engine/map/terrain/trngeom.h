// Chunk geometry: the standard (33 x 33, stored at their vertex numbers) and high-detail (1024 quads)
// vertices of a chunk, the per-box error and peak fields the level of detail and the queries read, and the
// debug overlay that marks chunk borders.
#pragma once

#include "base/core/types.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/trnchunk.h"

struct TrnTerrain;

// Vertex format 0x105: position, normal, one texture-coordinate set.
struct TrnVertex {
    MathVec3 position, normal;
    f32 u, v;
};
static_assert(sizeof(TrnVertex) == 32);
// Vertex format 0xF05: position, normal, three cell-layer sets and the chunk-relative set.
struct TrnHighVertex {
    MathVec3 position, normal;
    f32 uv[4][2];
};
static_assert(sizeof(TrnHighVertex) == 56);
constexpr u32 TRN_VERTEX_FVF = 0x105;
constexpr u32 TRN_HIGH_VERTEX_FVF = 0xF05;
constexpr u32 TRN_HIGH_VERTICES = 4096;

// Texture coordinate k of 33: half a texel of a 1024-texel texture inside each border.
f32 TrnTexCoord(u32 k);

// The standard vertices of the chunk into the module's scratch array (nothing when it holds them already).
void TrnChunkBuildVertices(TrnTerrain *terrain, TrnChunk *chunk);
const TrnVertex *TrnChunkScratchVertices();
// The high-detail vertices into a new buffer held by the update state.
void TrnChunkBuildHighDetailVertices(TrnTerrain *terrain, TrnChunk *chunk);
void TrnChunkComputeErrors(TrnTerrain *terrain, TrnChunk *chunk);
void TrnChunkComputePeaks(TrnTerrain *terrain, TrnChunk *chunk);
// The error of a box of size cells at cell (bx, by) of the height grid.
u32 TrnBoxError(TrnTerrain *terrain, u32 bx, u32 by, u32 size);
// The unnormalised normal at a height point.
MathVec3 TrnPointNormal(TrnTerrain *terrain, u32 gx, u32 gy);
// Keeps the border overlay model in step with the terrain's switch.
void TrnChunkUpdateOverlay(TrnChunk *chunk, TrnTerrain *terrain);

// Fills the terrain's geometry seam with this module and the level of detail; builds the start-up tables.
void TrnGeometryRegister();
