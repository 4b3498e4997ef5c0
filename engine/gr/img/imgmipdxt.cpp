// Mip filters of the block formats: the source blocks that cover a destination block are decoded, their
// texels reduced by the format's rule and the 16 results encoded again. One destination block at a time.
#include "base/core/assert.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmipint.h"

#include <cstring>

namespace {

inline u32 Channel(u32 c, u32 shift) {
    return (c >> shift) & 0xff;
}

// How a format's texels are reduced and coded.
enum class BlockRule {
    COVERAGE, // DXT1: one-bit alpha, transparent texels count for nothing
    WEIGHTED, // DXT2 to DXT5: alpha-weighted means
    ALPHA,    // DXTA: the mean alpha, colour 0
    PLAIN,    // DXTL: every channel's rounded mean
};

struct BlockCoding {
    BlockRule rule;
    u32 alphaEnc, mode, bytes;
    bool premultiplied;
};

constexpr BlockCoding DXT1_CODING = {BlockRule::COVERAGE, BLT_KIND_COLOR, BLT_MODE_PLAIN, 8, false};
constexpr BlockCoding DXT2_CODING = {BlockRule::WEIGHTED, BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PREMULTIPLIED, 16,
                                     true};
constexpr BlockCoding DXT3_CODING = {BlockRule::WEIGHTED, BLT_KIND_EXPLICIT_ALPHA, BLT_MODE_PLAIN, 16, false};
constexpr BlockCoding DXT4_CODING = {BlockRule::WEIGHTED, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PREMULTIPLIED,
                                     16, true};
constexpr BlockCoding DXT5_CODING = {BlockRule::WEIGHTED, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN, 16,
                                     false};
constexpr BlockCoding DXTA_CODING = {BlockRule::ALPHA, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_ALPHA_ONLY, 8,
                                     false};
constexpr BlockCoding DXTL_CODING = {BlockRule::PLAIN, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN, 16,
                                     false};

// Rounded mean of each byte of n texels.
template <u32 N> u32 MeanBytes(const u32 (&t)[N]) {
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        u32 sum = 0;
        for (u32 i = 0; i < N; ++i) sum += Channel(t[i], shift);
        out |= (sum + N / 2) / N << shift;
    }
    return out;
}

template <BlockRule RULE, u32 N> u32 Reduce(const u32 (&t)[N]) {
    if constexpr (RULE == BlockRule::WEIGHTED) {
        if constexpr (N == 4) {
            return ImgMipMean4(t[0], t[1], t[2], t[3]);
        } else {
            return ImgMipMean2(t[0], t[1]);
        }
    } else if constexpr (RULE == BlockRule::PLAIN) {
        return MeanBytes(t);
    } else if constexpr (RULE == BlockRule::ALPHA) {
        u32 sum = 0;
        for (u32 i = 0; i < N; ++i) sum += t[i] >> 24;
        return (sum + N / 2) / N << 24;
    } else {
        u32 opaque = 0;
        for (u32 i = 0; i < N; ++i) opaque += t[i] >> 31;
        if (opaque == 0 || opaque == N) return MeanBytes(t);
        if constexpr (N == 2) {
            return t[0] >> 31 ? t[0] : t[1];
        } else {
            // The floor mean of the opaque texels, opaque when at least two of them are.
            u32 out = opaque >= 2 ? 0xff000000 : 0;
            for (u32 shift = 0; shift < 24; shift += 8) {
                u32 sum = 0;
                for (u32 i = 0; i < N; ++i) sum += t[i] >> 31 ? Channel(t[i], shift) : 0;
                out |= sum / opaque << shift;
            }
            return out;
        }
    }
}

// The 16 texels of a source block as the filters read them.
template <const BlockCoding &C> void DecodeTexels(u32 *texels, const u8 *block) {
    ImgDxtDecodeBlock(texels, block, C.alphaEnc, C.mode == BLT_MODE_ALPHA_ONLY ? C.mode : BLT_MODE_PLAIN);
    if constexpr (C.premultiplied) {
        for (u32 i = 0; i < DXT_BLOCK_PIXELS; ++i) texels[i] = ImgUnpremultiply(texels[i]);
    }
}

template <const BlockCoding &C> class ImgMipFilterDxt final : public ImgMipFilter {
public:
    void Shrink2x2(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                   u32 srcPitch) const override {
        Shrink<true, true>(dstBits, dstPitch, dstDims, srcBits, srcPitch);
    }
    void ShrinkX(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                 u32 srcPitch) const override {
        Shrink<true, false>(dstBits, dstPitch, dstDims, srcBits, srcPitch);
    }
    void ShrinkY(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                 u32 srcPitch) const override {
        Shrink<false, true>(dstBits, dstPitch, dstDims, srcBits, srcPitch);
    }

private:
    static u32 PackedPitch(u32 width) { return (u32)(((u64)width + 3) / 4 * C.bytes); }

    // Each destination block is built from up to four parts (quadrants, or halves across or down), each
    // from one source block; a part that starts outside the destination repeats the last decoded block.
    template <bool HALVE_X, bool HALVE_Y>
    static void Shrink(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                       u32 srcPitch) {
        if (!dstPitch) dstPitch = PackedPitch(dstDims.cx);
        if (!srcPitch) srcPitch = PackedPitch(HALVE_X ? 2 * dstDims.cx : dstDims.cx);
        for (u32 by = 0; by < dstDims.cy; by += 4) {
            u8 *dst = (u8 *)dstBits + (u64)(by / 4) * dstPitch;
            for (u32 bx = 0; bx < dstDims.cx; bx += 4, dst += C.bytes) {
                u32 source[DXT_BLOCK_PIXELS], texels[DXT_BLOCK_PIXELS];
                for (u32 qy = 0; qy < 2; ++qy) {
                    for (u32 qx = 0; qx < 2; ++qx) {
                        // A filter that keeps one axis has two parts, along the other.
                        if ((!HALVE_X && qx) || (!HALVE_Y && qy)) continue;
                        u32 partX = HALVE_X ? 2 * qx : 0, partY = HALVE_Y ? 2 * qy : 0;
                        if (bx + partX < dstDims.cx && by + partY < dstDims.cy) {
                            u64 column = HALVE_X ? 2 * (bx / 4) + qx : bx / 4;
                            u64 row = HALVE_Y ? 2 * (by / 4) + qy : by / 4;
                            DecodeTexels<C>(source, (const u8 *)srcBits + row * srcPitch + column * C.bytes);
                        }
                        Fill<HALVE_X, HALVE_Y>(texels, source, qx, qy);
                    }
                }
                u32 words[4], resultCount;
                ImgDxtEncodeBlock(words, &resultCount, texels, C.alphaEnc, C.mode);
                memcpy(dst, words, resultCount * 4);
            }
        }
    }

    // Writes one part of the destination block from a decoded source block.
    template <bool HALVE_X, bool HALVE_Y> static void Fill(u32 *texels, const u32 *source, u32 qx, u32 qy) {
        auto at = [source](u32 x, u32 y) { return source[4 * y + x]; };
        if constexpr (HALVE_X && HALVE_Y) {
            for (u32 v = 0; v < 2; ++v)
                for (u32 u = 0; u < 2; ++u) {
                    const u32 t[4] = {at(2 * u, 2 * v), at(2 * u + 1, 2 * v), at(2 * u, 2 * v + 1),
                                      at(2 * u + 1, 2 * v + 1)};
                    texels[4 * (2 * qy + v) + 2 * qx + u] = Reduce<C.rule>(t);
                }
        } else if constexpr (HALVE_X) {
            for (u32 v = 0; v < 4; ++v)
                for (u32 u = 0; u < 2; ++u) {
                    const u32 t[2] = {at(2 * u, v), at(2 * u + 1, v)};
                    texels[4 * v + 2 * qx + u] = Reduce<C.rule>(t);
                }
        } else {
            for (u32 v = 0; v < 2; ++v)
                for (u32 u = 0; u < 4; ++u) {
                    const u32 t[2] = {at(u, 2 * v), at(u, 2 * v + 1)};
                    texels[4 * (2 * qy + v) + u] = Reduce<C.rule>(t);
                }
        }
    }
};

const ImgMipFilterDxt<DXT1_CODING> s_mipDxt1{};
const ImgMipFilterDxt<DXT2_CODING> s_mipDxt2{};
const ImgMipFilterDxt<DXT3_CODING> s_mipDxt3{};
const ImgMipFilterDxt<DXT4_CODING> s_mipDxt4{};
const ImgMipFilterDxt<DXT5_CODING> s_mipDxt5{};
const ImgMipFilterDxt<DXTA_CODING> s_mipDxta{};
const ImgMipFilterDxt<DXTL_CODING> s_mipDxtl{};

} // namespace

u32 ImgUnpremultiply(u32 texel) {
    u32 alpha = texel >> 24;
    if (!alpha) return texel;
    u32 out = texel & 0xff000000;
    for (u32 shift = 0; shift < 24; shift += 8) {
        u32 c = Channel(texel, shift) * 255 / alpha;
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

const ImgMipFilter &g_imgMipDxt1 = s_mipDxt1, &g_imgMipDxt2 = s_mipDxt2, &g_imgMipDxt3 = s_mipDxt3,
                   &g_imgMipDxt4 = s_mipDxt4, &g_imgMipDxt5 = s_mipDxt5, &g_imgMipDxta = s_mipDxta,
                   &g_imgMipDxtl = s_mipDxtl;
