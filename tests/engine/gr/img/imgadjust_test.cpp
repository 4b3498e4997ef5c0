// Colour adjustment: matrices, per-format adjusters and the block end-point rules.
#include "engine/gr/img/imgadjust.h"
#include "tests/engine/gr/img/imgdxttestutil.h"
#include "tests/testutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgadjust_test {

namespace {

// Each row gives one output channel as weights of the three input channels plus an offset on the 0
// to 255 scale. Here every channel becomes 255 - c, so 0x10 turns into 0xEF.
ImgAdjustMatrix Inversion() {
    return {{{-1, 0, 0, 255}, {0, -1, 0, 255}, {0, 0, -1, 255}}};
}

// Copies the bytes, so the pointer needs no alignment. The value takes the host's byte order, and
// the expected words below assume little-endian: the first end point of a colour block is the low
// half.
u32 Load32(const void *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

// Formats that differ only in how alpha is read must share a lookup result, and a format without
// an adjuster must give null. Registering another adjuster changes the count.
TEST(ImgAdjust, SeventeenRegistrations) {
    u32 count = 0;
    for (const ImgRegEntry *e = ImgAdjustRegistry().Head(); e; e = ImgAdjustRegistry().Next(e)) ++count;
    EXPECT_EQ(count, 17u);
    EXPECT_EQ(ImgAdjustFind(GR_FORMAT_ARGB8888), ImgAdjustFind(GR_FORMAT_XRGB8888));
    EXPECT_EQ(ImgAdjustFind(GR_FORMAT_DXT2), ImgAdjustFind(GR_FORMAT_DXT5));
    EXPECT_EQ(ImgAdjustFind(GR_FORMAT_R32F), nullptr);
}

// The matrix has no alpha row, so alpha must survive: 0x80 stays while 10, 20, 30 become EF, DF,
// CF. In AL88 the high byte 0x77 is alpha and only the low byte is inverted.
TEST(ImgAdjust, InversionOfPackedTexels) {
    ImgAdjustMatrix m = Inversion();
    u32 argb = 0x80102030;
    void *levels[1] = {&argb};
    ImgAdjustApply(levels, GR_FORMAT_ARGB8888, {1, 1}, 1, &m);
    EXPECT_EQ(argb, 0x80EFDFCFu);
    u8 grey = 16;
    levels[0] = &grey;
    ImgAdjustApply(levels, GR_FORMAT_L8, {1, 1}, 1, &m);
    EXPECT_EQ(grey, 239);
    u16 al = 0x7710;
    levels[0] = &al;
    ImgAdjustApply(levels, GR_FORMAT_AL88, {1, 1}, 1, &m);
    EXPECT_EQ(al, 0x77EF);
}

// The order of the two end points selects the block's mode, and inversion reverses that order. The
// adjuster has to swap them back and renumber the indices, or texels would change colour or turn
// transparent.
TEST(ImgAdjust, Dxt1EndPointsKeepTheirMode) {
    ImgAdjustMatrix m = Inversion();
    // Four colours: red (c0) over blue (c1), indices 0, 1, 2, 3 in every row.
    u8 four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    void *levels[1] = {four};
    ImgAdjustApply(levels, GR_FORMAT_DXT1, {4, 4}, 1, &m);
    EXPECT_EQ(Load32(four), 0x07FFu << 16 | 0xFFE0); // yellow first, cyan second
    // Swapping the end points exchanges 0 with 1 and 2 with 3, since 2 and 3 are the blends nearer
    // each end: 0xE4 becomes 0xB1.
    EXPECT_EQ(Load32(four + 4), 0xB1B1B1B1u);        // 1, 0, 3, 2
    // Three colours: blue (c0) not above red (c1).
    u8 three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    levels[0] = three;
    ImgAdjustApply(levels, GR_FORMAT_DXT1, {4, 4}, 1, &m);
    EXPECT_EQ(Load32(three), 0xFFE0u << 16 | 0x07FF); // cyan first, yellow second
    // Index 2 is the midpoint and 3 is transparent, so neither depends on the order and only 0 and
    // 1 are exchanged: 0xE4 becomes 0xE1.
    EXPECT_EQ(Load32(three + 4), 0xE1E1E1E1u);        // 1, 0, 2, 3
    // DXT5: larger end point first; the alpha half untouched.
    u8 block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    levels[0] = block;
    ImgAdjustApply(levels, GR_FORMAT_DXT5, {4, 4}, 1, &m);
    const u8 alpha[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(memcmp(block, alpha, 8), 0);
    EXPECT_EQ(Load32(block + 8), 0x07FFu << 16 | 0xFFE0);
    EXPECT_EQ(Load32(block + 12), 0xB1B1B1B1u);
}

TEST(ImgAdjust, IdentityLeavesTexelsAlone) {
    ImgAdjustMatrix m;
    ImgAdjustIdentity(&m);
    ImgAdjustBrightnessContrast(0, 1, &m);
    const ImgAdjustMatrix exact = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    // A byte comparison is stricter than a numeric one: even an entry of -0 would fail.
    EXPECT_EQ(memcmp(&m, &exact, sizeof(m)), 0);
    TestRandom random(17);
    for (u32 format : {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888,
                       GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_AL88, GR_FORMAT_AL44, GR_FORMAT_L8}) {
        // Sized for 64 texels of the widest format, 4 bytes each. Narrower formats use and compare
        // only the front part, such as 128 bytes for RGB565.
        std::vector<u8> bits(64 * 4), before;
        for (u8 &b : bits) b = (u8)random.Next();
        before = bits;
        void *levels[1] = {bits.data()};
        ImgAdjustApply(levels, format, {8, 8}, 1, &m);
        for (u32 i = 0; i < 64 * ImgFmtGetBitCount(format) / 8; ++i) {
            u8 expected = before[i];
            if (format == GR_FORMAT_RGB555 && i % 2 == 1) expected &= 0x7F; // bit 15 is written 0
            ASSERT_EQ(bits[i], expected) << format << " byte " << i;
        }
    }
}

TEST(ImgAdjust, StepsComposeInCallOrder) {
    // Scale by 2 then brightness +0.25 (adds 64): 10 -> 20 -> 84, where the other order gives 148.
    ImgAdjustMatrix m;
    ImgAdjustIdentity(&m);
    ImgAdjustScale(2, 2, 2, &m);
    ImgAdjustBrightnessContrast(0.25f, 1, &m);
    u32 argb = 0xFF0A0A0A;
    void *levels[1] = {&argb};
    ImgAdjustApply(levels, GR_FORMAT_XRGB8888, {1, 1}, 1, &m);
    EXPECT_EQ(argb, 0xFF545454u);
    // Hue turned a full circle with saturation and value 1 keeps a colour within rounding.
    ImgAdjustIdentity(&m);
    // The angle is in radians; 6.2831853 is two pi.
    ImgAdjustHueSaturation(6.2831853f, 1, 1, &m);
    u32 colour = 0xFF804020;
    levels[0] = &colour;
    ImgAdjustApply(levels, GR_FORMAT_ARGB8888, {1, 1}, 1, &m);
    for (u32 shift : {0u, 8u, 16u})
        EXPECT_NEAR((double)((colour >> shift) & 0xff), (double)((0xFF804020u >> shift) & 0xff), 2);
    // Saturation 0 turns a colour grey.
    ImgAdjustIdentity(&m);
    ImgAdjustHueSaturation(0, 0, 1, &m);
    colour = 0xFF804020;
    ImgAdjustApply(levels, GR_FORMAT_ARGB8888, {1, 1}, 1, &m);
    EXPECT_NEAR((double)((colour >> 16) & 0xff), (double)(colour & 0xff), 1);
}

TEST(ImgAdjust, LevelsHalveAndDxtlBlocksAreReencoded) {
    ImgAdjustMatrix m = Inversion();
    // Level 0 takes the first four texels and level 1, a single texel, the fifth.
    u32 chain[4 + 1] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    void *levels[2] = {chain, chain + 4};
    ImgAdjustApply(levels, GR_FORMAT_ARGB8888, {2, 2}, 2, &m);
    for (u32 texel : chain) EXPECT_EQ(texel, 0xFFFFFFFFu);
    u32 pixels[16];
    for (u32 &p : pixels) p = 0xFF000000;
    u32 words[4], count;
    ImgDxtEncodeBlock(words, &count, pixels, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE);
    levels[0] = words;
    ImgAdjustApply(levels, GR_FORMAT_DXTL, {4, 4}, 1, &m);
    ImgDxtDecodeBlock(pixels, words, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_LUMINANCE);
    // Only the colour of one texel is checked; alpha is masked off.
    EXPECT_EQ(pixels[5] & 0xFFFFFF, 0xFFFFFFu);
}

// A colour format with no registered adjuster is tolerated, unlike the alpha-only format below,
// which asserts.
TEST(ImgAdjust, FloatTextureIsReportedAndLeftAlone) {
    ImgAdjustMatrix m = Inversion();
    float texel = 0.5f;
    void *levels[1] = {&texel};
    ImgAdjustApply(levels, GR_FORMAT_R32F, {1, 1}, 1, &m);
    EXPECT_EQ(texel, 0.5f);
}

TEST(ImgAdjustDeathTest, AlphaOnlyFormatBreaksThePrecondition) {
    // The expected string is the text of the asserted condition, so rewording that condition means
    // changing it here too.
    TestExpectAssertion(
        [] {
            ImgAdjustMatrix m = Inversion();
            u8 alpha = 3;
            void *levels[1] = {&alpha};
            ImgAdjustApply(levels, GR_FORMAT_A8, {1, 1}, 1, &m);
        },
        "ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)");
}

} // namespace

} // namespace imgadjust_test
