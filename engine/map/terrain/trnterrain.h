// The terrain record (TrnTerrain): a map's ground. It owns the height field and the per-point grids of the
// Terrain chunk (mapMgr), the grid of chunks built from them at run time, the task queue that schedules that
// work, the texturing parameters and the update state; the per-frame update decides from the eye which
// chunks exist, at which detail, and how much work runs per frame under a budget.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodel.h"
#include "engine/map/map.h"
#include "engine/map/terrain/trnchunk.h"
#include "engine/map/terrain/trnmap.h"

// World units between height points, and a chunk's side.
constexpr u32 TRN_XY_DIST = 96;
constexpr u32 XY_DIST = TRN_XY_DIST;
constexpr u32 TRN_CHUNK_WORLD = CHUNK_SIZE * XY_DIST; // 3072
constexpr u32 TRN_HALF_CHUNK_WORLD = TRN_CHUNK_WORLD / 2;

constexpr s32 TERRAIN_TYPE_CLIENT = 0;

// Terrain preferences (TerrainPrefGet, TerrainPrefSet).
constexpr u32 TERRAIN_PREF_REFLECTIONS = 1;
constexpr u32 TERRAIN_PREF_TEX_QUALITY = 2;

// The update state's flags, bits 0 to 3 of one word.
struct TrnUpdateFlags {
    u32 near : 1;       // a chunk next to the eye is entering high detail
    u32 paused : 1;     // the work loop does nothing
    u32 reevaluate : 1; // levels of detail must be recomputed
    u32 skipped : 1;    // the last update did not run the work
};

constexpr s32 TRN_NO_CHUNK = (s32)0x80000000;
// Cap of the view radius in chunks around the eye.
constexpr u32 TRN_VIEW_RADIUS_MAX = 12;

struct TrnStitch {
    u32 x, y, direction;
};

struct TrnUpdateState {
    s32 processedStamp;
    TrnRect window;
    u32 generation;
    u32 motionBudget;
    u32 budget;
    s32 scratchChunk[2];
    MathVec3 eye, target;
    s32 eyeChunk[2];
    s32 eyeHalfChunk[2]; // units of 1536
    TrnUpdateFlags flags;
    u32 modelingCursor, stitchingCursor, triangulationCursor;
    TArray<TrnCoord> installList{32};
    TArray<TrnCoord> modelingList{32};
    TArray<TrnStitch> stitchList{21};
    TArray<TrnCoord> triangulateList{32};
    void *fullDetailVertices; // 4096 vertices of 56 bytes, or null
    u32 viewRadius;
};

// The texturing parameters the Terrain chunk sets; the texturing itself (tile textures, materials, light
// maps) goes through g_trnTextureSeam.
struct TrnTexState {
    u32 quality;
    s32 mode;          // 1: one texture stretched over the whole terrain
    f32 ambient;       // 0.55
    f32 diffuse;       // 0.7
    u32 shadowColor;   // the RGB 565 colour twice
    f32 elevation;     // radians
    MathVec3 lightDir; // (cos e, 0, sin e)
    f32 normalScale, shineHeight, shineScale, shineStrength;
    u32 tileTextureCount;
    u32 materialFlags;    // every terrain texture stage's flags: 384 below quality 3, else 8576
    struct TrnTexWork *work; // the texturing's working part (trntex.h)
};

struct TrnTerrain {
    s32 type;
    TrnDims dims;
    TrnCoord chunkDims;
    u32 flags; // the map's flags: bit 0 z 0 is a floor, bit 0x20 texturing mode 1
    TrnWorldRect rect;
    TrnMapMgr mapMgr;
    s32 chunkBorders;
    TrnChunkGrid grid;
    TrnTaskQueue queue;
    TrnTexState tex;
    TrnUpdateState update;
};

constexpr u32 TRN_MAP_FLAG_FLOOR = 0x1;
constexpr u32 TRN_MAP_FLAG_SHINE_TEXTURE = 0x8;
constexpr u32 TRN_MAP_FLAG_ONE_TEXTURE = 0x20;

// A client terrain of the dims over the map rectangle, its grids zeroed and its tables empty.
TrnTerrain *TrnTerrainCreate(const TrnDims &dims, const TrnWorldRect &rect, u32 mapFlags);
void TrnTerrainDestroy(TrnTerrain *terrain);

s32 TerrainPrefGet(u32 pref);
void TerrainPrefSet(u32 pref, s32 value);
void TerrainApplyPrefs(TrnTerrain *terrain);
void TerrainUpdateInit(TrnTerrain *terrain);
void TerrainUpdateDestroy(TrnTerrain *terrain);
void TerrainUpdate(TrnTerrain *terrain, const MathVec3 &eye, const MathVec3 &target, u32 run);
void TerrainSetBudget(TrnTerrain *terrain, u32 budget);
void TerrainEnableUpdates(TrnTerrain *terrain, u32 enable);
void TerrainSetViewScale(f32 scale);
void TerrainSetViewRadius(TrnTerrain *terrain, f32 worldUnits);
void TerrainGetModels(TrnTerrain *terrain, u32 visType, TArray<HGrModel> *models);
void TerrainRebuildRect(TrnTerrain *terrain, const TrnRect &rect, u32 flags);
void TerrainRefreshRect(TrnTerrain *terrain, const TrnRect &rect, u32 flags);
void TerrainFlush(TrnTerrain *terrain);
void TerrainWaitChunk(TrnTerrain *terrain, const TrnCoord &chunk, u32 budgetOverride);
void TerrainToggleChunkBorders(TrnTerrain *terrain);
// The level-of-detail scale g = 1 / max(factor, 0.1), module-wide; the texture level's distances use it.
void TerrainSetLodFactor(TrnTerrain *terrain, f32 factor);
f32 TrnLodScale();
// The work loop with an optional override (0: the budget).
void TrnWorkLoop(TrnTerrain *terrain, u32 budgetOverride);
// The re-evaluation of every built chunk's texture level in the window.
void TrnReevaluate(TrnTerrain *terrain);

// Texturing parameter setters; the light setters relight the window's chunks.
void TrnTexSetQuality(TrnTexState *state, u32 quality);
void TrnTexSetAmbient(TrnTerrain *terrain, f32 level);
void TrnTexSetDiffuse(TrnTerrain *terrain, f32 level);
void TrnTexSetElevation(TrnTerrain *terrain, f32 elevation);
void TrnTexSetShadowColor565(TrnTerrain *terrain, u32 color);
void TrnTexSetShine(TrnTerrain *terrain, const wchar *textureName, f32 strength, f32 scale, f32 normalScale,
                    f32 height);
void TrnTexSetTileTextures(TrnTerrain *terrain, u32 count, const wchar *const *names);

// Per-vertex light intensity: appends dims.x * dims.y bytes, chunk by chunk, computed from chunk-major
// heights lit along lightDir (whose y is 0).
void TrnIntensityMap(const TrnDims &dims, const MathVec3 &lightDir, const f32 *heightsChunkMajor,
                     TArray<u8> *out);
// Recomputes the terrain's intensity grid over a rectangle of vertices.
void TrnIntensityRect(TrnTerrain *terrain, const TrnRect &rect);
