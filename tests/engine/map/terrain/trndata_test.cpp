// The Terrain chunk: bloat from Stripped, import from Bloated, the default terrain, and the tile map they
// fill.
#include "engine/map/services/msbytes.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "tests/engine/map/terrain/trnterraintestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trndata_test {

// Offsets in a Stripped payload: signature 8, tag 1, the packed word.
constexpr u32 STRIPPED_PACKED = 9;
// The elevation byte follows the four bytes of the packed word: 9 + 4.
constexpr u32 STRIPPED_ELEVATION = 13;
// Offsets in a Bloated payload: signature 8, tag 1, length 4, then the header.
constexpr u32 BLOATED_HEADER = 13;

TEST(TrnChunkBloat, HeaderWord) {
    // A payload that bloats as it stands. Each case overwrites just the packed word, so a refusal
    // comes from that word or from the map rectangle it is compared with.
    const MapGenBytes base = TestStripped(TestTerrain(2, 2, "recipe flat 0"));
    struct Case {
        const char *what;
        // The low six bits give the radius in steps of 3072 (8 gives 24576), bits 6-7 must hold 2,
        // and the spacing starts at bit 8 and must be 96. The fields at bits 16 and 24 hold 1 here
        // for a side of 64 cells, two chunks.
        u32 packed;
        u32 chunksX, chunksY; // of the map rectangle
        bool ok;
        f32 radius;
    } cases[] = {
        {"64 x 64, radius 8", 1u << 24 | 1u << 16 | 96u << 8 | 2u << 6 | 8, 2, 2, true, 24576.0f},
        {"bits 6-7 hold 1", 1u << 24 | 1u << 16 | 96u << 8 | 1u << 6 | 8, 2, 2, false, 0},
        {"spacing 95", 1u << 24 | 1u << 16 | 95u << 8 | 2u << 6 | 8, 2, 2, false, 0},
        {"dims disagree with the rectangle", 1u << 24 | 1u << 16 | 96u << 8 | 2u << 6 | 8, 3, 2, false, 0},
    };
    for (const Case &c : cases) {
        MapGenBytes stripped = base;
        MsPutU32(stripped.data() + STRIPPED_PACKED, c.packed);
        TArray<u8> out;
        // The context carries the map rectangle in chunks. The last case keeps a valid word for 2
        // x 2 chunks and changes the rectangle to 3 x 2, so the mismatch alone refuses it.
        EXPECT_EQ(TestBloat(TestContext(c.chunksX, c.chunksY), stripped, &out), c.ok) << c.what;
        if (!c.ok) continue;
        // The Bloated header is a run of 4-byte values: the two dims, the radius at 8 and the
        // elevation at 12.
        EXPECT_EQ(MsReadU32(out.Ptr() + BLOATED_HEADER), 64u);
        EXPECT_EQ(MsReadU32(out.Ptr() + BLOATED_HEADER + 4), 64u);
        EXPECT_EQ(MsReadF32(out.Ptr() + BLOATED_HEADER + 8), c.radius) << c.what;
    }
}

TEST(TrnChunkImport, HeaderChecks) {
    // 4128 is a multiple of 32, so it fails for exceeding 4096, whereas 48 fails for not being
    // whole chunks. The elevation limit itself is accepted. NaN needs its own case because a test
    // such as e > limit is false for it and would let it through.
    struct Case {
        TrnDims dims;
        f32 radius, elevation;
        bool ok;
    } cases[] = {
        {{4096, 4096}, 0, 1.5707964f, true},
        {{4096, 4128}, 0, 0, false},
        {{64, 48}, 0, 0, false},
        {{64, 64}, -1, 0, false},
        {{64, 64}, 0, 1.6f, false},
        {{64, 64}, 0, NAN, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrnChunkHeaderValid(c.dims, c.radius, c.elevation), c.ok) << c.dims.x << " x " << c.dims.y;

    // Elevation byte 254 is pi/2 and imports; a Bloated elevation of 1.6 does not.
    MapGenBytes stripped = TestStripped(TestTerrain(2, 2, "recipe flat 0"));
    stripped[STRIPPED_ELEVATION] = 254;
    TArray<u8> out;
    ASSERT_TRUE(TestBloat(TestContext(2, 2), stripped, &out));
    // Compared exactly, because the limit leaves no slack: a conversion that rounded above this
    // float would make the import refuse the largest elevation.
    EXPECT_EQ(MsReadF32(out.Ptr() + BLOATED_HEADER + 12), 1.5707964f);
    TrnTerrain *terrain = TestImport(TestContext(2, 2), out);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.elevation, 1.5707964f);
    TrnTerrainDestroy(terrain);
    const f32 tooHigh = 1.6f;
    // Patches the payload that has just imported, so the elevation is the one thing that can cause
    // the refusal.
    memcpy(out.Ptr() + BLOATED_HEADER + 12, &tooHigh, 4);
    EXPECT_FALSE(TestImport(TestContext(2, 2), out));
}

// Random coefficients and hills: bloat and import give the encoder's heights; a second bloat is the same.
TEST(TrnChunkImport, RoundTrip) {
    for (const char *recipe : {"recipe random seed 5", "recipe hills height 800 seed 7"}) {
        const MapGenTerrain source = TestTerrain(2, 2, recipe);
        const MapGenBytes stripped = TestStripped(source);
        TArray<u8> first, second;
        ASSERT_TRUE(TestBloat(TestContext(2, 2), stripped, &first)) << recipe;
        ASSERT_TRUE(TestBloat(TestContext(2, 2), stripped, &second));
        // Has to stop the test on a mismatch, since memcmp below reads first.Count() bytes from
        // both arrays.
        ASSERT_EQ(first.Count(), second.Count());
        EXPECT_EQ(memcmp(first.Ptr(), second.Ptr(), first.Count()), 0) << "a second bloat is byte-identical";
        TrnTerrain *terrain = TestImport(TestContext(2, 2), first);
        ASSERT_TRUE(terrain) << recipe;
        TArray<f32> heights;
        TrnDims dims;
        TrnGetHeights(&terrain->mapMgr, &dims, &heights);
        ASSERT_EQ(dims.x, 64u);
        // Mismatches are counted rather than asserted one by one, so a broken decoder reports one
        // number instead of up to 4096 failures. Index i is row-major: column i % 64, row i / 64.
        u32 wrong = 0, wrongTiles = 0;
        for (u32 i = 0; i < 64 * 64; ++i) {
            wrong += heights[i] != (f32)source.heights[i];
            wrongTiles += terrain->mapMgr.tiles.At(i % 64, i / 64) != source.tiles[i];
        }
        EXPECT_EQ(wrong, 0u) << recipe;
        EXPECT_EQ(wrongTiles, 0u) << recipe;
        EXPECT_EQ(terrain->mapMgr.GetTileCount(), 3u);
        EXPECT_EQ(TrnGetTileFlagsAt(terrain, 0, 0), (u32)source.tileFlags[source.tiles[0]]);
        // Two neighbouring cells with different values, so a shift by one column would show.
        EXPECT_EQ(TrnVariationGet(&terrain->mapMgr.variation, 4, 7), 1u);
        EXPECT_EQ(TrnVariationGet(&terrain->mapMgr.variation, 5, 7), 0u);
        // The repeated edges and the chunk ranges include them.
        EXPECT_EQ(terrain->mapMgr.heights.At(64, 10), terrain->mapMgr.heights.At(63, 10));
        // The corner needs both copies, the column's and the row's, to end up with the height at
        // (63, 63).
        EXPECT_EQ(terrain->mapMgr.heights.At(64, 64), terrain->mapMgr.heights.At(63, 63));
        // Every shadow mask decodes.
        std::vector<u8> mask(TRN_SHADOW_MASK_BYTES);
        for (u32 cy = 0; cy < 2; ++cy)
            for (u32 cx = 0; cx < 2; ++cx)
                EXPECT_TRUE(TrnShadowStoreGetMask(&terrain->mapMgr.shadows, cx, cy, mask.data()));
        TrnTerrainDestroy(terrain);
    }
}

// Stripped content is checked against the chunk's end wherever its size comes from the content.
TEST(TrnChunkBloat, RefusesMalformedContent) {
    const MapGenTerrain source = TestTerrain(2, 2, "recipe hills height 300 seed 1");
    const MapGenBytes stripped = TestStripped(source);
    u32 accepted = 0;
    // Starts with an empty payload and stops short of the full size, so each part is truncated and
    // the sum of accepted parts must stay 0.
    for (u32 cut = 0; cut < stripped.size(); cut += 37) {
        const MapGenBytes part(stripped.begin(), stripped.begin() + cut);
        TArray<u8> out;
        accepted += TestBloat(TestContext(2, 2), part, &out);
    }
    EXPECT_EQ(accepted, 0u) << "every cut chunk fails";

    // A list of width 0 with values; a tile index at or past the tile count.
    MapGenTerrain zeroWidth = source;
    MapGenBytes bytes = TestStripped(zeroWidth);
    MapGenBytes heightStream;
    std::string error;
    // The height stream has no fixed length, so it is encoded again by itself to learn its size.
    // The arguments must match those TestStripped encodes with, or the offset below points
    // elsewhere.
    ASSERT_TRUE(MapGenHeightEncode(64, 64, source.heights, false, &heightStream, &error));
    // Signature, header record, the heights' tag and stream, the tile grid's tag and bytes.
    const u32 listAt = 8 + 11 + 1 + (u32)heightStream.size() + 1 + 64 * 64;
    // Confirms the computed offset before patching: the list's tag 4, then its count of 3.
    ASSERT_EQ(bytes[listAt], 4);
    ASSERT_EQ(bytes[listAt + 1], 3);
    // Keeps the low five bits and clears the top three, which hold the width; the count still
    // promises three values.
    bytes[listAt + 2] &= 0x1F; // the 3-bit width after the count
    TArray<u8> out;
    EXPECT_FALSE(TestBloat(TestContext(2, 2), bytes, &out)) << "list width 0";

    MapGenTerrain badTile = source;
    // With three tiles the valid indices are 0 to 2. Bloat lets the bad index through and the
    // import refuses it, so the range check belongs to the import.
    badTile.tiles[100] = 3;
    out.Clear();
    ASSERT_TRUE(TestBloat(TestContext(2, 2), TestStripped(badTile), &out));
    EXPECT_FALSE(TestImport(TestContext(2, 2), out)) << "tile index 3 of 3 tiles";
}

TEST(TrnChunkBloat, OptionalRecords) {
    MapGenTerrain source = TestTerrain(2, 2, "recipe flat 0");
    source.shadows = false;
    TArray<u8> out;
    ASSERT_TRUE(TestBloat(TestContext(2, 2), TestStripped(source), &out));
    TrnTerrain *terrain = TestImport(TestContext(2, 2), out);
    ASSERT_TRUE(terrain);
    // Without a shadow record the four chunks still have entries, each with a length of 0.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(terrain->mapMgr.shadows.entries[i].bytes, 0u);
    EXPECT_EQ(terrain->tex.shineStrength, 0.0f) << "no shine record: the defaults";
    EXPECT_EQ(terrain->tex.normalScale, 1.0f);
    TrnTerrainDestroy(terrain);

    source.shine = true;
    // In order: normal scale, shine height, shine scale, shine strength. All four differ from each
    // other, so swapped fields would be noticed by the checks below.
    source.shineParams[0] = 2, source.shineParams[1] = -300, source.shineParams[2] = 4,
    source.shineParams[3] = 0.5f;
    out.Clear();
    ASSERT_TRUE(TestBloat(TestContext(2, 2), TestStripped(source), &out));
    // Map flag 8 with one name: the shine texture, no tile textures.
    const wchar names[] = u"shine\0";
    // The name list ends with an empty name: the zero written in the literal closes the one name
    // and the literal's own terminator closes the list. With the flag set that name goes to the
    // shine texture, which leaves 0 tile textures.
    terrain = TestImport(TestContext(2, 2), out, TRN_MAP_FLAG_SHINE_TEXTURE, names);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.normalScale, 2.0f);
    EXPECT_EQ(terrain->tex.shineHeight, -300.0f);
    EXPECT_EQ(terrain->tex.shineScale, 4.0f);
    EXPECT_EQ(terrain->tex.shineStrength, 0.5f);
    EXPECT_EQ(terrain->tex.tileTextureCount, 0u);
    TrnTerrainDestroy(terrain);

    // 64 tile names are refused.
    std::u16string many;
    // Each name brings its own terminator, and the extra zero after the loop ends the list. Names
    // repeat after 26; it is their number that is refused.
    for (u32 i = 0; i < 64; ++i) many += u"t" + std::u16string(1, (char16_t)(u'A' + i % 26)) + u'\0';
    many += u'\0';
    EXPECT_FALSE(TestImport(TestContext(2, 2), out, 0, many.c_str()));
}

TEST(TrnCreateDefault, RectanglesAndContent) {
    // Widths round up to whole chunks of 32 cells, with 64 cells as the least: 0 and 33 cells both
    // give 64, and 65 gives 96. 4097 cells would round up to 4128, past the limit of 4096, and a
    // negative width is refused.
    struct Case {
        f32 width;
        u32 dims; // 0: refused
    } cases[] = {{0, 64},           {33 * 96, 64},  {64 * 96, 64}, {65 * 96, 96},
                 {4096 * 96, 4096}, {4097 * 96, 0}, {-96, 0}};
    for (const Case &c : cases) {
        TrnDims dims{};
        TrnWorldRect rect{};
        EXPECT_EQ(TrnCreateAdjustRect({0, 0, c.width, 96 * 64}, &dims, &rect), c.dims != 0) << c.width;
        if (c.dims) {
            EXPECT_EQ(dims.x, c.dims) << c.width;
            // The rectangle grows with the dims: a width of 65 cells ends at 96 * 96 = 9216, not
            // at the 6240 asked for.
            EXPECT_EQ(rect.x1, (f32)(c.dims * 96));
        }
    }
    // 6144 units a side is 64 cells, so 2 x 2 chunks; vertex (64, 64) is the repeated corner.
    TrnTerrain *terrain = TrnCreateDefault({-3072, -3072, 3072, 3072}, 0);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->mapMgr.heights.At(64, 64), -100.0f);
    EXPECT_EQ(terrain->mapMgr.intensity.At(10, 10), 255);
    EXPECT_EQ(terrain->mapMgr.GetTileCount(), 1u);
    // The four chunks share one compressed all-zero mask of 544 bytes.
    const TrnShadowStore &shadows = terrain->mapMgr.shadows;
    // One mask's worth of bytes, not four: the entries below all point at its start. Code that
    // changes one chunk's mask in place would change the others too.
    EXPECT_EQ(shadows.m_shadowData.Count(), 544u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(shadows.entries[i].bytes, 544u);
        EXPECT_EQ(shadows.entries[i].compressed, shadows.m_shadowData.Ptr());
    }
    TrnTerrainDestroy(terrain);
}

TEST(TrnMap, GridsAndIterators) {
    TrnTerrain *terrain = TrnCreateDefault({0, 0, 64 * 96, 64 * 96}, 0);
    ASSERT_TRUE(terrain);
    TrnMapMgr &mgr = terrain->mapMgr;
    // Vertices run from 0 to 64 on each side, so storage in blocks of 32 needs 3 x 3 of them, the
    // third for index 64 alone. Ranges are kept per chunk, hence 4.
    EXPECT_EQ(mgr.heights.CellCount(), 9u);
    EXPECT_EQ(mgr.ranges.Count(), 4u);
    // The height encodes its position, x + 1000 y, so a wrong value tells which vertex was read
    // instead.
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) mgr.heights.At(x, y) = (f32)(x + 1000 * y);
    // Must come before the ranges are updated. Column and row 64 still hold the default -100,
    // which would otherwise become the minimum of chunk (1, 1) instead of 32032.
    mgr.heights.CopyEdges();
    EXPECT_EQ(mgr.heights.At(64, 10), mgr.heights.At(63, 10));
    EXPECT_EQ(mgr.heights.At(10, 64), mgr.heights.At(10, 63));
    TrnHeightRangeUpdateAll(&mgr);
    // Chunk (1, 1) reaches its repeated column and row.
    EXPECT_EQ(mgr.ranges[3].min, 32.0f + 32000);
    // Vertices 32 to 64 belong to this chunk, but 64 repeats 63, so the maximum is 63063 and not
    // 64064.
    EXPECT_EQ(mgr.ranges[3].max, 63.0f + 63000);
    EXPECT_EQ(mgr.ranges[0].max, 32.0f + 32000) << "a chunk's range includes its shared edge";

    // x1 = dims.x + 1 visits the repeated column, across cells and rows in order.
    TrnHeightIter iter;
    TerrainMapIterInit(&iter, terrain, {30, 5, 65, 7});
    std::vector<f32> seen;
    for (; iter.Valid(); iter.Next()) seen.push_back(iter.Value());
    // Columns 30 to 64 are 35 values, over rows 5 and 6: 70. Entry 34 is therefore the last of row
    // 5, and entry 35 starts row 6 at column 30.
    ASSERT_EQ(seen.size(), 70u);
    EXPECT_EQ(seen[0], 5030.0f);
    EXPECT_EQ(seen[2], 5032.0f);
    EXPECT_EQ(seen[34], 5063.0f) << "the repeated last column";
    EXPECT_EQ(seen[35], 6030.0f);
    // One column too many: 66 against the 65 that dims.x + 1 allows.
    TestExpectAssertion(
        [&] {
            TerrainMapIterInit(&iter, terrain, {0, 0, 66, 1});
        },
        "rect.x1 <= terrain->dims.x + 1");
    TrnTerrainDestroy(terrain);
}

TEST(TrnMap, ShadowStoreBounds) {
    TrnShadowStore store;
    TrnShadowStoreInit(&store, {2, 1});
    std::vector<u8> record;
    for (u32 i = 0; i < 2; ++i) {
        // Each chunk's record is 134 bytes: a four-byte count of compressed bytes, here 2, those
        // bytes, then 128 bytes of cell mask filled with the chunk's index.
        const u8 entry[4] = {2, 0, 0, 0};
        record.insert(record.end(), entry, entry + 4);
        record.push_back(255), record.push_back(18);
        record.insert(record.end(), 128, (u8)i);
    }
    const u8 *cursor = record.data();
    ASSERT_TRUE(TrnShadowStoreRead(&store, &cursor, record.data() + record.size()));
    // The compressed bytes of both chunks go into one array, 2 + 2, and the second entry starts
    // right after the first.
    EXPECT_EQ(store.m_shadowData.Count(), 4u);
    EXPECT_EQ(store.entries[1].cellMask[5], 1);
    EXPECT_EQ(store.entries[1].compressed, store.m_shadowData.Ptr() + 2);
    TArray<u8> written;
    TrnShadowStoreWrite(&store, &written);
    // Writing gives back the bytes that were read, so the stored lengths and order are enough to
    // rebuild the record.
    EXPECT_EQ(std::vector<u8>(written.Ptr(), written.Term()), record);
    // A count that runs past the record, and a record cut anywhere, fail.
    record[4 + 2 + 128] = 200;
    // The read takes the cursor by address, so it is set back to the start for each attempt. The
    // second chunk now claims 200 bytes while 130 remain after its count.
    cursor = record.data();
    EXPECT_FALSE(TrnShadowStoreRead(&store, &cursor, record.data() + record.size()));
    // Restores the valid count, so in the loop below the cut is the sole cause of failure. One of
    // the cuts falls at 134, where the first chunk is complete and the second is absent; that
    // fails as well.
    record[4 + 2 + 128] = 2;
    for (u32 cut = 0; cut < record.size(); ++cut) {
        cursor = record.data();
        EXPECT_FALSE(TrnShadowStoreRead(&store, &cursor, record.data() + cut)) << cut;
    }
}

TEST(TrnIntensity, FlatGroundAndEdges) {
    // Flat ground lit from elevation e: round(255 (1 - (1 - sin e)^4)).
    for (f32 e : {0.3f, 0.6981317f, 1.2f}) {
        // The height itself does not matter on level ground, so one constant does for all 32 x 32
        // points.
        std::vector<f32> heights(32 * 32, 500.0f);
        TArray<u8> out;
        TrnIntensityMap({32, 32}, {std::cos(e), 0, std::sin(e)}, heights.data(), &out);
        // Worked in double precision. For e = 0.3, sin e is about 0.2955 and k about 0.7045; its
        // fourth power is about 0.2463, so 255 * 0.7537 rounds to 192. The check allows a
        // difference of 1 for rounding in the map.
        const f64 k = 1 - std::sin((f64)e);
        const u8 expected = (u8)std::lround(255 * (1 - k * k * k * k));
        ASSERT_EQ(out.Count(), 1024u);
        for (u32 i = 0; i < 1024; ++i) ASSERT_NEAR(out[i], expected, 1) << e;
    }
    // A slope toward the light is brighter than one away from it.
    TrnTerrain *terrain = TrnCreateDefault({0, 0, 32 * 96, 32 * 96}, 0);
    for (u32 y = 0; y <= 32; ++y)
        for (u32 x = 0; x <= 32; ++x)
            terrain->mapMgr.heights.At(x, y) = x < 16 ? 40.0f * x : 1280 - 40.0f * (x - 16);
    // The rectangle's end is exclusive, so 33 takes in vertex 32, the last one set above.
    TrnIntensityRect(terrain, {0, 0, 33, 33});
    // Columns 8 and 24 lie well inside the two slopes, where the height changes by +40 and by -40
    // a column, away from the break at 16.
    EXPECT_NE(terrain->mapMgr.intensity.At(8, 8), terrain->mapMgr.intensity.At(24, 8));
    TrnTerrainDestroy(terrain);
}

} // namespace trndata_test
