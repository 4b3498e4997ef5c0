// Image scaling: one ARGB 8888 level resampled into another of other dims with a cubic convolution filter
// whose sharpness is a parameter (0.5 is Catmull-Rom, 0 a box between the two inner taps). The source
// tiles: taps beyond an edge wrap to the opposite edge.
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgfmt.h"

// Picks the halving path when both dest sides are powers of two and the source is exactly twice the
// dest, otherwise the general resampler. Levels are packed rows, top row first.
void ImgScale(void *destBits, const ImgDims &destDims, const void *sourceBits, const ImgDims &sourceDims,
              float sharpness);
// Source sides powers of two; the dest is half of each.
void ImgScaleHalf(void *destBits, const void *sourceBits, const ImgDims &sourceDims, float sharpness);
// Any non-zero dims.
void ImgScaleResample(void *destBits, const ImgDims &destDims, const void *sourceBits,
                      const ImgDims &sourceDims, float sharpness);
