/*
 * Checks how coverage levels of 0 to 255 become page pixels. A ramp is a table of pixels already
 * in the page's format, cached globally by format, colour and two threshold pairs; a converter
 * picks one ramp entry per coverage pixel and writes it to the page. The ramp tests look at
 * entries and at cache ageing, the converter tests use a ramp whose entries hold their own index.
 * Building a ramp needs a pixel function, so the fixture sets it before each test and empties the
 * cache after it.
 */
#include "engine/gr/fnt/fntconv.h"

#include "base/rtl/log.h"
#include "engine/gr/grhooks.h"
#include "tests/engine/gr/grtestutil.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fntconv_test {

namespace {

u32 ConvertFromArgb(u32 format, u32 argb) {
    return ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, argb);
}

// Walks the global ramp list itself, so the count covers ramps left by any earlier call; the tests
// rely on the fixture having emptied the list.
u32 CachedRamps() {
    u32 count = 0;
    for (FntRamp *ramp = g_fntRamps.Head(); ramp; ramp = g_fntRamps.Next(ramp)) ++count;
    return count;
}

// Reads until the queue returns null, so a second call would see only newer lines. Each wide
// character is narrowed to a char, which is enough for the ASCII messages compared here.
std::vector<std::string> ReadLog(LogQueue *queue) {
    std::vector<std::string> texts;
    u32 severity;
    while (const wchar *text = LogQueueRead(queue, &severity)) {
        texts.emplace_back(text, text + std::char_traits<wchar>::length(text));
    }
    return texts;
}

class FntConv : public testing::Test {
protected:
    // Set again for each test because one of them replaces the function with null to reach the
    // assertion.
    void SetUp() override { FntRampSetPixelFunc(ConvertFromArgb); }
    void TearDown() override { FntRampCacheTrim(true); }
};

TEST_F(FntConv, RampOfOpaqueBlue) {
    const u32 *ramp = FntRampGet(GR_FORMAT_ARGB8888, 0xff0000ff, {0, 64}, {128, 255});
    // Below the glow threshold the colour is dimmed by 64 / 128; alpha rises from 0 to 255 over 0 .. 64.
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 0], 0x0000007fu);
    // Halfway up the alpha range: 255 * 32 / 64 = 127.5, cut to 127.
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 32] >> 24, 127u);
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 64], 0xff00007fu);
    // From 64 to 128 the colour rises to blue, then towards the bright colour ((5 * 255 + 0) / 3 capped).
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 96], 0xff0000bfu);
    // Red and green of the bright colour are 255 / 3 = 85 = 0x55, which is what entry 255 shows.
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 128], 0xff0000ffu);
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 255], 0xff5555ffu);
    // Layer 0 stands for no black underneath, so its 256 entries have to equal the normal ones.
    for (u32 v = 0; v < 256; ++v)
        EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + v], ramp[FONT_RAMP_NORMAL + v]) << v;
    // Over an opaque black layer: opaque, the colour weighted by the pixel's own alpha.
    EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + 256 * 15 + 0], 0xff000000u);
    // At v = 32 the pixel has alpha 127 and blue 127, so over opaque black its blue is 127 * 127 /
    // 255 = 63 = 0x3f.
    EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + 256 * 15 + 32], 0xff00003fu);
    EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + 256 * 15 + 255], 0xff5555ffu);
    // Over a black layer of coverage 16 (alpha 63): alpha 255 - 192 * 128 / 255 = 159 at v = 32,
    // blue 127 * 127 / 159.
    EXPECT_EQ(ramp[FONT_RAMP_BLENDED_BLACK + 256 * 1 + 32], 0x9f000065u);
}

TEST_F(FntConv, RampsInThePageFormat) {
    // Alpha range 0 to 255 makes alpha equal to v, and white stays white, so only the top four
    // bits change: v = 128 gives 8, hence 0x8fff.
    const u32 *ramp = FntRampGet(GR_FORMAT_ARGB4444, 0xffffffff, {0, 255}, {255, 255});
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 0], 0x0fffu);
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 255], 0xffffu);
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 128], 0x8fffu);
    // The first value of the last pair is a divisor in the dimming (the 128 of 64 / 128 in the
    // test above), so 0 there is refused.
    TestExpectAssertion([] { FntRampGet(GR_FORMAT_ARGB4444, 0xffffffff, {0, 255}, {0, 255}); }, "q0 >= 1");
    TestExpectAssertion(
        [] {
            // The colour below differs from the one above, so no cached ramp matches and a new one
            // has to be built, which is when the function is needed.
            FntRampSetPixelFunc(nullptr);
            FntRampGet(GR_FORMAT_ARGB4444, 0xff00ff00, {0, 255}, {255, 255});
        },
        "s_pixelFunc");
}

TEST_F(FntConv, OneCachedRampPerKeyUntilTrimmed) {
    const u32 *a = FntRampGet(GR_FORMAT_ARGB8888, 0xff0000ff, {0, 64}, {128, 255});
    EXPECT_EQ(FntRampGet(GR_FORMAT_ARGB8888, 0xff0000ff, {0, 64}, {128, 255}), a);
    EXPECT_EQ(CachedRamps(), 1u);
    // Every key field counts, also where the hash sums come out equal.
    const u32 *b = FntRampGet(GR_FORMAT_ARGB4444, 0xff0000ff, {0, 64}, {128, 255});
    EXPECT_NE(b, a);
    // Colour one lower and alpha end one higher leave the sum of the fields unchanged, and the
    // next two calls swap the values of a pair. A lookup that compared only such sums would hand
    // back a wrong ramp.
    EXPECT_NE(FntRampGet(GR_FORMAT_ARGB8888, 0xff0000fe, {0, 65}, {128, 255}), a);
    EXPECT_NE(FntRampGet(GR_FORMAT_ARGB8888, 0xff0000ff, {64, 0}, {128, 255}), a);
    EXPECT_NE(FntRampGet(GR_FORMAT_ARGB8888, 0xff0000ff, {0, 64}, {255, 128}), a);
    EXPECT_EQ(CachedRamps(), 5u);
    FntRampCacheTrim(true);
    EXPECT_EQ(CachedRamps(), 0u);

    // A ramp unused for 6001 trims goes; asking for it makes it young again.
    a = FntRampGet(GR_FORMAT_ARGB8888, 0xff0000ff, {0, 64}, {128, 255});
    FntRampGet(GR_FORMAT_ARGB4444, 0xff0000ff, {0, 64}, {128, 255});
    // Both ramps reach age 3000, then the lookup sets the first back to 0. After 3000 more trims
    // the ages are 3000 and 6000, so both stay; the next trim brings the second to 6001 and drops
    // it. The first, now at 3001, survives 2999 more trims and goes with the one after.
    for (u32 i = 0; i < 3000; ++i) FntRampCacheTrim(false);
    EXPECT_EQ(FntRampGet(GR_FORMAT_ARGB8888, 0xff0000ff, {0, 64}, {128, 255}), a);
    for (u32 i = 0; i < 3000; ++i) FntRampCacheTrim(false);
    EXPECT_EQ(CachedRamps(), 2u);
    FntRampCacheTrim(false);
    EXPECT_EQ(CachedRamps(), 1u);
    for (u32 i = 0; i < 2999; ++i) FntRampCacheTrim(false);
    EXPECT_EQ(CachedRamps(), 1u);
    FntRampCacheTrim(false);
    EXPECT_EQ(CachedRamps(), 0u);
}

TEST_F(FntConv, TheDeviceTrimsThroughTheSeamOnceRegistered) {
    FntRampGet(GR_FORMAT_ARGB8888, 0xff0000ff, {0, 64}, {128, 255});
    // Before registration the seam can still be called, but trimming through it leaves the ramps
    // alone. Only after FntRegister does the same call reach the cache.
    g_fntPageSeam.Get()->cacheTrim(true);
    EXPECT_EQ(CachedRamps(), 1u);
    FntRegister();
    g_fntPageSeam.Get()->cacheTrim(true);
    EXPECT_EQ(CachedRamps(), 0u);
    // The seam is global too, so the registration is taken back for the tests that follow.
    g_fntPageSeam.Register(nullptr);
}

// A ramp whose entry i is i: a converted pixel names the entry it took.
std::vector<u32> IndexRamp() {
    std::vector<u32> ramp(FONT_RAMP_ENTRIES);
    for (u32 i = 0; i < FONT_RAMP_ENTRIES; ++i) ramp[i] = i;
    return ramp;
}

u32 Normal(u32 v) {
    return FONT_RAMP_NORMAL + v;
}
// The black entries lie in 16 layers of 256, the layer chosen by the surrounding coverage and the
// column by the pixel's own. Black(10, 0) is entry 2560 of the block; layer has to stay within 0
// to 15.
u32 Black(u32 layer, u32 v) {
    return FONT_RAMP_BLENDED_BLACK + 256 * layer + v;
}

// Converts a w x h coverage level into a page of the same size with the given bytes per pixel.
std::vector<u32> Convert(const std::vector<u8> &coverage, u32 w, u32 h, u32 effects, u32 bytesPerPixel) {
    // The page has four bytes per pixel whatever bytesPerPixel is, so the narrower formats fill
    // only its front part. The filler shows up in the result if a pixel is left unwritten.
    static const std::vector<u32> ramp = IndexRamp();
    std::vector<u32> page(w * h, 0xdeadbeef);
    u8 *dest = (u8 *)page.data();
    u8 *source = const_cast<u8 *>(coverage.data());
    FontConvert(&dest, {0, 0}, w, &source, {w, h}, 1, effects, ramp.data(), bytesPerPixel);
    std::vector<u32> out(w * h);
    for (u32 i = 0; i < w * h; ++i) {
        // The converter packs its pixels at the given size, so they are read back with the same
        // stride and widened for the comparison.
        switch (bytesPerPixel) {
        case 1: out[i] = dest[i]; break;
        case 2: out[i] = ((u16 *)dest)[i]; break;
        default: out[i] = page[i]; break;
        }
    }
    return out;
}

TEST_F(FntConv, EffectConverters) {
    // One row: plain, bold, invert.
    std::vector<u8> row = {0, 200, 0, 50};
    EXPECT_EQ(Convert(row, 4, 1, 0, 2), (std::vector<u32>{0, 200, 0, 50}));
    // Bold carries ink one pixel to the right: pixel 2 is empty but takes 200 from its left
    // neighbour, while pixel 3 keeps its 50 because the pixel before it is 0. Invert takes entry
    // 255 - v, so 200 becomes 55.
    EXPECT_EQ(Convert(row, 4, 1, FONT_EFFECT_BOLD, 2), (std::vector<u32>{0, 200, 200, 50}));
    EXPECT_EQ(Convert(row, 4, 1, FONT_EFFECT_INVERT, 2), (std::vector<u32>{255, 55, 255, 205}));
    EXPECT_EQ(Convert(row, 4, 1, FONT_EFFECT_INVERT, 4), (std::vector<u32>{255, 55, 255, 205}));
    EXPECT_EQ(Convert(row, 4, 1, FONT_EFFECT_INVERT, 1), (std::vector<u32>{255, 55, 255, 205}));

    // A dot of 160 at (1, 1) of 3 x 3 (rows from the top).
    std::vector<u8> dot = {0, 0, 0, 0, 160, 0, 0, 0, 0};
    // The shadow falls on the pixel diagonally below and to the right, index 8. Its own coverage
    // is 0 and the dot's 160 selects layer 10; the reversed effect marks index 0 instead.
    u32 shadow = Black(160 / 16, 0);
    for (u32 bytes : {2u, 4u}) {
        EXPECT_EQ(Convert(dot, 3, 3, FONT_EFFECT_SHADOW, bytes),
                  (std::vector<u32>{0, 0, 0, 0, 160, 0, 0, 0, shadow}));
    }
    // Entries cut to one byte.
    EXPECT_EQ(Convert(dot, 3, 3, FONT_EFFECT_SHADOW, 1),
              (std::vector<u32>{0, 0, 0, 0, 160, 0, 0, 0, shadow & 0xff}));
    EXPECT_EQ(Convert(dot, 3, 3, FONT_EFFECT_SHADOW_REVERSE, 2),
              (std::vector<u32>{shadow, 0, 0, 0, 160, 0, 0, 0, 0}));

    // Outline: every pixel whose 3 x 3 sum exceeds 1 takes the black layer of the sum / 32.
    std::vector<u8> center(25, 0);
    center[12] = 255; // (2, 2) of 5 x 5
    // All nine pixels around the dot have the sum 255 and so layer 255 / 32 = 7. The column still
    // comes from the pixel itself: 255 at the centre, 0 around it.
    std::vector<u32> outline = Convert(center, 5, 5, FONT_EFFECT_OUTLINE, 2);
    for (u32 y = 0; y < 5; ++y) {
        for (u32 x = 0; x < 5; ++x) {
            bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            u32 v = center[y * 5 + x];
            EXPECT_EQ(outline[y * 5 + x], near ? Black(255 / 32, v) : Normal(v)) << x << "," << y;
        }
    }
    // Glow: the 5 x 5 sum, from 12 up, picks the layer sum / 192.
    std::vector<u8> far(49, 0);
    far[24] = 255; // (3, 3) of 7 x 7
    far[0] = 11;   // too little to glow alone
    // The corner pixel sums to 11 and stays normal. Pixel (1, 1) sees both dots, 255 + 11 = 266,
    // which is still layer 1.
    std::vector<u32> glow = Convert(far, 7, 7, FONT_EFFECT_GLOW, 2);
    for (u32 y = 0; y < 7; ++y) {
        for (u32 x = 0; x < 7; ++x) {
            bool near = x >= 1 && x <= 5 && y >= 1 && y <= 5;
            u32 v = far[y * 7 + x];
            EXPECT_EQ(glow[y * 7 + x], near ? Black(1, v) : Normal(v)) << x << "," << y;
        }
    }
    // A full 5 x 5 block of 255 reaches the darkest layer in its middle: 25 * 255 / 192 = 33, cut to 15.
    std::vector<u8> block(25, 255);
    EXPECT_EQ(Convert(block, 5, 5, FONT_EFFECT_GLOW, 2)[12], Black(15, 255));
    // At the corner only 3 x 3 pixels of the window lie in the level: 9 * 255 / 192 = 11, below
    // the cut.
    EXPECT_EQ(Convert(block, 5, 5, FONT_EFFECT_GLOW, 2)[0], Black(9 * 255 / 192, 255));
}

// The box effects by their definition, on pseudo-random coverage with ink and gaps, in levels narrower and
// wider than a page.
TEST_F(FntConv, BoxEffectsSumTheirClippedNeighbourhoods) {
    struct Effect {
        u32 effects, radius, threshold, divisor;
    } boxes[] = {{FONT_EFFECT_OUTLINE, 1, 2, 32}, {FONT_EFFECT_GLOW, 2, 12, 192}};
    // A fixed seed gives the same coverage on each run, so a failure can be repeated.
    u32 seed = 12345;
    // The sizes stress the window's edges: a single pixel, a level of 2 columns that the 5-wide
    // window overhangs on both sides, and one of 300 columns.
    for (ImgDims dims : {ImgDims{40, 13}, ImgDims{300, 3}, ImgDims{1, 1}, ImgDims{2, 7}}) {
        std::vector<u8> coverage(dims.cx * dims.cy);
        for (u8 &c : coverage) {
            seed = seed * 1103515245 + 12345;
            u32 r = seed >> 16;
            // About two thirds of the pixels are empty, so that sums on both sides of the
            // thresholds occur.
            c = r % 3 ? 0 : (u8)(r >> 4);
        }
        for (const Effect &e : boxes) {
            std::vector<u32> out = Convert(coverage, dims.cx, dims.cy, e.effects, 2);
            for (u32 y = 0; y < dims.cy; ++y) {
                for (u32 x = 0; x < dims.cx; ++x) {
                    u32 sum = 0;
                    for (int dy = -(int)e.radius; dy <= (int)e.radius; ++dy) {
                        for (int dx = -(int)e.radius; dx <= (int)e.radius; ++dx) {
                            int sx = (int)x + dx, sy = (int)y + dy;
                            if (sx >= 0 && sy >= 0 && sx < (int)dims.cx && sy < (int)dims.cy) {
                                sum += coverage[sy * dims.cx + sx];
                            }
                        }
                    }
                    u32 v = coverage[y * dims.cx + x];
                    // The cut to 15 matters for both effects: a full outline window gives 9 * 255
                    // / 32 = 71, far beyond the last layer.
                    u32 expected = sum >= e.threshold ? Black(std::min(sum / e.divisor, 15u), v) : Normal(v);
                    ASSERT_EQ(out[y * dims.cx + x], expected)
                        << e.effects << " " << dims.cx << "x" << dims.cy << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(FntConv, MissingEffectsConvertPlainlyWithAWarning) {
    std::vector<u8> dot = {0, 0, 0, 0, 160, 0, 0, 0, 0};
    std::vector<u32> plain = {0, 0, 0, 0, 160, 0, 0, 0, 0};
    struct Case {
        u32 effects, bytesPerPixel;
        const char *warning; // null: converted without a warning
    } cases[] = {
        {0x11, 2, "FontConvert(): No converter available for effects 0x11"},
        {FONT_EFFECT_BOLD, 4, "FontConvert(): No converter available for effects 0x1"},
        {FONT_EFFECT_GLOW, 1, "FontConvert(): No converter available for effects 0x40"},
        {0x82, 2, nullptr},
        {0x2, 4, nullptr},
    };
    for (const Case &c : cases) {
        // A new queue per case, so that the log holds just the lines of this conversion.
        LogQueue *queue = LogQueueCreate(0);
        EXPECT_EQ(Convert(dot, 3, 3, c.effects, c.bytesPerPixel), plain) << c.effects;
        std::vector<std::string> log = ReadLog(queue);
        if (c.warning) {
            ASSERT_EQ(log.size(), 1u) << c.effects;
            EXPECT_EQ(log[0], c.warning);
        } else {
            EXPECT_TRUE(log.empty()) << c.effects;
        }
        LogQueueDestroy(queue);
    }
    // With 3 bytes per pixel there is not even a plain converter to fall back on, so this asserts
    // instead of warning.
    TestExpectAssertion([&] { Convert(dot, 3, 3, 0, 3); }, "conv");
}

TEST_F(FntConv, PieceLevelsLandAtTheirPagePositions) {
    // A piece of 64 x 16 texels at {0, 48} of a 256-wide page of ARGB 4444, three levels.
    const ImgDims pageDims = {256, 64};
    std::vector<std::vector<u16>> page(3);
    std::vector<std::vector<u8>> band(3);
    u8 *dest[3], *source[3];
    for (u32 i = 0; i < 3; ++i) {
        page[i].assign((pageDims.cx >> i) * (pageDims.cy >> i), 0x1234);
        band[i].assign((64 >> i) * (16 >> i), 255);
        dest[i] = (u8 *)page[i].data();
        source[i] = band[i].data();
    }
    const u32 *ramp = FntRampGet(GR_FORMAT_ARGB4444, 0xffffffff, {0, 255}, {255, 255});
    // Position, size and page width are given for level 0 and halve with each level: the piece
    // starts at row 48, then 24, then 12, and measures 64 x 16, 32 x 8 and 16 x 4.
    FontConvert(dest, {0, 48}, pageDims.cx, source, {64, 16}, 3, 0, ramp, 2);
    for (u32 i = 0; i < 3; ++i) {
        u32 pitch = pageDims.cx >> i, rows = pageDims.cy >> i;
        u32 x1 = 64 >> i, y0 = 48 >> i, y1 = y0 + (16 >> i);
        u32 written = 0;
        for (u32 y = 0; y < rows; ++y) {
            for (u32 x = 0; x < pitch; ++x) {
                bool inside = x < x1 && y >= y0 && y < y1;
                u16 texel = page[i][y * pitch + x];
                // Texels outside the piece must keep the filler 0x1234, since neighbouring pieces
                // share the page.
                EXPECT_EQ(texel, inside ? 0xffff : 0x1234) << "level " << i << " at " << x << "," << y;
                written += inside;
            }
        }
        EXPECT_EQ(written, (64u >> i) * (16u >> i));
    }
    TestExpectAssertion(
        [&] {
            // A page row of 32 texels cannot hold a piece 64 wide; its rows would run into the
            // next ones.
            FontConvert(dest, {0, 0}, 32, source, {64, 16}, 1, 0, ramp, 2);
        },
        "destWidth >= bandDims.x");
}

} // namespace

} // namespace fntconv_test
