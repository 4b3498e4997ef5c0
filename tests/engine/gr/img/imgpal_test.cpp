#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"
#include "tests/engine/gr/grtestutil.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace imgpal_test {

namespace {

u32 Rgb(u32 r, u32 g, u32 b) {
    return 0xff000000 | r << 16 | g << 8 | b;
}

u32 Distance(u32 r, u32 g, u32 b, u32 color) {
    int dr = (int)r - (int)((color >> 16) & 0xff), dg = (int)g - (int)((color >> 8) & 0xff),
        db = (int)b - (int)(color & 0xff);
    return (u32)(dr * dr + dg * dg + db * db);
}

u32 Gap(u32 a, u32 b) {
    return a > b ? a - b : b - a;
}

// The widened colour of an RGB 565 value.
void Widen(u32 k, u32 *r, u32 *g, u32 *b) {
    *r = s_expand5[k >> 11];
    *g = s_expand6[(k >> 5) & 63];
    *b = s_expand5[k & 31];
}

struct Match {
    double meanExcess;
    u32 worstExcess;
    u32 exact;
};

// Compares every entry with the nearest opaque entry of the whole palette.
Match CompareWithBruteForce(const u32 *palette, const u8 *inverse) {
    Match match = {0, 0, 0};
    u64 total = 0;
    for (u32 k = 0; k < 65536; ++k) {
        u32 r, g, b;
        Widen(k, &r, &g, &b);
        u32 best = ~0u, nearest = 0;
        for (u32 i = 0; i < 256; ++i) {
            if (!(palette[i] >> 31) || Distance(r, g, b, palette[i]) >= best) continue;
            best = Distance(r, g, b, palette[i]);
            nearest = i;
        }
        EXPECT_TRUE(palette[inverse[k]] >> 31) << k;
        u32 got = Distance(r, g, b, palette[inverse[k]]);
        EXPECT_GE(got, best);
        // A colour's cell spans at least 8 values on each side of it in every channel, so an entry that
        // near is always a candidate and the answer is exact.
        u32 c = palette[nearest];
        u32 spread = std::max({Gap(r, (c >> 16) & 0xff), Gap(g, (c >> 8) & 0xff), Gap(b, c & 0xff)});
        if (spread <= 8) {
            EXPECT_EQ(got, best) << k;
        }
        total += got - best;
        match.worstExcess = std::max(match.worstExcess, got - best);
        if (got == best) ++match.exact;
    }
    match.meanExcess = (double)total / 65536;
    return match;
}

TEST(ImgPal, InverseAgainstBruteForce) {
    std::mt19937 random(20240611);
    struct Palette {
        const char *what;
        std::vector<u32> colors;
    };
    std::vector<Palette> palettes;
    Palette uniform = {"uniform random", {}}, clustered = {"clustered", {}}, sparse = {"16 colours", {}};
    for (u32 i = 0; i < 256; ++i)
        uniform.colors.push_back(Rgb(random() & 255, random() & 255, random() & 255));
    for (u32 i = 0; i < 256; ++i) {
        u32 base = (i / 32) * 32;
        clustered.colors.push_back(
            Rgb(base + random() % 24, base + random() % 24, 255 - base - random() % 24));
    }
    for (u32 i = 0; i < 256; ++i)
        sparse.colors.push_back(i < 16 ? Rgb(random() & 255, random() & 255, random() & 255) : 0x00000000);
    palettes = {uniform, clustered, sparse};
    for (const Palette &p : palettes) {
        u8 *inverse = ImgPalBuildInverse(p.colors.data());
        Match match = CompareWithBruteForce(p.colors.data(), inverse);
        printf("inverse palette, %s: %.2f%% exact, mean excess distance %.2f, worst %u\n", p.what,
               100.0 * match.exact / 65536, match.meanExcess, match.worstExcess);
        ImgPalFreeInverse(inverse);
    }
}

TEST(ImgPal, InverseEdgeCases) {
    std::vector<u32> palette(256, 0x40ffffff);
    palette[7] = Rgb(10, 200, 30);
    u8 *inverse = ImgPalBuildInverse(palette.data());
    for (u32 k = 0; k < 65536; ++k) ASSERT_EQ(inverse[k], 7) << k;
    ImgPalFreeInverse(inverse);

    // A grey ramp: black and white map to their ends.
    for (u32 i = 0; i < 256; ++i) palette[i] = Rgb(i, i, i);
    inverse = ImgPalBuildInverse(palette.data());
    EXPECT_EQ(inverse[0xffff], 255);
    EXPECT_EQ(inverse[0], 0);
    EXPECT_EQ(inverse[IMG_INVERSE_TRANSPARENT], 0); // all alphas 255: the first
    ImgPalFreeInverse(inverse);

    // Two entries of one colour: the lower index.
    for (u32 i = 0; i < 256; ++i) palette[i] = Rgb(255, 255, 255);
    palette[40] = palette[90] = Rgb(0, 0, 0);
    palette[200] = 0x00123456;
    palette[220] = 0x00000000;
    inverse = ImgPalBuildInverse(palette.data());
    EXPECT_EQ(inverse[0], 40);
    EXPECT_EQ(inverse[0x0841], 40); // a near black
    EXPECT_EQ(inverse[IMG_INVERSE_TRANSPARENT], 200);
    ImgPalFreeInverse(inverse);

    // No opaque entry at all (decoded files carry such palettes): every colour takes the transparent index.
    for (u32 i = 0; i < 256; ++i) palette[i] = (0x70u - i % 100) << 24 | Rgb(i, i, i) << 8 >> 8;
    inverse = ImgPalBuildInverse(palette.data());
    u8 transparent = inverse[IMG_INVERSE_TRANSPARENT];
    EXPECT_EQ(transparent, 99);
    for (u32 k = 0; k < 65536; ++k) ASSERT_EQ(inverse[k], transparent) << k;
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, HasAlpha) {
    std::vector<u32> palette(256, 0xff102030);
    EXPECT_FALSE(ImgPalHasAlpha(palette.data()));
    palette[255] = 0xfe102030;
    EXPECT_TRUE(ImgPalHasAlpha(palette.data()));
    TestExpectAssertion([] { ImgPalFreeInverse(nullptr); }, "inverse");
}

} // namespace

} // namespace imgpal_test
