// Shore lines: the surf along the edges of a map's water. An editor drew point chains on the map; each chain
// becomes a textured strip between the waterline and an outer edge, and two layers of waves (model A and its
// copy, model B) slide across the strip and fade in and out.
//
// Only the strips near the camera exist: the map is cut into cells of 3072 units (a terrain chunk) and the shore
// keeps a window of up to 10 x 10 cells around the camera's cell (storage for 11 x 11), building a cell's strips
// when it enters the window and freeing them when it leaves. World z grows downward.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

#include <cmath>

constexpr u32 SHORE_SIGNATURE = 0x53484F52;
constexpr u32 SHORE_VERSION = 3;
constexpr f32 SHORE_CELL_SIZE = 3072.0f;
constexpr u32 SHORE_WINDOW_DIM = 11;
constexpr u32 SHORE_WINDOW_CELLS = SHORE_WINDOW_DIM * SHORE_WINDOW_DIM;
// The window reaches this many cells before the camera's cell and this many after it.
constexpr i32 SHORE_WINDOW_BEFORE = 5, SHORE_WINDOW_AFTER = 4;
// A strip's vertices are addressed by 16-bit indices: an emitted segment adds at most four vertices.
constexpr u32 SHORE_MAX_POINTS = 16383;
// The size used when a chain's texture cannot be read.
constexpr u32 SHORE_DEFAULT_TEXTURE_DIM = 128;
// Material mode: try the shader material; the shader material works.
constexpr u32 SHORE_MATERIAL_TRY_SHADER = 1, SHORE_MATERIAL_SHADER_WORKS = 2;

struct ShorePoint {
    f32 x, y;
};

struct ShoreChain {
    f32 frequency;    // waves per second; 0 = still
    f32 box[4];       // min x, min y, max x, max y of the points
    f32 height;       // height offset h
    u32 closed;       // the last point joins the first
    f32 opacity;      // 0 ... 1
    u32 texWidth = 0; // in texels; 0 until first asked
    u32 texHeight = 0;
    TArray<wchar> m_texture{16}; // ended by a NUL; empty: no name
    TArray<ShorePoint> points{16};

    u32 GetPointCount() const { return points.Count(); }
};

struct ShoreStripVertex {
    f32 x, y, z;
    u32 color; // ARGB
    f32 u, v;
};
static_assert(sizeof(ShoreStripVertex) == 24);

// Map cells [x0, x1) x [y0, y1).
struct ShoreCellRect {
    i32 x0, y0, x1, y1;
};

struct ShoreWindowCell {
    u32 stripCount = 0;
    TArray<f32> period{4}; // per strip: 1 / frequency, 0 for a still chain
    TArray<HGrTexture> textures{4}; // per strip
    HGrModel modelA = nullptr;
    HGrModel modelB = nullptr;
};

struct ShoreMap {
    f32 lastX, lastY, lastZ; // the last camera point
    TArray<ShoreChain *> scratch{64};
    ShoreCellRect active = {0, 0, 0, 0};
    i32 mapCellsX = 0, mapCellsY = 0;
    u32 windowX = SHORE_WINDOW_DIM, windowY = SHORE_WINDOW_DIM;
    ShoreWindowCell cells[SHORE_WINDOW_CELLS];
    i32 originX = 0, originY = 0; // the map cell of window slot (0, 0)
    f32 clock = 0;                // the wave clock in seconds
    f32 clampMin = -INFINITY, clampMax = INFINITY;
    MathVec3 lightDirection = {0, 0, 0};
    u8 color[4] = {0, 0, 0, 255}; // in the light's byte order (blue, green, red), then 255
    f32 rect[4] = {};             // the map's rectangle x0, y0, x1, y1
    u32 materialMode = SHORE_MATERIAL_TRY_SHADER;
    TArray<HGrModel> drawList{64};
};

struct Shore {
    TArray<ShoreChain *> chains{64};
    ShoreMap map;
};

// An empty shore (a map without a Shore chunk).
Shore *ShoreCreate(const f32 mapRect[4]);
// The Shore chunk (stage Bloated); textureNames: the component's dependency names, ended by an empty one (null:
// none). None for a payload that is malformed anywhere.
Shore *ShoreImport(const f32 mapRect[4], u32 bytes, const void *data, const wchar *textureNames);
void ShoreDestroy(Shore *shore);
// Each frame after the water: moves the window with the camera and animates the waves; waterLevel is the water
// surface's z (MapWaterGetLevel).
void ShoreUpdate(Shore *shore, f32 elapsedSeconds, f32 waterLevel, const MathVec3 &camera);
// The environment's light: its direction and the shore colour from the diffuse and ambient colours (bytes in the
// light's order) and intensities.
void ShoreSetLight(Shore *shore, const MathVec3 &direction, const u8 diffuse[3], f32 diffuseIntensity,
                   const u8 ambient[3], f32 ambientIntensity);
// Appends both wave layers of the window cells that the visibility map sees.
void ShoreGetModels(Shore *shore, TArray<HGrModel> *models);
// The chain texture's size, asked of the graphics core once (128 x 128 with a log line when unreadable).
void ShoreChainGetTextureDims(ShoreChain *chain, u32 *width, u32 *height);

// The pieces, for tests and the fuzzer.
// The chunk's chains (appended to chains; freed by the caller with ShoreFreeChains). False when the payload is
// malformed anywhere; nothing is appended then.
bool ShoreReadChains(u32 bytes, const void *data, const wchar *textureNames, TArray<ShoreChain *> *chains);
void ShoreFreeChains(TArray<ShoreChain *> *chains);
// The strip of a chain inside a cell rectangle (x0, y0, x1, y1 in world units) for a texture of tw x th texels;
// false (nothing appended) when no segment starts in the cell.
bool ShoreBuildStrip(const ShoreChain &chain, const f32 cellRect[4], u32 tw, u32 th,
                     TArray<ShoreStripVertex> *vertices, TArray<u16> *indices);
// The wave of a phase for layer 0 (model A) or 1 (model B): alpha and the texture offset.
void ShoreWave(f32 phase, u32 layer, f32 *alpha, f32 *uOffset, f32 *vOffset);
// The map cell of a point and the window the shore wants around a camera cell.
void ShoreCellOf(const ShoreMap &map, f32 x, f32 y, i32 *cx, i32 *cy);
ShoreCellRect ShoreWantedWindow(const ShoreMap &map, i32 cx, i32 cy);
// The window cell holding a map cell of the active window.
ShoreWindowCell *ShoreWindowCellAt(ShoreMap *map, i32 cx, i32 cy);
