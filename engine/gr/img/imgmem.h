// Image memory: a chain of mip levels of one format in one heap block. The block starts with a table of
// level pointers (levelSlots = max(levels + 5, 12) pointer-sized entries, the unused ones null), then the
// palette of a paletted image when one was asked for (256 ARGB 8888 words), then the levels, smallest
// first, each padded to a multiple of 4 bytes. Code hands an image around as that table plus the format,
// the dims of level 0 and the level count. Level k measures max(x >> k, 1) by max(y >> k, 1); rows are
// stored without padding (rows of 4 x 4 blocks for the compressed formats).
//
// A cube block starts with six face pointers, then six equal face areas laid out like an image block
// without a palette, each padded to a multiple of the pointer size so that every face's table is
// aligned; face pointer f points to face f's level table.
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgfmt.h"

constexpr u32 IMG_PALETTE_ENTRIES = 256;
constexpr u32 IMG_PALETTE_BYTES = IMG_PALETTE_ENTRIES * 4;
constexpr u32 IMG_CUBE_FACES = 6;

// The largest image accepted from outside: each side at most IMG_MAX_DIM texels and the whole block (or
// the whole cube block) at most IMG_MAX_BYTES.
constexpr u32 IMG_MAX_DIM = 65535;
constexpr u64 IMG_MAX_BYTES = 256u << 20;

// Number of levels for dims: one more than the position of the highest bit of the larger side, and one
// more again when that side is at least 1.5 times that power of two. Both sides must be non-zero.
u32 ImgCalcLevelCount(const ImgDims &dims);
// Bytes of one level: its dims rounded up to the block dims (powers of two), times bitCount / 8.
u64 ImgCalcLevelSize(u32 bitCount, const ImgDims &blockDims, const ImgDims &dims, u32 level);
u64 ImgFmtCalcLevelSize(u32 format, const ImgDims &dims, u32 level);

// Whether an image described by outside data may be allocated: a known format, sides 1 to IMG_MAX_DIM
// and a block (with its palette when the format is paletted) of at most IMG_MAX_BYTES. levels 0, or more
// than the full chain, counts as the full chain, as ImgAlloc does. Every reader of image files asks this
// before it allocates.
bool ImgCheckSize(u32 format, const ImgDims &dims, u32 levels);
bool ImgCheckSizeCube(u32 format, const ImgDims &dims, u32 levels);

// An image block. levels 0 (or more than the full chain) means the full chain. With a palette pointer and
// a paletted format a palette is reserved and its address written there; for other formats null is
// written. The level memory is not initialised. Freed with MemFree.
void **ImgAlloc(u32 format, const ImgDims &dims, u32 levels, u32 **palette);
// A cube block: six face level tables. The format must not be paletted.
void ***ImgAllocCube(u32 format, const ImgDims &dims, u32 levels);
// Changes the number of levels at the top (level 0) end: dims are the new level 0 and levels the new count
// (0 or more than the full chain: the full chain); the old chain must be the new one shifted by the
// difference. Retained levels keep their bytes; added top levels are left uninitialised. Returns the block,
// which may have moved. Not for paletted formats.
void **ImgSetLevelCount(void **block, u32 format, const ImgDims &dims, u32 levels);

// Whether a block handed in by a caller is exactly an image block of this layout (levels 0: the full
// chain), with at most 4096 bytes more than the layout needs. Answers false for anything else, a null
// block included; the block must come from the program's heap.
bool ImgValidate(const void *block, u32 format, const ImgDims &dims, u32 levels, bool palette);
bool ImgValidateCube(const void *block, u32 format, const ImgDims &dims, u32 levels);
