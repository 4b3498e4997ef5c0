// Terrain texturing: the state a terrain keeps to texture its chunks one at a time. It owns the tile
// textures (one per tile of the tile map, placed in the high-detail atlas, with their pieces for the
// low-resolution blend and their average colours), the display mode, the scratch images a chunk's textures
// are made in and the terrain materials. The chunk Texture task drives it phase by phase:
//   0 the cell corner order (TrnTexPrepare);
//   1 the shadow mask, 3 the low-resolution blend, 4 the mips (trntexsteps.cpp);
//   2 the light map (trntexlight.cpp);
//   5 the chunk's material (TrnTexFinishStandard, TrnTexFinishHighDetail).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/gr/grdev.h"
#include "engine/map/terrain/trnatlas.h"
#include "engine/map/terrain/trncodecshadow.h"

struct TrnTerrain;
struct TrnChunk;
struct TrnTask;
struct TrnTexState;

constexpr u32 TILE_LEVELS = 4;
constexpr u32 TRN_LIGHT_BUFFER_SIDE = 256;
constexpr u32 TRN_CORNER_ORDER_BYTES = 1024;

// The chunk models' texture-transform slot of the overlay layer (display mode 1).
constexpr i32 TRN_OVERLAY_TRANSFORM = 1;

// Display modes.
constexpr s32 TRN_DISPLAY_NORMAL = 0, TRN_DISPLAY_OVERLAY = 1, TRN_DISPLAY_NO_SHINE = 2, TRN_DISPLAY_FLAT = 3,
              TRN_DISPLAY_ONE_PASS = 4;

// Material kinds with their own flags: bit 0 try the shader material, bit 1 it validated.
constexpr u32 TRN_MATERIAL_STANDARD = 0, TRN_MATERIAL_HIGH_DETAIL = 1, TRN_MATERIAL_SHINE = 2;

// Capability bits of the graphics device the material roads read.
constexpr u32 TRN_CAPS_MATERIAL_DATA = 0x200;
constexpr u32 TRN_CAPS_PIXEL_SHADER = 0x8000;
constexpr u32 TRN_CAPS_VERTEX_SHADERS_USED = 0x400000;
constexpr u32 TRN_CAPS_VERTEX_SHADER = 0x800000;

// The texturing state's working part (the parameters are in TrnTexState, trnterrain.h).
struct TrnTexWork {
    s32 m_displayMode;
    HGrTexture m_overlayTexture;
    HGrTexture flatTexture;
    HGrTexture shineTexture;
    HGrTexture whiteCube; // reflected where the map has no cube map
    TArray<u16> tileColors{64};
    TrnAtlas atlas;
    CRandom random;
    s32 preparedX, preparedY;
    u8 cornerOrder[TRN_CORNER_ORDER_BYTES];
    u8 shadowMask[TRN_SHADOW_MASK_BYTES];
    u8 light[TRN_LIGHT_BUFFER_SIDE * TRN_LIGHT_BUFFER_SIDE];
    void **m_lightMap;    // DXT5, (256 >> level) square, all levels
    void **m_loResBuffer; // DXT1, (1024 >> start level) square, all levels
    u32 lightMapSide, loResSide;
    u32 materialKinds[3];
};

void TrnTexInit(TrnTexState *state);
void TrnTexTerm(TrnTexState *state);
// Frees the unfinished light map and low-resolution images.
void TrnTexFreeImages(TrnTexState *state);
void TrnTexSeed(TrnTexState *state, u32 chunkX, u32 chunkY);
// Registers the texturing with the terrain's task steps (g_trnTextureSeam).
void TrnTextureRegister();

// Phase 0: the corner order of each of the chunk's cells, unless the chunk is the prepared one.
void TrnTexPrepare(TrnTexState *state, TrnTerrain *terrain, u32 chunkX, u32 chunkY);
// The corner-order byte of one cell from its corners' tile types (0 (x, y), 1 (x + 1, y), 2 (x, y + 1),
// 3 (x + 1, y + 1)): the corners sorted by type, ascending and stable, two bits each from place 0 up.
u8 TrnCornerOrder(const u8 types[4]);
// Phase 5. False when the allowance is too small.
bool TrnTexFinishStandard(TrnTexState *state, TrnTerrain *terrain, TrnChunk *chunk, i64 *allowance);
bool TrnTexFinishHighDetail(TrnTexState *state, TrnTerrain *terrain, TrnChunk *chunk, i64 *allowance);

// Phases 1, 3 and 4 (trntexsteps.cpp) and 2 (trntexlight.cpp): one step each; false when not affordable.
bool TrnTextureShadowStep(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance);
bool TrnTextureBlendStep(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance);
bool TrnTextureMipStep(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance);
bool TrnLightStep(TrnTerrain *terrain, TrnChunk *chunk, TrnTask *task, i64 *allowance);

// The tile textures by name (the texturing's side of TrnTexSetTileTextures).
void TrnTexBuildTileSet(TrnTerrain *terrain, u32 count, const wchar *const *names);
// The average colour of the tile at a grid point (column, row); false without one.
bool TrnTexTileColor(TrnTerrain *terrain, u32 tileX, u32 tileY, u16 *color);

// The three layer coordinate sets of a high-detail cell's quad (uv[vertex][layer], vertices top-left,
// top-right, bottom-left, bottom-right) from its corner tiles, corner-order byte and variation (0: the
// texturing's generator picks one).
void TrnCellLayers(TrnTexState *state, TrnTerrain *terrain, const u32 cornerTiles[4], u8 cornerOrder,
                   u32 variation, f32 uv[4][3][2]);

// The light values of one cell at level n = 8 >> L texels a side, into out (rows `stride` apart): corner
// intensities i00, i10, i01, i11, the cell's shadow mask rows (mask points at the cell's first mask byte,
// rows 34 bytes apart, with the neighbouring bytes readable) and whether the cell lies wholly in shadow.
void TrnLightCell(u32 n, u32 i00, u32 i10, u32 i01, u32 i11, const u8 *mask, bool shadowed, u8 *out,
                  u32 stride);

// The material of a chunk for the display mode (shared by both finishing forms).
HGrMaterial TrnTexMakeMaterial(TrnTexState *state, TrnTerrain *terrain, const TrnChunk *chunk, bool highDetail,
                               HGrTexture ground, HGrTexture lightMap);

// The shadow colour with its brightest channel scaled to at most 0.15, as RGB 565.
u16 TrnShadowColor565(u8 b, u8 g, u8 r);
void TrnTexSetShadowColorRgb(TrnTerrain *terrain, u8 b, u8 g, u8 r);
void TrnTexSetMode(TrnTerrain *terrain, s32 mode);
void TrnTexSetDisplayMode(TrnTerrain *terrain, s32 mode);
void TrnTexSetOverlayTexture(TrnTerrain *terrain, HGrTexture texture);
// In display mode 1, gives the chunk's model the transform that stretches the overlay texture over the
// whole terrain; false otherwise.
bool TrnTexSetOverlayTransform(TrnTerrain *terrain, const TrnChunk *chunk, HGrModel model);
// The environment's light of the frame: bytes blue, green, red; sets "lightAmbient" and
// "lightDiffusePlusAmbient".
void TrnTexSetLight(TrnTerrain *terrain, const u8 diffuse[3], f32 diffuseIntensity, const u8 ambient[3],
                    f32 ambientIntensity, const MathVec3 &direction);
// The two constants TrnTexSetLight sets, without a device.
void TrnTexLightConstants(const u8 diffuse[3], f32 diffuseIntensity, const u8 ambient[3], f32 ambientIntensity,
                          const MathVec3 &direction, f32 outAmbient[3], f32 outDiffusePlusAmbient[3]);
// TrnTexSetLight with the environment's light information; the sun direction is (cos a, 0, sin a) of its
// angle a.
void TrnTexSetEnvironmentLight(TrnTerrain *terrain, const struct MapEnvironmentInfo &light);
const u16 *TrnTexGetTileColors(TrnTerrain *terrain, u32 *count);
// A new reference to the light map of the chunk that holds the height point, and its texture level.
HGrTexture TrnGetChunkLightMap(TrnTerrain *terrain, u32 x, u32 y, s32 *level);
