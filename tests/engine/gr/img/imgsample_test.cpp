// Texel sampling of DXT5 levels and alpha unpacking.
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgsample.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgsample_test {

namespace {

// A DXT5 block with end points a0, a1 and one 3-bit index per texel.
void AlphaBlock(u8 *block, u32 a0, u32 a1, const u32 (&indices)[16]) {
    memset(block, 0, 16);
    block[0] = (u8)a0;
    block[1] = (u8)a1;
    // Sixteen 3-bit indices make 48 bits, texel 0 lowest, stored little-endian in bytes 2 to 7:
    // texel 5 starts at bit 15, the top bit of block[3].
    u64 bits = 0;
    for (u32 t = 0; t < 16; ++t) bits |= (u64)indices[t] << (3 * t);
    for (u32 b = 0; b < 6; ++b) block[2 + b] = (u8)(bits >> (8 * b));
}

TEST(ImgSample, PicksTheTexelBelowTheCoordinate) {
    // One 4 x 4 block whose texel t has index t % 8; a0 > a1 gives eight different alphas.
    u32 indices[16];
    for (u32 t = 0; t < 16; ++t) indices[t] = t % 8;
    u8 block[16];
    AlphaBlock(block, 200, 100, indices);
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, {1, 1}), (u32)(1 * 200 + 6 * 100 + 3) / 7); // texel 15
    // A coordinate spans size - 1 and is rounded down: 0.999 * 3 = 2.997 gives column 2, whose
    // index 2 yields (6 * 200 + 100 + 3) / 7 = 186.
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, {0.999f, 0}),
              (u32)(6 * 200 + 100 + 3) / 7); // column 2
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, {0, 0}), 200u);
    // With a0 not above a1 only indices 2 to 5 are blends; 6 reads 0 and 7 reads 255.
    AlphaBlock(block, 100, 200, indices);
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, {0.999f, 0}), (u32)(4 * 100 + 200 + 3) / 5);
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, {0.7f, 1.0f / 3}), 0u);   // texel 6
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, {1.0f, 1.0f / 3}), 255u); // texel 7
}

TEST(ImgSample, BlockOfATexelInANarrowLevel) {
    // 2 x 8: one block per row of blocks; texel (1, 5) is in block 1 at position 4 * 1 + 1.
    u8 blocks[32] = {};
    u32 indices[16] = {};
    indices[5] = 1;
    // Only texel 5 of block 1 can give 77: its neighbours read 10 and block 0 reads 0, so a wrong
    // block or position shows.
    AlphaBlock(blocks + 16, 10, 77, indices);
    EXPECT_EQ(ImgSample(blocks, GR_FORMAT_DXT5, {2, 8}, {1, 5.0f / 7}), 77u);
}

TEST(ImgSample, BadArgumentsAnswer255) {
    u8 block[16] = {};
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT1, {4, 4}, {0, 0}), 255u);
    EXPECT_EQ(ImgSample(nullptr, GR_FORMAT_DXT5, {4, 4}, {0, 0}), 255u);
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {0, 4}, {0, 0}), 255u);
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, {1.5f, 0}), 255u);
    // NaN fails each ordered comparison, so a range check has to reject it explicitly or be
    // phrased as "not inside".
    EXPECT_EQ(ImgSample(block, GR_FORMAT_DXT5, {4, 4}, {0, __builtin_nanf("")}), 255u);
}

TEST(ImgUnpack, AlphaMappings) {
    // With lowerHalf set, alpha is doubled and capped: 127 gives 254, 128 gives 255. Without it
    // the upper half is stretched: 129 gives (129 - 128) * 2 = 2, and 128 or less gives 0.
    struct Case {
        u32 lowerHalf, in, out;
    } const cases[] = {{1, 0, 0},   {1, 127, 254}, {1, 128, 255}, {1, 255, 255},
                       {0, 127, 0}, {0, 128, 0},   {0, 129, 2},   {0, 255, 254}};
    for (const Case &c : cases) {
        u32 texel = c.in << 24 | 0x123456;
        void *levels[1] = {&texel};
        ImgUnpack(levels, GR_FORMAT_ARGB8888, {1, 1}, 1, c.lowerHalf);
        EXPECT_EQ(texel, c.out << 24 | 0x123456) << c.in << " " << c.lowerHalf;
    }
}

TEST(ImgUnpack, LevelsDownToOneTexel) {
    // 4 x 1, 2 x 1 and 1 x 1 take 4 + 2 + 1 = 7 texels; the height stays at 1 instead of halving
    // to 0.
    u32 chain[7];
    for (u32 &t : chain) t = 0x40000000;
    void *levels[3] = {chain, chain + 4, chain + 6};
    ImgUnpack(levels, GR_FORMAT_ARGB8888, {4, 1}, 3, 1);
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(chain[i], 0x80000000u) << i;
}

TEST(ImgUnpack, Dxt5BlocksAndColourHalves) {
    u32 indices[16] = {};
    u8 blocks[32];
    AlphaBlock(blocks, 0, 90, indices); // a0 = 0: skipped, though index 1 texels would read 90
    AlphaBlock(blocks + 16, 100, 20, indices);
    for (u32 b = 8; b < 16; ++b) blocks[b] = blocks[16 + b] = (u8)(b * 17);
    u8 before[32];
    memcpy(before, blocks, 32);
    void *levels[1] = {blocks};
    ImgUnpack(levels, GR_FORMAT_DXT5, {8, 4}, 1, 1);
    EXPECT_EQ(memcmp(blocks, before, 16), 0);
    EXPECT_EQ(memcmp(blocks + 24, before + 24, 8), 0);
    u32 pixels[16] = {};
    ImgDxtDecodeAlphaBlock(pixels, blocks + 16);
    for (u32 p : pixels) EXPECT_EQ(p >> 24, 200u);
}

TEST(ImgUnpack, OtherFormatsAreReportedAndLeftAlone) {
    u8 texel = 100;
    void *levels[1] = {&texel};
    ImgUnpack(levels, GR_FORMAT_A8, {1, 1}, 1, 1);
    // The zero level count matters here: an ARGB8888 texel has four bytes, and the buffer has one.
    ImgUnpack(levels, GR_FORMAT_ARGB8888, {1, 1}, 0, 2);
    EXPECT_EQ(texel, 100);
}

} // namespace

} // namespace imgsample_test
