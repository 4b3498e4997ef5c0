// Mip generation: each missing level is reduced 2:1 from the level above it by the mip filter of the
// image's format.
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"

// A 2:1 reduction for one format. Each operation writes dstDims texels (or blocks) from the source area
// starting at srcBits; pitches are in bytes (rows of blocks for block formats), 0 meaning packed rows.
// Filters read only the source area, write only the destination area and keep no state.
class ImgMipFilter {
public:
    // Half the width and half the height of the source.
    virtual void Shrink2x2(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                           u32 srcPitch) const = 0;
    // Half the width, the same height (a source one texel high).
    virtual void ShrinkX(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                         u32 srcPitch) const = 0;
    // The same width, half the height (a source one texel wide).
    virtual void ShrinkY(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                         u32 srcPitch) const = 0;

protected:
    ~ImgMipFilter() = default;
};

// The mip filter registry, keyed by format.
CImgRegistry &ImgMipRegistry();
// The filter of a format, or null.
const ImgMipFilter *ImgMipFind(u32 format);

// Builds levels levelsProvided .. levelsRequested - 1 of an image, each from the level above. levels holds
// at least levelsRequested level addresses (not necessarily an image's own table: a sub-rectangle of two
// levels works too); dims are those of levels[0]; pitches has one entry per level or is null (packed).
// The format must not be paletted and must have a filter; every reduced side must be 1 or even.
void ImgBuildMips(void *const *levels, u32 format, const ImgDims &dims, const u32 *pitches,
                  u32 levelsProvided, u32 levelsRequested);
