// Texel sampling and alpha unpacking on image levels in memory. Sampling reads the alpha of one texel of a
// DXT5 level; unpacking stretches one half of the alpha range (0 to 127 with lowerHalf, 128 to 255
// without) over 0 to 254 and gives the other half's texels one value (255 above the lower half, 0 below
// the upper half).
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"

struct ImgUv {
    float u, v;
};

// The alpha of the texel nearest below (u, v) (each 0 to 1) of one DXT5 level, without filtering or
// wrapping. A null level, another format, a zero side or a coordinate outside 0 to 1 (NaN included) is
// reported and answers 255.
u32 ImgSample(const void *bits, u32 format, const ImgDims &dims, const ImgUv &uv);

// Rewrites the alpha of one level in place (packed level, no pitch).
class ImgUnpacker {
public:
    virtual void Unpack(void *bits, const ImgDims &dims) const = 0;

protected:
    ~ImgUnpacker() = default;
};

// The unpacker registry, keyed by (format << 1 with lowerHalf, else format), format and lowerHalf.
CImgRegistry &ImgUnpackRegistry();
const ImgUnpacker *ImgUnpackFind(u32 format, u32 lowerHalf);

// Rewrites the alpha of levels 0 to levels - 1 (ARGB 8888 and DXT5 only; anything else, and a lowerHalf
// other than 0 or 1, is reported as "unpack" and changes nothing).
void ImgUnpack(void *const *levelBits, u32 format, const ImgDims &dims, u32 levels, u32 lowerHalf);
