// Colour adjustment: an affine colour matrix applied to every texel of an image in its own format, in
// place. Rows and the first three columns are the channels blue, green, red; column 3 is an offset in
// 8-bit channel units. Alpha is never touched.
#pragma once

#include "base/core/types.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"

struct ImgAdjustMatrix {
    float m[3][4];
};

// Applies a matrix (twelve 16.16 fixed-point values, row-major) to one level of dims texels (or blocks).
class ImgAdjuster {
public:
    virtual void Adjust(void *bits, const ImgDims &dims, const i32 *matrix) const = 0;

protected:
    ~ImgAdjuster() = default;
};

// The adjuster registry, keyed by format (17 registrations).
CImgRegistry &ImgAdjustRegistry();
const ImgAdjuster *ImgAdjustFind(u32 format);

// Matrix building. Each step is composed after what the matrix holds (matrix <- step x matrix), so the
// steps apply to a texel in the order of the calls.
void ImgAdjustIdentity(ImgAdjustMatrix *matrix);
// Contrast pivots around 128; brightness 1 adds 256. (0, 1) is the identity.
void ImgAdjustBrightnessContrast(float brightness, float contrast, ImgAdjustMatrix *matrix);
// The same with a brightness per row (blue, green, red).
void ImgAdjustBrightnessContrastRgb(float brightness0, float brightness1, float brightness2, float contrast,
                                    ImgAdjustMatrix *matrix);
void ImgAdjustScale(float scale0, float scale1, float scale2, ImgAdjustMatrix *matrix);
// Hue (radians) turned around the grey axis, chroma scaled by saturation and grey by value.
void ImgAdjustHueSaturation(float hue, float saturation, float value, ImgAdjustMatrix *matrix);
void ImgAdjustConcat(const ImgAdjustMatrix &step, ImgAdjustMatrix *matrix);

// Applies the matrix to levels 0 to levels - 1 in place. The format must have colour or luminance and
// no palette; a format without an adjuster (R 32F) is reported ("adj") and left unchanged.
void ImgAdjustApply(void *const *levelBits, u32 format, const ImgDims &dims, u32 levels,
                    const ImgAdjustMatrix *matrix);
