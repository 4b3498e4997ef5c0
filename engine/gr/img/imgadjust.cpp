/*
 * Recolours image levels in place through an affine colour matrix, with one adjuster per family of
 * texel layouts. The matrix is built in float by steps that all go through ImgAdjustConcat, so a
 * caller starts from ImgAdjustIdentity. ImgAdjustApply then turns it into 16.16 integers, looks
 * the adjuster up by format and runs it on each level. The adjusters widen the stored fields to 8
 * bits, pass them through Row and narrow the result to the stored width; the block-compressed ones
 * do this to end points or to decoded pixels.
 */
#include "engine/gr/img/imgadjust.h"

#include "base/core/assert.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgpix.h"
#include "engine/gr/img/imgprec.h"

#include <cmath>
#include <cstring>

namespace {

using imgpix::Load16;
using imgpix::Load32;
using imgpix::Store16;
using imgpix::Store32;

// One channel of the matrix's row applied to 8-bit blue, green, red: the 16.16 sum clamped to
// 0 .. 0xFFFFFF, its integer part.
inline u32 Row(const i32 *m, u32 b, u32 g, u32 r) {
    // The sum is 64-bit because a coefficient of 129 on a channel of 255 already passes the range
    // of i32 in 16.16.
    i64 sum = (i64)m[0] * b + (i64)m[1] * g + (i64)m[2] * r + m[3];
    if (sum < 0) sum = 0;
    // The ceiling is just under 256.0, so the shift yields at most 255 and the channel cannot
    // spill into its neighbour in AdjustBgr. The fraction is dropped, not rounded.
    if (sum > 0xFFFFFF) sum = 0xFFFFFF;
    return (u32)(sum >> 16);
}

// The three adjusted channels of an 8-bit texel, as blue | green << 8 | red << 16.
inline u32 AdjustBgr(const i32 *m, u32 b, u32 g, u32 r) {
    return Row(m, b, g, r) | Row(m + 4, b, g, r) << 8 | Row(m + 8, b, g, r) << 16;
}

// The matrix may tint a grey, giving three different channels; the luminance folds them back into
// the single value the format can store.
inline u32 Grey(const i32 *m, u32 l) {
    return ImgLuminance(AdjustBgr(m, l, l, l));
}

// Packed colour with fields of these widths from bit 0 (blue, green, red); bits above them are kept,
// except that KEEP_HIGH false writes them as 0.
template <u32 BYTES, u32 BW, u32 GW, u32 RW, bool KEEP_HIGH> class PackedAdjuster final : public ImgAdjuster {
public:
    void Adjust(void *bitsIn, const ImgDims &dims, const i32 *m) const override {
        u8 *bits = (u8 *)bitsIn;
        u64 count = (u64)dims.cx * dims.cy;
        for (u64 i = 0; i < count; ++i, bits += BYTES) {
            // Cleared first because the copy fills just BYTES bytes; the field masks and the kept
            // high bits rely on the rest being 0. Copying exactly BYTES also keeps a 3-byte texel
            // from touching the next one.
            u32 v = 0;
            memcpy(&v, bits, BYTES);
            u32 b = Up(v & ((1u << BW) - 1), BW), g = Up((v >> BW) & ((1u << GW) - 1), GW),
                r = Up((v >> (BW + GW)) & ((1u << RW) - 1), RW);
            u32 out = AdjustBgr(m, b, g, r);
            u32 packed =
                Down(out & 0xff, BW) | Down((out >> 8) & 0xff, GW) << BW | Down(out >> 16, RW) << (BW + GW);
            // For 4-4-4 fields the mask is 0xFFF, so bits 12 to 15 survive. Where the fields fill
            // the texel, as in 5-6-5, nothing is left above them and this is 0.
            u32 high = KEEP_HIGH ? v & ~((1u << (BW + GW + RW)) - 1) : 0;
            v = packed | high;
            memcpy(bits, &v, BYTES);
        }
    }

private:
    // Any width other than 8, 6 or 5 falls through to the 4-bit tables, here and in Down, so a new
    // field width needs its own case in both.
    static u32 Up(u32 v, u32 width) {
        return width == 8 ? v : width == 6 ? s_expand6[v] : width == 5 ? s_expand5[v] : s_expand4[v];
    }
    static u32 Down(u32 v, u32 width) {
        return width == 8 ? v : width == 6 ? s_reduce6[v] : width == 5 ? s_reduce5[v] : s_reduce4[v];
    }
};

// Luminance formats: L in the low bits (8 or 4 wide) enters as grey and leaves as the luminance of the
// adjusted colour; the bits above (alpha) are kept.
template <u32 BYTES, u32 LW> class LuminanceAdjuster final : public ImgAdjuster {
public:
    void Adjust(void *bitsIn, const ImgDims &dims, const i32 *m) const override {
        u8 *bits = (u8 *)bitsIn;
        u64 count = (u64)dims.cx * dims.cy;
        for (u64 i = 0; i < count; ++i, bits += BYTES) {
            u32 v = 0;
            memcpy(&v, bits, BYTES);
            u32 l = v & ((1u << LW) - 1);
            u32 out = Grey(m, LW == 8 ? l : s_expand4[l]);
            // With a 4-bit luminance, 0xA7 enters as l = 7 and its upper 0xA0 is carried over
            // unchanged.
            v = (v & ~((1u << LW) - 1)) | (LW == 8 ? out : s_reduce4[out]);
            memcpy(bits, &v, BYTES);
        }
    }
};

// A colour block's end points through the matrix.
inline u32 Adjust565(const i32 *m, u32 c) {
    u32 out = AdjustBgr(m, s_expand5[c & 0x1F], s_expand6[(c >> 5) & 0x3F], s_expand5[c >> 11]);
    return s_reduce5[out & 0xff] | s_reduce6[(out >> 8) & 0xff] << 5 | s_reduce5[out >> 16] << 11;
}

// Keeps the block's mode: four colours stay first > second, three colours first <= second.
void AdjustColorBlock(u8 *color, const i32 *m, bool keepMode) {
    u32 c0 = Load16(color), c1 = Load16(color + 2), indices = Load32(color + 4);
    // The order of the end points is what selects the mode, so it has to be read before they are
    // adjusted.
    bool three = keepMode && c0 <= c1;
    u32 n0 = Adjust565(m, c0), n1 = Adjust565(m, c1);
    // The matrix can reverse the order, for instance with a negative contrast. Exchanging the end
    // points restores it, and the indices are remapped so that each pixel keeps its colour.
    if (three ? n0 > n1 : n0 <= n1) {
        u32 t = n0;
        n0 = n1;
        n1 = t;
        if (three) {
            // Indices 0 and 1 exchange; 2 (the midpoint) and 3 (transparent) stay.
            indices ^= ~(indices >> 1) & 0x55555555; // the low bit of every field whose high bit is clear
        } else {
            // Flipping the low bit of every index exchanges 0 with 1 and 2 with 3, the two
            // in-between colours, which mirror each other when the end points swap.
            indices ^= 0x55555555;
        }
    }
    // Equal end points would read as three-colour order in DXT1, where index 3 is transparent.
    // Index 0 is the first end point in either mode, so the block stays opaque.
    if (!three && n0 == n1) indices = 0;
    Store16(color, n0);
    Store16(color + 2, n1);
    Store32(color + 4, indices);
}

class Dxt1Adjuster final : public ImgAdjuster {
public:
    void Adjust(void *bitsIn, const ImgDims &dims, const i32 *m) const override {
        u8 *bits = (u8 *)bitsIn;
        // Partial blocks count as whole ones: 5 x 3 texels take 2 x 1 blocks.
        u64 blocks = (u64)((dims.cx + 3) / 4) * ((dims.cy + 3) / 4);
        for (u64 i = 0; i < blocks; ++i) AdjustColorBlock(bits + 8 * i, m, true);
    }
};

// DXT2 to DXT5: the colour half in four-colour order; the alpha half untouched.
class Dxt16Adjuster final : public ImgAdjuster {
public:
    void Adjust(void *bitsIn, const ImgDims &dims, const i32 *m) const override {
        u8 *bits = (u8 *)bitsIn;
        u64 blocks = (u64)((dims.cx + 3) / 4) * ((dims.cy + 3) / 4);
        for (u64 i = 0; i < blocks; ++i) AdjustColorBlock(bits + 16 * i + 8, m, false);
    }
};

// DXTL: each block decoded, adjusted pixel by pixel (alpha kept) and encoded again.
class DxtlAdjuster final : public ImgAdjuster {
public:
    void Adjust(void *bitsIn, const ImgDims &dims, const i32 *m) const override {
        u8 *bits = (u8 *)bitsIn;
        u64 blocks = (u64)((dims.cx + 3) / 4) * ((dims.cy + 3) / 4);
        for (u64 i = 0; i < blocks; ++i) {
            u32 pixels[DXT_BLOCK_PIXELS], words[4], count;
            ImgDxtDecodeBlock(pixels, bits, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE);
            for (u32 &p : pixels)
                p = (p & 0xFF000000) | AdjustBgr(m, p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff);
            ImgDxtEncodeBlock(words, &count, pixels, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE);
            // The next read starts where this write ends, so the encoder must return as many words
            // as the decoded block occupied, and no more than four.
            memcpy(bits, words, count * 4);
            bits += count * 4;
        }
    }
};

// One stateless object per adjuster type, shared by its formats and built on first call, so it
// exists when the table below is initialised. It is returned as the base pointer that
// ImgAdjustFind casts back to.
template <typename Converter> const ImgAdjuster *Instance() {
    static const Converter s_converter;
    return &s_converter;
}

using Argb8888 = PackedAdjuster<4, 8, 8, 8, true>;
using Luminance8 = LuminanceAdjuster<1, 8>;
using Dxt16 = Dxt16Adjuster;

// RGB555 differs from ARGB1555 only in writing its top bit as 0. XRGB8888 shares the ARGB8888
// adjuster, so its unused byte is preserved.
const CImgRegistration s_adjusters[] = {
    {ImgAdjustRegistry(), Instance<Argb8888>(), GR_FORMAT_ARGB8888},
    {ImgAdjustRegistry(), Instance<Argb8888>(), GR_FORMAT_XRGB8888},
    {ImgAdjustRegistry(), Instance<PackedAdjuster<2, 4, 4, 4, true>>(), GR_FORMAT_ARGB4444},
    {ImgAdjustRegistry(), Instance<PackedAdjuster<2, 5, 5, 5, true>>(), GR_FORMAT_ARGB1555},
    {ImgAdjustRegistry(), Instance<PackedAdjuster<3, 8, 8, 8, true>>(), GR_FORMAT_RGB888},
    {ImgAdjustRegistry(), Instance<PackedAdjuster<2, 5, 6, 5, true>>(), GR_FORMAT_RGB565},
    {ImgAdjustRegistry(), Instance<PackedAdjuster<2, 5, 5, 5, false>>(), GR_FORMAT_RGB555},
    {ImgAdjustRegistry(), Instance<LuminanceAdjuster<2, 8>>(), GR_FORMAT_AL88},
    {ImgAdjustRegistry(), Instance<LuminanceAdjuster<1, 4>>(), GR_FORMAT_AL44},
    {ImgAdjustRegistry(), Instance<Luminance8>(), GR_FORMAT_AL8},
    {ImgAdjustRegistry(), Instance<Luminance8>(), GR_FORMAT_L8},
    {ImgAdjustRegistry(), Instance<Dxt1Adjuster>(), GR_FORMAT_DXT1},
    {ImgAdjustRegistry(), Instance<Dxt16>(), GR_FORMAT_DXT2},
    {ImgAdjustRegistry(), Instance<Dxt16>(), GR_FORMAT_DXT3},
    {ImgAdjustRegistry(), Instance<Dxt16>(), GR_FORMAT_DXT4},
    {ImgAdjustRegistry(), Instance<Dxt16>(), GR_FORMAT_DXT5},
    {ImgAdjustRegistry(), Instance<DxtlAdjuster>(), GR_FORMAT_DXTL},
};

void SetStep(ImgAdjustMatrix *step, const float (&rows)[3][4]) {
    memcpy(step->m, rows, sizeof(step->m));
}

} // namespace

// A function-local static, so the registry is constructed before the first registration uses it,
// whatever the order of static initialisation.
CImgRegistry &ImgAdjustRegistry() {
    static CImgRegistry g_imgAdjusters;
    return g_imgAdjusters;
}

const ImgAdjuster *ImgAdjustFind(u32 format) {
    // Only the format identifies an adjuster; the remaining key slots are 0 and must match how the
    // table registers.
    const u32 key[IMG_REG_MAX_KEYS] = {format, 0, 0};
    return (const ImgAdjuster *)ImgAdjustRegistry().Find(key);
}

void ImgAdjustIdentity(ImgAdjustMatrix *matrix) {
    SetStep(matrix, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
}

void ImgAdjustConcat(const ImgAdjustMatrix &step, ImgAdjustMatrix *matrix) {
    ImgAdjustMatrix out;
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 4; ++j) {
            // The offset column behaves as if both matrices had a fourth row 0 0 0 1. Scale 2
            // offset 10 followed by scale 3 offset 5 gives scale 6 and offset 3 x 10 + 5 = 35. The
            // result is gathered in a local because the old matrix is read until the end.
            float sum = j == 3 ? step.m[i][3] : 0;
            for (u32 k = 0; k < 3; ++k) sum += step.m[i][k] * matrix->m[k][j];
            out.m[i][j] = sum;
        }
    }
    *matrix = out;
}

void ImgAdjustBrightnessContrastRgb(float brightness0, float brightness1, float brightness2, float contrast,
                                    ImgAdjustMatrix *matrix) {
    const float b[3] = {brightness0, brightness1, brightness2};
    ImgAdjustMatrix step;
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) step.m[i][j] = i == j ? contrast : 0;
        // With brightness 0 and contrast 2 the offset is -128: 128 stays 128, 100 becomes 72 and
        // 200 becomes 272, which Row clamps to 255.
        step.m[i][3] = (2 * b[i] + 1 - contrast) * 128;
    }
    ImgAdjustConcat(step, matrix);
}

void ImgAdjustBrightnessContrast(float brightness, float contrast, ImgAdjustMatrix *matrix) {
    ImgAdjustBrightnessContrastRgb(brightness, brightness, brightness, contrast, matrix);
}

void ImgAdjustScale(float scale0, float scale1, float scale2, ImgAdjustMatrix *matrix) {
    ImgAdjustMatrix step;
    SetStep(&step, {{scale0, 0, 0, 0}, {0, scale1, 0, 0}, {0, 0, scale2, 0}});
    ImgAdjustConcat(step, matrix);
}

void ImgAdjustHueSaturation(float hue, float saturation, float value, ImgAdjustMatrix *matrix) {
    // The basis that puts the grey axis in the third coordinate, and its transpose.
    const float r2 = 0.707107f, r6 = 0.408248f, r6x2 = 0.816497f, r3 = 0.57735f;
    ImgAdjustMatrix basis, rotate, back;
    SetStep(&basis, {{r2, 0, -r2, 0}, {-r6, r6x2, -r6, 0}, {r3, r3, r3, 0}});
    // Saturation scales the rotation itself, so at 0 both chroma coordinates vanish. With value 1,
    // blue, green, red of 30, 60, 90 then all become their mean, about 60.
    float c = saturation * std::cos(hue), s = saturation * std::sin(hue);
    SetStep(&rotate, {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, value, 0}});
    SetStep(&back, {{r2, -r6, r3, 0}, {0, r6x2, r3, 0}, {-r2, -r6, r3, 0}});
    // The order matters: into the grey-axis basis, turn and scale there, then back to blue, green,
    // red.
    ImgAdjustConcat(basis, matrix);
    ImgAdjustConcat(rotate, matrix);
    ImgAdjustConcat(back, matrix);
}

void ImgAdjustApply(void *const *levelBits, u32 format, const ImgDims &dims, u32 levels,
                    const ImgAdjustMatrix *matrix) {
    ASSERTMSG(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE),
              "ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)");
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(levels, "levels");
    ASSERTMSG(matrix, "matrix");
    const ImgAdjuster *adjuster = ImgAdjustFind(format);
    if (!CHECKMSG_REPORT(adjuster, "adj")) return;
    i32 fixed[12];
    // 1.0 becomes 65536 and the cast truncates toward zero. Entries, offsets included, must stay
    // within about plus or minus 32768 to fit i32.
    for (u32 i = 0; i < 12; ++i) fixed[i] = (i32)(matrix->m[i / 4][i % 4] * 65536.0f);
    ImgDims levelDims = dims;
    for (u32 level = 0; level < levels; ++level) {
        adjuster->Adjust(levelBits[level], levelDims, fixed);
        // Each side halves, rounding down, and stops at 1: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
        levelDims = {levelDims.cx > 1 ? levelDims.cx / 2 : 1, levelDims.cy > 1 ? levelDims.cy / 2 : 1};
    }
}
