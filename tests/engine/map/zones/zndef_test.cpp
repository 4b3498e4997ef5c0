// Zone definitions (levels, fade starts, ids and reference counts), the texture and model tables, the
// level sizes and the atlas packing.
#include "engine/map/zones/znint.h"
#include "tests/engine/map/maptestutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Checks the parts that zone loading rests on, with literal inputs and no map: the definition
// manager, the level and fade arithmetic, the texture and model tables and the atlas packing.
// DefFixture gives each of its tests a fresh ZoneDefManager, and Create fills it with one-model
// definitions through the parallel arrays of a ZoneDefSource. TearDown first drops the references
// a test still holds and then destroys the manager. The texture and atlas tests share one size
// code, which ZoneTextureSize turns into a width and height.
struct DefFixture : ::testing::Test {
    ZoneDefManager manager;
    void SetUp() override { ZoneDefManagerInit(&manager); }
    void TearDown() override {
        // Ids start at 1 and released or skipped ids leave null slots, so both are passed over.
        // The loop reads refCount after each release, which relies on the last release leaving the
        // definition in place until a purge or the destroy.
        for (u32 id = 1; id < manager.m_defArray.Count(); ++id)
            if (ZoneDef *def = manager.m_defArray[id])
                while (def->refCount) ZoneDefRelease(&manager, def);
        ZoneDefManagerDestroy(&manager);
    }
    // A definition of one model of the radius and fade class, with one variant.
    ZoneDef *Create(u32 id, f32 radius = 10, u32 fadeClass = 0, u32 scale = 1, const wchar *name = nullptr) {
        // One model with one variant, so the per-model and the per-variant arrays all have a
        // single element. An id of 0 lets the manager choose the id.
        const u32 fade[1] = {fadeClass}, counts[1] = {1}, flags[1] = {0};
        const f32 radii[1] = {radius}, clearance[1] = {0}, density[1] = {1}, variance[1] = {0},
                  probability[1] = {1};
        const u8 pattern[1] = {0};
        const wchar *names[1] = {u"a.mdl"};
        const ZoneDefSource source{1,       fade,   radii,       clearance, density, variance,
                                   pattern, counts, probability, flags,     names};
        return ZoneDefCreate(&manager, id, name, source, scale);
    }
};

// The bounds double from level to level and belong to the upper level: 9.6 is already level 1,
// 19.2 level 2 and 76.8 level 4. Larger radii stay at level 4, the last one.
TEST(ZoneLevels, RadiusPicksTheLevel) {
    const struct {
        f32 radius;
        u32 level;
    } cases[] = {{0, 0},  {9.5f, 0}, {9.6f, 1},  {9.7f, 1}, {19, 1},  {19.2f, 2}, {38, 2},
                 {40, 3}, {76, 3},   {76.8f, 4}, {80, 4},   {100, 4}, {5000, 4}};
    for (const auto &c : cases) EXPECT_EQ(ZoneDefLevel(c.radius), c.level) << c.radius;
}

// A fade starts 500, 1000 or 2000 units short of the level's reach for class 0, 1 or 2. Level 2
// reaches 7296 at scale 1, which gives 6796, 6296 and 5296; class 7 comes out like class 1.
TEST(ZoneLevels, FadeStartsByClassAndScale) {
    const struct {
        u32 level, fadeClass, scale;
        f32 start;
    } cases[] = {{2, 2, 1, 5296}, {2, 0, 1, 6796},  {2, 1, 1, 6296},  {2, 7, 1, 6296},
                 {1, 2, 1, 2416}, {4, 0, 1, 14860}, {4, 2, 2, 28720}, {3, 1, 2, 23576}};
    for (const auto &c : cases)
        EXPECT_EQ(ZoneDefFadeStart(c.level, c.fadeClass, c.scale), c.start)
            << c.level << " " << c.fadeClass << " " << c.scale;
}

TEST(ZoneLevels, WindowHalfSizesAndReach) {
    // The half size is the reach in chunks plus a margin of 4 at level 0 and 1 above it: 1920 / 96
    // + 4 = 24 for level 0, 15360 / 1536 + 1 = 11 for level 4.
    const u32 halves1[ZONE_LEVEL_COUNT] = {24, 24, 20, 17, 11};
    for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(ZoneLevelHalfSize(level, 1), halves1[level]);
    // The high-detail mode doubles level 0's reach twice over: 2 x 3840.
    EXPECT_EQ(ZoneLevelReach(0, 2), 7680u);
    EXPECT_EQ(ZoneLevelReach(0, 1), 1920u);
    EXPECT_EQ(ZoneLevelReach(2, 2), 14592u);
    EXPECT_EQ(ZoneLevelHalfSize(0, 2), 7680u / 96 + 4);
}

TEST_F(DefFixture, IdsStartAtOneAndReleasedIdsComeBackLastInFirstOut) {
    std::vector<u32> ids;
    for (u32 i = 0; i < 6; ++i) ids.push_back(Create(0)->id);
    EXPECT_EQ(ids, (std::vector<u32>{1, 2, 3, 4, 5, 6}));
    // Referenced definitions survive a purge; 2 and 5 go, 5 last.
    for (u32 id : {1u, 3u, 4u, 6u}) ZoneDefAddRef(&manager, manager.m_defArray[id]);
    // The counter moves once for each definition the purge drops, so two unreferenced ones add 2.
    const u32 before = manager.changeCounter;
    ZoneDefPurge(&manager);
    EXPECT_EQ(manager.changeCounter, before + 2);
    EXPECT_EQ(ZoneDefFind(&manager, 2), nullptr);
    EXPECT_EQ(ZoneDefFind(&manager, 5), nullptr);
    // 5 was freed last and is handed out first, then 2. With no freed id left, the next one
    // extends the array at 7.
    EXPECT_EQ(Create(0)->id, 5u);
    EXPECT_EQ(Create(0)->id, 2u);
    EXPECT_EQ(Create(0)->id, 7u);
    // An explicit id beyond the array grows it with empty slots.
    EXPECT_EQ(Create(40)->id, 40u);
    EXPECT_EQ(ZoneDefFind(&manager, 39), nullptr);
    // The slots skipped on the way to 40 are not offered as free ids: the next automatic id
    // follows the highest one.
    EXPECT_EQ(Create(0)->id, 41u);
}

TEST_F(DefFixture, ZeroModelsAreLoggedByNameOrId) {
    maptest::LogCapture log;
    // With a model count of 0 no array is read, so all of them may be null. The definition is
    // still created and registered; the log line is only a warning, and the name lookup ignores
    // case.
    const ZoneDefSource empty{0,       nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr};
    ZoneDef *named = ZoneDefCreate(&manager, 0, u"Meadow", empty, 1);
    ZoneDef *unnamed = ZoneDefCreate(&manager, 9, nullptr, empty, 1);
    EXPECT_EQ(log.Count("Zones: Zone definition Meadow has zero models"), 1u) << log.All();
    EXPECT_EQ(log.Count("Zones: Zone id #9 has zero models"), 1u) << log.All();
    EXPECT_EQ(manager.names.Find(u"MEADOW"), named);
    EXPECT_EQ(unnamed->modelCount, 0u);
}

// Variant arrays are laid end to end, and each model starts where the counts before it add up.
// Counts of 2, 0 and 3 give starts 0, 2 and 2, so flags[2] of the last model is element 4 of the
// source and its probability[1] is element 3.
TEST_F(DefFixture, ModelsSliceTheVariantArrays) {
    const u32 fade[3] = {0, 1, 2}, counts[3] = {2, 0, 3}, flags[5] = {1, 2, 3, 4, 5};
    const f32 radii[3] = {5, 20, 90}, clearance[3] = {1, 2, 3}, density[3] = {1, 1, 1},
              variance[3] = {0, 0.5f, 0.25f}, probability[5] = {0.5f, 1, 0.2f, 0.6f, 1};
    const u8 pattern[3] = {0, 3, 4};
    const wchar *names[5] = {u"a", u"b", u"c", u"d", u"e"};
    const ZoneDefSource source{3,       fade,   radii,       clearance, density, variance,
                               pattern, counts, probability, flags,     names};
    ZoneDef *def = ZoneDefCreate(&manager, 0, nullptr, source, 1);
    ASSERT_EQ(def->modelCount, 3u);
    EXPECT_EQ(def->variantCount, 5u);
    EXPECT_EQ(def->models[0].level, 0u);
    EXPECT_EQ(def->models[1].level, 2u);
    EXPECT_EQ(def->models[2].level, 4u);
    EXPECT_EQ(def->models[2].names[0], names[2]);
    EXPECT_EQ(def->models[2].flags[2], 5u);
    EXPECT_EQ(def->models[2].probability[1], 0.6f);
    EXPECT_EQ(def->models[0].names[1], names[1]);
    // Creation leaves the draw distances at zero.
    EXPECT_EQ(def->models[2].drawDistance[0], 0.0f);
}

TEST_F(DefFixture, ReleasingBelowZeroAsserts) {
    ZoneDef *def = Create(0);
    // A new definition has no references, so the first release already goes too far. The death
    // test runs it in a child process, and the manager seen by TearDown is unchanged.
    EXPECT_DEATH(ZoneDefRelease(&manager, def), "");
}

// Small models are raised to 3000 and the largest is cut to 16000; the two rows between check the
// unclamped result, with a tolerance because the expected values are rounded.
TEST(ZoneModelData, DrawDistanceIsClamped) {
    const struct {
        f32 a, b, distance;
    } cases[] = {{1, 2, 3000}, {10, 5, 3000}, {400, 100, 5430.10f}, {100, 1000, 6787.63f}, {2000, 0, 16000}};
    for (const auto &c : cases)
        EXPECT_NEAR(ZoneModelDrawDistance(c.a, c.b), c.distance, 0.1f) << c.a << " " << c.b;
}

// A file that can't be opened still yields a usable record, never null. The second lookup, in
// capitals, must return the same pointer: there is one record per file, whatever the case of its
// name.
TEST(ZoneModelData, MissingFileKeepsTheDefaults) {
    ZoneModelTables tables;
    ZoneModelData *data = ZoneModelDataGet(&tables, u"no/such/model.mdl");
    EXPECT_EQ(data->drawDistance, 3000.0f);
    EXPECT_EQ(data->collisionRadius, 0.0f);
    EXPECT_EQ(data->height, 0.0f);
    EXPECT_EQ(ZoneModelDataGet(&tables, u"NO/SUCH/MODEL.MDL"), data);
    ZoneModelTablesDestroy(&tables);
}

// Even codes are squares of 8 << (code / 2), and odd codes double the width: code 2 is 16 x 16,
// code 3 is 32 x 16.
TEST(ZoneTextures, SizeCodesAndOrdinals) {
    const struct {
        u32 code, width, height;
    } sizes[] = {{0, 8, 8},        {1, 16, 8},       {2, 16, 16},     {3, 32, 16},
                 {14, 1024, 1024}, {15, 2048, 1024}, {16, 2048, 2048}};
    for (const auto &s : sizes) {
        u32 w, h;
        ZoneTextureSize(s.code, &w, &h);
        EXPECT_EQ(w, s.width) << s.code;
        EXPECT_EQ(h, s.height) << s.code;
    }
    ZoneModelTables tables;
    // GRASS repeats grass in another case. It is ignored together with its code 9, so the width
    // stays 16, and it uses up no ordinal, so moss is 3 and not 4.
    const wchar *names[4] = {u"grass", u"fern", u"GRASS", u"moss"};
    const u8 codes[4] = {2, 3, 9, 0};
    ZoneTexturesRegister(&tables, 4, names, codes);
    EXPECT_EQ(ZoneTextureFind(&tables, u"Grass")->ordinal, 1u);
    EXPECT_EQ(ZoneTextureFind(&tables, u"grass")->width, 16u);
    EXPECT_EQ(ZoneTextureFind(&tables, u"fern")->ordinal, 2u);
    EXPECT_EQ(ZoneTextureFind(&tables, u"moss")->ordinal, 3u);
    // Registering again replaces the table.
    ZoneTexturesRegister(&tables, 1, names + 3, codes + 3);
    EXPECT_EQ(ZoneTextureFind(&tables, u"grass"), nullptr);
    EXPECT_EQ(ZoneTextureFind(&tables, u"moss")->ordinal, 1u);
    ZoneModelTablesDestroy(&tables);
}

// Offsets are listed in the order of the input, not in the order of packing; atlasClass is a size
// code as ZoneTextureSize takes it.
struct PackCase {
    std::vector<u32> widths, heights;
    u32 atlasClass;
    std::vector<ZoneAtlasRect> offsets;
};

TEST(ZoneAtlas, PacksBySizeClass) {
    const PackCase cases[] = {
        // Two 8 x 8 side by side in 16 x 8.
        {{8, 8}, {8, 8}, 1, {{0, 0}, {8, 0}}},
        // 1024 x 1024 and 64 x 16 count as 8 x 8.
        {{1024, 64}, {1024, 16}, 1, {{0, 0}, {8, 0}}},
        // 16 x 16 at the left of a 32 x 16 atlas, 16 x 8 at the top right, the two 8 x 8 below it.
        {{8, 16, 16, 8}, {8, 16, 8, 8}, 3, {{16, 8}, {0, 0}, {16, 0}, {24, 8}}},
        {{32}, {16}, 3, {{0, 0}}},
        {{}, {}, 0, {}},
    };
    for (const PackCase &c : cases) {
        std::vector<ZoneAtlasRect> offsets(c.widths.size());
        // A value no case expects, so that the empty set has to write its 0.
        u32 atlasClass = 99;
        EXPECT_TRUE(ZoneAtlasPack((u32)c.widths.size(), c.widths.data(), c.heights.data(), &atlasClass,
                                  offsets.data()));
        EXPECT_EQ(atlasClass, c.atlasClass) << c.widths.size();
        for (size_t i = 0; i < offsets.size(); ++i) {
            EXPECT_EQ(offsets[i].x, c.offsets[i].x) << c.widths.size() << " texture " << i;
            EXPECT_EQ(offsets[i].y, c.offsets[i].y) << c.widths.size() << " texture " << i;
        }
    }
}

TEST(ZoneAtlas, TexturesNeverOverlap) {
    // Mixed sizes: every texture inside the atlas, no two sharing a texel.
    std::vector<u32> w = {512, 256, 256, 128, 64, 64, 32, 16, 16, 8, 8, 8, 256, 512};
    std::vector<u32> h = {256, 256, 128, 128, 64, 32, 32, 16, 8, 8, 8, 8, 128, 512};
    std::vector<ZoneAtlasRect> at(w.size());
    u32 atlasClass;
    ASSERT_TRUE(ZoneAtlasPack((u32)w.size(), w.data(), h.data(), &atlasClass, at.data()));
    u32 aw, ah;
    ZoneTextureSize(atlasClass, &aw, &ah);
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_LE(at[i].x + w[i], aw);
        EXPECT_LE(at[i].y + h[i], ah);
        for (size_t j = i + 1; j < w.size(); ++j) {
            // Rectangles that merely touch count as apart, since the right and bottom edges are
            // exclusive: one texture may start at the column where another ends.
            const bool apart = at[i].x + w[i] <= at[j].x || at[j].x + w[j] <= at[i].x ||
                               at[i].y + h[i] <= at[j].y || at[j].y + h[j] <= at[i].y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

TEST(ZoneAtlas, MoreThanTheBudgetSamplesTheOrigin) {
    maptest::LogCapture log;
    // Sixteen 512 x 512 textures fill 2048 x 2048; seventeen overflow.
    std::vector<u32> w(17, 512), h(17, 512);
    // Offsets start at (1, 1), so finding zeros proves that the failed pack wrote every one of
    // them. The atlas class is still set, to the largest size.
    std::vector<ZoneAtlasRect> at(w.size(), ZoneAtlasRect{1, 1});
    u32 atlasClass;
    EXPECT_FALSE(ZoneAtlasPack((u32)w.size(), w.data(), h.data(), &atlasClass, at.data()));
    EXPECT_EQ(atlasClass, 16u);
    for (const ZoneAtlasRect &r : at) EXPECT_TRUE(r.x == 0 && r.y == 0);
    EXPECT_EQ(log.Count("Maximum groundcover texture budget exceeded"), 1u);
    // Sixteen fit exactly.
    at.resize(16);
    EXPECT_TRUE(ZoneAtlasPack(16, w.data(), h.data(), &atlasClass, at.data()));
    EXPECT_EQ(atlasClass, 16u);
}

// The fade ends 288 units past the reach of level 0: 1920 + 288 at scale 1 and 7680 + 288 at scale
// 2.
TEST(ZoneClusters, FadeEndsWithTheDetailScale) {
    EXPECT_EQ(ZoneClusterFadeEnd(1), 2208u);
    EXPECT_EQ(ZoneClusterFadeEnd(2), 7968u);
}

} // namespace
