// Pixel formats: the closed set of 23 formats every image carries, with what the rest of the engine asks
// of a format (name, bits, channel layout, block size, class bits), and the conversion of one packed pixel
// between packed formats. Packed pixels are little-endian values whose channel fields sit from bit 0 in the
// order blue, green, red, alpha; luminance formats keep their luminance in the red field.
#pragma once

#include "base/core/types.h"

enum : u32 {
    GR_FORMAT_ARGB8888,
    GR_FORMAT_XRGB8888,
    GR_FORMAT_ARGB4444,
    GR_FORMAT_ARGB1555,
    GR_FORMAT_RGB888,
    GR_FORMAT_RGB565,
    GR_FORMAT_RGB555,
    GR_FORMAT_R32F,
    GR_FORMAT_AL88,
    GR_FORMAT_AL44,
    GR_FORMAT_AL8, // one byte that is both luminance and alpha
    GR_FORMAT_L8,
    GR_FORMAT_A8,
    GR_FORMAT_P8, // index into a palette of 256 ARGB 8888 entries
    GR_FORMAT_VU88,
    GR_FORMAT_DXT1,
    GR_FORMAT_DXT2,
    GR_FORMAT_DXT3,
    GR_FORMAT_DXT4,
    GR_FORMAT_DXT5,
    GR_FORMAT_DXTA,
    GR_FORMAT_DXTL,
    GR_FORMAT_DXTN,
    GR_FORMATS, // the count, and the answer of a search that finds nothing
};

// Class bits.
constexpr u32 IMG_FMT_COMPRESSED = 0x1; // stored in 4 x 4 blocks
constexpr u32 IMG_FMT_PACKED_COLOR = 0x2;
constexpr u32 IMG_FMT_PACKED_LUMINANCE = 0x4;
constexpr u32 IMG_FMT_PALETTED = 0x8;
constexpr u32 IMG_FMT_COLOR = 0x10;
constexpr u32 IMG_FMT_ALPHA = 0x20;
constexpr u32 IMG_FMT_ALPHA_1BIT = 0x40;
constexpr u32 IMG_FMT_ALPHA_MULTIBIT = 0x80;
constexpr u32 IMG_FMT_LUMINANCE = 0x100;
constexpr u32 IMG_FMT_DXTN = 0x200;
constexpr u32 IMG_FMT_VU = 0x400;

constexpr u32 DXT_BLOCK_CX = 4;
constexpr u32 DXT_BLOCK_CY = 4;

struct ImgDims {
    u32 cx, cy;
};

struct ImgFmtChannelMasks {
    u32 blue, green, red, alpha;
};

u32 ImgFmtClassify(u32 format);
const wchar *ImgFmtGetName(u32 format);
// Bits per pixel; for compressed formats the average over a block.
u32 ImgFmtGetBitCount(u32 format);
u32 ImgFmtGetAlphaBits(u32 format);
// {4, 4} for compressed formats, else {1, 1}.
ImgDims *ImgFmtGetBlockDims(ImgDims *dims, u32 format);
ImgFmtChannelMasks *ImgFmtGetChannelMasks(ImgFmtChannelMasks *masks, u32 format);
// The first packed-colour (or, with the flag, packed-luminance) format with exactly these masks;
// GR_FORMATS when none has them.
u32 ImgFmtFromMasks(const ImgFmtChannelMasks &masks, bool luminance);
// One packed pixel of the source format as the same colour in the destination format. Both formats must
// be packed colour or packed luminance.
u32 ImgFmtConvertPixel(u32 destFormat, u32 sourceFormat, u32 value);
