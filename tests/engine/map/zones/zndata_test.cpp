// The Zones chunk: Stripped payloads from tools/mapgen bloated and loaded, the zones kept and dropped, and
// the payloads that fail.
#include "tests/engine/map/zones/zonestestutil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace zonestest;

// Turns in-memory MapGenZones into Stripped payloads, bloats them, loads the result and checks the
// zones, definitions and textures that come out. Sample is the good input, and a test that needs a
// bad one alters its own copy of it. The variant names travel apart from the bloated bytes:
// MapGenZonesNames lists them and DependencyBlock packs them for ZonesLoad. A load that succeeds
// hands the test a ZonesData, which it must end with ZonesDestroy; a load that fails gives null.
MapGenZones Sample() {
    MapGenZones zones;
    MapGenZoneModel grass = Model(9.5f, 0, 0.8f);
    grass.variants = {{u"grass.mdl", 0.5f, 0}, {u"tuft.mdl", 1.0f, 0x800}};
    MapGenZoneModel bush = Model(19, 1, 0.5f, 0x10, 0.25f, u"bush.mdl");
    MapGenZoneModel tree = Model(100, 2, 0.3f, 0x4, 0.5f, u"tree.mdl");
    zones.defs.push_back({1, u"Meadow", {grass, bush}});
    zones.defs.push_back({4, u"Wood", {tree}});
    // Each entry pairs an index into the variant names with a size code. Entry {1, 3} gives
    // tuft.mdl code 3, which is 32 x 16, hence the width of 32 the load test expects.
    zones.textures = {{0, 2}, {1, 3}};
    zones.zones.push_back({1, 7, 0, Square(-3000, -3000, 3000, 3000)});
    zones.zones.push_back({4, 9, 65535, {{0, 0}, {0, 600}, {600, 0}}});
    // An L: the quarter with x and y both above 384 is cut out, so (600, 200) is inside and (600,
    // 600) is not, though both lie in the bounding box.
    zones.zones.push_back(
        {4, 11, MapGenZoneHeightCode(0), {{0, 0}, {0, 768}, {384, 768}, {384, 384}, {768, 384}, {768, 0}}});
    return zones;
}

TEST(ZonesChunk, LoadsDefinitionsTexturesAndZones) {
    ZonesData *zones = Load(Sample());
    ASSERT_NE(zones, nullptr);
    const ZoneDef *meadow = ZoneDefFind(&zones->defs, 1), *wood = ZoneDefFind(&zones->defs, 4);
    ASSERT_TRUE(meadow && wood);
    EXPECT_EQ(ZoneDefFind(&zones->defs, 2), nullptr);
    EXPECT_EQ(meadow->name, nullptr); // the bloated form carries no names
    EXPECT_EQ(meadow->modelCount, 2u);
    EXPECT_EQ(meadow->refCount, 1);
    // Two of the three zones name definition 4, and each zone that loads holds one reference.
    EXPECT_EQ(wood->refCount, 2);
    EXPECT_EQ(meadow->models[1].level, 1u);
    EXPECT_EQ(meadow->models[1].scale, 0.25f);
    EXPECT_EQ(meadow->models[1].flags[0], 0x10u);
    EXPECT_EQ(maptest::Narrow(meadow->models[0].names[1]), "tuft.mdl");
    EXPECT_EQ(maptest::Narrow(wood->models[0].names[0]), "tree.mdl");
    EXPECT_EQ(wood->models[0].level, 4u);
    ASSERT_NE(ZoneTextureFind(&zones->tables, u"tuft.mdl"), nullptr);
    EXPECT_EQ(ZoneTextureFind(&zones->tables, u"tuft.mdl")->width, 32u);
    EXPECT_EQ(ZoneTextureFind(&zones->tables, u"grass.mdl")->ordinal, 1u);
    ASSERT_EQ(zones->store.zones.Count(), 3u);
    // Height codes: 0 is -25000; 65535 is 24999.237..., rounded when loaded.
    EXPECT_EQ(zones->store.zones[0]->height, -25000.0f);
    EXPECT_EQ(zones->store.zones[1]->height, 24999.0f);
    EXPECT_EQ(zones->store.zones[1]->seed, 9u);
    EXPECT_TRUE(ZonePointInside(&zones->store, zones->store.zones[2], {600, 200}));
    EXPECT_FALSE(ZonePointInside(&zones->store, zones->store.zones[2], {600, 600}));
    // Chunk (1, 1) of level 2 spans 384 to 768 on both axes, wholly inside the square of
    // half-width 3000.
    EXPECT_EQ(ZoneChunkCoverage(&zones->store, zones->store.zones[0], 2, 1, 1), 3u);
    ZonesDestroy(zones);
}

TEST(ZonesChunk, BloatIsRepeatableAndKeepsEmptyRecords) {
    TArray<u8> first(1024), second(1024);
    ASSERT_TRUE(Bloat(Sample(), &first));
    ASSERT_TRUE(Bloat(Sample(), &second));
    // The counts must agree first, or the comparison could read past the shorter array.
    ASSERT_EQ(first.Count(), second.Count());
    EXPECT_EQ(memcmp(first.Ptr(), second.Ptr(), first.Count()), 0);
    // Without zones: record 3 with count 0, record 4 of length 0, then the end.
    MapGenZones empty = Sample();
    empty.zones.clear();
    TArray<u8> bloated(256);
    ASSERT_TRUE(Bloat(empty, &bloated));
    const u8 *end = bloated.Ptr() + bloated.Count();
    // A record is an id byte, a four-byte little-endian length and then that many bytes: 9 bytes
    // for record 3 with its count, 5 for the empty record 4 and 5 for the end mark 255.
    const u8 tail[] = {3, 4, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 255, 0, 0, 0, 0};
    ASSERT_GE(bloated.Count(), sizeof tail);
    EXPECT_EQ(memcmp(end - sizeof tail, tail, sizeof tail), 0);
    ZonesData *zones = Load(empty);
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(zones->store.zones.Count(), 0u);
    ZonesDestroy(zones);
}

std::vector<std::pair<f32, f32>> Ring(u32 count) {
    std::vector<std::pair<f32, f32>> v;
    for (u32 i = 0; i < count; ++i) {
        // The first vertex is (1000, 0) and the last stops one step short of the full turn, so no
        // vertex repeats and the ring has exactly the count asked for.
        const f32 a = -6.2831853f * (f32)i / (f32)count; // clockwise
        v.push_back({1000 * std::cos(a), 1000 * std::sin(a)});
    }
    return v;
}

// A zone that can't be used is dropped with a warning while the load goes on. The seeds 1 to 5
// tell the zones apart: 1 sits exactly on the limit of 100 vertices and stays, 2 to 4 go, and 5
// shows that zones after the dropped ones are still read.
TEST(ZonesChunk, ZonesSkippedWithAWarning) {
    MapGenZones zones = Sample();
    zones.zones = {{1, 1, 0, Ring(100)},
                   {1, 2, 0, Ring(101)},
                   {2, 3, 0, Square(0, 0, 500, 500)},
                   {1, 4, 0, {{0, 0}, {0, 500}}},
                   {1, 5, 0, Square(0, 0, 900, 900)}};
    maptest::LogCapture log;
    ZonesData *loaded = Load(zones);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(log.Count("Zone vertex count exceeded 100"), 1u) << log.All();
    EXPECT_EQ(log.Count("missing definition 2"), 1u) << log.All();
    EXPECT_EQ(log.Count("has 2 vertices"), 1u) << log.All();
    ASSERT_EQ(loaded->store.zones.Count(), 2u);
    EXPECT_EQ(loaded->store.zones[0]->vertexCount, 100u);
    EXPECT_EQ(loaded->store.zones[1]->seed, 5u);
    ZonesDestroy(loaded);
}

TEST(ZonesChunk, MalformedPayloadsFail) {
    const struct {
        const char *what;
        void (*change)(MapGenZones *);
    } cases[] = {
        {"id above 65535", [](MapGenZones *z) { z->defs[1].id = 65536; }},
        {"id 0xFFFFFFFF", [](MapGenZones *z) { z->defs[1].id = 0xFFFFFFFF; }},
        {"duplicate id", [](MapGenZones *z) { z->defs[1].id = 1; }},
        {"scale variance above 0.5", [](MapGenZones *z) { z->defs[0].models[0].scale = 0.51f; }},
        {"negative scale variance", [](MapGenZones *z) { z->defs[0].models[0].scale = -0.1f; }},
        {"scale variance not a number", [](MapGenZones *z) { z->defs[0].models[0].scale = NAN; }},
        {"pattern 5", [](MapGenZones *z) { z->defs[1].models[0].pattern = 5; }},
        {"257 variants",
         [](MapGenZones *z) {
             z->defs[1].models[0].variants.assign(257, {u"tree.mdl", 1, 0});
         }},
        {"texture index past the variants",
         [](MapGenZones *z) {
             // Sample has four variants, so the valid indices are 0 to 3.
             z->textures.push_back({9, 0});
         }},
    };
    // Every case starts from a fresh Sample, so just one change can cause the failure. Changing
    // the id of definition 4 also leaves two zones without a definition, but that alone only skips
    // them, so the null result has to come from the id itself.
    for (const auto &c : cases) {
        MapGenZones zones = Sample();
        c.change(&zones);
        maptest::LogCapture log;
        ZonesData *loaded = Load(zones);
        EXPECT_EQ(loaded, nullptr) << c.what;
        if (loaded) ZonesDestroy(loaded);
    }
    // 256 variants are fine.
    MapGenZones many = Sample();
    many.defs[1].models[0].variants.assign(256, {u"tree.mdl", 1, 0});
    ZonesData *loaded = Load(many);
    EXPECT_NE(loaded, nullptr);
    if (loaded) ZonesDestroy(loaded);
}

// The bloated bytes are good here; what is wrong is the block of names beside them. One name too
// few, or no block at all, must fail the load rather than leave a variant without a file.
TEST(ZonesChunk, MissingVariantNamesFail) {
    const MapGenZones zones = Sample();
    TArray<u8> bloated(1024);
    ASSERT_TRUE(Bloat(zones, &bloated));
    std::vector<std::u16string> names = MapGenZonesNames(zones);
    names.pop_back();
    const std::vector<wchar> block = DependencyBlock(names);
    EXPECT_EQ(ZonesLoad(MAP_RECT, 0, bloated.Count(), bloated.Ptr(), block.data()), nullptr);
    EXPECT_EQ(ZonesLoad(MAP_RECT, 0, bloated.Count(), bloated.Ptr(), nullptr), nullptr);
}

TEST(ZonesChunk, EveryShortPayloadFails) {
    const MapGenBytes stripped = MapGenZonesPayload(Sample());
    TArray<u8> bloated(1024);
    ASSERT_TRUE(ZonesBloat(MAP_RECT, 0, (u32)stripped.size(), stripped.data(), &bloated));
    const std::vector<wchar> names = DependencyBlock(MapGenZonesNames(Sample()));
    maptest::LogCapture log;
    // Each proper prefix is tried, the empty one included. A failed bloat must also leave the
    // output array empty, so that a caller never sees half a payload.
    for (u32 n = 0; n < stripped.size(); ++n) {
        TArray<u8> out(64);
        EXPECT_FALSE(ZonesBloat(MAP_RECT, 0, n, stripped.data(), &out)) << n;
        EXPECT_EQ(out.Count(), 0u) << n;
    }
    for (u32 n = 0; n < bloated.Count(); ++n)
        EXPECT_EQ(ZonesLoad(MAP_RECT, 0, n, bloated.Ptr(), names.data()), nullptr) << n;
    // A wrong magic or version.
    for (u32 at : {0u, 4u}) {
        // The magic starts at byte 0 and the version at byte 4 in both the Stripped and the
        // bloated form. Flipping the lowest bit is sure to change the value, whatever it was.
        MapGenBytes bad = stripped;
        bad[at] ^= 1;
        TArray<u8> out(64);
        EXPECT_FALSE(ZonesBloat(MAP_RECT, 0, (u32)bad.size(), bad.data(), &out)) << at;
        TArray<u8> badBloated = bloated;
        badBloated[at] ^= 1;
        EXPECT_EQ(ZonesLoad(MAP_RECT, 0, badBloated.Count(), badBloated.Ptr(), names.data()), nullptr) << at;
    }
}

} // namespace
