// Terrain tile texture files. A tile's texture is shipped as a plain 256 x 256 DXT3 texture and bloated once,
// in the local archive, into a tile file that also carries the sheet of sixteen 32 x 32 pieces the
// low-resolution blend cuts cells from, and the tile's average colour:
//   the 256 x 256 image as an ATTX file (all 9 levels);
//   a chunk file of type 7: chunk 1 the piece sheet as a DDS file (DXT3 128 x 128, 4 levels, its blocks in
//   piece order), chunk 2 the average colour (RGB 565, 2 bytes);
//   a 12-byte trailer: the chunk file's offset, 0, TRN_TILE_FILE_TAG.
// Piece order: level m holds the 16 pieces one after another, each (8 >> m) x (8 >> m) blocks row by row, so
// a piece of level m is one cell's texture at texture level m. Piece m (a mask of the cell corners the tile
// covers) is the tile's shape for that mask; pieces 12, 2, 5 and 8 are its four full variations.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"

constexpr u32 LTILE_TEXEL_CX = 128, LTILE_TEXEL_CY = 128;
constexpr u32 HTILE_TEXEL_CX = 256, HTILE_TEXEL_CY = 256;
constexpr u32 TRN_TILE_PIECES = 16;
constexpr u32 TRN_TILE_PIECE_LEVELS = 4;
constexpr u32 TRN_TILE_LEVELS = 9;
constexpr u32 TRN_TILE_FILE_TAG = 0x41545458; // the bytes "XTTA"
constexpr u32 TRN_TILE_TRAILER_BYTES = 12;
constexpr u32 TRN_TILE_RIFF_TYPE = 7;
constexpr u16 TRN_TILE_SOLID_COLOR = 0xFFFF;

struct TrnTileTexture {
    wchar *name;   // "SolidWhite" for the solid texture
    void **pieces; // DXT3 128 x 128, levels 0..3 in piece order
    void **hiRes;  // DXT3 256 x 256, all 9 levels
    f32 u, v;      // atlas position, set when placed
    u16 averageColor;
};

// Reads the tile file; on failure the record holds the solid texture and the caller's warning is logged:
// "Terrain texture '%s' failed to load.Solid texture substituted.".
bool TrnTileTextureCreate(TrnTileTexture *record, const wchar *name, HFile file);
void TrnTileTextureCreateSolid(TrnTileTexture *record);
// Reads a tile file; a plain texture is bloated first and, when the record's name is an archive path, the
// bloated bytes replace the archive file's data. False (the solid texture) when no file is given, the file
// cannot be bloated or its tile file is malformed.
bool TrnTileTextureRead(TrnTileTexture *record, HFile file);
// The record's images from tile file bytes; false (record unchanged) for anything but a well-formed tile
// file: the trailer, a chunk file inside the file, a DXT3 128 x 128 sheet of 4 levels, a 2-byte colour and
// a DXT3 256 x 256 image of 9 levels.
bool TrnTileFileParse(TrnTileTexture *record, u32 bytes, const void *data);
// Bloats a plain 256 x 256 DXT3 texture file into tile file bytes appended to out; false for anything else.
bool TrnTexFileBloat(const void *data, u32 bytes, TArray<u8> *out);
// Frees both images and the name.
void TrnTileTextureDestroy(TrnTileTexture *record);
// The sheet's piece at level m: (8 >> m)^2 DXT3 blocks.
const u8 *TrnTileTextureGetPiece(const TrnTileTexture *record, u32 piece, u32 level);
