/*
 * Turns the levels an image already has into the rest of its mip chain. ImgBuildMips looks up one
 * filter by format, then walks down the chain; each level it writes is the source of the next, so
 * the order is fixed. The packed formats share one class template that takes the texel layout as a
 * template argument, so ReduceTexels picks its averaging rule at compile time. The block filters
 * are defined elsewhere and borrow the alpha-weighted rule through ImgMipMean4 and ImgMipMean2.
 * The shared state is the registry, which the table here fills during static initialisation, so
 * lookups belong after that.
 */
#include "engine/gr/img/imgmip.h"

#include "engine/gr/img/imgmipint.h"

#include "base/core/assert.h"

#include <cstring>

namespace {

// How a packed format's texels are reduced. Every channel is filtered at its stored width; the rounded
// mean of n values is (sum + n / 2) / n.
enum class MipKind {
    // The colour of a texel counts in proportion to its alpha; the alpha mean truncates.
    WEIGHTED,
    // One alpha bit: only the opaque texels count when the bits differ.
    COVERAGE,
    // Every channel is a rounded mean.
    PLAIN,
};

// A bit field inside a texel word: shift is its lowest bit. Field builds its mask as (1u << width)
// - 1, so width must stay below 32, and width 0 reads as 0.
struct MipChannel {
    u32 shift, width;
};

// Used as a template argument, so it must remain a plain constant type with public members.
// Entries of color from colorCount on are not read.
struct MipLayout {
    u32 bytes;
    MipKind kind;
    u32 colorCount;
    MipChannel color[3];
    MipChannel alpha; // width 0 for none
};

// memcpy copes with unaligned texels and with 3-byte ones, which no integer load fits. The bytes
// land in the low end of v, as the channel shifts expect, on a little-endian machine; the rest
// stays 0.
template <u32 BYTES> inline u32 LoadTexel(const u8 *p) {
    u32 v = 0;
    memcpy(&v, p, BYTES);
    return v;
}
template <u32 BYTES> inline void StoreTexel(u8 *p, u32 v) {
    memcpy(p, &v, BYTES);
}

inline u32 Field(u32 texel, MipChannel channel) {
    return (texel >> channel.shift) & ((1u << channel.width) - 1);
}

// Reduces N texels (2 or 4) to one. The divisions come before the shifts, and a mean never exceeds
// the largest input, so no channel spills into its neighbour: 10, 11, 11, 11 give (43 + 2) / 4 =
// 11.
template <MipLayout L, u32 N> u32 ReduceTexels(const u32 (&t)[N]) {
    u32 out = 0;
    if constexpr (L.kind == MipKind::PLAIN) {
        for (u32 c = 0; c < L.colorCount; ++c) {
            u32 sum = 0;
            for (u32 i = 0; i < N; ++i) sum += Field(t[i], L.color[c]);
            out |= (sum + N / 2) / N << L.color[c].shift;
        }
        return out;
    }
    u32 a[N];
    bool equal = true;
    for (u32 i = 0; i < N; ++i) {
        a[i] = Field(t[i], L.alpha);
        equal = equal && a[i] == a[0];
    }
    // Equal alphas give equal weights, so the rounded mean serves for both remaining kinds. This
    // also takes the case of all alphas 0, where the weighted branch below would divide by zero.
    if (equal) {
        for (u32 c = 0; c < L.colorCount; ++c) {
            u32 sum = 0;
            for (u32 i = 0; i < N; ++i) sum += Field(t[i], L.color[c]);
            out |= (sum + N / 2) / N << L.color[c].shift;
        }
        return out | a[0] << L.alpha.shift;
    }
    // The alphas differ here, so at least one is non-zero and so is weight. One texel with alpha
    // 255 and red 200 beside three with alpha 0 gives red 51000 / 255 = 200, undimmed by the
    // others, and alpha 255 / 4 = 63. The largest sum, 4 * 255 * 255, fits easily in 32 bits.
    if constexpr (L.kind == MipKind::WEIGHTED) {
        u32 weight = 0;
        for (u32 i = 0; i < N; ++i) weight += a[i];
        ASSERTMSG(weight, "a");
        for (u32 c = 0; c < L.colorCount; ++c) {
            u32 sum = 0;
            for (u32 i = 0; i < N; ++i) sum += Field(t[i], L.color[c]) * a[i];
            out |= sum / weight << L.color[c].shift;
        }
        return out | (weight / N) << L.alpha.shift;
    } else {
        // Two texels: the opaque one as it is. Four: the floor mean of the opaque ones, still opaque when
        // at least two of them are.
        if constexpr (N == 2) {
            // The two bits differ, so exactly one texel is opaque.
            return a[0] ? t[0] : t[1];
        } else {
            // Between 1 and 3 here, because the bits differ, so it can divide. Opaque values 10
            // and 13 give 23 / 2 = 11 with alpha 1; a single opaque texel keeps its colour but the
            // result gets alpha 0.
            u32 opaque = 0;
            for (u32 i = 0; i < N; ++i) opaque += a[i];
            for (u32 c = 0; c < L.colorCount; ++c) {
                u32 sum = 0;
                for (u32 i = 0; i < N; ++i) sum += a[i] ? Field(t[i], L.color[c]) : 0;
                out |= sum / opaque << L.color[c].shift;
            }
            return out | (opaque >= 2 ? 1u : 0u) << L.alpha.shift;
        }
    }
}

template <MipLayout L> class ImgMipFilterPacked final : public ImgMipFilter {
public:
    static constexpr u32 B = L.bytes;

    void Shrink2x2(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                   u32 srcPitch) const override {
        // The source width is not passed in. A packed source row is taken as exactly twice the
        // destination row, so a source with an odd width above 1 needs an explicit pitch.
        if (!dstPitch) dstPitch = dstDims.cx * B;
        if (!srcPitch) srcPitch = 2 * dstDims.cx * B;
        for (u32 y = 0; y < dstDims.cy; ++y) {
            u8 *d = (u8 *)dstBits + (size_t)y * dstPitch;
            // Destination row y reads source rows 2y and 2y + 1; the casts to size_t keep the byte
            // offset from wrapping at 32 bits.
            const u8 *s0 = (const u8 *)srcBits + (size_t)2 * y * srcPitch, *s1 = s0 + srcPitch;
            for (u32 x = 0; x < dstDims.cx; ++x, d += B, s0 += 2 * B, s1 += 2 * B) {
                const u32 t[4] = {LoadTexel<B>(s0), LoadTexel<B>(s0 + B), LoadTexel<B>(s1),
                                  LoadTexel<B>(s1 + B)};
                StoreTexel<B>(d, ReduceTexels<L>(t));
            }
        }
    }
    void ShrinkX(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                 u32 srcPitch) const override {
        if (!dstPitch) dstPitch = dstDims.cx * B;
        if (!srcPitch) srcPitch = 2 * dstDims.cx * B;
        for (u32 y = 0; y < dstDims.cy; ++y) {
            u8 *d = (u8 *)dstBits + (size_t)y * dstPitch;
            const u8 *s = (const u8 *)srcBits + (size_t)y * srcPitch;
            for (u32 x = 0; x < dstDims.cx; ++x, d += B, s += 2 * B) {
                const u32 t[2] = {LoadTexel<B>(s), LoadTexel<B>(s + B)};
                StoreTexel<B>(d, ReduceTexels<L>(t));
            }
        }
    }
    void ShrinkY(void *dstBits, u32 dstPitch, const ImgDims &dstDims, const void *srcBits,
                 u32 srcPitch) const override {
        if (!dstPitch) dstPitch = dstDims.cx * B;
        // The width is kept, so a packed source row is as long as a destination row, unlike in the
        // other two operations.
        if (!srcPitch) srcPitch = dstDims.cx * B;
        for (u32 y = 0; y < dstDims.cy; ++y) {
            u8 *d = (u8 *)dstBits + (size_t)y * dstPitch;
            const u8 *s0 = (const u8 *)srcBits + (size_t)2 * y * srcPitch, *s1 = s0 + srcPitch;
            for (u32 x = 0; x < dstDims.cx; ++x, d += B, s0 += B, s1 += B) {
                const u32 t[2] = {LoadTexel<B>(s0), LoadTexel<B>(s1)};
                StoreTexel<B>(d, ReduceTexels<L>(t));
            }
        }
    }
};

// The colour entries run from the highest bits to the lowest, each as shift and width, followed by
// alpha.
constexpr MipLayout MIP_ARGB8888 = {4, MipKind::WEIGHTED, 3, {{16, 8}, {8, 8}, {0, 8}}, {24, 8}};
constexpr MipLayout MIP_ARGB4444 = {2, MipKind::WEIGHTED, 3, {{8, 4}, {4, 4}, {0, 4}}, {12, 4}};
constexpr MipLayout MIP_ARGB1555 = {2, MipKind::COVERAGE, 3, {{10, 5}, {5, 5}, {0, 5}}, {15, 1}};
constexpr MipLayout MIP_RGB888 = {3, MipKind::PLAIN, 3, {{16, 8}, {8, 8}, {0, 8}}, {0, 0}};
constexpr MipLayout MIP_RGB565 = {2, MipKind::PLAIN, 3, {{11, 5}, {5, 6}, {0, 5}}, {0, 0}};
constexpr MipLayout MIP_RGB555 = {
    2, MipKind::PLAIN, 3, {{10, 5}, {5, 5}, {0, 5}}, {0, 0}}; // bit 15 written 0
constexpr MipLayout MIP_AL88 = {2, MipKind::WEIGHTED, 1, {{0, 8}}, {8, 8}};
constexpr MipLayout MIP_AL44 = {1, MipKind::WEIGHTED, 1, {{0, 4}}, {4, 4}};
constexpr MipLayout MIP_BYTE = {1, MipKind::PLAIN, 1, {{0, 8}}, {0, 0}};

// XRGB 8888 takes the ARGB 8888 operations (its top byte weighted as alpha); AL 8, L 8 and A 8 share the
// one-byte mean; each format still has an object of its own.
const ImgMipFilterPacked<MIP_ARGB8888> s_mipArgb8888{}, s_mipXrgb8888{};
const ImgMipFilterPacked<MIP_ARGB4444> s_mipArgb4444{};
const ImgMipFilterPacked<MIP_ARGB1555> s_mipArgb1555{};
const ImgMipFilterPacked<MIP_RGB888> s_mipRgb888{};
const ImgMipFilterPacked<MIP_RGB565> s_mipRgb565{};
const ImgMipFilterPacked<MIP_RGB555> s_mipRgb555{};
const ImgMipFilterPacked<MIP_AL88> s_mipAl88{};
const ImgMipFilterPacked<MIP_AL44> s_mipAl44{};
const ImgMipFilterPacked<MIP_BYTE> s_mipAl8{}, s_mipL8{}, s_mipA8{};

} // namespace

// A function-local static is constructed on first call, so the registry exists before the first
// registration uses it, whatever the order in which source files are initialised.
CImgRegistry &ImgMipRegistry() {
    static CImgRegistry g_imgMipFilters;
    return g_imgMipFilters;
}

namespace {

// The registration table, in order of construction. R 32F, P 8, VU 88 and DXTN have no filter.
CImgRegistration s_mipRegistrations[] = {
    {ImgMipRegistry(), &s_mipArgb8888, GR_FORMAT_ARGB8888},
    {ImgMipRegistry(), &s_mipXrgb8888, GR_FORMAT_XRGB8888},
    {ImgMipRegistry(), &s_mipArgb4444, GR_FORMAT_ARGB4444},
    {ImgMipRegistry(), &s_mipArgb1555, GR_FORMAT_ARGB1555},
    {ImgMipRegistry(), &s_mipRgb888, GR_FORMAT_RGB888},
    {ImgMipRegistry(), &s_mipRgb565, GR_FORMAT_RGB565},
    {ImgMipRegistry(), &s_mipRgb555, GR_FORMAT_RGB555},
    {ImgMipRegistry(), &s_mipAl88, GR_FORMAT_AL88},
    {ImgMipRegistry(), &s_mipAl44, GR_FORMAT_AL44},
    {ImgMipRegistry(), &s_mipAl8, GR_FORMAT_AL8},
    {ImgMipRegistry(), &s_mipL8, GR_FORMAT_L8},
    {ImgMipRegistry(), &s_mipA8, GR_FORMAT_A8},
    {ImgMipRegistry(), &g_imgMipDxt1, GR_FORMAT_DXT1},
    {ImgMipRegistry(), &g_imgMipDxt2, GR_FORMAT_DXT2},
    {ImgMipRegistry(), &g_imgMipDxt3, GR_FORMAT_DXT3},
    {ImgMipRegistry(), &g_imgMipDxt4, GR_FORMAT_DXT4},
    {ImgMipRegistry(), &g_imgMipDxt5, GR_FORMAT_DXT5},
    {ImgMipRegistry(), &g_imgMipDxta, GR_FORMAT_DXTA},
    {ImgMipRegistry(), &g_imgMipDxtl, GR_FORMAT_DXTL},
};

} // namespace

// Takes ARGB 8888 words with colour not premultiplied; premultiplied colour would be weighted by
// alpha twice.
u32 ImgMipMean4(u32 t0, u32 t1, u32 t2, u32 t3) {
    const u32 t[4] = {t0, t1, t2, t3};
    return ReduceTexels<MIP_ARGB8888>(t);
}

u32 ImgMipMean2(u32 t0, u32 t1) {
    const u32 t[2] = {t0, t1};
    return ReduceTexels<MIP_ARGB8888>(t);
}

// The format alone identifies a mip filter, so the other keys are 0.
const ImgMipFilter *ImgMipFind(u32 format) {
    const u32 key[IMG_REG_MAX_KEYS] = {format, 0, 0};
    return (const ImgMipFilter *)ImgMipRegistry().Find(key);
}

// A 256 x 64 image with one level provided and nine requested goes through Shrink2x2 down to 4 x
// 1, then through ShrinkX for 2 x 1 and 1 x 1. When both counts are equal nothing is written,
// though the format must still have a filter.
void ImgBuildMips(void *const *levels, u32 format, const ImgDims &dims, const u32 *pitches,
                  u32 levelsProvided, u32 levelsRequested) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const ImgMipFilter *filter = ImgMipFind(format);
    ASSERTMSG(filter, "shrink");

    u32 shift = levelsProvided - 1;
    // Finds the dims of the last provided level. Shifting a 32-bit value by 32 or more is
    // undefined, hence the test; a side that reaches 0 becomes 1, so 16 x 2 with three levels
    // provided starts from 4 x 1.
    ImgDims prevDims = {shift < 32 ? dims.cx >> shift : 0, shift < 32 ? dims.cy >> shift : 0};
    if (!prevDims.cx) prevDims.cx = 1;
    if (!prevDims.cy) prevDims.cy = 1;
    u32 srcPitch = pitches ? pitches[levelsProvided - 1] : 0;
    for (u32 level = levelsProvided; level < levelsRequested; ++level) {
        // Halving an odd side would drop its last column or row, and with packed rows the filter
        // would also step wrongly: for width 5 it would assume rows of 4 texels.
        ASSERTMSG(prevDims.cx == 1 || !(prevDims.cx & 1), "(prevDims.x == 1) || !(prevDims.x & 1)");
        ASSERTMSG(prevDims.cy == 1 || !(prevDims.cy & 1), "(prevDims.y == 1) || !(prevDims.y & 1)");
        ImgDims nextDims = {prevDims.cx > 1 ? prevDims.cx / 2 : 1, prevDims.cy > 1 ? prevDims.cy / 2 : 1};
        u32 dstPitch = pitches ? pitches[level] : 0;
        if (nextDims.cx < prevDims.cx) {
            if (nextDims.cy < prevDims.cy) {
                filter->Shrink2x2(levels[level], dstPitch, nextDims, levels[level - 1], srcPitch);
            } else {
                filter->ShrinkX(levels[level], dstPitch, nextDims, levels[level - 1], srcPitch);
            }
        } else {
            // Fails when the source is already 1 x 1, that is, when more levels are requested than
            // the chain has.
            ASSERTMSG(prevDims.cy > nextDims.cy, "prevDims.y > nextDims.y");
            filter->ShrinkY(levels[level], dstPitch, nextDims, levels[level - 1], srcPitch);
        }
        prevDims = nextDims;
        // A pitch of 0 carries over as well: the level just written packed is then read packed.
        srcPitch = dstPitch;
    }
}
