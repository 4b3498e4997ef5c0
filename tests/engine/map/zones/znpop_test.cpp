// Population on a synthetic ground (patterns, slot offsets, slopes, tiles, heights, light, scales, the
// coarser levels' clearance, overlapping zones), the level windows and their scrolling, fades, and the
// whole-map export.
#include "engine/map/sight/stapi.h"
#include "tests/engine/map/zones/zonestestutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace zonestest;

// A zone round the chunks the tests look at, 100 units below flat ground at z 0 (the rest of the map is
// bare, so that the windows fill fast).
const std::vector<std::pair<f32, f32>> FIELD = Square(-3000, -1000, 1300, 1300);
// The export's map: small, so that the whole-map walk stays short.
const f32 SMALL_MAP[4] = {-6144, -6144, 6144, 6144};
constexpr f32 BELOW = 100;

struct PopFixture : ::testing::Test {
    ZonesData *zones = nullptr;
    Ground ground;
    void TearDown() override {
        if (zones) ZonesDestroy(zones);
    }
    // Loads the zones with level-0 textures for every variant file.
    void Load(MapGenZones z, const f32 *rect = MAP_RECT) {
        const std::vector<std::u16string> names = MapGenZonesNames(z);
        for (u32 i = 0; i < names.size(); ++i) z.textures.push_back({i, 2});
        zones = zonestest::Load(z, rect);
        ASSERT_NE(zones, nullptr);
        ground.Attach(zones);
    }
    void LoadOne(const MapGenZoneModel &model, u32 seed = 7) { Load(OneModel(model, FIELD, seed, BELOW)); }
    // The eye over a chunk of level 0: every window moves there.
    void Look(f32 x, f32 y) { ZonesUpdate(zones, {x, y, -500}, {x, y + 100, 0}); }
    std::vector<ZonePlacement> Level0(i32 cx, i32 cy) {
        Look(96.0f * (f32)cx + 48, 96.0f * (f32)cy + 48);
        return Chunk(zones, 0, cx, cy);
    }
};

TEST_F(PopFixture, PatternFourFillsEverySlotAtTheFixedOffset) {
    LoadOne(Model(2, 4, 1));
    const std::vector<ZonePlacement> p = Level0(2, 3);
    ASSERT_EQ(p.size(), 5u);
    const f32 slots[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
    for (u32 k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(p[k].position.x, 192 + 96 * (slots[k][0] + 0.4f) - 2) << k;
        EXPECT_FLOAT_EQ(p[k].position.y, 288 + 96 * (slots[k][1] + 0.4f) - 2) << k;
        EXPECT_EQ(p[k].position.z, 0.0f);
        EXPECT_EQ(p[k].up.z, -1.0f);
        EXPECT_NEAR(p[k].forward.x * p[k].forward.x + p[k].forward.y * p[k].forward.y, 1.0f, 1e-5f);
        EXPECT_EQ(p[k].level, 0u);
        EXPECT_EQ(p[k].textureOrdinal, 1u);
        EXPECT_EQ(p[k].scale, 1.0f);
        EXPECT_FALSE(p[k].lit);
    }
    u32 mask;
    ZonePlacement *first;
    EXPECT_EQ(ZoneChunkPlacements(zones, 0, 2, 3, &first, &mask), 5u);
    EXPECT_EQ(mask, 31u);
}

TEST(ZoneNoise, BlendsTheTable) {
    const struct {
        f32 q;
        i32 a, b;
        f32 value;
    } cases[] = {{0.5f, 0, 0, 0.0607f},
                 {0.5f, 1, 0, (0.0607f + 0.5044f) / 2},
                 {0.5f, 32, 2, 0.8260f},
                 {0.5f, 8, 0, 0.9366f},
                 {0.125f, 8, 0, 0.5044f},
                 {0.5f, -2, -2, 0.2420f},
                 {0.5f, 0, 1, (0.0607f + 0.8260f) / 2}};
    for (const auto &c : cases)
        EXPECT_NEAR(ZoneNoise(c.q, c.a, c.b), c.value, 1e-6f) << c.q << " " << c.a << "," << c.b;
}

TEST_F(PopFixture, PatternsAndDensity) {
    // Seed 0: at chunk (8, 0) the half-frequency noise is 0.9366, so patterns 1 to 3 skip every slot; the
    // fixed pattern fills them. Density 0 places nothing.
    const struct {
        u32 pattern;
        f32 density;
        i32 cx;
        u32 min, max;
    } cases[] = {{1, 1, 8, 0, 0}, {2, 1, 8, 0, 0}, {3, 1, 8, 0, 0}, {4, 1, 8, 5, 5},
                 {0, 0, 8, 0, 0}, {4, 0, 8, 0, 0}, {0, 1, 8, 1, 4}, {2, 1, 4, 0, 1}};
    for (const auto &c : cases) {
        LoadOne(Model(2, c.pattern, c.density), 0);
        const size_t n = Level0(c.cx, 0).size();
        EXPECT_GE(n, c.min) << "pattern " << c.pattern << " density " << c.density;
        EXPECT_LE(n, c.max) << "pattern " << c.pattern << " density " << c.density;
        ZonesDestroy(zones);
        zones = nullptr;
    }
}

TEST_F(PopFixture, GroundChecks) {
    const MathVec3 steep = {0.9f, 0, -0.3f}, flat = {0, 0, -1}, tilted = {0.3f, 0.1f, -0.95f};
    const struct {
        const char *what;
        u32 flags;
        f32 groundHeight;
        u32 tileFlags;
        MathVec3 normal;
        u32 placed;
    } cases[] = {
        {"ground 16 above the zone", 0, BELOW - 16, 0, flat, 5},
        {"ground 15 above the zone", 0, BELOW - 15, 0, flat, 0},
        {"no height test", 0x1, BELOW + 50, 0, flat, 5},
        {"at or below the zone", 0x80, BELOW, 0, flat, 5},
        {"above the zone with 0x80", 0x80, BELOW - 1, 0, flat, 0},
        {"zone height with 0x40", 0x40, BELOW + 10, 0, flat, 5},
        {"120 below with 0x100", 0x100, BELOW + 120, 0, flat, 5},
        {"119 below with 0x100", 0x100, BELOW + 119, 0, flat, 0},
        {"excluding tiles", 0, 0, 0x02, flat, 0},
        {"excluding tiles allowed", 0x200, 0, 0x02, flat, 5},
        {"admitting tiles only, none", 0x400, 0, 0, flat, 0},
        {"admitting tiles only", 0x400, 0, 0x40, flat, 5},
        {"gentle on steep ground", 0x10, 0, 0, steep, 0},
        {"gentle on a tilt", 0x10, 0, 0, tilted, 5},
        {"steep on flat ground", 0x8, 0, 0, flat, 0},
        {"steep on steep ground", 0x8, 0, 0, steep, 5},
    };
    for (const auto &c : cases) {
        LoadOne(Model(2, 4, 1, c.flags));
        ground.height = c.groundHeight;
        ground.tileFlags = c.tileFlags;
        ground.normal = c.normal;
        const std::vector<ZonePlacement> p = Level0(5, 5);
        EXPECT_EQ(p.size(), c.placed) << c.what;
        if (!p.empty() && (c.flags & 0x40)) EXPECT_EQ(p[0].position.z, BELOW) << c.what;
        if (!p.empty() && (c.flags & 0x8)) {
            EXPECT_FLOAT_EQ(p[0].forward.x, 1.0f) << c.what;
            EXPECT_EQ(p[0].up.z, -1.0f) << c.what;
        }
        ZonesDestroy(zones);
        zones = nullptr;
    }
}

TEST_F(PopFixture, OrientationAlongTheNormal) {
    LoadOne(Model(2, 4, 1, 0x4));
    ground.normal = {0.6f, 0, -0.8f};
    for (const ZonePlacement &p : Level0(1, 1)) {
        // The stored rows' up components: the normal's components spread over forward and up as stored.
        const MathVec3 f = p.forward, u = p.up;
        EXPECT_NEAR(f.x * f.x + f.y * f.y + f.z * f.z, 1.0f, 1e-4f);
        EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0f, 1e-4f);
        EXPECT_NEAR(f.z, 0.0f, 1e-5f); // the normal's y is 0
    }
}

TEST_F(PopFixture, LitPlacements) {
    LoadOne(Model(2, 4, 1));
    ground.lit = true;
    for (const ZonePlacement &p : Level0(3, 3)) EXPECT_TRUE(p.lit);
}

TEST_F(PopFixture, OverlappingZonesShareTheSlots) {
    MapGenZones z;
    z.defs.push_back({1, u"a", {Model(2, 4, 1, 0, 0, u"a.mdl")}});
    z.defs.push_back({2, u"b", {Model(2, 4, 1, 0, 0, u"b.mdl")}});
    z.zones.push_back({1, 1, MapGenZoneHeightCode(BELOW), FIELD});
    z.zones.push_back({2, 2, MapGenZoneHeightCode(BELOW), FIELD});
    Load(z);
    const std::vector<ZonePlacement> p = Level0(4, 4);
    ASSERT_EQ(p.size(), 5u);
    for (const ZonePlacement &placement : p) EXPECT_EQ(placement.textureOrdinal, 1u);
    // The second zone fills what the first leaves: half the density first.
    ZonesDestroy(zones);
    z.defs[0].models[0].density = 0.5f;
    Load(z);
    u32 fromFirst = 0, fromSecond = 0;
    for (i32 cx = 0; cx < 8; ++cx)
        for (const ZonePlacement &placement : Level0(cx, 4))
            (placement.textureOrdinal == 1 ? fromFirst : fromSecond) += 1;
    EXPECT_EQ(fromFirst + fromSecond, 40u);
    EXPECT_GT(fromFirst, 0u);
    EXPECT_GT(fromSecond, 0u);
}

TEST_F(PopFixture, RepopulatingIsIdentical) {
    LoadOne(Model(3, 0, 0.9f));
    std::vector<ZonePlacement> before[3];
    for (i32 i = 0; i < 3; ++i) before[i] = Level0(10 + i, -7);
    // Far away and back: the chunks leave their windows and come back.
    Look(15000, 15000);
    EXPECT_TRUE(Chunk(zones, 0, 10, -7).empty());
    for (i32 i = 0; i < 3; ++i) {
        const std::vector<ZonePlacement> after = Level0(10 + i, -7);
        ASSERT_EQ(after.size(), before[i].size());
        for (size_t k = 0; k < after.size(); ++k) {
            EXPECT_EQ(after[k].position.x, before[i][k].position.x);
            EXPECT_EQ(after[k].position.y, before[i][k].position.y);
            EXPECT_EQ(after[k].forward.x, before[i][k].forward.x);
            EXPECT_EQ(after[k].variant, before[i][k].variant);
        }
    }
}

TEST_F(PopFixture, ExportScalesAndClearance) {
    MapGenZones z;
    MapGenZoneModel big = Model(100, 4, 1, 0, 0.5f, u"big.mdl");
    big.clearance = 300;
    MapGenZoneModel small = Model(12, 0, 1, 0x800, 0.5f, u"small.mdl");
    MapGenZoneModel hidden = Model(12, 4, 1, 0x2, 0, u"hidden.mdl");
    z.defs.push_back({1, u"wood", {big, small, hidden}});
    z.zones.push_back({1, 3, MapGenZoneHeightCode(BELOW), Square(-2000, -2000, 5000, 5000)});
    Load(z, SMALL_MAP);
    const std::vector<ZoneExportRecord> records = Export(zones, 1);
    std::vector<ZoneExportRecord> bigs, smalls;
    for (const ZoneExportRecord &r : records) {
        const std::string name = maptest::Narrow(r.fileName);
        EXPECT_NE(name, "hidden.mdl");
        (name == "big.mdl" ? bigs : smalls).push_back(r);
        // Scale steps of 0.004; the small model scales only downward.
        EXPECT_NEAR(r.scale * 250, std::round(r.scale * 250), 1e-3f) << name;
        EXPECT_GE(r.scale, 0.5f - 1e-6f);
        EXPECT_LE(r.scale, name == "big.mdl" ? 1.5f + 1e-6f : 1.0f + 1e-6f);
        EXPECT_EQ(r.radius, 0.0f); // the model files do not exist: no collision radius
    }
    ASSERT_FALSE(bigs.empty());
    ASSERT_FALSE(smalls.empty());
    // No level-1 placement stands within its radius plus the big model's clearance of a big one of its
    // level-4 parent chunk. (Parents are found by halving toward zero, so only where chunk coordinates are
    // positive is the parent the chunk above.)
    u32 near = 0, pairs = 0;
    for (const ZoneExportRecord &s : smalls)
        for (const ZoneExportRecord &b : bigs) {
            // The big one's chunk from its slot corner (pattern 4: 614.4 in from it); the small one well
            // inside a level-4 chunk (its slot square reaches 218 past its own chunk).
            const f32 bx = std::floor((b.position.x - 614.4f) / 1536),
                      by = std::floor((b.position.y - 614.4f) / 1536);
            if (s.position.x < 0 || s.position.y < 0 || std::floor(s.position.x / 1536) != bx ||
                std::floor(s.position.y / 1536) != by || std::floor((s.position.x - 230) / 1536) != bx ||
                std::floor((s.position.y - 230) / 1536) != by)
                continue;
            ++pairs;
            const f32 dx = s.position.x - b.position.x, dy = s.position.y - b.position.y;
            near += dx * dx + dy * dy < (12 + 300) * (12 + 300);
        }
    EXPECT_GT(pairs, 0u);
    EXPECT_EQ(near, 0u);
    // The skip flag drops placements of zero scaled radius: all of them here.
    EXPECT_TRUE(Export(zones, 1, 1).empty());
    // Repeatable.
    const std::vector<ZoneExportRecord> again = Export(zones, 1);
    ASSERT_EQ(again.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(again[i].position.x, records[i].position.x);
        EXPECT_EQ(again[i].position.y, records[i].position.y);
        EXPECT_EQ(again[i].scale, records[i].scale);
    }
    // Only the levels from the least one.
    for (const ZoneExportRecord &r : Export(zones, 4)) EXPECT_EQ(maptest::Narrow(r.fileName), "big.mdl");
}

// The centre of a level's window (unclipped: the windows here stay inside the map).
std::pair<i32, i32> Centre(const ZonesData *zones, u32 level) {
    const ZoneLevelWindow &w = zones->map.windows[level];
    return {(w.active[0] + w.active[2]) / 2, (w.active[1] + w.active[3]) / 2};
}

TEST_F(PopFixture, WindowsScrollAndJump) {
    LoadOne(Model(2, 4, 1));
    const u32 widths[5] = {48, 48, 40, 34, 22};
    for (u32 level = 0; level < 5; ++level) EXPECT_EQ(zones->map.windows[level].size, widths[level]);
    // The default eye lies outside the map: nothing is held.
    for (u32 level = 0; level < 5; ++level) EXPECT_EQ(zones->map.windows[level].active[2], 0);
    const auto tile = [&](i32 x, i32 y) { Look(96.0f * (f32)x + 10, 96.0f * (f32)y + 10); };
    // A jump to tile (-1, -1) centres level 0 on the multiple of 4 below; walking there from (2, 2) on the
    // one toward zero.
    tile(-1, -1);
    EXPECT_EQ(Centre(zones, 0), std::make_pair(-4, -4));
    EXPECT_EQ(Centre(zones, 1), std::make_pair(-1, -1));
    tile(60, 60);
    tile(2, 2);
    EXPECT_EQ(Centre(zones, 0), std::make_pair(0, 0));
    tile(-1, -1);
    EXPECT_EQ(Centre(zones, 0), std::make_pair(0, 0));
    // From tile (10, 10): 33 tiles is a jump, 32 a scroll.
    tile(10, 10);
    tile(-23, 10);
    EXPECT_EQ(Centre(zones, 0).first, -24);
    tile(10, 10);
    tile(-22, 10);
    EXPECT_EQ(Centre(zones, 0).first, -20);
    EXPECT_EQ(Centre(zones, 3).first, -3);
    // Scrolled chunks hold the same placements as a fresh population.
    const std::vector<ZonePlacement> scrolled = Chunk(zones, 0, -30, 12);
    tile(-30, 12);
    tile(60, 60);
    tile(-30, 12);
    const std::vector<ZonePlacement> fresh = Chunk(zones, 0, -30, 12);
    ASSERT_EQ(scrolled.size(), fresh.size());
    for (size_t k = 0; k < fresh.size(); ++k) EXPECT_EQ(scrolled[k].position.y, fresh[k].position.y);
}

TEST_F(PopFixture, Fades) {
    LoadOne(Model(2, 4, 1));
    Look(0, 0);
    ZoneDefModel model = {};
    f32 drawDistance = 0;
    model.fadeStart = ZoneDefFadeStart(2, 0, 1); // 6796
    model.drawDistance = &drawDistance;
    ZonePlacement p = {};
    p.level = 2;
    p.defModel = &model;
    const struct {
        f32 distance, opacity;
    } cases[] = {{0, 1}, {6796, 1}, {7046, 0.5f}, {7295, 0.002f}, {7296, 0}, {9000, 0}};
    for (const auto &c : cases)
        EXPECT_NEAR(ZonePlacementFade(zones, p, c.distance), c.opacity, 1e-3f) << c.distance;
    // A larger finite draw distance moves the fade start.
    drawDistance = 7096;
    EXPECT_NEAR(ZonePlacementFade(zones, p, 7196), 0.5f, 1e-3f);
    // Clusters: opaque to 1440, half at 1824, gone from 2208.
    const struct {
        f32 distance;
        u32 opacity;
    } clusters[] = {{0, 255}, {1440, 255}, {1824, 128}, {2207, 0}, {2208, 0}, {5000, 0}};
    for (const auto &c : clusters) {
        ZoneCluster cluster;
        cluster.x = c.distance;
        cluster.y = 0;
        zones->map.eye = {0, 0, 0};
        ZoneClusterFade(zones, &cluster);
        EXPECT_NEAR((f32)cluster.opacity, (f32)c.opacity, 1.0f) << c.distance;
    }
}

TEST_F(PopFixture, RenderNeedsAnUpdateFirst) {
    LoadOne(Model(2, 4, 1));
    TArray<HGrModel> models(16);
    EXPECT_DEATH(ZonesRender(zones, 0, 0.1f, 1, 1, &models), "");
    Look(100, 100);
    ZonesRender(zones, 0, 0.1f, 1, 1, &models);
    ZonesRender(zones, 1, 0.1f, 1, 1, &models);
    // Level-0 placements draw through clusters only, and no cluster is built without the model system's data.
    EXPECT_EQ(models.Count(), 0u);
}

TEST(ZonesDefault, EmptyMapAddsNothing) {
    ZonesData *zones = ZonesCreateDefault(MAP_RECT, 0);
    ZonesUpdate(zones, {0, 0, -100}, {0, 100, 0});
    TArray<HGrModel> models(16);
    ZonesRender(zones, 0, 0.1f, 1, 1, &models);
    EXPECT_EQ(models.Count(), 0u);
    EXPECT_TRUE(Export(zones, 0).empty());
    ZonesDestroy(zones);
}

TEST(ZonesDetailScale, HighDetailWidensLevelZero) {
    ZonesSetDetailScale(2);
    ZonesData *zones = ZonesCreateDefault(MAP_RECT, 0);
    ZonesSetDetailScale(0);
    EXPECT_EQ(ZonesGetDetailScale(), 1u);
    EXPECT_EQ(zones->map.windows[0].size, 2 * (7680u / 96 + 4));
    EXPECT_EQ(zones->map.detailScale, 2u);
    ZonesDestroy(zones);
}

} // namespace

// The sight build's sources: the export of levels 1 and up without zero scales, each facing (0, 1, 0) with
// key -1 (ZonesRegister fills the sight build's seam).
TEST_F(PopFixture, SightSourcesAreTheCoarserLevelsExport) {
    MapGenZones z = OneModel(Model(19, 4, 1, 0, 0.3f), FIELD, 7, BELOW);
    z.defs[0].models.push_back(Model(4, 4, 1, 0, 0, u"grass.mdl"));
    Load(z);
    // A collision radius for the level-1 file (its file does not exist), so that its placements count.
    ZoneModelDataGet(&zones->tables, u"cover.mdl")->collisionRadius = 5;
    ZonesRegister();
    TArray<SightSourceRecord> sources(64);
    g_sightZonesSeam.Get()->exportPlacements(zones, nullptr, &sources);
    g_sightZonesSeam.Register(nullptr);
    const std::vector<ZoneExportRecord> records = Export(zones, 1, 1);
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(sources.Count(), records.size());
    EXPECT_EQ(Export(zones, 0, 1).size(), records.size()) << "no level-0 grass without a radius";
    for (u32 i = 0; i < sources.Count(); ++i) {
        const SightSourceRecord &s = sources[i];
        EXPECT_EQ(std::u16string(s.modelName), std::u16string(records[i].fileName));
        EXPECT_TRUE(s.position.x == records[i].position.x && s.position.y == records[i].position.y &&
                    s.position.z == records[i].position.z);
        EXPECT_TRUE(s.forward.x == 0 && s.forward.y == 1 && s.forward.z == 0) << i;
        EXPECT_TRUE(s.up.x == records[i].up.x && s.up.y == records[i].up.y && s.up.z == records[i].up.z);
        EXPECT_EQ(s.scale, records[i].scale);
        EXPECT_EQ(s.key, -1);
    }
}
