// The high-detail tile atlas. Chunks near the eye are drawn cell by cell with up to three texture layers
// taken straight from the tiles' 256 x 256 images; all tile images of a terrain are copied into one DXT3
// atlas texture whose slots are filled row by row, slot 0 holding a transparent mid-grey tile that empty
// layers sample. A cell's layers are quadrants of tile slots (a quadrant is 128 x 128 texels, used inset by
// 8.5 texels), possibly turned by 180 degrees, chosen from the cell's corner tiles and tile types.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grdev.h"
#include "engine/map/terrain/trntexfile.h"

class CRandom;

struct TrnAtlasPos {
    s32 x, y;
};

struct TrnAtlas {
    HGrTexture texture;      // DXT3, (256 tiles x) x (256 tiles y), 6 levels
    f32 nextU, nextV;        // the next slot
    TrnAtlasPos m_advTilePos;
    f32 emptyU, emptyV;      // the transparent tile's slot
    TrnAtlasPos m_tileDims;  // slots across and down
    f32 slotU, slotV;        // a slot in texture coordinates
    f32 texelU, texelV;      // a texel in texture coordinates
    f32 emptyCentreU, emptyCentreV;
    f32 du, dv;              // a quadrant's extent: 111 of its 128 texels
    f32 quadrant[4][2];      // quadrant origins relative to a slot
    TArray<TrnTileTexture *> tiles{64}; // by tile index; the atlas owns the records
};

// Layer codes: bits 0-15 the tile index, bits 16-30 the quadrant, bit 31 turned by 180 degrees.
constexpr u32 TRN_LAYER_ROTATED = 0x80000000u;
constexpr u32 TRN_LAYER_EMPTY = 0xFFFF0000u;
constexpr u32 TRN_CELL_LAYERS = 3;

constexpr u32 TRN_ATLAS_LEVELS = 6;

// Lays the atlas out for count tiles (count <= MAP_TILE_MAX_COUNT) plus the empty slot, creates its texture
// and places the transparent tile in slot 0. The records of an earlier layout are destroyed.
void TrnAtlasReset(TrnAtlas *atlas, u32 count);
// The layout only (no texture): slots for count tiles and the empty one.
void TrnAtlasLayout(TrnAtlas *atlas, u32 count);
// Appends the record as the next tile, copies its high-resolution image into the next slot (the record gives
// the image up) and advances the slot.
void TrnAtlasPlaceTile(TrnAtlas *atlas, TrnTileTexture *record);
// Destroys the records and closes the texture.
void TrnAtlasDestroy(TrnAtlas *atlas);

// The three layer codes of a cell from its corner tiles, the tile types of the terrain, its corner-order
// byte and its variation (0: the generator's next value mod 4; the generator advances either way). Layers
// that do not fit (four tile types at a cell, or a two-quadrant group after two layers) are dropped.
void TrnCellLayerCodes(const u32 cornerTiles[4], const u8 *tileTypes, u32 typeCount, u8 cornerOrder,
                       u32 variation, CRandom *random, u32 codes[TRN_CELL_LAYERS]);
// The texture coordinates of the layers at the quad's corners (top-left, top-right, bottom-left,
// bottom-right): uv[corner][layer].
void TrnCellLayerCoords(const TrnAtlas &atlas, const u32 codes[TRN_CELL_LAYERS], f32 uv[4][3][2]);
