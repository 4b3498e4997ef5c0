// ATEX and ATTX texture files: the coded passes and their run codes, the terrain borders, probe refusals,
// write-read round trips for every block format and the step-wise expansion of one-level files.
#include "base/core/heap.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "tests/engine/gr/img/imgdxttestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace imgatex_test {

namespace {

using Bytes = std::vector<u8>;

u32 Load32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

u32 BlockBytes(u32 format) {
    return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
}

// One level of blocks filled by fill(block index, block bytes).
template <typename Fill> void **MakeImage(u32 format, ImgDims dims, u32 levels, Fill fill) {
    void **image = ImgAlloc(format, dims, levels, nullptr);
    for (u32 level = 0; level < levels; ++level) {
        u64 size = ImgFmtCalcLevelSize(format, dims, level);
        u8 *bits = (u8 *)image[level];
        for (u64 i = 0; i < size / BlockBytes(format); ++i)
            fill((u32)i, bits + i * BlockBytes(format), level);
    }
    return image;
}

Bytes Write(void **image, u32 format, ImgDims dims, u32 levels, u32 signature = ATEX_SIGNATURE) {
    TArray<u8> out;
    EXPECT_TRUE(ImgAtexEncode(image, format, dims, levels, signature, &out));
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// Reads a file back through the probe; the image is freed by the caller.
void **Read(const Bytes &file, u32 *format, ImgDims *dims, u32 *levels) {
    if (!ImgAtexProbe(file.data(), (u32)file.size(), format, dims, levels)) return nullptr;
    void **image = ImgAlloc(*format, *dims, *levels, nullptr);
    EXPECT_EQ(ImgAtexRead(file.data(), (u32)file.size(), *format, *dims, *levels, image, nullptr), 0u);
    return image;
}

void FillTransparent(u32, u8 *block, u32) {
    u32 words[2] = {0x00100008, 0xFFFFFFFF}; // second end point above the first, every index 3
    memcpy(block, words, 8);
}

TEST(ImgAtex, FortyReplacedBlocksAreRunsOf18And18And4) {
    ImgDims dims = {160, 4}; // 40 blocks in one row
    void **image = MakeImage(GR_FORMAT_DXT1, dims, 1, FillTransparent);
    Bytes file = Write(image, GR_FORMAT_DXT1, dims, 1);
    ASSERT_EQ(file.size(), 12u + 8 + 4);
    EXPECT_EQ(Load32(&file[12]), 12u);
    EXPECT_EQ(Load32(&file[16]), ATEX_LEVEL_TRANSPARENT);
    // 01 1, 01 1, 001101 1 from the top bit down.
    EXPECT_EQ(Load32(&file[20]), 0b0110110011011u << 19);

    u32 format, levels;
    ImgDims readDims;
    void **back = Read(file, &format, &readDims, &levels);
    ASSERT_TRUE(back);
    EXPECT_EQ(format, (u32)GR_FORMAT_DXT1);
    for (u32 i = 0; i < 40; ++i) {
        // Fully transparent blocks come back with end points 0xFFFE and 0xFFFF.
        EXPECT_EQ(Load32((u8 *)back[0] + 8 * i), 0xFFFFFFFEu);
        EXPECT_EQ(Load32((u8 *)back[0] + 8 * i + 4), 0xFFFFFFFFu);
    }
    MemFree(image);
    MemFree(back);
}

TEST(ImgAtex, RunLengthCodesCoverEveryLength) {
    // Runs of 1 to 18 transparent blocks, each ended by one kept block: the level reads back whole.
    std::vector<u8> pattern;
    for (u32 length = 1; length <= 19; ++length) {
        for (u32 i = 0; i < length; ++i) pattern.push_back(1);
        pattern.push_back(0);
    }
    ImgDims dims = {(u32)pattern.size() * 4, 4};
    TestRandom random(3);
    void **image = MakeImage(GR_FORMAT_DXT1, dims, 1, [&](u32 i, u8 *block, u32) {
        if (pattern[i]) return FillTransparent(i, block, 0);
        u32 words[2] = {0x8000 | random.Next() << 16, random.Next() & 0x7FFFFFFF};
        memcpy(block, words, 8);
    });
    Bytes file = Write(image, GR_FORMAT_DXT1, dims, 1);
    EXPECT_EQ(Load32(&file[16]), ATEX_LEVEL_TRANSPARENT);
    u32 format, levels;
    ImgDims readDims;
    void **back = Read(file, &format, &readDims, &levels);
    ASSERT_TRUE(back);
    for (u32 i = 0; i < pattern.size(); ++i) {
        const u8 *a = (u8 *)image[0] + 8 * i, *b = (u8 *)back[0] + 8 * i;
        if (pattern[i]) {
            EXPECT_EQ(Load32(b), 0xFFFFFFFEu) << i;
        } else {
            EXPECT_EQ(memcmp(a, b, 8), 0) << i;
        }
    }
    MemFree(image);
    MemFree(back);
}

TEST(ImgAtex, AlternatingExplicitAlphaStaysRaw) {
    // Alpha bytes 0xF0: the values 0 and 15 alternate, so no block is uniform and no pass is used.
    ImgDims dims = {8, 8};
    TestRandom random(4);
    void **image = MakeImage(GR_FORMAT_DXT3, dims, 1, [&](u32, u8 *block, u32) {
        memset(block, 0xF0, 8);
        u32 color[2] = {random.Next(), random.Next()};
        memcpy(block + 8, color, 8);
    });
    Bytes file = Write(image, GR_FORMAT_DXT3, dims, 1);
    EXPECT_EQ(Load32(&file[16]), 0u);
    EXPECT_EQ(Load32(&file[12]), 8u + 4 * 16);
    EXPECT_EQ(file[20], 0xF0);
    u32 format, levels;
    ImgDims readDims;
    void **back = Read(file, &format, &readDims, &levels);
    ASSERT_TRUE(back);
    EXPECT_EQ(memcmp(image[0], back[0], 64), 0);
    MemFree(image);
    MemFree(back);
}

TEST(ImgAtex, UniformExplicitAlphaTakesTheBestValue) {
    // Blocks of alpha 0, 9 (most frequent non-zero), 5 and mixed: classes 1, 2, 0 and 0.
    const u32 values[] = {0, 9, 9, 5, 0xFF, 9, 0, 9};
    ImgDims dims = {32, 4};
    void **image = MakeImage(GR_FORMAT_DXT3, dims, 1, [&](u32 i, u8 *block, u32) {
        u32 word = values[i] == 0xFF ? 0x12345678 : values[i] * 0x11111111u;
        memcpy(block, &word, 4);
        memcpy(block + 4, &word, 4);
        u32 color[2] = {0x1234F000u + i, 0x9E3779B9u * (i + 1)};
        memcpy(block + 8, color, 8);
    });
    Bytes file = Write(image, GR_FORMAT_DXT3, dims, 1);
    EXPECT_EQ(Load32(&file[16]), ATEX_LEVEL_EXPLICIT_ALPHA);
    EXPECT_EQ(file[23] >> 4, 9); // the 4-bit header comes first
    u32 format, levels;
    ImgDims readDims;
    void **back = Read(file, &format, &readDims, &levels);
    ASSERT_TRUE(back);
    EXPECT_EQ(memcmp(image[0], back[0], 8 * 16), 0);
    MemFree(image);
    MemFree(back);
}

TEST(ImgAtex, UniformInterpolatedAlphaAndTransparentDxt5Blocks) {
    // DXT5 blocks of alpha 0 (end points 7, 3, every index 6 of the six-value mode), of alpha 200 through
    // different end points, and noise.
    ImgDims dims = {64, 4};
    TestRandom random(5);
    void **image = MakeImage(GR_FORMAT_DXT5, dims, 1, [&](u32 i, u8 *block, u32) {
        u32 kind = i % 4;
        if (kind == 0) {
            u8 alpha[8] = {7, 9, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB}; // index 6 everywhere: 0
            memcpy(block, alpha, 8);
        } else if (kind == 1) {
            u8 alpha[8] = {200, 10, 0, 0, 0, 0, 0, 0};
            memcpy(block, alpha, 8);
        } else if (kind == 2) {
            u8 alpha[8] = {10, 200, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}; // index 1 everywhere: 200
            memcpy(block, alpha, 8);
        } else {
            for (u32 b = 0; b < 8; ++b) block[b] = (u8)random.Next();
        }
        u32 color[2] = {random.Next(), random.Next()};
        memcpy(block + 8, color, 8);
    });
    Bytes file = Write(image, GR_FORMAT_DXT5, dims, 1);
    EXPECT_EQ(Load32(&file[16]), ATEX_LEVEL_INTERP_ALPHA);
    u32 format, levels;
    ImgDims readDims;
    void **back = Read(file, &format, &readDims, &levels);
    ASSERT_TRUE(back);
    // Alphas are equal pixel for pixel, colour parts bit for bit.
    for (u32 i = 0; i < 16; ++i) {
        u32 a[16], b[16];
        ImgDxtDecodeBlock(a, (u8 *)image[0] + 16 * i, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN);
        ImgDxtDecodeBlock(b, (u8 *)back[0] + 16 * i, BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN);
        EXPECT_EQ(memcmp(a, b, sizeof(a)), 0) << i;
        EXPECT_EQ(memcmp((u8 *)image[0] + 16 * i + 8, (u8 *)back[0] + 16 * i + 8, 8), 0) << i;
    }
    const u8 *best = (u8 *)back[0] + 16;
    EXPECT_EQ(best[0], 200);
    EXPECT_EQ(best[1], 200);
    MemFree(image);
    MemFree(back);
}

TEST(ImgAtex, SolidColourBlocksReadBackTheirColour) {
    // Half the DXT1 blocks are one solid colour (exact in RGB 565), the rest noise: the solid pass replaces
    // them, and every pixel reads back the same.
    ImgDims dims = {32, 32};
    TestRandom random(6);
    u32 solid[2];
    ImgDxtEncodeSolid(solid, 0x00FF0000, true);
    void **image = MakeImage(GR_FORMAT_DXT1, dims, 1, [&](u32 i, u8 *block, u32) {
        if (i % 2) {
            memcpy(block, solid, 8);
        } else {
            u32 words[2] = {0x8000 | random.Next() << 16, random.Next() & 0x7FFFFFFF};
            memcpy(block, words, 8);
        }
    });
    Bytes file = Write(image, GR_FORMAT_DXT1, dims, 1);
    EXPECT_EQ(Load32(&file[16]), ATEX_LEVEL_SOLID_COLOR);
    u32 format, levels;
    ImgDims readDims;
    void **back = Read(file, &format, &readDims, &levels);
    ASSERT_TRUE(back);
    std::vector<u32> a(32 * 32), b(32 * 32);
    void *pa = a.data(), *pb = b.data();
    ImgBlt(&pa, nullptr, GR_FORMAT_ARGB8888, nullptr, image, nullptr, GR_FORMAT_DXT1, nullptr, dims, 1, 0,
           nullptr);
    ImgBlt(&pb, nullptr, GR_FORMAT_ARGB8888, nullptr, back, nullptr, GR_FORMAT_DXT1, nullptr, dims, 1, 0,
           nullptr);
    EXPECT_EQ(a, b);
    MemFree(image);
    MemFree(back);
}

TEST(ImgAtex, ThreeColourIndexThreeBlocksTakeNoPartInTheSolidPass) {
    // DXT3 colour parts whose first end point is not above the second, every index 3: transparent by the
    // three-colour reading, so they stay raw even though they are uniform.
    ImgDims dims = {16, 16};
    void **image = MakeImage(GR_FORMAT_DXT3, dims, 1, [&](u32 i, u8 *block, u32) {
        memset(block, 0x37 + i, 8); // alpha not uniform
        block[0] = 0x12;
        u32 color[2] = {0x00200010, 0xFFFFFFFF};
        memcpy(block + 8, color, 8);
    });
    Bytes file = Write(image, GR_FORMAT_DXT3, dims, 1);
    EXPECT_EQ(Load32(&file[16]), 0u);
    MemFree(image);
}

TEST(ImgAtex, TerrainRuleAppliesOnlyToAttx256Dxt2AndDxt3) {
    struct Case {
        u32 signature, format, side;
        bool terrain;
    } const cases[] = {
        {ATTX_SIGNATURE, GR_FORMAT_DXT3, 256, true},  {ATTX_SIGNATURE, GR_FORMAT_DXT2, 256, true},
        {ATTX_SIGNATURE, GR_FORMAT_DXT5, 256, false}, {ATTX_SIGNATURE, GR_FORMAT_DXT3, 128, false},
        {ATEX_SIGNATURE, GR_FORMAT_DXT3, 256, false},
    };
    for (const Case &c : cases) {
        ImgDims dims = {c.side, c.side};
        TestRandom random(7);
        void **image = MakeImage(c.format, dims, 2, [&](u32, u8 *block, u32) {
            for (u32 b = 0; b < 16; ++b) block[b] = (u8)random.Next();
        });
        Bytes file = Write(image, c.format, dims, 2, c.signature);
        EXPECT_EQ((Load32(&file[16]) & ATEX_LEVEL_TERRAIN) != 0, c.terrain) << c.format << " " << c.side;
        u32 level1 = 12 + Load32(&file[12]);
        EXPECT_EQ(Load32(&file[level1 + 4]) & ATEX_LEVEL_TERRAIN, 0u);
        MemFree(image);
    }
}

// The mirrored copy the terrain rule makes of a block (explicit alpha and colour parts).
void MirrorTerrainBlock(u8 *dest, const u8 *source, bool x, bool y) {
    u32 alpha[16], index[16];
    for (u32 t = 0; t < 16; ++t) {
        alpha[t] = (source[t / 2] >> (4 * (t % 2))) & 0xF;
        index[t] = (source[12 + t / 4] >> (2 * (t % 4))) & 3;
    }
    memset(dest, 0, 16);
    memcpy(dest + 8, source + 8, 4);
    for (u32 t = 0; t < 16; ++t) {
        u32 tx = t % 4, ty = t / 4;
        u32 from = (y ? 3 - ty : ty) * 4 + (x ? 3 - tx : tx);
        dest[t / 2] |= (u8)(alpha[from] << (4 * (t % 2)));
        dest[12 + t / 4] |= (u8)(index[from] << (2 * (t % 4)));
    }
}

TEST(ImgAtex, TerrainBordersAreRebuiltMirrored) {
    ImgDims dims = {256, 256};
    TestRandom random(8);
    void **image = MakeImage(GR_FORMAT_DXT3, dims, 1, [&](u32, u8 *block, u32) {
        for (u32 b = 0; b < 16; ++b) block[b] = (u8)random.Next();
    });
    // Borders made by the rule from the interior.
    u8 *bits = (u8 *)image[0];
    auto border = [](u32 v) { return v % 32 < 2 || v % 32 >= 30; };
    for (u32 by = 0; by < 64; ++by)
        for (u32 bx = 0; bx < 64; ++bx)
            if (border(bx) || border(by))
                MirrorTerrainBlock(bits + 16 * (by * 64 + bx),
                                   bits + 16 * ((border(by) ? by ^ 3 : by) * 64 + (border(bx) ? bx ^ 3 : bx)),
                                   border(bx), border(by));
    Bytes file = Write(image, GR_FORMAT_DXT3, dims, 1, ATTX_SIGNATURE);
    // 28 x 28 interior blocks per 32 x 32 tile are stored.
    EXPECT_EQ(Load32(&file[12]), 8u + 16 * (4 * 28 * 28));
    u32 format, levels;
    ImgDims readDims;
    void **back = Read(file, &format, &readDims, &levels);
    ASSERT_TRUE(back);
    EXPECT_EQ(memcmp(image[0], back[0], 64 * 64 * 16), 0);
    MemFree(image);
    MemFree(back);
}

TEST(ImgAtex, WriteThenReadIsBitExactForEveryFormat) {
    for (u32 format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        for (ImgDims dims : {ImgDims{64, 32}, ImgDims{6, 6}, ImgDims{1, 1}, ImgDims{20, 3}}) {
            TestRandom random(format * 31 + dims.cx);
            u32 levels = ImgAtexCalcLevelCount(dims);
            void **image = MakeImage(format, dims, levels, [&](u32, u8 *block, u32) {
                for (u32 b = 0; b < BlockBytes(format); ++b) block[b] = (u8)random.Next();
            });
            Bytes file = Write(image, format, dims, levels);
            u32 readFormat, readLevels;
            ImgDims readDims;
            void **back = Read(file, &readFormat, &readDims, &readLevels);
            ASSERT_TRUE(back) << format;
            EXPECT_EQ(readFormat, format);
            EXPECT_EQ(readLevels, levels);
            for (u32 level = 0; level < levels; ++level)
                EXPECT_EQ(memcmp(image[level], back[level], (size_t)ImgFmtCalcLevelSize(format, dims, level)),
                          0)
                    << format << " level " << level;
            MemFree(image);
            MemFree(back);
        }
    }
}

TEST(ImgAtex, WriterKeepsToTheReadersLevelCount) {
    // 6 x 6 has four levels by the image-memory rule but three in a file; the writer stores three.
    ImgDims dims = {6, 6};
    EXPECT_EQ(ImgCalcLevelCount(dims), 4u);
    EXPECT_EQ(ImgAtexCalcLevelCount(dims), 3u);
    void **image =
        MakeImage(GR_FORMAT_DXT1, dims, 4, [](u32 i, u8 *block, u32) { memset(block, (int)i + 1, 8); });
    Bytes file = Write(image, GR_FORMAT_DXT1, dims, 4);
    u32 format, levels;
    ImgDims readDims;
    ASSERT_TRUE(ImgAtexProbe(file.data(), (u32)file.size(), &format, &readDims, &levels));
    EXPECT_EQ(levels, 3u);
    u64 offset = 12;
    for (u32 i = 0; i < 3; ++i) offset += Load32(&file[offset]);
    EXPECT_EQ(offset, file.size());
    MemFree(image);
}

TEST(ImgAtex, WriterRefusals) {
    void **image = ImgAlloc(GR_FORMAT_DXT1, {8, 8}, 1, nullptr);
    TArray<u8> out;
    EXPECT_FALSE(ImgAtexEncode(image, GR_FORMAT_ARGB8888, {8, 8}, 1, ATEX_SIGNATURE, &out));
    EXPECT_FALSE(ImgAtexEncode(image, GR_FORMAT_DXT1, {8, 8}, 0, ATEX_SIGNATURE, &out));
    EXPECT_FALSE(ImgAtexEncode(image, GR_FORMAT_DXT1, {65536, 8}, 1, ATEX_SIGNATURE, &out));
    EXPECT_FALSE(ImgAtexEncode(image, GR_FORMAT_DXT1, {0, 8}, 1, ATEX_SIGNATURE, &out));
    MemFree(image);
}

// A file of DXT1 8 x 8 with hand-made records.
Bytes HandFile(std::initializer_list<std::pair<u32, u32>> records, u32 extra = 0, u16 cx = 8, u16 cy = 8) {
    Bytes file = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '1', (u8)cx, (u8)(cx >> 8), (u8)cy, (u8)(cy >> 8)};
    for (auto [bytes, flags] : records) {
        size_t at = file.size();
        file.resize(at + (bytes >= 8 ? bytes : 8));
        memcpy(&file[at], &bytes, 4);
        memcpy(&file[at + 4], &flags, 4);
    }
    file.resize(file.size() + extra);
    return file;
}

TEST(ImgAtex, ProbeRules) {
    struct Case {
        const char *name;
        Bytes file;
        bool accepted;
        u32 levels;
    } cases[] = {
        {"one level", HandFile({{40, 0}}), true, 1},
        {"whole chain", HandFile({{40, 0}, {16, 0}, {16, 0}, {16, 0}}), true, 4},
        {"more records than the chain", HandFile({{40, 0}, {16, 0}, {16, 0}, {16, 0}, {16, 0}}), true, 4},
        {"record below 9 bytes", HandFile({{8, 0}}), false, 0},
        {"flags 32", HandFile({{40, 32}}), false, 0},
        {"record past the end", HandFile({{40, 0}, {16, 0}}, 0), true, 2},
        {"record header past the end", HandFile({{40, 0}}, 4), false, 0},
        {"short", Bytes(19, 0), false, 0},
        // Dims a device does not take; a first record far too short for its dims (the words beyond it would
        // be almost all the picture): 4096 x 4096 DXT1 needs at least a run code per 18 blocks (3 bits) with
        // a pass, 8 bytes a block without; an eighth of that is taken.
        {"wider than a device", HandFile({{40, 0}}, 0, ATEX_MAX_DIM + 1, 8), false, 0},
        {"taller than a device", HandFile({{40, 0}}, 0, 8, ATEX_MAX_DIM + 1), false, 0},
        {"largest a device takes", HandFile({{8 + 4096 * 8 / ATEX_LEAST_FRACTION, 0}}, 0, ATEX_MAX_DIM, 8),
         true, 1},
        {"a 9-byte record for 4096 x 4096 with passes", HandFile({{9, 0x09}}, 0, 4096, 4096), false, 0},
        {"an eighth of the run codes", HandFile({{8 + 2731, 0x09}}, 0, 4096, 4096), true, 1},
        {"less than an eighth of the run codes", HandFile({{8 + 2730, 0x09}}, 0, 4096, 4096), false, 0},
        {"an eighth of the stored blocks", HandFile({{8 + 64, 0}}, 0, 32, 32), true, 1},
        {"less than an eighth of the stored blocks", HandFile({{8 + 63, 0}}, 0, 32, 32), false, 0},
    };
    cases[5].file.resize(cases[5].file.size() - 1);
    cases[5].accepted = false;
    for (const Case &c : cases) {
        u32 format = 0, levels = 0;
        ImgDims dims = {};
        EXPECT_EQ(ImgAtexProbe(c.file.data(), (u32)c.file.size(), &format, &dims, &levels), c.accepted)
            << c.name;
        if (c.accepted) {
            EXPECT_EQ(levels, c.levels) << c.name;
        }
    }
    Bytes wrong = HandFile({{40, 0}});
    for (auto change : {std::pair<u32, u8>{0, 'B'}, {7, 'Z'}, {8, 0}, {10, 0}}) {
        Bytes file = wrong;
        file[change.first] = change.second;
        if (change.first == 8) file[9] = 0;
        if (change.first == 10) file[11] = 0;
        u32 format, levels;
        ImgDims dims;
        EXPECT_FALSE(ImgAtexProbe(file.data(), (u32)file.size(), &format, &dims, &levels)) << change.first;
    }
}

TEST(ImgAtex, DamagedRecordsReadAsZeros) {
    // Flags naming every pass over a record of nine bytes: the bits read as zeros, nothing is asserted.
    Bytes file = HandFile({{9, 0x0F}});
    u32 format, levels;
    ImgDims dims;
    void **back = Read(file, &format, &dims, &levels);
    ASSERT_TRUE(back);
    MemFree(back);
}

TEST(ImgAtex, ExpandOneLevelStepByStep) {
    ImgDims dims = {8, 8};
    TestRandom random(9);
    std::vector<u32> argb(64);
    for (u32 &p : argb) p = random.Next() | 0xFF000000;
    void **dxt = ImgAlloc(GR_FORMAT_DXT5, dims, 1, nullptr);
    const void *source = argb.data();
    ImgBlt(dxt, nullptr, GR_FORMAT_DXT5, nullptr, &source, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
           nullptr);
    Bytes one = Write(dxt, GR_FORMAT_DXT5, dims, 1);

    TArray<u8> whole;
    ASSERT_NE(ImgAtexExpand((u32)one.size(), one.data(), &whole, nullptr), 0u);

    // Decode, convert, three new levels, three converted back, encode: nine calls.
    TArray<u8> stepped;
    ImgAtexExpandState *state = nullptr;
    u32 calls = 0, result = 1;
    do {
        result = ImgAtexExpand((u32)one.size(), one.data(), &stepped, &state);
        ++calls;
        if (state) {
            EXPECT_EQ(result, 1u);
        }
    } while (state && calls < 100);
    EXPECT_EQ(calls, 9u);
    EXPECT_NE(result, 0u);
    ASSERT_EQ(stepped.Count(), whole.Count());
    EXPECT_EQ(memcmp(stepped.Ptr(), whole.Ptr(), whole.Count()), 0);

    Bytes full(whole.Ptr(), whole.Ptr() + whole.Count());
    u32 format, levels;
    ImgDims readDims;
    void **back = Read(full, &format, &readDims, &levels);
    ASSERT_TRUE(back);
    EXPECT_EQ(format, (u32)GR_FORMAT_DXT5);
    EXPECT_EQ(levels, 4u);
    // Level 0 is written again by the passes: it reads as the one-level file does.
    u32 oneFormat, oneLevels;
    ImgDims oneDims;
    void **first = Read(one, &oneFormat, &oneDims, &oneLevels);
    ASSERT_TRUE(first);
    EXPECT_EQ(memcmp(back[0], first[0], 64), 0);
    MemFree(first);
    // The last level is one texel: the alpha of an opaque image stays opaque.
    u32 last[16];
    ImgDxtDecodeBlock(last, back[3], BLT_KIND_INTERPOLATED_ALPHA, BLT_MODE_PLAIN);
    EXPECT_EQ(last[0] >> 24, 255u);
    MemFree(back);
    MemFree(dxt);
}

TEST(ImgAtex, ExpandRefusesWhatDoesNotDecode) {
    Bytes junk = {'A', 'T', 'E', 'X', 1, 2, 3};
    TArray<u8> out;
    EXPECT_EQ(ImgAtexExpand((u32)junk.size(), junk.data(), &out, nullptr), 0u);
    ImgAtexExpandState *state = nullptr;
    EXPECT_EQ(ImgAtexExpand((u32)junk.size(), junk.data(), &out, &state), 0u);
    EXPECT_EQ(state, nullptr);
}

} // namespace

} // namespace imgatex_test
