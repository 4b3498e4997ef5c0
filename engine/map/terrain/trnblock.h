// The terrain's DXT block operations. Chunk textures are built directly in compressed form, one 4 x 4 block
// at a time: the layer blend turns up to three DXT3 tile-piece blocks into one DXT1 block, the reduction
// makes a next-level DXT1 block from four, and the light encoder turns 4 x 4 light values into a DXT5 block
// of the light map. Blocks follow the published DXT1, DXT3 and DXT5 layouts (little-endian words, texels
// row by row). Colours stay at 565 precision throughout; every result is exact integer arithmetic, so the
// stored light maps and tile files are the same on every machine.
#pragma once

#include "base/core/types.h"

constexpr u32 TRN_DXT1_BLOCK_BYTES = 8;
constexpr u32 TRN_DXT3_BLOCK_BYTES = 16;
constexpr u32 TRN_DXT5_BLOCK_BYTES = 16;
// Key of a 565 texel, 3 red + 5 green + blue: 0 .. TRN_BLOCK_KEY_MAX.
constexpr u32 TRN_BLOCK_KEY_MAX = 439;
constexpr u32 TRN_BLOCK_KEYS = TRN_BLOCK_KEY_MAX + 1;

// The start-up tables: light scale T (256) and the key-range projection A, B, C (440 each).
struct TrnBlockTables {
    u32 lightScale[256];
    u16 a[TRN_BLOCK_KEYS], b[TRN_BLOCK_KEYS], c[TRN_BLOCK_KEYS];
};
// Filled once (at the first call; TerrainRegister calls it at start-up); read-only afterwards.
const TrnBlockTables &TrnBlockTablesInit();

// A 565 texel split into channels (red and blue 0..31, green 0..63).
struct TrnTexel565 {
    u16 r, g, b;
};

// The 16 texels of a DXT1 colour half (8 bytes), always in 4-colour mode.
void TrnBlockDecodeColors(const u8 *colorHalf, TrnTexel565 texels[16]);
// The DXT1 block of 16 texels by the key-range encoder.
void TrnBlockEncode(const TrnTexel565 texels[16], u8 out[TRN_DXT1_BLOCK_BYTES]);

// Three DXT3 layer blocks (16 bytes each; null for an absent layer, whose alphas are all 0; l0 counts as
// opaque) into one DXT1 block.
void TrnBlockBlend(const u8 *l0, const u8 *l1, const u8 *l2, u8 out[TRN_DXT1_BLOCK_BYTES]);
// Four DXT1 blocks (top-left, top-right, bottom-left, bottom-right) into the next level's block.
void TrnBlockReduce(const u8 *topLeft, const u8 *topRight, const u8 *bottomLeft, const u8 *bottomRight,
                    u8 out[TRN_DXT1_BLOCK_BYTES]);
// 4 x 4 light bytes (rows `stride` apart) into a DXT5 block whose alpha is 255 - light and whose colour is
// the shadow colour (RGB 565); the four 2 x 2 means go to averages (two bytes, then two bytes one stride
// below), which builds the next level of a light buffer in place.
void TrnLightBlockEncode(const u8 *light, u32 stride, u16 shadowColor, u8 out[TRN_DXT5_BLOCK_BYTES],
                         u8 *averages);
