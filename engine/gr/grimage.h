// The graphics core's image functions: the checked face of the image module for the rest of the program.
// An image is an image block of engine/gr/img/imgmem.h (a table of level pointers, a palette beside it for
// paletted formats), its format, the dims of level 0 and a level count. Files are decoded by their content
// (the first codec whose probe accepts the bytes, in the order ATEX/ATTX, DDS, BMP, DCX, PCX, PSD, TGA) and
// encoded by the extension of a file name.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

// An image block; levels 0 means the full chain. For paletted formats the palette's address is written
// to *palette (when palette is given).
void **GrImageAlloc(u32 format, const ImgDims &dims, u32 levels, u32 **palette);
// Frees a block from GrImageAlloc or GrImageDecode (null is ignored).
void GrImageFree(void **image);
// Levels down to 1 x 1, by the image-memory rule (ImgCalcLevelCount).
u32 GrImageCalcLevelCount(const ImgDims &dims);
// Converts the full chain of dims, cut to levels when that is not 0, between two images of packed levels.
// A paletted side needs its palette.
void GrImageBlt(void *const *destLevels, const u32 *destPalette, u32 destFormat,
                const void *const *sourceLevels, const u32 *sourcePalette, u32 sourceFormat,
                const ImgDims &dims, u32 levels, u32 bltFlags);
// Converts sourceRect of the source's level 0 (and its halvings in the lower levels) to destPos of the
// destination. Positions, sizes and the rectangle are whole blocks of the destination format; both images'
// dims are powers of two. The level count is the smaller full chain of the two dims, cut to levels when
// that is not 0.
void GrImageBltRect(void *const *destLevels, const u32 *destPalette, u32 destFormat, const ImgPoint &destPos,
                    const ImgDims &destDims, const void *const *sourceLevels, const u32 *sourcePalette,
                    u32 sourceFormat, const ImgRect &sourceRect, const ImgDims &sourceDims, u32 levels,
                    u32 bltFlags);
// Builds levels levelsProvided .. levelsRequested - 1 (0, or more than the chain: the full chain), each
// resampled from the one above with the sharpness; other formats than ARGB 8888 go through ARGB 8888.
void GrImageBuildMips(void *const *levels, const u32 *palette, u32 format, const ImgDims &dims,
                      u32 levelsProvided, u32 levelsRequested, float sharpness);
// Resamples level 0 of the source into level 0 of the destination (ImgScale through ARGB 8888).
void GrImageScale(void *destBits, const u32 *destPalette, u32 destFormat, const ImgDims &destDims,
                  const void *sourceBits, const u32 *sourcePalette, u32 sourceFormat,
                  const ImgDims &sourceDims, float sharpness);
// Decodes a file held in memory. levels (the image, every level of the chain allocated and the stored ones
// filled) and palette may be null; a palette can only be asked for together with the levels. A paletted
// file decoded without a palette is converted to ARGB 8888 when its palette has alpha, else to RGB 888,
// and the format reported is that one. levelCount receives the stored level count. False when no codec
// accepts the bytes (the outputs are then empty, format GR_FORMATS).
bool GrImageDecode(u32 bytes, const void *data, void ***levels, u32 **palette, u32 *format, ImgDims *dims,
                   u32 *levelCount);
// Decodes a DDS cube map held in memory: faceLevels receives a cube block (six face level tables, every
// level of the chain allocated, the stored ones filled). False for anything that is not a cube map.
bool GrImageDecodeCube(u32 bytes, const void *data, void ****faceLevels, u32 *format, ImgDims *dims,
                       u32 *levelCount);
// GrImageDecode of a file named by path (an archive path or a disk file); a file that cannot be opened
// decodes as no bytes (false).
bool GrImageLoad(const wchar *path, void ***levels, u32 **palette, u32 *format, ImgDims *dims,
                 u32 *levelCount);
// Encodes an image with the writer the file name's extension selects ("atex", "attx", "bmp", "dcx", "dds",
// "jpg", "pcx", "psd", "raw", "rle", "tga"; letter case ignored; a name without an extension is taken as
// the extension, one leading '.' skipped). The level count is the full chain cut to levels when that is not
// 0. Returns the writer's result; an unknown extension returns 0 without writing.
u32 GrImageEncode(TArray<u8> *fileData, const wchar *fileName, const void *const *levels, const u32 *palette,
                  u32 format, const ImgDims &dims, u32 levelCount);
// GrImageEncode into a file: true only when the encoding succeeded and the file could be opened for
// writing.
bool GrImageSave(const wchar *fileName, const void *const *levels, const u32 *palette, u32 format,
                 const ImgDims &dims, u32 levelCount);
// Expands a downloaded texture file ("ATEX" in its first four bytes) into the file with its whole level
// chain (ImgAtexExpand in one call). 0 for anything else, or when the file cannot be decoded.
u32 GrImageExpandAtex(u32 bytes, const void *data, TArray<u8> *output);
