#include "base/core/heap.h"
#include "engine/gr/img/imgmem.h"
#include "tests/engine/gr/grtestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgmem_test {

namespace {

constexpr u32 P = sizeof(void *); // bytes of one level-table entry

u64 Offset(const void *block, const void *at) {
    return (u64)((const u8 *)at - (const u8 *)block);
}

// The number of entries of a block's level table: the distance to its smallest level.
u32 TableEntries(void **table, u32 levels, u32 paletteBytes = 0) {
    return (u32)((Offset(table, table[levels - 1]) - paletteBytes) / P);
}

TEST(ImgMem, LevelCountsAndTableSizes) {
    struct Case {
        ImgDims dims;
        u32 levels;
    } const counts[] = {
        {{1, 1}, 1},   {{2, 2}, 2},      {{4, 4}, 3},      {{256, 256}, 9},      {{5, 5}, 3},
        {{6, 6}, 4},   {{12, 12}, 5},    {{3, 1}, 3},      {{2048, 2048}, 12},   {{4096, 4096}, 13},
        {{1, 256}, 9}, {{65535, 1}, 17}, {{1, 65536}, 17}, {{65535, 65535}, 17},
    };
    for (const Case &c : counts)
        EXPECT_EQ(ImgCalcLevelCount(c.dims), c.levels) << c.dims.cx << "x" << c.dims.cy;

    // The table has max(levels + 5, 12) entries; the ones past the levels are null.
    struct Table {
        ImgDims dims;
        u32 levels, entries;
    } const tables[] = {{{1, 1}, 1, 12}, {{2048, 2048}, 12, 17}, {{4096, 4096}, 13, 18}, {{8, 8}, 2, 12}};
    for (const Table &t : tables) {
        void **block = ImgAlloc(GR_FORMAT_DXT1, t.dims, t.levels == 2 ? 2 : 0, nullptr);
        EXPECT_EQ(TableEntries(block, t.levels), t.entries) << t.dims.cx;
        for (u32 slot = t.levels; slot < t.entries; ++slot) EXPECT_EQ(block[slot], nullptr) << slot;
        EXPECT_TRUE(ImgValidate(block, GR_FORMAT_DXT1, t.dims, t.levels, false));
        FREE(block);
    }
}

TEST(ImgMem, LevelSizes) {
    struct Case {
        u32 format;
        ImgDims dims;
        u32 level;
        u64 bytes;
    } const cases[] = {
        {GR_FORMAT_DXT1, {2, 2}, 0, 8},
        {GR_FORMAT_DXT1, {4, 4}, 2, 8},
        {GR_FORMAT_DXT5, {8, 4}, 0, 32},
        {GR_FORMAT_RGB888, {3, 1}, 0, 9},
        {GR_FORMAT_ARGB8888, {8, 2}, 2, 8},
        {GR_FORMAT_ARGB8888, {8, 2}, 40, 4},
        {GR_FORMAT_A8, {65535, 65535}, 0, 65535ull * 65535},
        // Beyond 32 bits: no cut.
        {GR_FORMAT_ARGB8888, {65536, 65536}, 0, 1ull << 34},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImgFmtCalcLevelSize(c.format, c.dims, c.level), c.bytes) << c.format;
    TestExpectAssertion([] { ImgCalcLevelSize(8, {3, 1}, {4, 4}, 0); }, "MathIsPow2(multiple)");
    TestExpectAssertion([] { ImgCalcLevelCount({0, 4}); }, "dims.x");
}

TEST(ImgMem, Layouts) {
    // A 4 x 4 DXT1 image of 3 levels: 8 bytes each, smallest first after the table.
    void **dxt = ImgAlloc(GR_FORMAT_DXT1, {4, 4}, 3, nullptr);
    EXPECT_EQ(Offset(dxt, dxt[2]), 12u * P);
    EXPECT_EQ(Offset(dxt, dxt[1]), 12u * P + 8);
    EXPECT_EQ(Offset(dxt, dxt[0]), 12u * P + 16);
    EXPECT_GE(MemSize(dxt), 12u * P + 24); // 120 bytes with 8-byte entries
    FREE(dxt);

    // An 8 x 8 P 8 image with its palette: each level padded to 4 bytes.
    u32 *palette = nullptr;
    void **paletted = ImgAlloc(GR_FORMAT_P8, {8, 8}, 0, &palette);
    EXPECT_EQ(Offset(paletted, palette), 12u * P);
    EXPECT_EQ(Offset(paletted, paletted[3]), 12u * P + 1024);
    EXPECT_EQ(Offset(paletted, paletted[2]), 12u * P + 1028);
    EXPECT_EQ(Offset(paletted, paletted[1]), 12u * P + 1032);
    EXPECT_EQ(Offset(paletted, paletted[0]), 12u * P + 1048);
    EXPECT_TRUE(ImgValidate(paletted, GR_FORMAT_P8, {8, 8}, 0, true));
    EXPECT_FALSE(ImgValidate(paletted, GR_FORMAT_P8, {8, 8}, 0, false));
    FREE(paletted);

    // Without a palette pointer no palette; with one for a format that has none, null is written.
    void **plain = ImgAlloc(GR_FORMAT_P8, {8, 8}, 0, nullptr);
    EXPECT_EQ(Offset(plain, plain[3]), 12u * P);
    FREE(plain);
    palette = (u32 *)1;
    void **argb = ImgAlloc(GR_FORMAT_ARGB8888, {3, 1}, 0, &palette);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(Offset(argb, argb[0]), 12u * P + 8); // 3 x 1 has three levels: two of 1 x 1 first
    FREE(argb);

    // A 1 x 1 ARGB 8888 cube: faces of one table and 4 bytes, padded to keep the next table aligned (104
    // bytes with 8-byte entries).
    void ***cube = ImgAllocCube(GR_FORMAT_ARGB8888, {1, 1}, 1);
    u64 faceBytes = (12u * P + 4 + P - 1) / P * P;
    for (u32 face = 0; face < 6; ++face) {
        EXPECT_EQ(Offset(cube, cube[face]), 6u * P + face * faceBytes);
        EXPECT_EQ(Offset(cube[face], cube[face][0]), 12u * P);
    }
    if (P == 8) {
        EXPECT_EQ(Offset(cube, cube[5]), 568u);
    }
    EXPECT_GE(MemSize(cube), 6 * P + 6 * faceBytes);
    EXPECT_TRUE(ImgValidateCube(cube, GR_FORMAT_ARGB8888, {1, 1}, 1));
    FREE(cube);
    TestExpectAssertion(
        [] {
            ImgAllocCube(GR_FORMAT_P8, {4, 4}, 0);
        },
        "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
}

void FillLevel(void *level, u64 bytes, u8 seed) {
    for (u64 i = 0; i < bytes; ++i) ((u8 *)level)[i] = (u8)(seed + i * 7);
}

TEST(ImgMem, SetLevelCountKeepsTheRetainedLevels) {
    // Growing: a one-level 16 x 16 image becomes level 1 of a 32 x 32 image of 2 levels.
    void **block = ImgAlloc(GR_FORMAT_ARGB8888, {16, 16}, 1, nullptr);
    FillLevel(block[0], 16 * 16 * 4, 3);
    std::vector<u8> before((u8 *)block[0], (u8 *)block[0] + 16 * 16 * 4);
    block = ImgSetLevelCount(block, GR_FORMAT_ARGB8888, {32, 32}, 2);
    ASSERT_NE(block[1], nullptr);
    EXPECT_EQ(block[2], nullptr);
    EXPECT_EQ(memcmp(block[1], before.data(), before.size()), 0);
    FREE(block);

    // Shrinking to 8 x 8 drops the top two levels of the full 32 x 32 chain; the rest keep their bytes.
    block = ImgAlloc(GR_FORMAT_ARGB8888, {32, 32}, 0, nullptr);
    for (u32 level = 2; level < 6; ++level)
        FillLevel(block[level], ImgFmtCalcLevelSize(GR_FORMAT_ARGB8888, {32, 32}, level), (u8)level);
    std::vector<std::vector<u8>> levels;
    for (u32 level = 2; level < 6; ++level) {
        u64 bytes = ImgFmtCalcLevelSize(GR_FORMAT_ARGB8888, {32, 32}, level);
        levels.emplace_back((u8 *)block[level], (u8 *)block[level] + bytes);
    }
    block = ImgSetLevelCount(block, GR_FORMAT_ARGB8888, {8, 8}, 0);
    for (u32 level = 0; level < 4; ++level) {
        ASSERT_NE(block[level], nullptr);
        EXPECT_EQ(memcmp(block[level], levels[level].data(), levels[level].size()), 0) << level;
    }
    EXPECT_EQ(block[4], nullptr);
    // The same count gives the block back as it is.
    EXPECT_EQ(ImgSetLevelCount(block, GR_FORMAT_ARGB8888, {8, 8}, 4), block);
    FREE(block);
    TestExpectAssertion(
        [] {
            void *empty[12] = {};
            ImgSetLevelCount(empty, GR_FORMAT_ARGB8888, {4, 4}, 0);
        },
        "prevLevels");
}

// A copy of an image block in a fresh heap block of extra bytes more, with its table rebased.
void **CopyBlock(void **block, u32 bytes, u32 extra) {
    auto **copy = (void **)MemAlloc(bytes + extra, 0, __FILE__, __LINE__);
    memcpy(copy, block, bytes);
    for (u32 slot = 0; block[slot]; ++slot) copy[slot] = (u8 *)copy + Offset(block, block[slot]);
    return copy;
}

TEST(ImgMem, ValidateAcceptsExactlyTheLayout) {
    const ImgDims dims = {16, 8};
    void **block = ImgAlloc(GR_FORMAT_RGB565, dims, 0, nullptr);
    u32 levels = ImgCalcLevelCount(dims);
    u32 bytes = (u32)(Offset(block, block[0]) + ImgFmtCalcLevelSize(GR_FORMAT_RGB565, dims, 0));

    struct Case {
        const char *what;
        u32 extra;
        void (*spoil)(void **copy, u32 levels);
        bool valid;
    } const cases[] = {
        {"exact", 0, nullptr, true},
        {"4096 bytes of slack", 4096, nullptr, true},
        {"4097 bytes of slack", 4097, nullptr, false},
        {"level 0 off by 4", 0, [](void **copy, u32) { copy[0] = (u8 *)copy[0] + 4; }, false},
        {"a level before the table end", 0, [](void **copy, u32 n) { copy[n - 1] = copy; }, false},
        {"an entry past the levels", 0, [](void **copy, u32 n) { copy[n] = copy[0]; }, false},
        {"a wild smallest level", 0, [](void **copy, u32 n) { copy[n - 1] = (void *)~(unsigned_ptr)0; },
         false},
    };
    for (const Case &c : cases) {
        void **copy = CopyBlock(block, bytes, c.extra);
        if (c.spoil) c.spoil(copy, levels);
        EXPECT_EQ(ImgValidate(copy, GR_FORMAT_RGB565, dims, 0, false), c.valid) << c.what;
        FREE(copy);
    }
    void **shortCopy = (void **)MemAlloc(bytes - 1, 0, __FILE__, __LINE__);
    memcpy(shortCopy, block, bytes - 1);
    for (u32 slot = 0; slot < levels; ++slot) shortCopy[slot] = (u8 *)shortCopy + Offset(block, block[slot]);
    EXPECT_FALSE(ImgValidate(shortCopy, GR_FORMAT_RGB565, dims, 0, false));
    FREE(shortCopy);
    void *tiny = MemAlloc(levels * P + P, 0, __FILE__, __LINE__);
    memset(tiny, 0xff, levels * P + P);
    EXPECT_FALSE(ImgValidate(tiny, GR_FORMAT_RGB565, dims, 0, false));
    FREE(tiny);
    EXPECT_FALSE(ImgValidate(nullptr, GR_FORMAT_RGB565, dims, 0, false));
    // Another level count or size is another layout.
    EXPECT_TRUE(ImgValidate(block, GR_FORMAT_RGB565, dims, levels, false));
    EXPECT_FALSE(ImgValidate(block, GR_FORMAT_RGB565, dims, levels - 1, false));
    EXPECT_FALSE(ImgValidate(block, GR_FORMAT_RGB565, {16, 16}, 0, false));
    FREE(block);

    void ***cube = ImgAllocCube(GR_FORMAT_DXT5, {8, 8}, 0);
    EXPECT_TRUE(ImgValidateCube(cube, GR_FORMAT_DXT5, {8, 8}, 0));
    EXPECT_FALSE(ImgValidateCube(cube, GR_FORMAT_DXT1, {8, 8}, 0));
    cube[3][1] = (u8 *)cube[3][1] + 4;
    EXPECT_FALSE(ImgValidateCube(cube, GR_FORMAT_DXT5, {8, 8}, 0));
    cube[3][1] = (u8 *)cube[3][1] - 4;
    cube[5] = cube[4];
    EXPECT_FALSE(ImgValidateCube(cube, GR_FORMAT_DXT5, {8, 8}, 0));
    EXPECT_FALSE(ImgValidateCube(nullptr, GR_FORMAT_DXT5, {8, 8}, 0));
    FREE(cube);
}

TEST(ImgMem, SizeCheckBoundsWhatOutsideDataMayAllocate) {
    struct Case {
        u32 format;
        ImgDims dims;
        u32 levels;
        bool plain, cube;
    } const cases[] = {
        {GR_FORMAT_A8, {65535, 1}, 0, true, true},
        {GR_FORMAT_A8, {65536, 1}, 0, false, false},
        {GR_FORMAT_A8, {1, 65536}, 1, false, false},
        {GR_FORMAT_A8, {0, 4}, 0, false, false},
        {GR_FORMATS, {4, 4}, 0, false, false},
        {GR_FORMAT_ARGB8888, {4096, 4096}, 0, true, false}, // 85 MiB, a cube of it 512 MiB
        {GR_FORMAT_ARGB8888, {2048, 2048}, 0, true, true},
        {GR_FORMAT_ARGB8888, {8192, 8192}, 1, false, false}, // exactly 256 MiB of level plus the table
        {GR_FORMAT_DXT1, {16384, 16384}, 0, true, false},
        {GR_FORMAT_ARGB8888, {65535, 65535}, 99, false, false},
        {GR_FORMAT_P8, {16, 16}, 0, true, false}, // a cube is never paletted
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ImgCheckSize(c.format, c.dims, c.levels), c.plain) << c.format << " " << c.dims.cx;
        EXPECT_EQ(ImgCheckSizeCube(c.format, c.dims, c.levels), c.cube) << c.format << " " << c.dims.cx;
    }
}

} // namespace

} // namespace imgmem_test
