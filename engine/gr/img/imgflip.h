// Image flips: every level of an image mirrored in place, horizontally, vertically or both (a rotation by
// 180 degrees). Plain formats flip pixel by pixel; block formats exchange whole 4 x 4 blocks and reorder
// the texel fields inside each block, without decoding. A level smaller than one block flips inside its
// block; a level that is neither whole blocks in a flipped direction nor one block, and every level after
// it, is decoded to ARGB 8888, flipped and encoded again.
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"

// Block kinds of the compressed formats (plain formats use their bit count as kind).
constexpr u32 IMG_FLIP_KIND_DXT1 = 0;     // colour block
constexpr u32 IMG_FLIP_KIND_EXPLICIT = 1; // DXT2, DXT3: explicit alpha block, colour block
constexpr u32 IMG_FLIP_KIND_INTERP = 2;   // DXT4, DXT5, DXTL, DXTN: interpolated block, colour block
constexpr u32 IMG_FLIP_KIND_DXTA = 3;     // interpolated block alone

// One flip of one kind. dims in texels; pitch is the byte length of a pixel row, or of a row of blocks.
// Block kinds need whole blocks in each flipped direction (a partial last block row is taken as whole
// when only the width flips).
class ImgFlipConverter {
public:
    virtual void Flip(void *bits, const ImgDims &dims, u32 pitch) const = 0;

protected:
    ~ImgFlipConverter() = default;
};

// The flip registry, keyed by kind, flipX and flipY (24 registrations).
CImgRegistry &ImgFlipRegistry();
const ImgFlipConverter *ImgFlipFind(u32 kind, bool flipX, bool flipY);

// Flips levels 0 to levels - 1 (packed rows, the layout of image memory) in place; nothing when both
// flags are false.
void ImgFlip(void *const *levelBits, u32 format, const ImgDims &dims, u32 levels, bool flipX, bool flipY);
