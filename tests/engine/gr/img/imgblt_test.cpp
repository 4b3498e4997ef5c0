// The blitter registry, pass selection, the two drivers and the capture conversion.
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace imgblt_test {

namespace {

// The whole registration table as the image module defines it: destination, options, sources.
struct TableRow {
    u32 dest, flags;
    std::vector<u32> sources;
};

enum : u32 {
    F_ARGB8888 = GR_FORMAT_ARGB8888,
    F_XRGB8888 = GR_FORMAT_XRGB8888,
    F_ARGB4444 = GR_FORMAT_ARGB4444,
    F_ARGB1555 = GR_FORMAT_ARGB1555,
    F_RGB888 = GR_FORMAT_RGB888,
    F_RGB565 = GR_FORMAT_RGB565,
    F_RGB555 = GR_FORMAT_RGB555,
    F_R32F = GR_FORMAT_R32F,
    F_AL88 = GR_FORMAT_AL88,
    F_AL44 = GR_FORMAT_AL44,
    F_AL8 = GR_FORMAT_AL8,
    F_L8 = GR_FORMAT_L8,
    F_A8 = GR_FORMAT_A8,
    F_P8 = GR_FORMAT_P8,
    F_VU88 = GR_FORMAT_VU88,
    F_DXT1 = GR_FORMAT_DXT1,
    F_DXT2 = GR_FORMAT_DXT2,
    F_DXT3 = GR_FORMAT_DXT3,
    F_DXT4 = GR_FORMAT_DXT4,
    F_DXT5 = GR_FORMAT_DXT5,
    F_DXTA = GR_FORMAT_DXTA,
    F_DXTL = GR_FORMAT_DXTL,
    F_DXTN = GR_FORMAT_DXTN,
};

const std::vector<TableRow> &FullTable() {
    static const std::vector<TableRow> table = {
        {F_ARGB8888,
         0,
         {F_ARGB8888, F_XRGB8888, F_ARGB4444, F_ARGB1555, F_RGB888, F_RGB565, F_RGB555, F_R32F, F_AL88,
          F_AL44, F_AL8, F_L8, F_A8, F_P8, F_VU88}},
        {F_ARGB8888, 0, {F_DXT1, F_DXT2, F_DXT3, F_DXT4, F_DXT5, F_DXTA, F_DXTL, F_DXTN}},
        {F_ARGB8888, 1, {F_ARGB8888}},
        {F_XRGB8888, 0, {F_ARGB8888, F_XRGB8888}},
        {F_XRGB8888, 1, {F_ARGB8888}},
        {F_XRGB8888, 1, {F_XRGB8888}},
        {F_ARGB4444, 0, {F_ARGB8888, F_ARGB4444, F_A8}},
        {F_ARGB4444, 0, {F_DXT2, F_DXT3, F_DXT4, F_DXT5, F_DXTA}},
        {F_ARGB4444, 1, {F_ARGB8888}},
        {F_ARGB4444, 1, {F_ARGB4444}},
        {F_ARGB1555, 0, {F_ARGB8888, F_ARGB1555}},
        {F_ARGB1555, 0, {F_DXT1}},
        {F_ARGB1555, 1, {F_ARGB8888}},
        {F_ARGB1555, 1, {F_ARGB1555}},
        {F_RGB888, 0, {F_ARGB8888, F_RGB888, F_P8}},
        {F_RGB888, 1, {F_ARGB8888}},
        {F_RGB888, 1, {F_RGB888}},
        {F_RGB565, 0, {F_ARGB8888, F_RGB565, F_L8}},
        {F_RGB565, 0, {F_DXT1, F_DXTL}},
        {F_RGB565, 1, {F_ARGB8888}},
        {F_RGB565, 1, {F_RGB565}},
        {F_RGB555, 0, {F_ARGB8888, F_RGB555}},
        {F_RGB555, 1, {F_ARGB8888}},
        {F_RGB555, 1, {F_RGB555}},
        {F_R32F, 0, {F_R32F}},
        {F_AL88, 0, {F_ARGB8888, F_AL88}},
        {F_AL88, 1, {F_ARGB8888}},
        {F_AL88, 1, {F_AL88}},
        {F_AL44, 0, {F_ARGB8888, F_AL44}},
        {F_AL44, 1, {F_ARGB8888}},
        {F_AL44, 1, {F_AL44}},
        {F_AL8, 0, {F_ARGB8888, F_AL8}},
        {F_AL8, 1, {F_ARGB8888}},
        {F_AL8, 1, {F_AL8}},
        {F_L8, 0, {F_ARGB8888, F_L8}},
        {F_L8, 0, {F_DXT1}},
        {F_L8, 1, {F_ARGB8888}},
        {F_L8, 1, {F_L8}},
        {F_A8, 0, {F_ARGB8888, F_A8}},
        {F_A8, 0, {F_DXT1}},
        {F_A8, 1, {F_ARGB8888}},
        {F_A8, 1, {F_A8}},
        {F_P8, 0, {F_ARGB8888, F_P8}},
        {F_P8, 1, {F_ARGB8888}},
        {F_P8, 1, {F_P8}},
        {F_VU88, 0, {F_ARGB8888, F_VU88}},
        {F_VU88, 1, {F_VU88}},
        {F_DXT1, 0, {F_ARGB8888, F_DXT3, F_DXTL}},
        {F_DXT1, 0, {F_DXT1}},
        {F_DXT1, 1, {F_ARGB8888, F_DXT1, F_DXT2, F_DXT3}},
        {F_DXT1, 2, {F_ARGB8888}},
        {F_DXT1, 3, {F_ARGB8888, F_DXT1, F_DXT5}},
        {F_DXT1, 4, {F_ARGB8888, F_DXT1}},
        {F_DXT2, 0, {F_ARGB8888}},
        {F_DXT2, 0, {F_DXT2}},
        {F_DXT2, 1, {F_ARGB8888, F_DXT2}},
        {F_DXT2, 3, {F_ARGB8888, F_DXT2}},
        {F_DXT3, 0, {F_ARGB8888, F_DXT1, F_DXT5}},
        {F_DXT3, 0, {F_DXT3}},
        {F_DXT3, 1, {F_ARGB8888, F_DXT2, F_DXT3}},
        {F_DXT3, 3, {F_ARGB8888, F_DXT2, F_DXT3}},
        {F_DXT3, 4, {F_ARGB8888, F_DXT3, F_DXTA}},
        {F_DXT4, 0, {F_ARGB8888}},
        {F_DXT4, 0, {F_DXT4}},
        {F_DXT4, 1, {F_ARGB8888, F_DXT4}},
        {F_DXT4, 3, {F_ARGB8888, F_DXT4}},
        {F_DXT5, 0, {F_ARGB8888, F_ARGB4444, F_DXT1, F_DXTA}},
        {F_DXT5, 0, {F_DXT5}},
        {F_DXT5, 1, {F_ARGB8888, F_ARGB4444, F_DXT5}},
        {F_DXT5, 3, {F_ARGB8888, F_DXT5}},
        {F_DXT5, 4, {F_ARGB8888, F_DXT5, F_DXTA}},
        {F_DXT5, 5, {F_DXT5}},
        {F_DXTA, 0, {F_ARGB8888}},
        {F_DXTA, 0, {F_DXTA}},
        {F_DXTA, 1, {F_ARGB8888}},
        {F_DXTA, 1, {F_DXTA}},
        {F_DXTA, 3, {F_ARGB8888}},
        {F_DXTL, 0, {F_ARGB8888}},
        {F_DXTL, 0, {F_DXTL}},
        {F_DXTL, 1, {F_ARGB8888}},
        {F_DXTL, 1, {F_DXTL}},
        {F_DXTL, 3, {F_ARGB8888}},
        {F_DXTN, 0, {F_ARGB8888}},
        {F_DXTN, 0, {F_DXTN}},
    };
    return table;
}

using Triple = std::tuple<u32, u32, u32>; // destination, source, options

std::set<Triple> Rows() {
    std::set<Triple> rows;
    for (const TableRow &row : FullTable()) {
        for (u32 source : row.sources) EXPECT_TRUE(rows.insert({row.dest, source, row.flags}).second);
    }
    return rows;
}

// The pass rule over a set of rows (the palettes taken to be the same).
u32 PassesOver(const std::set<Triple> &rows, u32 dest, u32 source, u32 flags) {
    if (rows.count({dest, source, flags})) return 1;
    return rows.count({F_ARGB8888, source, 0}) && rows.count({dest, F_ARGB8888, flags}) ? 2 : 0;
}

// What the complete table lets the driver do.
bool ReachableWithTheWholeTable(u32 dest, u32 source, u32 flags) {
    auto in = [&](std::initializer_list<u32> formats) {
        for (u32 format : formats)
            if (format == dest) return true;
        return false;
    };
    switch (flags) {
    case 0: return dest != F_R32F || source == F_R32F;
    case GR_BLT_BLEND: return !in({F_R32F, F_VU88, F_DXTN}) || (dest == F_VU88 && source == F_VU88);
    case GR_BLT_PRESERVE_DEST_ALPHA: return dest == F_DXT1;
    case GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA:
        return in({F_DXT1, F_DXT2, F_DXT3, F_DXT4, F_DXT5, F_DXTA, F_DXTL});
    case GR_BLT_PRESERVE_DEST_RGB: return in({F_DXT1, F_DXT3, F_DXT5});
    case GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB: return dest == F_DXT5 && source == F_DXT5;
    default: return false;
    }
}

TEST(ImgBltRegistry, TheTableAndWhatItReaches) {
    // The transcription: 154 rows in all, reaching exactly what the whole table is meant to reach.
    std::set<Triple> all = Rows();
    EXPECT_EQ(all.size(), 154u);
    for (u32 flags = 0; flags < 8; ++flags)
        for (u32 dest = 0; dest < GR_FORMATS; ++dest)
            for (u32 source = 0; source < GR_FORMATS; ++source)
                EXPECT_EQ(PassesOver(all, dest, source, flags) != 0,
                          ReachableWithTheWholeTable(dest, source, flags))
                    << dest << " <- " << source << " options " << flags;

    // The registry holds every row, each once.
    std::set<Triple> registered;
    for (const ImgRegEntry *entry = ImgBltRegistry().Head(); entry; entry = ImgBltRegistry().Next(entry)) {
        EXPECT_TRUE(registered.insert({entry->key[0], entry->key[1], entry->key[2]}).second)
            << entry->key[0] << " <- " << entry->key[1] << " options " << entry->key[2];
    }
    EXPECT_EQ(registered.size(), 154u);
    EXPECT_EQ(registered, all);

    // Every request is answered as the pass rule says over what is registered, without asserting.
    for (u32 flags = 0; flags < 8; ++flags)
        for (u32 dest = 0; dest < GR_FORMATS; ++dest)
            for (u32 source = 0; source < GR_FORMATS; ++source)
                EXPECT_EQ(ImgBltCountPasses(dest, source, flags, true), PassesOver(all, dest, source, flags))
                    << dest << " <- " << source << " options " << flags;
}

TEST(ImgBltRegistry, PassSelection) {
    const ImgBlitter *one, *two;
    ImgBltFindPasses(F_RGB565, F_RGB565, 0, true, &one, &two);
    EXPECT_EQ(one, ImgBltFind(F_RGB565, F_RGB565, 0));
    EXPECT_EQ(two, nullptr);
    // P 8 onto another palette goes through colours; blending takes the direct blitter.
    ImgBltFindPasses(F_P8, F_P8, 0, false, &one, &two);
    EXPECT_EQ(one, ImgBltFind(F_ARGB8888, F_P8, 0));
    EXPECT_EQ(two, ImgBltFind(F_P8, F_ARGB8888, 0));
    ImgBltFindPasses(F_P8, F_P8, GR_BLT_BLEND, false, &one, &two);
    EXPECT_EQ(one, ImgBltFind(F_P8, F_P8, GR_BLT_BLEND));
    EXPECT_EQ(two, nullptr);
    // Both options travel with the second pass.
    ImgBltFindPasses(F_ARGB4444, F_RGB565, 0, true, &one, &two);
    EXPECT_EQ(one, ImgBltFind(F_ARGB8888, F_RGB565, 0));
    EXPECT_EQ(two, ImgBltFind(F_ARGB4444, F_ARGB8888, 0));
    ImgBltFindPasses(F_ARGB8888, F_AL44, GR_BLT_BLEND, true, &one, &two);
    EXPECT_EQ(two, ImgBltFind(F_ARGB8888, F_ARGB8888, GR_BLT_BLEND));
    // Found apart although a packed key of the three fields would be the same for both.
    EXPECT_NE(ImgBltFind(F_ARGB8888, F_XRGB8888, 0), nullptr);
    EXPECT_NE(ImgBltFind(F_AL88, F_ARGB8888, 0), nullptr);
    EXPECT_NE(ImgBltFind(F_ARGB8888, F_XRGB8888, 0), ImgBltFind(F_AL88, F_ARGB8888, 0));
    EXPECT_EQ(ImgBltFind(F_R32F, F_ARGB8888, 0), nullptr);
    TestExpectAssertion(
        [] {
            const ImgBlitter *a, *b;
            ImgBltFindPasses(F_R32F, F_ARGB8888, 0, true, &a, &b);
        },
        "*passTwo");
}

TEST(ImgBlt, DefaultPitches) {
    struct Case {
        u32 format, width, levels;
        std::vector<u32> pitches;
    } const cases[] = {
        {F_ARGB8888, 6, 4, {24, 12, 4, 4}},
        {F_DXT1, 6, 3, {16, 8, 8}},
        {F_DXT5, 1, 1, {16}},
        {F_RGB888, 6, 2, {18, 9}},
        {F_A8,
         65535,
         17,
         {65535, 32767, 16383, 8191, 4095, 2047, 1023, 511, 255, 127, 63, 31, 15, 7, 3, 1, 1}},
    };
    for (const Case &c : cases) {
        u32 pitches[MAX_LEVEL_COUNT];
        ImgBltCalcPitches(c.format, c.width, c.levels, pitches);
        EXPECT_EQ(std::vector<u32>(pitches, pitches + c.levels), c.pitches) << c.format;
    }
}

// An image of its own in tests: level pointers into one vector per level.
struct TestImage {
    u32 m_format;
    ImgDims m_dims;
    std::vector<std::vector<u8>> levels;
    std::vector<void *> m_bits;

    TestImage(u32 f, ImgDims d, u32 count, u32 seed = 0) : m_format(f), m_dims(d) {
        std::mt19937 random(seed);
        for (u32 level = 0; level < count; ++level) {
            levels.emplace_back(ImgFmtCalcLevelSize(m_format, m_dims, level));
            for (u8 &byte : levels.back()) byte = (u8)random();
            m_bits.push_back(levels.back().data());
        }
    }
    ImgDims LevelDims(u32 level) const {
        return {std::max(1u, m_dims.cx >> level), std::max(1u, m_dims.cy >> level)};
    }
    u32 Pitch(u32 level) const { return LevelDims(level).cx * ImgFmtGetBitCount(m_format) / 8; }
};

// The pixel at (x, y) of a level of a test image.
u8 *TestImagePixel(TestImage &image, u32 level, u32 x, u32 y) {
    return image.levels[level].data() + y * image.Pitch(level) + x * ImgFmtGetBitCount(image.m_format) / 8;
}

TEST(ImgBlt, WholeLevelsAndPassCounts) {
    // 8 x 2 over 4 levels: 8 x 2, 4 x 1, 2 x 1, 1 x 1, each converted on its own.
    TestImage source(F_RGB565, {8, 2}, 4, 1), dest(F_ARGB8888, {8, 2}, 4, 2);
    u32 passes = 0;
    ImgBlt(dest.m_bits.data(), nullptr, F_ARGB8888, nullptr, (const void *const *)source.m_bits.data(),
           nullptr, F_RGB565, nullptr, {8, 2}, 4, 0, &passes);
    EXPECT_EQ(passes, 1u);
    const ImgBlitter *expand = ImgBltFind(F_ARGB8888, F_RGB565, 0);
    for (u32 level = 0; level < 4; ++level) {
        TestImage expected(F_ARGB8888, {8, 2}, 4, 2);
        expand->Blt(expected.m_bits[level], nullptr, nullptr, expected.Pitch(level), source.m_bits[level],
                    nullptr, source.Pitch(level), source.LevelDims(level));
        EXPECT_EQ(dest.levels[level], expected.levels[level]) << level;
    }

    // Two passes into ARGB 4444 equal the two blitters one after the other; a destination that is not
    // paletted ignores a palette pointer.
    std::vector<u32> palette(256, 0xffffffff);
    TestImage twoPass(F_ARGB4444, {8, 2}, 4, 3);
    ImgBlt(twoPass.m_bits.data(), palette.data(), F_ARGB4444, nullptr,
           (const void *const *)source.m_bits.data(), nullptr, F_RGB565, nullptr, {8, 2}, 4, 0, &passes);
    EXPECT_EQ(passes, 2u);
    TestImage reduced(F_ARGB4444, {8, 2}, 4, 3);
    ImgBlt(reduced.m_bits.data(), nullptr, F_ARGB4444, nullptr, (const void *const *)dest.m_bits.data(),
           nullptr, F_ARGB8888, nullptr, {8, 2}, 4, 0, &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(twoPass.levels, reduced.levels);

    // P 8 onto another palette goes through colours; onto its own it copies indices.
    std::vector<u32> sourcePalette(256), destPalette(256);
    for (u32 i = 0; i < 256; ++i)
        sourcePalette[i] = 0xff000000 | i << 16, destPalette[i] = 0xff000000 | (255 - i) << 16;
    TestImage indices(F_P8, {4, 1}, 1, 4), out(F_P8, {4, 1}, 1, 5);
    ImgBlt(out.m_bits.data(), destPalette.data(), F_P8, nullptr, (const void *const *)indices.m_bits.data(),
           sourcePalette.data(), F_P8, nullptr, {4, 1}, 1, 0, &passes);
    EXPECT_EQ(passes, 2u);
    for (u32 x = 0; x < 4; ++x) EXPECT_NEAR(out.levels[0][x], 255 - indices.levels[0][x], 4) << x;
    ImgBlt(out.m_bits.data(), sourcePalette.data(), F_P8, nullptr, (const void *const *)indices.m_bits.data(),
           sourcePalette.data(), F_P8, nullptr, {4, 1}, 1, 0, &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(out.levels[0], indices.levels[0]);
    // No level at all still reports the passes.
    ImgBlt(nullptr, nullptr, F_ARGB4444, nullptr, nullptr, nullptr, F_L8, nullptr, {8, 8}, 0, 0, &passes);
    EXPECT_EQ(passes, 2u);
}

TEST(ImgBlt, LongChains) {
    // The chains of the largest sides: 13 levels for 4096, 17 for 65536 (one texel high keeps it small).
    for (ImgDims dims : {ImgDims{4096, 1}, ImgDims{65536, 1}, ImgDims{1, 65535}}) {
        u32 levels = ImgCalcLevelCount(dims);
        void **source = ImgAlloc(F_A8, dims, 0, nullptr);
        void **dest = ImgAlloc(F_ARGB8888, dims, 0, nullptr);
        for (u32 level = 0; level < levels; ++level)
            memset(source[level], (int)level, (size_t)ImgFmtCalcLevelSize(F_A8, dims, level));
        ImgBlt(dest, nullptr, F_ARGB8888, nullptr, source, nullptr, F_A8, nullptr, dims, levels, 0, nullptr);
        for (u32 level = 0; level < levels; ++level)
            EXPECT_EQ(*(u32 *)dest[level], level << 24 | 0xffffff) << level;
        FREE(source);
        FREE(dest);
    }
    TestExpectAssertion(
        [] {
            void *bits[MAX_LEVEL_COUNT] = {};
            ImgBlt(bits, nullptr, F_A8, nullptr, bits, nullptr, F_A8, nullptr, {1, 1}, MAX_LEVEL_COUNT, 0,
                   nullptr);
        },
        "levels < MAX_LEVEL_COUNT");
    TestExpectAssertion(
        [] {
            u8 texel = 0;
            void *bits[1] = {&texel};
            ImgBlt(bits, nullptr, F_P8, nullptr, bits, nullptr, F_L8, nullptr, {1, 1}, 1, 0, nullptr);
        },
        "destPalette");
}

// The rectangle blit against a reference that converts whole source levels with ImgBlt, places the
// converted parts and filters the rest of what the rectangle touches from the level above.
struct RectCase {
    const char *what;
    u32 destFormat, sourceFormat;
    ImgDims destDims, sourceDims;
    ImgPoint destPos;
    ImgRect sourceRect;
    u32 levels;
    // Per level: the converted rectangle in destination pixels and where it starts in the source, or
    // nothing (the level is filtered from the one above, wholly or around the converted part).
    struct Converted {
        u32 level;
        ImgRect dest;
        ImgPoint source;
    };
    std::vector<Converted> converted;
    u32 passes;
};

void CheckRect(const RectCase &c) {
    TestImage source(c.sourceFormat, c.sourceDims, c.levels, 11),
        dest(c.destFormat, c.destDims, c.levels, 12);
    TestImage reference = dest;
    for (u32 level = 0; level < c.levels; ++level) reference.m_bits[level] = reference.levels[level].data();

    u32 passes = 0;
    ImgBltRect(dest.m_bits.data(), nullptr, c.destFormat, c.destPos, c.destDims, nullptr,
               (const void *const *)source.m_bits.data(), nullptr, c.sourceFormat, c.sourceRect, c.sourceDims,
               nullptr, c.levels, 0, &passes);
    EXPECT_EQ(passes, c.passes) << c.what;

    // The source converted whole, level by level.
    TestImage wide(c.destFormat, c.sourceDims, c.levels, 13);
    ImgBlt(wide.m_bits.data(), nullptr, c.destFormat, nullptr, (const void *const *)source.m_bits.data(),
           nullptr, c.sourceFormat, nullptr, c.sourceDims, c.levels, 0, nullptr);
    u32 bytes = ImgFmtGetBitCount(c.destFormat) / 8;
    const ImgRect &destRect = c.converted[0].dest; // level 0 converts the clipped rectangle
    for (u32 level = 0; level < c.levels; ++level) {
        // Below level 0, the texels the rectangle touches are filtered from the level above; then the
        // converted part goes in.
        if (level) {
            std::vector<u8> filtered(reference.levels[level].size());
            void *pair[2] = {reference.m_bits[level - 1], filtered.data()};
            ImgBuildMips(pair, c.destFormat, reference.LevelDims(level - 1), nullptr, 1, 2);
            u32 x0 = destRect.x0 >> level, y0 = destRect.y0 >> level;
            u32 x1 = (destRect.x1 + (1 << level) - 1) >> level,
                y1 = (destRect.y1 + (1 << level) - 1) >> level;
            for (u32 y = y0; y < y1; ++y)
                memcpy(TestImagePixel(reference, level, x0, y),
                       filtered.data() + y * reference.Pitch(level) + x0 * bytes, (x1 - x0) * bytes);
        }
        for (const RectCase::Converted &part : c.converted) {
            if (part.level != level) continue;
            for (u32 y = part.dest.y0; y < part.dest.y1; ++y)
                memcpy(TestImagePixel(reference, level, part.dest.x0, y),
                       TestImagePixel(wide, level, part.source.x, part.source.y + y - part.dest.y0),
                       (part.dest.x1 - part.dest.x0) * bytes);
        }
        EXPECT_EQ(dest.levels[level], reference.levels[level]) << c.what << ", level " << level;
    }
}

TEST(ImgBltRect, ConvertsWhilePhasesAgreeAndFiltersTheRest) {
    const RectCase cases[] = {
        // Level 1 converts 2 x 2 at (1, 1) from the source's (0, 0); on level 2 the destination starts at
        // 1/2 and the source at 0, so level 2 is filtered whole from level 1.
        {"4 x 4 to (2, 2)",
         F_ARGB8888,
         F_ARGB4444,
         {8, 8},
         {4, 4},
         {2, 2},
         {0, 0, 4, 4},
         3,
         {{0, {2, 2, 6, 6}, {0, 0}}, {1, {1, 1, 3, 3}, {0, 0}}},
         1},
        // Same phases: converted until nothing whole is left, then filtered.
        {"x 2 to x 2",
         F_ARGB8888,
         F_ARGB8888,
         {8, 8},
         {8, 8},
         {2, 2},
         {2, 2, 6, 6},
         4,
         {{0, {2, 2, 6, 6}, {2, 2}}, {1, {1, 1, 3, 3}, {1, 1}}},
         1},
        // Odd starts: level 1 converts its one whole texel and filters the two it covers in part.
        {"rims",
         F_RGB565,
         F_RGB565,
         {8, 2},
         {8, 2},
         {1, 0},
         {1, 0, 5, 2},
         4,
         {{0, {1, 0, 5, 2}, {1, 0}}, {1, {1, 0, 2, 1}, {1, 0}}},
         1},
        // The same on both axes: rims above, below, left and right of the one whole texel.
        {"rims on every side",
         F_ARGB8888,
         F_ARGB8888,
         {8, 8},
         {8, 8},
         {1, 1},
         {1, 1, 5, 5},
         3,
         {{0, {1, 1, 5, 5}, {1, 1}}, {1, {1, 1, 2, 2}, {1, 1}}},
         1},
        // Columns in phase, rows not: level 2 is filtered.
        {"rows out of phase",
         F_ARGB8888,
         F_ARGB8888,
         {16, 16},
         {8, 8},
         {0, 2},
         {0, 0, 8, 8},
         3,
         {{0, {0, 2, 8, 10}, {0, 0}}, {1, {0, 1, 4, 5}, {0, 0}}},
         1},
        // Through ARGB 8888, clipped to the destination's right edge.
        {"two passes, clipped",
         F_ARGB4444,
         F_RGB565,
         {8, 4},
         {16, 4},
         {4, 0},
         {0, 0, 12, 4},
         3,
         {{0, {4, 0, 8, 4}, {0, 0}}, {1, {2, 0, 4, 2}, {0, 0}}, {2, {1, 0, 2, 1}, {0, 0}}},
         2},
    };
    for (const RectCase &c : cases) CheckRect(c);

    TestExpectAssertion(
        [] {
            TestImage source(F_ARGB8888, {4, 4}, 1), dest(F_ARGB8888, {4, 4}, 1);
            ImgBltRect(dest.m_bits.data(), nullptr, F_ARGB8888, {4, 0}, {4, 4}, nullptr,
                       (const void *const *)source.m_bits.data(), nullptr, F_ARGB8888, {0, 0, 4, 4}, {4, 4},
                       nullptr, 1, 0, nullptr);
        },
        "level");
    TestExpectAssertion(
        [] {
            TestImage source(F_ARGB8888, {4, 4}, 1), dest(F_ARGB8888, {4, 4}, 1);
            ImgBltRect(dest.m_bits.data(), nullptr, F_ARGB8888, {0, 0}, {4, 4}, nullptr,
                       (const void *const *)source.m_bits.data(), nullptr, F_ARGB8888, {0, 0, 4, 4}, {6, 4},
                       nullptr, 1, 0, nullptr);
        },
        "MathIsPow2(sourceDims.x)");
}

class ImgCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        GrTransformInit();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceValidate(m_device);
    }
    void TearDown() override {
        g_imgBltSeam.Register(nullptr);
        if (m_device) HandleClose(m_device);
        GrTransformInit();
    }
    // Captures four pixels of the given back-buffer format into ARGB 8888.
    void Capture(u32 format, const void *pixels, u32 *dest) {
        static u32 s_format;
        static const void *s_pixels;
        s_format = format;
        s_pixels = pixels;
        m_backEnd.m_onCommand = [](DxDeviceContext *, const DdiCommand *cmd) {
            if (cmd->type != DDI_CMD_CAPTURE_BACK_BUFFER) return;
            auto *capture = (const DdiCmdCaptureBackBuffer *)cmd;
            capture->pixelProc(capture->destBits, capture->destFormat, capture->destCx, capture->destCy,
                               s_pixels, s_format, 4, 1, 16);
        };
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, {4, 1}, dest);
    }

    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
};

TEST_F(ImgCaptureTest, TheRegisteredModuleConvertsWhatTheRegistryReaches) {
    const float depth[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    u32 dest[4] = {7, 7, 7, 7};
    Capture(F_R32F, depth, dest);
    EXPECT_EQ(dest[1], 7u); // the fallback converts packed formats only
    ImgRegister();
    Capture(F_R32F, depth, dest);
    EXPECT_EQ(dest[0], 0xff000000u);
    EXPECT_EQ(dest[1], 0xff7f7f7fu);
    EXPECT_EQ(dest[3], 0xffffffffu);
    // Palettes cannot be reached from a capture: the destination stays.
    const u8 indices[4] = {1, 2, 3, 4};
    Capture(F_P8, indices, dest);
    EXPECT_EQ(dest[3], 0xffffffffu);
    const u16 rgb565[4] = {0xffff, 0, 0xf800, 0x001f};
    Capture(F_RGB565, rgb565, dest);
    EXPECT_EQ(dest[0], 0xffffffffu);
    EXPECT_EQ(dest[2], 0xffff0000u);
    EXPECT_EQ(dest[3], 0xff0000ffu);
}

} // namespace

} // namespace imgblt_test
