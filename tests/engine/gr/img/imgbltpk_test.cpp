/*
 * Tests the packed-pixel converters and blenders one pixel at a time, then checks that a blit over
 * several rows writes only inside its rectangle. The single-pixel tests go through one helper,
 * which looks up the blitter registered for a pair of formats and flags and runs it on a 1 x 1
 * image, so both the lookup and the arithmetic are exercised. Expected values are written out by
 * hand or computed from the shared channel and alpha tables; a separate test pins those tables
 * down, since an error in them would otherwise shift both sides of a comparison.
 */
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"
#include "tests/engine/gr/grtestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgbltpk_test {

namespace {

// Whole bytes per pixel, so it is meaningful only for formats of at least 8 bits; a 4-bit format
// would give 0.
u32 Bytes(u32 format) {
    return ImgFmtGetBitCount(format) / 8;
}

// Copies the bits instead of casting the pointer, which would break the aliasing rules.
u32 FloatBits(float value) {
    u32 bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// One pixel from source to destination through the registered blitter of exactly this request.
u32 Convert(u32 destFormat, u32 sourceFormat, u32 source, u32 dest = 0, u32 flags = 0,
            const u32 *sourcePalette = nullptr, const u32 *destPalette = nullptr) {
    // The flags are part of the lookup key, so a blend and a plain copy between the same formats
    // are separate requests. A failed lookup is reported and returns a marker value, so the
    // remaining table rows still run.
    const ImgBlitter *blitter = ImgBltFind(destFormat, sourceFormat, flags);
    EXPECT_NE(blitter, nullptr) << destFormat << " <- " << sourceFormat << " " << flags;
    if (!blitter) return 0xdeadbeef;
    // A paletted destination also needs a map from colour back to index. It is built for this one
    // call and must outlive the Blt below before it is freed.
    u8 *inverse = destPalette ? ImgPalBuildInverse(destPalette) : nullptr;
    blitter->Blt(&dest, destPalette, inverse, 4, &source, sourcePalette, 4, {1, 1});
    if (inverse) ImgPalFreeInverse(inverse);
    // Narrow pixels occupy the low bytes of the word, and the rest still holds the caller's dest,
    // so it is masked off: 2 bytes give the mask 0xffff. Four-byte formats skip the mask because
    // shifting a 32-bit 1 by 32 is undefined.
    return Bytes(destFormat) == 4 ? dest : dest & ((1u << (8 * Bytes(destFormat))) - 1);
}

TEST(ImgBltPacked, ExpandAndReduce) {
    std::vector<u32> palette(256, 0);
    palette[5] = 0x80a0b0c0;
    // Short channels widen by repeating their top bits: five-bit 16 becomes 16 << 3 | 16 >> 2 =
    // 132 (0x84), and six-bit 32 becomes 128 | 2 = 130 (0x82). R 32F truncates, so 0.5 gives 127,
    // and a value that is not a number gives 0. VU 88 holds signed bytes offset by 128: in 0x7f81
    // the low byte 0x81 becomes red 0x01 and the high byte 0x7f becomes green 0xff.
    struct Case {
        const char *what;
        u32 dest, source, value, expected;
    } const cases[] = {
        {"XRGB", GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0x00123456, 0xff123456},
        {"4444", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0x1234, 0x11223344},
        {"1555 clear", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x7fff, 0x00ffffff},
        {"1555 set", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x8000 | 16 << 10, 0xff840000},
        {"888", GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, 0x00abcdef, 0xffabcdef},
        {"565", GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 16u << 11 | 32u << 5 | 16u, 0xff848284},
        {"555 ignores bit 15", GR_FORMAT_ARGB8888, GR_FORMAT_RGB555, 0x8000 | 31, 0xff0000ff},
        {"R 32F 1.0", GR_FORMAT_ARGB8888, GR_FORMAT_R32F, FloatBits(1.0f), 0xffffffff},
        {"R 32F 0.5", GR_FORMAT_ARGB8888, GR_FORMAT_R32F, FloatBits(0.5f), 0xff7f7f7f},
        {"R 32F above 1 clamps", GR_FORMAT_ARGB8888, GR_FORMAT_R32F, FloatBits(1e30f), 0xffffffff},
        {"R 32F below 0 clamps", GR_FORMAT_ARGB8888, GR_FORMAT_R32F, FloatBits(-2.0f), 0xff000000},
        {"R 32F not a number", GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x7fc00000, 0xff000000},
        {"AL 88", GR_FORMAT_ARGB8888, GR_FORMAT_AL88, 0x8040, 0x80404040},
        {"AL 44", GR_FORMAT_ARGB8888, GR_FORMAT_AL44, 0x5a, 0x55aaaaaa},
        {"AL 8", GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 64, 0x40404040},
        {"L 8", GR_FORMAT_ARGB8888, GR_FORMAT_L8, 32, 0xff202020},
        {"A 8", GR_FORMAT_ARGB8888, GR_FORMAT_A8, 128, 0x80ffffff},
        {"P 8", GR_FORMAT_ARGB8888, GR_FORMAT_P8, 5, 0x80a0b0c0},
        {"VU 88", GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0x0000, 0xff8080ff},
        {"VU 88 signed", GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0x7f81, 0xff01ffff},

        {"to XRGB keeps the word", GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0x80123456, 0x80123456},
        {"to 4444", GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x11223344, 0x1234},
        {"to 1555 alpha 127", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7fffffff, 0x7fff},
        {"to 1555 alpha 128", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000, 0x8000},
        {"to 888", GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, 0x12abcdef, 0xabcdef},
        {"to 565", GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xff808080, 16u << 11 | 32u << 5 | 16u},
        {"to 555", GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, 0xffffffff, 0x7fff},
        {"white to L 8", GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xffffffff, 255},
        {"blue to L 8", GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xff0000ff, 18},
        {"to AL 8 without alpha", GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0x00ffffff, 255},
        {"to AL 88", GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0x80404040, 0x8040},
        {"to AL 44", GR_FORMAT_AL44, GR_FORMAT_ARGB8888, 0x55aaaaaa, 0x5a},
        {"to A 8", GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0x80123456, 0x80},
        {"to VU 88", GR_FORMAT_VU88, GR_FORMAT_ARGB8888, 0xff8080ff, 0x0000},

        {"P 8 to 888", GR_FORMAT_RGB888, GR_FORMAT_P8, 5, 0xa0b0c0},
        {"L 8 to 565", GR_FORMAT_RGB565, GR_FORMAT_L8, 128, 16u << 11 | 32u << 5 | 16u},
        {"A 8 to 4444", GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0x88, 0x8fff},
    };
    // The palette goes to every case, but only the P 8 sources need it; they use index 5, the one
    // entry that is not zero.
    for (const Case &c : cases)
        EXPECT_EQ(Convert(c.dest, c.source, c.value, 0, 0, palette.data()), c.expected) << c.what;
}

TEST(ImgBltPacked, DirectConversionsEqualTheTwoSteps) {
    std::vector<u32> palette(256);
    // Gives the four channels different steps, so swapped channels show up: entry 1 is alpha 1,
    // red 3, green 5, blue 7. The last two products wrap, which is well defined for unsigned
    // values.
    for (u32 i = 0; i < 256; ++i) palette[i] = i * 0x01030507u;
    struct Pair {
        u32 dest, source;
    } const pairs[] = {{GR_FORMAT_RGB888, GR_FORMAT_P8},
                       {GR_FORMAT_RGB565, GR_FORMAT_L8},
                       {GR_FORMAT_ARGB4444, GR_FORMAT_A8}};
    for (const Pair &p : pairs) {
        for (u32 v = 0; v < 256; ++v) {
            // The loop value serves as index, luminance or alpha depending on the source format,
            // so all 256 source pixels are covered. The shortcut must match going through ARGB
            // 8888 bit for bit.
            u32 wide = Convert(GR_FORMAT_ARGB8888, p.source, v, 0, 0, palette.data());
            EXPECT_EQ(Convert(p.dest, p.source, v, 0, 0, palette.data()),
                      Convert(p.dest, GR_FORMAT_ARGB8888, wide))
                << p.dest << " <- " << p.source << " " << v;
        }
    }
}

TEST(ImgBltPacked, ChannelTables) {
    // Expanding and then reducing has to be lossless, or a pixel would drift each time it passed
    // through ARGB 8888.
    for (u32 x = 0; x < 16; ++x) EXPECT_EQ(s_reduce4[s_expand4[x]], x);
    for (u32 x = 0; x < 32; ++x) EXPECT_EQ(s_reduce5[s_expand5[x]], x);
    for (u32 x = 0; x < 64; ++x) EXPECT_EQ(s_reduce6[s_expand6[x]], x);
    // The step from 0 to 1 lies between 7 and 8, although 8 is nearer to 0 than to 17, the
    // expanded value of 1. Blend weights round differently: alpha 8 still weighs 0 in the blending
    // cases.
    EXPECT_EQ(s_reduce4[8], 1u);
    EXPECT_EQ(s_reduce4[7], 0u);
    // Complementary weights must add up exactly, so that mixing a colour with itself returns it.
    // Rounding each product separately would break this: for 7 at weight 1 the table holds 1,
    // leaving 6 at weight 14.
    for (u32 k = 0; k < 16; ++k)
        for (u32 v = 0; v < 256; ++v) ASSERT_EQ(g_alphaBlendTable[k][v] + g_alphaBlendTable[15 - k][v], v);
    for (u32 v = 0; v < 256; ++v) {
        EXPECT_EQ(g_alphaBlendTable[0][v], 0u);
        EXPECT_EQ(g_alphaBlendTable[15][v], v);
    }
    EXPECT_EQ(g_alphaBlendTable[7][255], 119u);
    EXPECT_EQ(g_alphaBlendTable[8][255], 136u);
    EXPECT_EQ(g_alphaBlendTable[1][7], 1u);
}

TEST(ImgBltPacked, Blending) {
    // h is the source's weight out of 15, and the destination gets the remainder. With h = 8,
    // mixing 255 over 0 gives 136, and 0 over 255 gives 119.
    auto mix = [](u32 h, u32 s, u32 d) { return g_alphaBlendTable[h][s] + g_alphaBlendTable[15 - h][d]; };
    // Where colour is mixed and alpha is stored separately, the result keeps the larger alpha. In
    // the 4444 case, source alpha 8 expands to 0x88 and weighs 8; red becomes 136 and reduces to
    // 8, green becomes 119 and reduces to 7, and alpha is the larger of 8 and 3, giving 0x8870.
    // Formats without alpha have nothing to weigh by, so the source simply replaces the
    // destination.
    struct Case {
        const char *what;
        u32 format, source, dest, expected;
    } const cases[] = {
        {"alpha 0 keeps the destination", GR_FORMAT_ARGB8888, 0x00ffffff, 0x40102030, 0x40102030},
        {"alpha 255 takes the source", GR_FORMAT_ARGB8888, 0xffa0b0c0, 0x40102030, 0xffa0b0c0},
        {"alpha 8 weighs 0", GR_FORMAT_ARGB8888, 0x08ffffff, 0x20102030, 0x20102030},
        {"alpha 9 weighs 1", GR_FORMAT_ARGB8888, 0x09ffffff, 0x20102030,
         0x20000000 | mix(1, 255, 0x10) << 16 | mix(1, 255, 0x20) << 8 | mix(1, 255, 0x30)},
        {"XRGB: the X byte weighs", GR_FORMAT_XRGB8888, 0x80ff0000, 0x00000000,
         0x80000000 | mix(8, 255, 0) << 16},
        {"4444", GR_FORMAT_ARGB4444, 0x8f00, 0x30f0,
         0x8000 | (u32)s_reduce4[mix(8, 255, 0)] << 8 | (u32)s_reduce4[mix(8, 0, 255)] << 4},
        {"1555 with the bit clear keeps the pixel", GR_FORMAT_ARGB1555, 0x7fff, 0x1234, 0x1234},
        {"1555 with the bit set replaces it", GR_FORMAT_ARGB1555, 0x8001, 0x7234, 0x8001},
        {"AL 88", GR_FORMAT_AL88, 0xffc8, 0x1064, 0xffc8},
        {"AL 88 half", GR_FORMAT_AL88, 0x80ff, 0xa000, 0xa000 | mix(8, 255, 0)},
        {"AL 44", GR_FORMAT_AL44, 0x0f, 0x53, 0x53},
        {"AL 8 weighs by itself", GR_FORMAT_AL8, 0x80, 0x10, mix(8, 0x80, 0x10)},
        {"A 8 keeps the larger", GR_FORMAT_A8, 0x30, 0x70, 0x70},
        {"565 copies", GR_FORMAT_RGB565, 0x1234, 0xffff, 0x1234},
        {"888 copies", GR_FORMAT_RGB888, 0x123456, 0xffffff, 0x123456},
        {"555 copies", GR_FORMAT_RGB555, 0x1234, 0x7fff, 0x1234},
        {"L 8 copies", GR_FORMAT_L8, 0x12, 0xff, 0x12},
        {"VU 88 copies", GR_FORMAT_VU88, 0x1234, 0xffff, 0x1234},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Convert(c.format, c.format, c.source, c.dest, GR_BLT_BLEND), c.expected) << c.what;
}

TEST(ImgBltPacked, PalettedDestinations) {
    std::vector<u32> palette(256, 0xff000000);
    // Reds in steps of 4 make the expected index easy to work out: red 252 is entry 63 and red 40
    // is entry 10. Opaque black is shared by entry 0 and the unused entries, so no case asks for
    // it.
    for (u32 i = 0; i < 64; ++i) palette[i] = 0xff000000 | (i * 4) << 16; // reds
    palette[100] = 0x00ffffff;                                            // the transparent entry
    palette[101] = 0xff00ff00;
    // Alpha below 128 takes the transparent index whatever the colour.
    EXPECT_EQ(Convert(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0x7fff0000, 0, 0, nullptr, palette.data()), 100u);
    // Alpha 0x80 is the first value that counts as opaque, one above the 0x7f of the previous
    // case.
    EXPECT_EQ(Convert(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0x80fc0000, 0, 0, nullptr, palette.data()), 63u);
    EXPECT_EQ(Convert(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0xff00ff00, 0, 0, nullptr, palette.data()), 101u);

    // Blending P 8: the source's colour where it is opaque, else the destination's own, then mapped.
    std::vector<u32> sourcePalette(256, 0x10000000);
    // Index 1 is the only opaque source entry; the others have alpha 0x10 and so let the
    // destination show through.
    sourcePalette[1] = 0xff000000 | 40 << 16;
    EXPECT_EQ(Convert(GR_FORMAT_P8, GR_FORMAT_P8, 1, 101, GR_BLT_BLEND, sourcePalette.data(), palette.data()),
              10u);
    EXPECT_EQ(Convert(GR_FORMAT_P8, GR_FORMAT_P8, 2, 101, GR_BLT_BLEND, sourcePalette.data(), palette.data()),
              101u);
    // The destination's own entry is transparent here, so it must map back to the transparent
    // index and not to a match for its white colour.
    EXPECT_EQ(Convert(GR_FORMAT_P8, GR_FORMAT_P8, 2, 100, GR_BLT_BLEND, sourcePalette.data(), palette.data()),
              100u);
}

TEST(ImgBltPacked, RectanglesStayInside) {
    // 3 x 2 pixels of RGB 888 between rows of 16 bytes: the gaps keep their bytes, one row at a time.
    u8 source[32], dest[32];
    // Numbered source bytes reveal a shifted copy as well as a missing one, and 0xee marks
    // destination bytes that were never written.
    for (u32 i = 0; i < 32; ++i) source[i] = (u8)i, dest[i] = 0xee;
    const ImgBlitter *copy = ImgBltFind(GR_FORMAT_RGB888, GR_FORMAT_RGB888, 0);
    copy->Blt(dest, nullptr, nullptr, 16, source, nullptr, 16, {3, 2});
    // Three pixels of 3 bytes fill offsets 0 to 8 of each 16-byte row; offsets 9 to 15 must remain
    // untouched.
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(dest[i], i % 16 < 9 ? i : 0xee) << i;
    // Nothing at all for an empty rectangle, on any converter.
    memset(dest, 0xee, sizeof dest);
    // Zero width, zero height and both at once are each tried, on a copy, a converter and a
    // blender.
    copy->Blt(dest, nullptr, nullptr, 16, source, nullptr, 16, {0, 2});
    ImgBltFind(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0)
        ->Blt(dest, nullptr, nullptr, 16, source, nullptr, 16, {3, 0});
    ImgBltFind(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, GR_BLT_BLEND)
        ->Blt(dest, nullptr, nullptr, 16, source, nullptr, 16, {0, 0});
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(dest[i], 0xee);
    // Block rows: a 6 x 5 DXT1 rectangle is 2 x 2 blocks of 8 bytes.
    u8 blocks[64], out[64];
    for (u32 i = 0; i < 64; ++i) blocks[i] = (u8)i, out[i] = 0xee;
    // For block formats the pitch spans a row of blocks, not of pixels. Both sizes round up, (6 +
    // 3) / 4 = 2 and (5 + 3) / 4 = 2, so each 32-byte row has 16 bytes written.
    ImgBltFind(GR_FORMAT_DXT1, GR_FORMAT_DXT1, 0)
        ->Blt(out, nullptr, nullptr, 32, blocks, nullptr, 32, {6, 5});
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(out[i], i % 32 < 16 ? i : 0xee) << i;
}

} // namespace

} // namespace imgbltpk_test
