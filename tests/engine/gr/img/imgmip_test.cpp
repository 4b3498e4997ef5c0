/*
 * Checks the texel arithmetic of ImgBuildMips, the level sizes it steps through, its use of row
 * pitches, and the formats and sizes it refuses. Single-step cases go through Reduce, which packs
 * a few texels, builds one more level and returns its one texel as an integer. The chain test
 * works out its own expected levels, each from the rounded level before it. The refusal tests name
 * the text of the assertion they expect.
 */
#include "base/core/heap.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "tests/engine/gr/grtestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgmip_test {

namespace {

u32 Argb(u32 a, u32 r, u32 g, u32 b) {
    return a << 24 | r << 16 | g << 8 | b;
}
// The fields are not masked, so a must be 0 or 1 and the colours at most 31, or they spill into
// the field above.
u32 Pack1555(u32 a, u32 r, u32 g, u32 b) {
    return a << 15 | r << 10 | g << 5 | b;
}

// Reduces four texels (2 x 2) or two (2 x 1) of a format to one through ImgBuildMips.
u32 Reduce(u32 format, ImgDims dims, const std::vector<u32> &texels) {
    // Whole bytes per texel; the 16-byte top buffer fits four texels of at most 32 bits.
    u32 bytes = ImgFmtGetBitCount(format) / 8;
    u8 top[16] = {}, bottom[4] = {};
    // Copies the low bytes of each u32, which relies on little-endian order, and packs the texels
    // without gaps to match the null pitches passed below.
    for (size_t i = 0; i < texels.size(); ++i) memcpy(top + i * bytes, &texels[i], bytes);
    void *levels[2] = {top, bottom};
    ImgBuildMips(levels, format, dims, nullptr, 1, 2);
    // Starts at zero so that formats narrower than 32 bits compare equal to the expected value.
    u32 out = 0;
    memcpy(&out, bottom, bytes);
    return out;
}

// Where alphas differ, colour is weighted by alpha and the division truncates. AL 44 with 0xf3 and
// 0x39 gives luminance (3 * 15 + 9 * 3) / 18 = 4 and alpha 18 / 2 = 9, so 0x94. Formats without
// alpha round instead: AL 8 gives (255 + 0 + 0 + 1 + 2) / 4 = 64.
TEST(ImgMip, FilterValues) {
    struct Case {
        const char *what;
        u32 format;
        ImgDims dims;
        std::vector<u32> texels;
        // Packed in the case's own format, with the unused high bits zero.
        u32 expected;
    } const cases[] = {
        // W = 510: red (200 * 255 + 100 * 255) / 510, alpha 510 / 4 truncated.
        {"weighted",
         GR_FORMAT_ARGB8888,
         {2, 2},
         {Argb(255, 200, 0, 0), Argb(255, 100, 0, 0), Argb(0, 0, 0, 0), Argb(0, 0, 0, 0)},
         Argb(127, 150, 0, 0)},
        {"equal alpha: rounded mean",
         GR_FORMAT_ARGB8888,
         {2, 2},
         {Argb(0x80, 1, 0, 0), Argb(0x80, 2, 0, 0), Argb(0x80, 2, 0, 0), Argb(0x80, 2, 0, 0)},
         Argb(0x80, 2, 0, 0)},
        {"all transparent keeps the mean colour",
         GR_FORMAT_ARGB8888,
         {2, 2},
         {Argb(0, 10, 20, 30), Argb(0, 11, 20, 30), Argb(0, 11, 21, 30), Argb(0, 11, 21, 31)},
         Argb(0, 11, 21, 30)},
        {"XRGB top byte weighs",
         GR_FORMAT_XRGB8888,
         {2, 1},
         {Argb(3, 90, 0, 0), Argb(1, 10, 0, 0)},
         Argb(2, 70, 0, 0)},
        {"4444: one opaque", GR_FORMAT_ARGB4444, {2, 2}, {0xf9ab, 0x0123, 0x0456, 0x0789}, 0x39ab},
        {"AL 88", GR_FORMAT_AL88, {2, 2}, {0xff40, 0x0010, 0xff80, 0x0010}, 0x7f60},
        {"AL 44", GR_FORMAT_AL44, {2, 1}, {0xf3, 0x39}, 0x94},
        {"1555: one of four opaque",
         GR_FORMAT_ARGB1555,
         {2, 2},
         {Pack1555(1, 7, 8, 9), Pack1555(0, 31, 31, 31), Pack1555(0, 31, 31, 31), Pack1555(0, 0, 0, 0)},
         Pack1555(0, 7, 8, 9)},
        {"1555: two opaque, floor mean",
         GR_FORMAT_ARGB1555,
         {2, 2},
         {Pack1555(1, 7, 8, 9), Pack1555(0, 31, 31, 31), Pack1555(1, 8, 9, 10), Pack1555(0, 0, 0, 0)},
         Pack1555(1, 7, 8, 9)},
        {"1555: equal bits, rounded mean",
         GR_FORMAT_ARGB1555,
         {2, 2},
         {Pack1555(0, 1, 0, 0), Pack1555(0, 2, 0, 0), Pack1555(0, 2, 0, 0), Pack1555(0, 2, 0, 0)},
         Pack1555(0, 2, 0, 0)},
        {"1555 across: the opaque texel as it is",
         GR_FORMAT_ARGB1555,
         {2, 1},
         {Pack1555(0, 31, 0, 0), Pack1555(1, 3, 4, 5)},
         Pack1555(1, 3, 4, 5)},
        {"565 fields", GR_FORMAT_RGB565, {2, 1}, {0xffff, 0x0000}, (16u << 11) | (32u << 5) | 16u},
        {"555 drops bit 15",
         GR_FORMAT_RGB555,
         {2, 2},
         {0x8000 | 31, 0x8000 | 30, 0x8000 | 30, 0x8000 | 30},
         30},
        {"888 bytes", GR_FORMAT_RGB888, {2, 1}, {0x010203, 0x020304}, 0x020304},
        {"L 8", GR_FORMAT_L8, {2, 2}, {1, 2, 2, 2}, 2},
        {"A 8", GR_FORMAT_A8, {2, 2}, {0, 0, 0, 1}, 0},
        {"AL 8", GR_FORMAT_AL8, {2, 2}, {255, 0, 0, 1}, 64},
    };
    for (const Case &c : cases) EXPECT_EQ(Reduce(c.format, c.dims, c.texels), c.expected) << c.what;
}

// L 8 chains of given dims, every texel a different value, checked against rounded means computed here.
TEST(ImgMip, ChainsPickTheReductionBySide) {
    struct Case {
        ImgDims dims;
        // Expected level dims after level 0.
        std::vector<ImgDims> levels;
    } const cases[] = {
        {{8, 1}, {{4, 1}, {2, 1}, {1, 1}}},
        {{1, 8}, {{1, 4}, {1, 2}, {1, 1}}},
        {{8, 2}, {{4, 1}, {2, 1}, {1, 1}}},
    };
    for (const Case &c : cases) {
        void **image = ImgAlloc(GR_FORMAT_L8, c.dims, 0, nullptr);
        // Level 0 starts empty and is filled below; from then on expected.back() is the level that
        // the next one is reduced from.
        std::vector<std::vector<u32>> expected(1);
        for (u32 i = 0; i < c.dims.cx * c.dims.cy; ++i) {
            ((u8 *)image[0])[i] = (u8)(i * 37 + 5);
            // 37 is odd, so the values stay distinct modulo 256 for these small images; i = 7
            // wraps from 264 to 8.
            expected[0].push_back((u8)(i * 37 + 5));
        }
        ImgDims prev = c.dims;
        for (const ImgDims &next : c.levels) {
            std::vector<u32> level;
            for (u32 y = 0; y < next.cy; ++y) {
                for (u32 x = 0; x < next.cx; ++x) {
                    // Each ratio is 2 for a side that halves and 1 for a side already at 1, so 8 x
                    // 2 to 4 x 1 averages four texels and 4 x 1 to 2 x 1 averages two.
                    u32 sx = prev.cx / next.cx, sy = prev.cy / next.cy, sum = 0;
                    for (u32 j = 0; j < sy; ++j)
                        for (u32 i = 0; i < sx; ++i)
                            sum += expected.back()[(y * sy + j) * prev.cx + x * sx + i];
                    u32 n = sx * sy;
                    // Adding n / 2 rounds halves up: the first two texels of the 8 x 1 image, 5
                    // and 42, give (47 + 1) / 2 = 24.
                    level.push_back((sum + n / 2) / n);
                }
            }
            // Appended only once complete, because the loops above read the previous level through
            // expected.back().
            expected.push_back(level);
            prev = next;
        }
        // The level count includes level 0, so it is 4 for each of these chains.
        ImgBuildMips(image, GR_FORMAT_L8, c.dims, nullptr, 1, (u32)expected.size());
        for (u32 l = 1; l < expected.size(); ++l) {
            for (u32 i = 0; i < expected[l].size(); ++i)
                EXPECT_EQ(((u8 *)image[l])[i], expected[l][i])
                    << c.dims.cx << "x" << c.dims.cy << " level " << l;
        }
        FREE(image);
    }
}

TEST(ImgMip, PitchesLeaveTheGapsAlone) {
    // 4 x 4 ARGB 8888 with rows of 20 bytes, into 2 x 2 with rows of 12.
    u8 top[4 * 20], bottom[2 * 12];
    // Distinct fill bytes mark the gaps: 0xee taken for a source texel would disturb the means,
    // and a write past a destination row would replace 0xcc.
    memset(top, 0xee, sizeof top);
    memset(bottom, 0xcc, sizeof bottom);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x) {
            // Red encodes the position as 10 * y + x, and the equal alphas select the rounded
            // mean.
            u32 texel = Argb(255, 10 * y + x, 0, 0);
            memcpy(top + y * 20 + x * 4, &texel, 4);
        }
    void *levels[2] = {top, bottom};
    // One pitch per level, in bytes.
    const u32 pitches[2] = {20, 12};
    ImgBuildMips(levels, GR_FORMAT_ARGB8888, {4, 4}, pitches, 1, 2);
    u32 texel;
    // Row 1, texel 1 of the destination, which covers source columns and rows 2 to 3; a wrong
    // pitch at either level would show here.
    memcpy(&texel, bottom + 12 + 4, 4);
    EXPECT_EQ(texel, Argb(255, 28, 0, 0)); // (22 + 23 + 32 + 33 + 2) / 4
    // Two texels take bytes 0 to 7 of each row, leaving 8 to 11 as the gap.
    for (u32 y = 0; y < 2; ++y)
        for (u32 i = 8; i < 12; ++i) EXPECT_EQ(bottom[y * 12 + i], 0xcc);
}

TEST(ImgMip, RegistryAndChecks) {
    const u32 filtered[] = {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
                            GR_FORMAT_RGB888,   GR_FORMAT_RGB565,   GR_FORMAT_RGB555,   GR_FORMAT_AL88,
                            GR_FORMAT_AL44,     GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_A8};
    for (u32 format : filtered) EXPECT_NE(ImgMipFind(format), nullptr) << format;
    for (u32 format : {GR_FORMAT_R32F, GR_FORMAT_P8, GR_FORMAT_VU88, GR_FORMAT_DXTN})
        EXPECT_EQ(ImgMipFind(format), nullptr) << format;

    // A format without a filter is refused even when no level is left to build.
    TestExpectAssertion(
        [] {
            u32 texel = 0;
            void *levels[1] = {&texel};
            ImgBuildMips(levels, GR_FORMAT_R32F, {1, 1}, nullptr, 1, 1);
        },
        "shrink");
    TestExpectAssertion(
        [] {
            u8 texels[2];
            void *levels[2] = {texels, texels + 1};
            // A 1 x 1 level has no side left to halve, so asking for a second level must assert.
            ImgBuildMips(levels, GR_FORMAT_L8, {1, 1}, nullptr, 1, 2);
        },
        "prevDims.y > nextDims.y");
    TestExpectAssertion(
        [] {
            u8 texels[8];
            void *levels[2] = {texels, texels + 6};
            // The height of 2 is valid, so the odd width of 3 alone triggers the assertion; only a
            // side of 1 may be odd.
            ImgBuildMips(levels, GR_FORMAT_L8, {3, 2}, nullptr, 1, 2);
        },
        "(prevDims.x == 1) || !(prevDims.x & 1)");
    TestExpectAssertion(
        [] {
            u8 texels[2];
            void *levels[2] = {texels, texels + 1};
            // The size halves properly, leaving the format as the cause. P8 has no filter either,
            // so the palette check has to come before the missing-filter one for this text to
            // appear.
            ImgBuildMips(levels, GR_FORMAT_P8, {2, 1}, nullptr, 1, 2);
        },
        "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
}

} // namespace

} // namespace imgmip_test
