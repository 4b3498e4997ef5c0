// What the terrain's task steps ask of the parts of the terrain that are not built yet. Each table has
// documented defaults: a step whose body waits charges its cost and completes without a result, so stamps,
// costs, installs and releases run as they will.
//
// g_trnGeometrySeam: chunk geometry and level of detail (vertices, error and peak fields, box splits,
// triangulation, stitching, index lists). Until it registers no chunk gets vertices, so Build makes no
// geoset; predecimation, triangulation, stitching and modeling change nothing and count no leaves.
//
// g_trnTextureSeam: chunk texturing (tile textures, the shadow, light-map, blend and mip steps, materials).
// Until it registers each texture phase charges its cost and moves on without an image, no material is made,
// and the tile texture names are kept only as a count.
//
// g_trnVisSeam: the visibility map's chunk rows. Until it registers every chunk of the window counts as seen.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/math.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"

struct TrnTerrain;
struct TrnChunk;
struct TrnTask;

struct TrnGeometryProcs {
    // Build phase 0: the chunk's vertices (high-detail or standard). Whether vertices were made.
    // Default: false.
    bool (*buildVertices)(TrnTerrain *terrain, TrnChunk *chunk);
    // Build phase 1, with CHUNK_FLAG_NEEDS_FIELDS: the error and peak fields. Default: nothing.
    void (*computeFields)(TrnTerrain *terrain, TrnChunk *chunk);
    // Build phase 1: the geoset of the vertices buildVertices made, or null. Default: null.
    HGrGeoset (*makeGeoset)(TrnTerrain *terrain, TrnChunk *chunk);
    // Predecimate with the eye and the triangulation list. Default: nothing.
    void (*predecimate)(TrnTerrain *terrain, TrnChunk *chunk);
    // Leaves of the chunk's new box split state (Decimate's costs). Default: 0.
    u32 (*leafCount)(const TrnChunk *chunk);
    // Triangulate, send splits to a neighbour, build the index list. Defaults: nothing.
    void (*triangulate)(TrnTerrain *terrain, TrnChunk *chunk);
    void (*sendSplits)(TrnTerrain *terrain, TrnChunk *chunk, TrnChunk *neighbour, u32 direction);
    void (*buildIndices)(TrnTerrain *terrain, TrnChunk *chunk);
    // Empties the box maps' leaf chains of a chunk being destroyed. Default: nothing.
    void (*destroyChunk)(TrnChunk *chunk);
};
extern TSeam<TrnGeometryProcs> g_trnGeometrySeam;

struct TrnTextureProcs {
    // Texture phase 0: the cell corner order of the chunk. Default: nothing.
    void (*prepare)(TrnTerrain *terrain, const TrnChunk *chunk);
    // Phases 1 (shadow), 2 (light map), 3 (blend), 4 (mips): one step each against the allowance; false when
    // not affordable; the step sets the task's next phase. Defaults charge 300, 1000, the blend level's cost
    // and 265, and move on without an image.
    bool (*step)(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance);
    // Phase 5: the chunk's material (high-detail or standard) set pending. False when not affordable.
    // Default: charges min(1000, [1300, 900, 90, 50][texLevel]) and makes no material.
    bool (*finish)(TrnTerrain *terrain, TrnChunk *chunk, i64 *allowance);
    // Abandons the work on the chunk being textured (its release). Default: nothing.
    void (*abort)(TrnTerrain *terrain);
    // The tile textures by name, tile i using name i. Default: nothing loaded.
    void (*setTileTextures)(TrnTerrain *terrain, u32 count, const wchar *const *names);
    // The shine texture by name, or none. Default: nothing loaded.
    void (*setShineTexture)(TrnTerrain *terrain, const wchar *name);
    // The three high-resolution layer coordinate pairs of a high-detail cell's four corners (top-left,
    // top-right, bottom-left, bottom-right), from the texturing state prepared for the chunk. Default: zeros.
    void (*cellLayerCoords)(TrnTerrain *terrain, const TrnChunk *chunk, u32 cellX, u32 cellY,
                            f32 uv[4][3][2]);
    // The chunk's light map (a new reference the caller closes) and its texture level, for the chunk whose
    // first point is (x, y). Default: none.
    bool (*getChunkLightMap)(TrnTerrain *terrain, u32 x, u32 y, HGrTexture *lightMap, s32 *level);
    // The chunk's model as it is installed: the texture transforms its material's layers read. Default:
    // nothing.
    void (*installModel)(TrnTerrain *terrain, const TrnChunk *chunk, HGrModel model);
};
extern TSeam<TrnTextureProcs> g_trnTextureSeam;

struct TrnVisProcs {
    // The level-4 chunk rows of the vis type: 25 words, row r for chunk row eyeY - 12 + r, bit b for column
    // eyeX - 12 + b. Default: all bits set.
    void (*getChunkRows)(u32 visType, u32 rows[25]);
};
extern TSeam<TrnVisProcs> g_trnVisSeam;
