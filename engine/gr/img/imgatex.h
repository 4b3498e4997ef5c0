// ATEX and ATTX texture files, the engine's own: a 12-byte header ("ATEX" or "ATTX", the four-character
// code of a DXT-family format, u16 width and height) and level records, level 0 first, each an 8-byte
// header (u32 record bytes, u32 flags) and the level's blocks in a lossless block-aware packing: blocks
// that are fully transparent, or whose alpha or colour is one value, are coded as runs; the other blocks'
// parts are stored planar (alpha parts, then colour end-point words, then colour index words). ATTX
// leaves out the mirrored two-block borders of the four 128 x 128 tiles of a 256 x 256 DXT2/DXT3 terrain
// texture and rebuilds them on reading.
//
// Level counts: a file holds at most floor(log2(max(width, height))) + 1 levels (ImgAtexCalcLevelCount);
// the writer and the expansion keep to the same count, so that every record they write is read.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Level flags: which coding passes a level record uses.
constexpr u32 ATEX_LEVEL_TRANSPARENT = 0x01;    // DXT1: blocks of transparent pixels only
constexpr u32 ATEX_LEVEL_EXPLICIT_ALPHA = 0x02; // DXT2, DXT3: uniform explicit alpha
constexpr u32 ATEX_LEVEL_INTERP_ALPHA = 0x04;   // DXT4, DXT5, DXTA, DXTL: uniform interpolated alpha
constexpr u32 ATEX_LEVEL_SOLID_COLOR = 0x08;    // formats with a colour part: the most frequent solid colour
constexpr u32 ATEX_LEVEL_TERRAIN = 0x10;        // ATTX level 0, 256 x 256, DXT2/DXT3: borders not stored
constexpr u32 ATEX_LEVEL_FLAGS_END = 0x20;      // flags are below this

constexpr u32 ATEX_SIGNATURE = 0x58455441; // "ATEX"
constexpr u32 ATTX_SIGNATURE = 0x58545441; // "ATTX"
constexpr u32 ATEX_HEADER_BYTES = 12;
constexpr u32 ATEX_LEVEL_HEADER_BYTES = 8;

// The most levels a file of these dims holds: floor(log2(max(x, y))) + 1 (dims not both 0).
u32 ImgAtexCalcLevelCount(const ImgDims &dims);

// The longest side of a texture file: the largest texture a device of the engine's class takes.
constexpr u32 ATEX_MAX_DIM = 8192;
// A first level record holding less than this fraction of the least its dims need (a run code per 18
// blocks, or every block stored) is a damaged file, not a picture of zeros.
constexpr u32 ATEX_LEAST_FRACTION = 8;

// Whether data is an ATEX or ATTX file the engine can hold: a known format, dims that pass ImgCheckSize and
// are at most ATEX_MAX_DIM, and level records that lie inside the data with sizes of at least 9 bytes and
// flags below 32, the first holding at least 1/ATEX_LEAST_FRACTION of the least its level needs (a refused
// size is logged). levels receives the records counted, at most ImgAtexCalcLevelCount.
bool ImgAtexProbe(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels);
// Decodes levels levels of a probed file into level memory (palette must be null). Returns 0. Bits or raw
// words missing at the end of a record read as zeros.
u32 ImgAtexRead(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
                void *const *levelBits, const u32 *palette);
// Write an ATEX (or ATTX) file into output; the palette is ignored. False when the format is not a block
// format, a side is 0 or above 65,535, or there are no levels.
bool ImgAtexWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                  u32 levels, TArray<u8> *output);
bool ImgAttxWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                  u32 levels, TArray<u8> *output);
// The writers' common routine, with the signature (ATEX_SIGNATURE or ATTX_SIGNATURE). At most
// ImgAtexCalcLevelCount levels are written.
bool ImgAtexEncode(const void *const *levelBits, u32 format, const ImgDims &dims, u32 levels, u32 signature,
                   TArray<u8> *output);

// Expansion of a downloaded texture file (usually level 0 alone) into a file with the whole level chain:
// decoded, converted to ARGB 8888, each missing level resampled from the one above, converted back and
// encoded again as ATEX into output. With state null it does everything in one call. Otherwise each call
// does one step (decode; conversion of the stored levels; one new level; one level converted back; the
// encode) and returns 1 while steps remain; the last step returns the encode's result, frees the state and
// sets *state to null. Data that cannot be decoded answer 0, with the state freed.
struct ImgAtexExpandState;
u32 ImgAtexExpand(u32 bytes, const void *data, TArray<u8> *output, ImgAtexExpandState **state);
