// Terrain texturing: the corner order, the shadow colour, the light constants, the tile atlas and its cell
// layers, the light values of a cell, and a chunk textured through the task steps.
#include "base/rtl/random.h"
#include "engine/map/terrain/trnatlas.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnseam.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trnterrain.h"
#include "tests/engine/map/terrain/trntesthidden.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trntex_test {

TEST(TrnTexture, CornerOrderSortsByTypeStably) {
    struct Case {
        u8 types[4];
        u32 order[4];
    } cases[] = {
        {{3, 3, 3, 3}, {0, 1, 2, 3}},
        {{0, 1, 1, 0}, {0, 3, 2, 1}},
        {{1, 1, 0, 1}, {2, 1, 0, 3}},
        {{4, 3, 2, 1}, {3, 2, 1, 0}},
    };
    for (const Case &c : cases) {
        const u8 byte = TrnCornerOrder(c.types);
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ((byte >> (2 * k)) & 3u, c.order[k]) << "place " << k;
    }
    const u8 equal[4] = {7, 7, 7, 7};
    EXPECT_EQ(TrnCornerOrder(equal), 0xE4);
}

TEST(TrnTexture, ShadowColourIsScaledToItsBrightestChannel) {
    struct Case {
        u8 r, g, b;
        u16 expected;
    } cases[] = {
        // (255, 128, 0) becomes (38, 19, 0): red (38 * 31 + 128) / 255 = 5, green (19 * 63 + 128) / 255 = 5.
        {255, 128, 0, (u16)(5 << 11 | 5 << 5)},
        {0, 0, 0, 0},
        // At most 0.15 already: kept. (30 * 31 + 128) / 255 = 4, (20 * 63 + 128) / 255 = 5, (10 * 31 + 128)/255 = 1.
        {30, 20, 10, (u16)(4 << 11 | 5 << 5 | 1)},
    };
    for (const Case &c : cases) EXPECT_EQ(TrnShadowColor565(c.b, c.g, c.r), c.expected);
}

TEST(TrnTexture, LightConstantsFromTheEnvironment) {
    const u8 diffuse[3] = {255, 255, 255}, ambient[3] = {0, 128, 255}; // blue, green, red
    f32 a[3], d[3];
    TrnTexLightConstants(diffuse, 0.5f, ambient, 0.4f, MathVec3{0.6f, 0, 0.8f}, a, d);
    EXPECT_FLOAT_EQ(a[0], 0.4f);                  // red
    EXPECT_FLOAT_EQ(a[1], 128 * 0.4f / 255);      // green
    EXPECT_FLOAT_EQ(a[2], 0);                     // blue
    EXPECT_FLOAT_EQ(d[0], 0.8f);                  // 0.4 + 0.8 x 0.5
    EXPECT_FLOAT_EQ(d[2], 0.4f);
    TrnTexLightConstants(diffuse, 2, ambient, 1, MathVec3{0, 0, 1}, a, d);
    EXPECT_FLOAT_EQ(d[0], 1) << "capped at 1";
}

TEST(TrnAtlasLayout, SlotsForTheTilesAndTheEmptyOne) {
    struct Case {
        u32 tiles, x, y;
    } cases[] = {{0, 1, 1}, {1, 2, 1}, {3, 2, 2}, {4, 4, 2}, {7, 4, 2}, {8, 4, 4}, {63, 8, 8}};
    for (const Case &c : cases) {
        TrnAtlas atlas{};
        TrnAtlasLayout(&atlas, c.tiles);
        EXPECT_EQ(atlas.m_tileDims.x, (s32)c.x) << c.tiles;
        EXPECT_EQ(atlas.m_tileDims.y, (s32)c.y) << c.tiles;
        EXPECT_FLOAT_EQ(atlas.du, (0.5f - 17.0f / 256) / (f32)c.x);
        EXPECT_FLOAT_EQ(atlas.emptyCentreU, 0.5f / (f32)c.x);
    }
}

TEST(TrnAtlasLayers, CodesFromCornerTypes) {
    const u8 types[4] = {0, 0, 5, 7}; // by tile index
    struct Case {
        u32 tiles[4];
        u32 variation;
        u32 codes[3];
    } cases[] = {
        // One type: only layer 0, at the variation's quadrant.
        {{0, 1, 0, 1}, 2, {0 | 2 << 16, TRN_LAYER_EMPTY, TRN_LAYER_EMPTY}},
        // Corners 2 and 3 of type 5 form one group of mask 12: piece 12 is plain quadrant 0.
        {{0, 0, 2, 2}, 1, {0 | 1 << 16, 2, TRN_LAYER_EMPTY}},
        // Corners 1 and 2 of type 5 (mask 6): rotated quadrant 1, then plain quadrant 1.
        {{0, 2, 2, 1}, 3, {0 | 3 << 16, 2 | 1 << 16 | TRN_LAYER_ROTATED, 2 | 1 << 16}},
        // Three types: corner 2 alone (mask 4, rotated 1), corner 3 alone (mask 8, plain 3).
        {{0, 1, 2, 3}, 1, {0 | 1 << 16, 2 | 1 << 16 | TRN_LAYER_ROTATED, 3 | 3 << 16}},
    };
    for (const Case &c : cases) {
        u8 cornerTypes[4];
        for (u32 k = 0; k < 4; ++k) cornerTypes[k] = types[c.tiles[k]];
        CRandom random(1);
        u32 codes[3];
        TrnCellLayerCodes(c.tiles, types, 4, TrnCornerOrder(cornerTypes), c.variation, &random, codes);
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(codes[k], c.codes[k]) << "layer " << k;
    }
}

TEST(TrnAtlasLayers, EmptyLayersSampleTheTransparentSlot) {
    TrnAtlas atlas{};
    TrnAtlasLayout(&atlas, 3);
    TrnTileTexture tile{};
    tile.u = 0.5f, tile.v = 0;
    atlas.tiles.Add(&tile);
    const u32 codes[3] = {0 | 1 << 16, 0 | TRN_LAYER_ROTATED, TRN_LAYER_EMPTY};
    f32 uv[4][3][2];
    TrnCellLayerCoords(atlas, codes, uv);
    const f32 t = 1.0f / 512;
    EXPECT_FLOAT_EQ(uv[0][0][0], 0.5f + 0.25f + 8.5f * t) << "quadrant 1 of the slot";
    EXPECT_FLOAT_EQ(uv[3][0][0], 0.5f + 0.25f + 8.5f * t + atlas.du);
    EXPECT_FLOAT_EQ(uv[0][1][0], 0.5f + 8.5f * t + atlas.du) << "turned: top-left takes the far corner";
    EXPECT_FLOAT_EQ(uv[3][1][1], 8.5f * t);
    EXPECT_FLOAT_EQ(uv[0][2][0], atlas.emptyCentreU);
    EXPECT_FLOAT_EQ(uv[1][2][0], atlas.emptyCentreU + atlas.texelU);
    atlas.tiles.SetCount(0);
}

// The light values of one cell: interpolation of the corners, the shadow weights by level, the cell mask.
TEST(TrnLightMap, CellValues) {
    // A 34-byte-pitch mask with room around the cell.
    u8 mask[34 * 24] = {};
    u8 *cell = mask + 8 * 34 + 1;
    u8 out[8 * 8];
    for (u32 n : {8u, 4u, 2u, 1u}) {
        TrnLightCell(n, 200, 200, 200, 200, cell, false, out, 8);
        for (u32 j = 0; j < n; ++j)
            for (u32 i = 0; i < n; ++i) EXPECT_EQ(out[j * 8 + i], 200) << n;
    }
    TrnLightCell(8, 0, 64, 64, 128, cell, false, out, 8);
    EXPECT_EQ(out[4 * 8 + 4], 64);
    TrnLightCell(2, 10, 20, 31, 40, cell, false, out, 8);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 15);
    EXPECT_EQ(out[8], 21);
    EXPECT_EQ(out[9], 26);
    // Half of the cell's bits set (its left four columns): level 3 scales by 32 / 64.
    for (u32 r = 0; r < 8; ++r) cell[r * 34] = 0xF0;
    TrnLightCell(1, 200, 200, 200, 200, cell, false, out, 8);
    EXPECT_EQ(out[0], 100);
    // Level 0: a texel inside the shadow is 0; at its edge the 3 x 3 weights count 12 and 4 of 16.
    TrnLightCell(8, 200, 200, 200, 200, cell, false, out, 8);
    EXPECT_EQ(out[3 * 8 + 1], 0);
    EXPECT_EQ(out[3 * 8 + 3], 200 * 4 / 16);
    EXPECT_EQ(out[3 * 8 + 4], 200 * 12 / 16);
    EXPECT_EQ(out[3 * 8 + 6], 200);
    for (u32 r = 0; r < 8; ++r) cell[r * 34] = 0;
    TrnLightCell(4, 200, 200, 200, 200, cell, true, out, 8);
    EXPECT_EQ(out[0], 0) << "a cell wholly in shadow";
}

TEST(TrnIntensity, FlatGroundFollowsTheSun) {
    for (f32 e : {0.3f, 0.6981317f, 1.2f}) {
        const TrnDims dims = {32, 32};
        TArray<f32> heights(1024);
        heights.SetCount(1024);
        for (u32 i = 0; i < 1024; ++i) heights[i] = -100;
        TArray<u8> out;
        TrnIntensityMap(dims, MathVec3{std::cos(e), 0, std::sin(e)}, heights.Ptr(), &out);
        const f32 k = 1 - std::sin(e);
        EXPECT_EQ(out[500], (u8)std::lround(255 * (1 - k * k * k * k))) << e;
    }
}

// The texturing registered for one test; the suites after it make terrains that are not textured.
struct TexturingRegistered {
    TexturingRegistered() { TrnTextureRegister(); }
    ~TexturingRegistered() { g_trnTextureSeam.Register(nullptr); }
};

// A default terrain's chunk textured through the task steps at each start level: the costs, the level
// count blended, the images handed to the chunk, and the solid white ground.
TEST(TrnTextureSteps, ChunkThroughThePhases) {
    TrnTestDevice device;
    ASSERT_TRUE(device.Ok());
    const TexturingRegistered texturing;
    TrnTerrain *terrain = TrnCreateDefault({0, 0, 3072, 3072}, 0);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.work->atlas.tiles.Count(), 1u) << "the solid tile";
    for (s32 level = 0; level < 4; ++level) {
        TrnChunk *chunk = TrnChunkGetOrCreate(&terrain->grid, {0, 0});
        TrnChunkSetCoord(chunk, {0, 0}, terrain->rect);
        chunk->texLevel = chunk->texLevelAtStart = level;
        TrnTask task{};
        task.phase = 1;
        i64 allowance = 1 << 30;
        u32 blendSteps = 0;
        TrnTexPrepare(&terrain->tex, terrain, 0, 0);
        while (task.phase != 5) {
            const u32 phase = task.phase;
            ASSERT_TRUE(phase == 1 ? TrnTextureShadowStep(terrain, chunk, &task, &allowance)
                        : phase == 2 ? TrnLightStep(terrain, chunk, &task, &allowance)
                        : phase == 3 ? TrnTextureBlendStep(terrain, chunk, &task, &allowance)
                                     : TrnTextureMipStep(terrain, chunk, &task, &allowance));
            blendSteps += phase == 3;
        }
        const u32 expected[4] = {32 + 8 + 2 + 1, 8 + 2 + 1, 2 + 1, 1};
        EXPECT_EQ(blendSteps, expected[level]) << "level " << level;
        const u8 *texel = (const u8 *)terrain->tex.work->m_loResBuffer[0];
        EXPECT_EQ(texel[0] | texel[1] << 8, 0xFFFF) << "white ground";
        i64 tight = 49;
        EXPECT_FALSE(TrnTexFinishStandard(&terrain->tex, terrain, chunk, &tight));
        allowance = 1000;
        ASSERT_TRUE(TrnTexFinishStandard(&terrain->tex, terrain, chunk, &allowance));
        const i64 costs[4] = {1000, 900, 90, 50};
        EXPECT_EQ(allowance, 1000 - costs[level]);
        EXPECT_TRUE(chunk->pendingMaterial);
        EXPECT_TRUE(chunk->texture) << "the light map";
        EXPECT_FALSE(terrain->tex.work->m_loResBuffer);
        s32 got = -1;
        HGrTexture lightMap = TrnGetChunkLightMap(terrain, 5, 5, &got);
        EXPECT_TRUE(lightMap);
        EXPECT_EQ(got, level);
        if (lightMap) HandleClose(lightMap);
    }
    TrnTerrainDestroy(terrain);
}

// Level 0 composes its light in two steps; a frame that affords one leaves the progress at 1.
TEST(TrnTextureSteps, LevelZeroLightInTwoSteps) {
    const TexturingRegistered texturing;
    TrnTerrain *terrain = TrnCreateDefault({0, 0, 3072, 3072}, 0);
    TrnChunk *chunk = TrnChunkGetOrCreate(&terrain->grid, {0, 0});
    TrnChunkSetCoord(chunk, {0, 0}, terrain->rect);
    chunk->texLevel = chunk->texLevelAtStart = 0;
    TrnTask task{};
    task.phase = 2;
    i64 allowance = 1500;
    EXPECT_TRUE(TrnLightStep(terrain, chunk, &task, &allowance));
    EXPECT_FALSE(TrnLightStep(terrain, chunk, &task, &allowance));
    EXPECT_EQ(task.progress, 1u);
    allowance = 1000;
    EXPECT_TRUE(TrnLightStep(terrain, chunk, &task, &allowance));
    EXPECT_EQ(task.progress, 0x10000u);
    allowance = 1000;
    EXPECT_TRUE(TrnLightStep(terrain, chunk, &task, &allowance));
    EXPECT_EQ(task.phase, 3u);
    ASSERT_TRUE(terrain->tex.work->m_lightMap);
    const u8 *block = (const u8 *)terrain->tex.work->m_lightMap[0];
    EXPECT_EQ(block[0], 0) << "full light: no shadow alpha";
    EXPECT_EQ(block[1], 0);
    TrnTerrainDestroy(terrain);
}

} // namespace trntex_test
