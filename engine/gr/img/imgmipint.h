// Inside the image module: the block-format mip filters the registration table lists, and the texel
// rules they share with the packed filters.
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgmip.h"

// The alpha-weighted means of ARGB 8888 texels: with equal alphas the rounded mean of each channel,
// otherwise each colour weighted by its alpha (floor) and the alpha's floor mean.
u32 ImgMipMean4(u32 t0, u32 t1, u32 t2, u32 t3);
u32 ImgMipMean2(u32 t0, u32 t1);
// A premultiplied texel back to straight colour, truncating: min(255, c * 255 / alpha); alpha 0 as it is.
u32 ImgUnpremultiply(u32 texel);

extern const ImgMipFilter &g_imgMipDxt1, &g_imgMipDxt2, &g_imgMipDxt3, &g_imgMipDxt4, &g_imgMipDxt5,
    &g_imgMipDxta, &g_imgMipDxtl;
