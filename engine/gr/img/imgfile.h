// The image file codecs beside ATEX (imgatex.h) and DDS (imgdds.h): BMP (plain and 8-bit run-length),
// TGA, PCX, DCX (a mip chain, one PCX page per level), PSD, RAW (write only) and JPEG (write only). Every
// codec has the same three shapes:
// - probe: true when the data is this format and the engine can hold it (a known format, dims that pass
//   ImgCheckSize, and everything the reader reads inside the data); writes format, dims and level count;
// - read: decodes the probed levels into image memory the caller allocated from the probe's answer; the
//   palette (256 ARGB 8888 entries) is given only for a paletted format; returns 0;
// - write: true when the image could be stored in this format; output is sized to the file.
// Multi-byte fields are little-endian, PSD's big-endian.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// BMP: one level of P 8, RGB 555, RGB 565, RGB 888, XRGB 8888 or ARGB 8888 (bit fields). Written: XRGB 8888
// and RGB 565 with bit fields, RGB 888, RGB 555 and P 8 plain; ImgBmpWriteRle writes P 8 run-length coded
// when that is shorter.
bool ImgBmpProbe(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels);
u32 ImgBmpRead(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette);
bool ImgBmpWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output);
bool ImgBmpWriteRle(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                    u32 levels, TArray<u8> *output);
// 8-bit run-length data of the rows from bottomRow upwards (row k at bottomRow - k * dims.cx); output
// beyond outputEnd is dropped. Returns the bytes written.
u32 ImgBmpEncodeRle(u8 *output, const u8 *outputEnd, const u8 *bottomRow, const ImgDims &dims);
// Decodes into the rows from bottomRow upwards; never writes outside the dims.cx x dims.cy pixels, and
// bytes past sourceEnd read as 0.
void ImgBmpDecodeRle(u8 *bottomRow, const u8 *source, const u8 *sourceEnd, const ImgDims &dims);

// TGA: colour-mapped (P 8), true colour (ARGB 8888, RGB 888, ARGB 1555, RGB 555) and grey (L 8, A 8), plain
// or run-length, rows in either vertical and horizontal order; the optional footer is recognised.
bool ImgTgaProbe(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels);
u32 ImgTgaRead(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette);
bool ImgTgaWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output);
// Run-length packets over every pixel, rows from bottomRow upwards, packets running across rows; output
// beyond outputEnd is dropped. Returns the bytes written.
u32 ImgTgaEncodeRle(u8 *output, const u8 *outputEnd, const u8 *bottomRow, u32 bytesPerPixel,
                    const ImgDims &dims);
// A colour map of length entries of entryBits (15, 16, 24, 32) from index first into a 256-entry palette;
// entries outside are opaque black.
void ImgTgaReadColorMap(u32 *palette, const u8 *colorMap, u32 first, u32 length, u32 entryBits);

// PCX: one level of P 8 (with the 256-colour trailer), L 8 or RGB 888 (three planes).
bool ImgPcxProbe(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels);
u32 ImgPcxRead(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette);
bool ImgPcxWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output);

// DCX: up to 1024 PCX pages, one per level, each page half the one before.
constexpr u32 IMG_DCX_MAX_PAGES = 1024;
bool ImgDcxProbe(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels);
u32 ImgDcxRead(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette);
bool ImgDcxWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output);

// PSD: one flattened 8-bit image: grey (L 8, read from channel 0), indexed (P 8) or RGB (RGB 888, or
// ARGB 8888 from four or more channels); raw or run-length channel data.
bool ImgPsdProbe(const void *data, u32 bytes, u32 *format, ImgDims *dims, u32 *levels);
u32 ImgPsdRead(const void *data, u32 bytes, u32 format, const ImgDims &dims, u32 levels,
               void *const *levelBits, const u32 *palette);
bool ImgPsdWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output);

// RAW: level 0's bytes as they lie in memory; not for paletted formats.
bool ImgRawWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                 u32 levels, TArray<u8> *output);

// JPEG at quality 95, of one XRGB 8888 level, through the JPEG encoder of platform/gdiplus. False when the
// encoder is absent or failed to start (for the rest of the process), or for another format, level count
// or a zero side.
bool ImgJpegWrite(const void *const *levelBits, const u32 *palette, u32 format, const ImgDims &dims,
                  u32 levels, TArray<u8> *output);
