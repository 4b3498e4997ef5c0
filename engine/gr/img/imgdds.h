// DDS files: "DDS " and a 124-byte header, then the mip chain, level 0 first and tightly packed; a cube map
// holds face 0's whole chain, then face 1's, up to face 5. Block formats are named by four-character codes
// (the engine's own DXTA, DXTL and DXTN included), packed formats by their channel masks. Mip chains and
// cube maps are read; plain mip chains are written.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// What a file holds, as the probe reports it.
constexpr u32 IMG_DDS_KIND_PLAIN = 0;
constexpr u32 IMG_DDS_KIND_VOLUME = 1; // read as a plain chain
constexpr u32 IMG_DDS_KIND_CUBE = 2;

// Whether data is a DDS file the engine can hold: a known format, dims that pass ImgCheckSize (or
// ImgCheckSizeCube), and at least level 0 inside the data (for a cube map, all six chains). levels
// receives the stated level count cut to what the data holds and to the full chain of the dims.
bool ImgDdsProbe(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels, u32 *kind);
// Copies levels levels of a probed file into level memory (palette must be null). Returns 0 when every
// level came from the data; a level the data does not hold is zeroed and the result is 1.
u32 ImgDdsRead(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette);
// The same for the six chains of a cube map; faces[f] is face f's level table.
u32 ImgDdsReadCube(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
                   void *const *const *faces);
// Writes a plain mip chain into output (replacing what it held). False for a paletted format.
bool ImgDdsWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output);
// Bytes of a whole chain of levels levels.
u64 ImgDdsCalcChainSize(u32 bitCount, const ImgDims &blockDims, const ImgDims &dims, u32 levels);
