// The client visibility map. Every frame it decides which ground cells of a 25 x 25-chunk window around the
// eye can possibly be seen, by a horizon sweep over a grid of cell height ranges, and publishes the answer as
// a pyramid of bit arrays per visibility type (0: cell seen; 1: the water plane seen from the cell). The
// height grid is rebuilt only when the window moves to another chunk, the sight rays are recast only when the
// eye changes cell, rises or the water level changes; the frustum masking and the pyramid run every frame.
//
// Window geometry: a tile is 96 units, a visibility cell 2 x 2 tiles; the window is 400 x 400 cells with the
// eye's chunk at chunk 12 in both directions. Rows run from the window's top (the map's maxY side) down.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodel.h"
#include "engine/services/mapvisdef.h"

constexpr u32 MAP_CHUNK_SIZE = 32; // tiles
constexpr u32 MAP_CX = 400, MAP_CY = 400;
constexpr u32 MAP_CX_DWORDS = 13;
constexpr u32 CAMERA_CHUNK_X = 12, CAMERA_CHUNK_Y = 12;
constexpr u32 BLOCKS_PER_CHUNK_X = 16, BLOCKS_PER_CHUNK_Y = 16;
constexpr u32 MAP_VIS_TYPES = 2;
constexpr u32 MAP_VIS_TYPE_SEEN = 0;
constexpr u32 MAP_VIS_TYPE_WATER = 1;
constexpr f32 MAP_VIS_DEFAULT_MARGIN = 240.0f;

struct VisData;
struct MapRect;

// The per-frame computation: *changed when the window moved or the rays were recast, *waterVisible when a
// cell sees the water plane at waterZ.
void MapVisUpdate(const MathVec3 &eye, f32 waterZ, bool *changed, bool *waterVisible);
// The first word of level `level` of the type and, in end, one past its last word.
const u32 *MapVisGetLevel(u32 visType, u32 level, const u32 **end);
// Words per row of a level.
u32 MapVisLevelWords(u32 level);
void MapVisReset();
void MapVisSetAllVisible();
void MapVisSetHeightMargin(f32 margin);
void MapVisToggleData();
// The current map's extra heights (null for none); MapVisUpdate reads them while the switch is on.
void MapVisSetData(const VisData *data);
// Recasts the sight rays for the current window and camera block (the expensive part of an update).
void MapVisComputeSight();

// The state the debug display draws: the height grid ({top, bottom} of each cell, rows of
// MAP_VIS_GRID_STRIDE), the window's first tile, the eye's cell, the window origin, the water z and the
// margin.
struct MapVisRange {
    f32 top, bottom;
};
constexpr u32 MAP_VIS_GRID_STRIDE = 416;
struct MapVisView {
    const MapVisRange (*grid)[MAP_VIS_GRID_STRIDE];
    s32 firstTileX, firstTileY, cameraX, cameraY;
    f32 originX, originY, waterZ, margin;
};
MapVisView MapVisGetView();

// The debug display (map preference 0 = 1): a 256 x 256 RGB 565 picture of DEBUG_CX x DEBUG_CY tiles of the
// window around the eye's cell (one texel a cell), drawn on a screen quad, and the grid model: the cells
// within DEBUG_RADIUS of the eye's cell as squares over the ground, green where seen and red where hidden,
// the eye's cell blue. In the picture each cell wears its terrain tile's colour (a shade of its height when
// the terrain has none; the water colour where its top lies below the water plane), halved where level 0 does
// not see it and halved again where level 4 does not; the cells within DEBUG_RADIUS are tinted green or red,
// the eye's cell is blue.
constexpr u32 DEBUG_CX = 512, DEBUG_CY = 512; // tiles
constexpr u32 MAP_VIS_DEBUG_SIZE = DEBUG_CX / MAP_VIS_TILES_PER_BIT_XY;
constexpr s32 DEBUG_RADIUS = 16; // cells
constexpr u16 MAP_VIS_DEBUG_WATER = 0x2B1F;
constexpr u16 MAP_VIS_DEBUG_EYE = 0x001F;
// Rebuilds the picture and the grid model from the last update (a device is needed for the models; without
// one only the picture is drawn).
void MapVisDebugUpdate();
// Releases the models, the texture and the picture.
void MapVisDebugRelease();
// Append the grid model (main view) and the screen model, whose view is a screen view of its own.
void MapVisDebugAddGridModel(TArray<HGrModel> *models);
void MapVisDebugAddScreenModel(TArray<HGrModel> *models);
// The last picture, MAP_VIS_DEBUG_SIZE rows from the window's top, or null before the first update; the
// window cell of its first texel in column, row.
const u16 *MapVisDebugGetPicture(s32 *column, s32 *row);

// The VisData chunk: magic "VISD", version 0, height margin, then a height block of per-chunk offsets and
// run-length streams. Null for a payload that is malformed anywhere (the map then has no extra heights).
VisData *VisDataLoad(const MapRect &mapRect, u32 bytes, const void *data);
void VisDataFree(VisData *data);
// The 256 cell heights of a chunk (NaN for a cell without height); false when the chunk has none.
bool VisDataGetChunk(const VisData *data, u32 chunkX, u32 chunkY, f32 heights[256]);
// Sets the margin of a loaded record's payload (the loader passes it to MapVisSetHeightMargin).
f32 VisDataMargin(const VisData *data);
// The component row of the VisData chunk (the map's core registers it).
struct MapComponentHandlers;
extern const MapComponentHandlers g_visDataHandlers;
