// Image scaling: the halving fast path and the general resampler, checked by pixels.
#include "engine/gr/img/imgscale.h"

#include <gtest/gtest.h>
#include <vector>

namespace imgscale_test {

namespace {

u32 Argb(u32 a, u32 r, u32 g, u32 b) {
    return a << 24 | r << 16 | g << 8 | b;
}

std::vector<u32> Scale(const std::vector<u32> &source, ImgDims sourceDims, ImgDims destDims,
                       float sharpness) {
    std::vector<u32> dest((size_t)destDims.cx * destDims.cy, 0xDEADBEEF);
    ImgScale(dest.data(), destDims, source.data(), sourceDims, sharpness);
    return dest;
}

TEST(ImgScale, UniformImageStaysUniformForAnySharpness) {
    struct Case {
        ImgDims from, to;
    } const cases[] = {
        {{8, 8}, {4, 4}}, {{16, 4}, {8, 2}}, {{4, 4}, {3, 3}}, {{5, 7}, {9, 2}}, {{6, 6}, {3, 3}}};
    for (const Case &c : cases) {
        for (float sharpness : {0.0f, 0.5f, 1.0f, 2.0f}) {
            std::vector<u32> source((size_t)c.from.cx * c.from.cy, Argb(255, 200, 100, 7));
            for (u32 pixel : Scale(source, c.from, c.to, sharpness))
                ASSERT_EQ(pixel, Argb(255, 200, 100, 7))
                    << c.from.cx << "x" << c.from.cy << " s " << sharpness;
        }
    }
}

TEST(ImgScale, SharpnessZeroHalvesAsATwoByTwoBox) {
    // Each 2 x 2 square has its own grey; the outer taps weigh nothing, so each dest pixel is its square's
    // mean.
    ImgDims dims = {4, 4};
    std::vector<u32> source(16);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) source[y * 4 + x] = Argb(255, 10 * x + 40 * y, 0, 0);
    std::vector<u32> dest = Scale(source, dims, {2, 2}, 0.0f);
    EXPECT_EQ(dest[0], Argb(255, 25, 0, 0));  // (0 + 10 + 40 + 50) / 4
    EXPECT_EQ(dest[1], Argb(255, 45, 0, 0));  // (20 + 30 + 60 + 70) / 4
    EXPECT_EQ(dest[2], Argb(255, 105, 0, 0)); // (80 + 90 + 120 + 130) / 4
    EXPECT_EQ(dest[3], Argb(255, 125, 0, 0));
}

TEST(ImgScale, HalvingATwoByTwoImageWrapsItsTaps) {
    // Columns and rows 1, 0, 1, 0: the outer taps land on the inner pixels, so the weights sum per pixel to
    // 1/4 each for every sharpness and the result is the plain mean.
    ImgDims dims = {2, 2};
    std::vector<u32> source = {Argb(255, 0, 0, 0), Argb(255, 100, 0, 0), Argb(255, 40, 0, 0),
                               Argb(255, 60, 0, 0)};
    for (float sharpness : {0.0f, 1.0f}) {
        std::vector<u32> dest = Scale(source, dims, {1, 1}, sharpness);
        EXPECT_EQ(dest[0], Argb(255, 50, 0, 0)) << sharpness;
    }
}

TEST(ImgScale, TransparentTapsGiveAlphaZeroAndThePlainColourSum) {
    ImgDims dims = {4, 4};
    std::vector<u32> source(16, Argb(0, 80, 160, 240));
    std::vector<u32> dest = Scale(source, dims, {2, 2}, 1.0f);
    for (u32 pixel : dest) EXPECT_EQ(pixel, Argb(0, 80, 160, 240));
}

TEST(ImgScale, ColourIsWeightedByAlpha) {
    // Half the texels are opaque red, half transparent blue (box filter): alpha is the mean, colour the
    // opaque one.
    ImgDims dims = {2, 2};
    std::vector<u32> source = {Argb(255, 255, 0, 0), Argb(0, 0, 0, 255), Argb(255, 255, 0, 0),
                               Argb(0, 0, 0, 255)};
    std::vector<u32> dest = Scale(source, dims, {1, 1}, 0.0f);
    EXPECT_EQ(dest[0], Argb(128, 255, 0, 0));
}

TEST(ImgScale, NonPowerOfTwoGoesThroughTheResamplerWithSignedWrap) {
    // A 4 x 4 image to 3 x 3: the resampler; a 3 x 1 image with one bright column, to 3 x 1 (same size)
    // gives the image back because the taps at t = 0 weigh 0, 1, 0, 0.
    std::vector<u32> source(16);
    for (u32 i = 0; i < 16; ++i) source[i] = Argb(255, 15 * i, 255 - 15 * i, 3 * i);
    std::vector<u32> dest = Scale(source, {4, 4}, {3, 3}, 0.5f);
    ASSERT_EQ(dest.size(), 9u);
    for (u32 pixel : dest) EXPECT_EQ(pixel >> 24, 255u);
    // The middle dest pixel sits on the source centre; the filter keeps a linear ramp: 15 * 7.5.
    EXPECT_NEAR((double)((dest[4] >> 16) & 0xff), 112.5, 0.6);

    std::vector<u32> row = {Argb(255, 90, 0, 0), Argb(255, 90, 0, 0), Argb(255, 0, 0, 0)};
    std::vector<u32> same = Scale(row, {3, 1}, {3, 1}, 1.0f);
    EXPECT_EQ(same, row);
    // 3 x 1 to 2 x 1: dest 0 sits at 0.25 with taps at columns -1, 0, 1, 2. The tap left of column 0 is
    // the last column (2, dark), so the sum is (B1 + B2) * 90 = 1.1875 * 90; an unsigned modulo would take
    // column 0 and give (1 - B3) * 90 = 94.
    std::vector<u32> two = Scale(row, {3, 1}, {2, 1}, 1.0f);
    EXPECT_EQ(two[0], Argb(255, 107, 0, 0));
}

TEST(ImgScale, NegativeLobesAreClamped) {
    // A sharp edge with sharpness 2 overshoots; the result stays inside 0 .. 255.
    std::vector<u32> source(64);
    for (u32 i = 0; i < 64; ++i) source[i] = (i % 8) < 4 ? Argb(255, 0, 0, 0) : Argb(255, 255, 255, 255);
    std::vector<u32> dest = Scale(source, {8, 8}, {4, 4}, 2.0f);
    for (u32 pixel : dest) EXPECT_EQ(pixel >> 24, 255u);
    EXPECT_EQ(dest[0] & 0xffffff, 0u);
}

} // namespace

} // namespace imgscale_test
