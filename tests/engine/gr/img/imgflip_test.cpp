// Image flips: plain formats pixel by pixel, block formats by blocks and index fields, sub-block levels and
// the buffered road through ARGB 8888.
#include "base/core/heap.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgmem.h"
#include "tests/engine/gr/img/imgdxttestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgflip_test {

namespace {

// Copying through memcpy allows an unaligned address. The value has the machine's byte order, and
// the index checks below count on the first byte being the lowest.
u32 Load32(const void *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

// Eight kinds times three direction pairs make 24. The count catches a doubled or extra entry, and
// the lookups catch an absent one. The pair with both directions false is not looked up.
TEST(ImgFlip, TwentyFourRegistrations) {
    u32 count = 0;
    for (const ImgRegEntry *e = ImgFlipRegistry().Head(); e; e = ImgFlipRegistry().Next(e)) ++count;
    EXPECT_EQ(count, 24u);
    for (u32 kind : {8u, 16u, 24u, 32u, 0u, 1u, 2u, 3u})
        for (auto [x, y] : {std::pair{true, false}, {false, true}, {true, true}})
            EXPECT_NE(ImgFlipFind(kind, x, y), nullptr) << kind;
}

// ImgFlip works in place through the level table, so each case points levels[0] at its own array.
// Flipping both ways equals reversing the pixel order of the whole level.
TEST(ImgFlip, PlainRotations) {
    u32 argb[6] = {0, 1, 2, 3, 4, 5};
    void *levels[1] = {argb};
    ImgFlip(levels, GR_FORMAT_ARGB8888, {2, 3}, 1, true, true);
    const u32 rotated[6] = {5, 4, 3, 2, 1, 0};
    EXPECT_EQ(memcmp(argb, rotated, sizeof(argb)), 0);
    // With a single row the vertical half has nothing to exchange, so only the row itself turns
    // round.
    u16 row[3] = {0, 1, 2};
    levels[0] = row;
    ImgFlip(levels, GR_FORMAT_RGB565, {3, 1}, 1, true, true);
    EXPECT_EQ(row[0], 2);
    EXPECT_EQ(row[2], 0);
    u8 rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    levels[0] = rgb;
    // A 24-bit pixel moves as a unit of three bytes: the rows change places while 7, 8, 9 keeps
    // its inner order.
    ImgFlip(levels, GR_FORMAT_RGB888, {2, 2}, 1, false, true);
    const u8 vertical[12] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(memcmp(rgb, vertical, 12), 0);
    // This starts from the vertically flipped pixels, so the expected array is the first one
    // rotated by half a turn.
    ImgFlip(levels, GR_FORMAT_RGB888, {2, 2}, 1, true, false);
    const u8 both[12] = {10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3};
    EXPECT_EQ(memcmp(rgb, both, 12), 0);
}

// The first four bytes of a DXT1 block are its two end colours and must stay. The other four hold
// one texel row each, so a vertical flip reverses those bytes and a horizontal flip reverses the
// four 2-bit fields inside each byte.
TEST(ImgFlip, Dxt1IndexBytes) {
    const u8 block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x2C, 0x3D, 0x4E};
    u8 v[8], h[8];
    memcpy(v, block, 8);
    memcpy(h, block, 8);
    void *lv[1] = {v}, *lh[1] = {h};
    ImgFlip(lv, GR_FORMAT_DXT1, {4, 4}, 1, false, true);
    const u8 vertical[8] = {0x00, 0xF8, 0x1F, 0x00, 0x4E, 0x3D, 0x2C, 0x1B};
    EXPECT_EQ(memcmp(v, vertical, 8), 0);
    ImgFlip(lh, GR_FORMAT_DXT1, {4, 4}, 1, true, false);
    // 0x1B = fields 3, 2, 1, 0 from the low bits: reversed 0, 1, 2, 3 = 0xE4.
    const u8 horizontal[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x38, 0x7C, 0xB1};
    EXPECT_EQ(memcmp(h, horizontal, 8), 0);
}

// An 8 x 8 level is two rows of two blocks. The fill gives all 32 bytes different values, so a
// block or row that lands in the wrong place shows.
TEST(ImgFlip, Dxt1BlockRowsExchange) {
    u8 blocks[4 * 8];
    for (u32 i = 0; i < sizeof(blocks); ++i) blocks[i] = (u8)(i * 13 + 1);
    u8 original[sizeof(blocks)];
    memcpy(original, blocks, sizeof(blocks));
    void *levels[1] = {blocks};
    ImgFlip(levels, GR_FORMAT_DXT1, {8, 8}, 1, false, true);
    for (u32 b = 0; b < 4; ++b) {
        // Block b must come from the other block row in the same column: 0 from 2, 1 from 3, 2
        // from 0 and 3 from 1. Its index bytes are reversed as well.
        const u8 *from = original + 8 * ((b + 2) % 4), *to = blocks + 8 * b;
        EXPECT_EQ(memcmp(to, from, 4), 0) << b;
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(to[4 + i], from[7 - i]) << b;
    }
}

// A chain of random blocks.
void **RandomChain(u32 format, ImgDims dims, u32 levels, u32 seed) {
    void **image = ImgAlloc(format, dims, levels, nullptr);
    // Equal arguments give equal bytes; the last test relies on this to make its untouched copy.
    TestRandom random(seed);
    for (u32 level = 0; level < levels; ++level) {
        u8 *bits = (u8 *)image[level];
        for (u64 i = 0; i < ImgFmtCalcLevelSize(format, dims, level); ++i) bits[i] = (u8)random.Next();
    }
    return image;
}

// The five levels measure 16, 8, 4, 2 and 1 texels a side. The checks look at the last three,
// where a level is a single block or a part of one.
TEST(ImgFlip, Dxt5ChainTakesTheBlockAndSubBlockRoads) {
    ImgDims dims = {16, 16};
    void **image = RandomChain(GR_FORMAT_DXT5, dims, 5, 14);
    std::vector<std::vector<u8>> before;
    // The flip overwrites the image, so every level is copied first.
    for (u32 level = 0; level < 5; ++level)
        before.emplace_back((u8 *)image[level],
                            (u8 *)image[level] + ImgFmtCalcLevelSize(GR_FORMAT_DXT5, dims, level));
    ImgFlip(image, GR_FORMAT_DXT5, dims, 5, false, true);
    // 4 x 4: one block, its alpha and colour rows reversed; end points kept.
    const u8 *block = (u8 *)image[2], *old = before[2].data();
    // A DXT5 block has 8 bytes of alpha, then 4 of end colours at byte 8 and 4 of colour indices
    // at byte 12.
    EXPECT_EQ(block[0], old[0]);
    EXPECT_EQ(memcmp(block + 8, old + 8, 4), 0);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(block[12 + i], old[15 - i]);
    // 2 x 2: texel rows 0 and 1 exchange inside the block; texels outside stay.
    u32 oldIndex = Load32(before[3].data() + 12), newIndex = Load32((u8 *)image[3] + 12);
    // Each texel row takes 8 bits of the index word, and a level two texels wide uses the low 4 of
    // them. So bits 0 to 3 trade with bits 8 to 11: low half 0xABCD becomes 0xADCB.
    EXPECT_EQ(newIndex & 0xF, (oldIndex >> 8) & 0xF);
    EXPECT_EQ((newIndex >> 8) & 0xF, oldIndex & 0xF);
    EXPECT_EQ(newIndex & 0xFFFFF0F0u, oldIndex & 0xFFFFF0F0u);
    // 1 x 1: unchanged.
    EXPECT_EQ(memcmp(image[4], before[4].data(), 16), 0);
    MemFree(image);
}

// The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1. Level 1 fills the block's width, so whole index
// bytes trade places, unlike the 2 x 2 case above.
TEST(ImgFlip, Dxt1EightByFourVertically) {
    ImgDims dims = {8, 4};
    void **image = RandomChain(GR_FORMAT_DXT1, dims, 4, 15);
    u8 level1[8], level2[8];
    memcpy(level1, image[1], 8);
    memcpy(level2, image[2], 8);
    ImgFlip(image, GR_FORMAT_DXT1, dims, 4, false, true);
    // Level 1 (4 x 2): rows 0 and 1 exchange inside the block.
    EXPECT_EQ(((u8 *)image[1])[4], level1[5]);
    EXPECT_EQ(((u8 *)image[1])[5], level1[4]);
    EXPECT_EQ(((u8 *)image[1])[6], level1[6]);
    // Level 2 (2 x 1): nothing to do vertically.
    EXPECT_EQ(memcmp(image[2], level2, 8), 0);
    MemFree(image);
}

TEST(ImgFlip, BufferedRoadForSixteenByTwo) {
    // 16 x 2 DXT1 flipped vertically: decoded, flipped and encoded again, like this reference.
    ImgDims dims = {16, 2};
    void **image = RandomChain(GR_FORMAT_DXT1, dims, 1, 16);
    std::vector<u32> argb(32);
    void *argbLevel = argb.data();
    // The reference has to be decoded before ImgFlip runs, since that call overwrites the blocks.
    ImgBlt(&argbLevel, nullptr, GR_FORMAT_ARGB8888, nullptr, image, nullptr, GR_FORMAT_DXT1, nullptr, dims, 1,
           0, nullptr);
    // The level has two rows of 16 pixels, so pixel 3 trades with pixel 19.
    for (u32 x = 0; x < 16; ++x) std::swap(argb[x], argb[16 + x]);
    std::vector<u8> expected(32);
    void *expectedLevel = expected.data();
    const void *source = argb.data();
    ImgBlt(&expectedLevel, nullptr, GR_FORMAT_DXT1, nullptr, &source, nullptr, GR_FORMAT_ARGB8888, nullptr,
           dims, 1, 0, nullptr);
    ImgFlip(image, GR_FORMAT_DXT1, dims, 1, false, true);
    // Encoding loses colour, but both sides go through the same decode and encode, so the bytes
    // can be compared exactly.
    EXPECT_EQ(memcmp(image[0], expected.data(), 32), 0);
    MemFree(image);
}

TEST(ImgFlip, HorizontalTwiceRestoresEveryLevel) {
    for (u32 format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_L8, GR_FORMAT_DXT1,
                       GR_FORMAT_DXT3, GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTN}) {
        // Chains whose every level is whole blocks in the flipped directions or fits in one block.
        bool compressed = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
        for (ImgDims dims : {ImgDims{32, 8}, ImgDims{4, 4}, ImgDims{16, 16}, ImgDims{12, 4}}) {
            // Halving 12 gives a level 6 wide, which is neither whole blocks nor inside one block.
            if (compressed && dims.cx == 12) continue;
            u32 levels = ImgCalcLevelCount(dims);
            void **image = RandomChain(format, dims, levels, format + dims.cx);
            void **copy = RandomChain(format, dims, levels, format + dims.cx);
            // The image is not refilled between the two rounds, so the second starts from what the
            // first restored.
            for (bool y : {false, true}) {
                // The 32 x 8 chain has an 8 x 2 level: two blocks wide but only half a block high,
                // so a vertical flip there could not be undone exactly.
                if (compressed && y && dims.cx != dims.cy) continue;
                ImgFlip(image, format, dims, levels, true, y);
                ImgFlip(image, format, dims, levels, true, y);
                for (u32 level = 0; level < levels; ++level)
                    EXPECT_EQ(
                        memcmp(image[level], copy[level], (size_t)ImgFmtCalcLevelSize(format, dims, level)),
                        0)
                        << format << " " << dims.cx << " level " << level << " y " << y;
            }
            MemFree(image);
            MemFree(copy);
        }
    }
}

} // namespace

} // namespace imgflip_test
