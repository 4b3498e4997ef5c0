/*
 * Resamples 32-bit pixels through a 4 x 4 grid of source taps per dest pixel. ImgScale picks
 * between two drivers that work out tap positions and weights, and both hand the taps to
 * FilterTaps for blending. The halving driver computes its weights once, since its dest pixels all
 * fall at the same phase; the general one derives them per row and per pixel. Source and dest must
 * not overlap, because taps of the last rows can wrap round to source row 0 after the first dest
 * rows are written.
 */
#include "engine/gr/img/imgscale.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "base/rtl/rtlmath.h"

#include <cstring>

namespace {

// Cubic convolution weights of the taps at b - 1, b, b + 1, b + 2 for the offset t in [0, 1).
inline float B0(float t, float s) {
    // The four weights add up to 1 for any t and s, so flat areas keep their value up to rounding.
    // At t = 0 they are 0, 1, 0, 0, which returns the source pixel itself.
    return -s * t * t * t + 2 * s * t * t - s * t;
}
inline float B1(float t, float s) {
    return (2 - s) * t * t * t + (s - 3) * t * t + 1;
}
inline float B2(float t, float s) {
    return (s - 2) * t * t * t + (3 - 2 * s) * t * t + s * t;
}
inline float B3(float t, float s) {
    return s * t * t * t - s * t * t;
}

inline float Clamp255(float value) {
    // The outer taps can have negative weights, so sums may leave the byte range; unclamped they
    // would spill into the neighbouring channel.
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// The pixel of 16 taps (row-major, weights the products of the row and column weights). Colour counts in
// proportion to alpha unless the alpha comes out fully transparent or fully opaque.
u32 FilterTaps(const u32 (&taps)[16], const float (&weights)[16]) {
    float alpha = 0;
    for (u32 i = 0; i < 16; ++i) alpha += weights[i] * (float)(taps[i] >> 24);
    alpha = Clamp255(alpha);
    u32 outAlpha = MathRoundToUnsigned(alpha);
    u32 out = outAlpha << 24;
    bool plain = outAlpha == 0 || outAlpha == 255;
    for (u32 shift = 0; shift < 24; shift += 8) {
        float sum = 0;
        for (u32 i = 0; i < 16; ++i) {
            float channel = (float)((taps[i] >> shift) & 0xff);
            // An opaque pixel of red 200 and a clear one of red 0, at weight 0.5 each, give 25500
            // / 127.5 = 200 instead of a darkened 100.
            sum += plain ? weights[i] * channel : weights[i] * (float)(taps[i] >> 24) * channel;
        }
        // Not plain means that the alpha rounds to 1 to 254, so the divisor is not 0.
        if (!plain) sum /= alpha;
        out |= MathRoundToUnsigned(Clamp255(sum)) << shift;
    }
    return out;
}

inline u32 Load(const u8 *bits, u64 index) {
    u32 v;
    memcpy(&v, bits + index * 4, 4);
    return v;
}

// The signed index reduced into 0 .. size - 1.
inline u32 Wrap(i64 index, u32 size) {
    i64 r = index % (i64)size;
    return (u32)(r < 0 ? r + size : r);
}

} // namespace

void ImgScaleHalf(void *destBits, const void *sourceBits, const ImgDims &sourceDims, float sharpness) {
    ASSERT(MathIsPow2(sourceDims.cx) && MathIsPow2(sourceDims.cy));
    ASSERT(sourceDims.cx >= 2 && sourceDims.cy >= 2);
    // Closed forms of the inner and outer weights at t = 0.5: sharpness 0.5 gives 0.5625 and
    // -0.0625.
    float b12 = 0.5f + sharpness / 8, b03 = -sharpness / 8;
    ASSERTMSG(b12 == B2(0.5f, sharpness), "b12 == B2(0.5f, sharpness)");
    ASSERTMSG(b03 == B3(0.5f, sharpness), "b03 == B3(0.5f, sharpness)");
    const float one[4] = {b03, b12, b12, b03};
    float weights[16];
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) weights[r * 4 + c] = one[r] * one[c];

    const u8 *source = (const u8 *)sourceBits;
    u8 *dest = (u8 *)destBits;
    u32 maskX = sourceDims.cx - 1, maskY = sourceDims.cy - 1;
    u32 destX = sourceDims.cx / 2, destY = sourceDims.cy / 2;
    for (u32 y = 0; y < destY; ++y) {
        u32 rows[4];
        // At y = 0 the first index wraps round to the largest u32 and the mask turns it into the
        // last row; this needs power-of-two sides.
        for (u32 r = 0; r < 4; ++r) rows[r] = (2 * y + r - 1) & maskY;
        for (u32 x = 0; x < destX; ++x) {
            u32 taps[16];
            for (u32 r = 0; r < 4; ++r)
                for (u32 c = 0; c < 4; ++c)
                    taps[r * 4 + c] = Load(source, (u64)rows[r] * sourceDims.cx + ((2 * x + c - 1) & maskX));
            u32 pixel = FilterTaps(taps, weights);
            memcpy(dest + ((u64)y * destX + x) * 4, &pixel, 4);
        }
    }
}

void ImgScaleResample(void *destBits, const ImgDims &destDims, const void *sourceBits,
                      const ImgDims &sourceDims, float sharpness) {
    ASSERT(destDims.cx && destDims.cy && sourceDims.cx && sourceDims.cy);
    const u8 *source = (const u8 *)sourceBits;
    u8 *dest = (u8 *)destBits;
    float stepY = (float)sourceDims.cy * (1.0f / (float)destDims.cy);
    float stepX = (float)sourceDims.cx * (1.0f / (float)destDims.cx);
    for (u32 i = 0; i < destDims.cy; ++i) {
        // Pixel centres are matched: from 2 rows to 4, row 0 gives sy = -0.25, so b = -1, ty =
        // 0.75, and the taps -2 to 1 wrap to 0, 1, 0, 1.
        float sy = ((float)i + 0.5f) * stepY - 0.5f;
        s32 b = MathFloorToInt(sy);
        float ty = sy - (float)b;
        const float rowWeights[4] = {B0(ty, sharpness), B1(ty, sharpness), B2(ty, sharpness),
                                     B3(ty, sharpness)};
        u32 rows[4];
        for (u32 r = 0; r < 4; ++r) rows[r] = Wrap((i64)b - 1 + r, sourceDims.cy);
        for (u32 j = 0; j < destDims.cx; ++j) {
            float sx = ((float)j + 0.5f) * stepX - 0.5f;
            s32 f = MathFloorToInt(sx);
            float tx = sx - (float)f;
            const float columnWeights[4] = {B0(tx, sharpness), B1(tx, sharpness), B2(tx, sharpness),
                                            B3(tx, sharpness)};
            u32 taps[16];
            float weights[16];
            for (u32 r = 0; r < 4; ++r) {
                for (u32 c = 0; c < 4; ++c) {
                    taps[r * 4 + c] =
                        Load(source, (u64)rows[r] * sourceDims.cx + Wrap((i64)f - 1 + c, sourceDims.cx));
                    weights[r * 4 + c] = rowWeights[r] * columnWeights[c];
                }
            }
            u32 pixel = FilterTaps(taps, weights);
            memcpy(dest + ((u64)i * destDims.cx + j) * 4, &pixel, 4);
        }
    }
}

void ImgScale(void *destBits, const ImgDims &destDims, const void *sourceBits, const ImgDims &sourceDims,
              float sharpness) {
    // At exactly twice the size the general path would land on the same taps, as (i + 0.5) * 2 -
    // 0.5 = 2i + 0.5; the halving path saves recomputing the weights.
    if (MathIsPow2(destDims.cx) && MathIsPow2(destDims.cy) && sourceDims.cx == 2 * destDims.cx &&
        sourceDims.cy == 2 * destDims.cy) {
        ImgScaleHalf(destBits, sourceBits, sourceDims, sharpness);
    } else {
        ImgScaleResample(destBits, destDims, sourceBits, sourceDims, sharpness);
    }
}
