/*
 * Checks how a generated environment payload turns into an Environment. The tests start from the
 * generator's default tables, change a few rows and import the result, so a value can be traced
 * from its packed integer to the field read back. The first covers the global record, the second
 * the local records with their tags and polygons, and the third the payloads that must give null.
 * An environment that imports successfully belongs to the test, which releases it with EnvFree.
 */
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envimport.h"
#include "tests/engine/map/environment/envtestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace envimport_test {

using namespace envtest;

TEST(EnvImport, RowsExpand) {
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    e.variant = 1;
    // Variant 1 changes the size of a sky row, so every row of the table is replaced, leaving none
    // of the shorter kind among them.
    for (MapGenBytes &row : e.tables[5])
        row = MapGenEnvSkyRow(128, 0, 1, MAPGEN_NO_NAME, 2, 64, 49152, 0, 32, true, 192);
    e.tables[0][1] = MapGenEnvCloudRow(64, 32, 2500, 128, 16, 1);
    // Angles are bytes in 256ths of a turn: azimuth 64 is a quarter turn, pi / 2. Elevation 65 is
    // one step past the quarter, the first value to lose a whole turn, and comes out near -4.69.
    e.tables[7][1] = MapGenEnvWindRow(64, 65, 128, 128);
    MapGenEnvWater water;
    water.kind = 3;
    // All eight bits are set to show that only the low three survive the import, giving 7.
    water.flags = 0xFF;
    water.level = -300;
    water.pattern = 0;
    e.tables[6][1] = MapGenEnvWaterRow(water);
    e.sunAngle = 64;
    Environment *environment = Import(e, {u"ramp", u"clouds", u"moon"});
    ASSERT_NE(environment, nullptr);
    const EnvRecordData &g = environment->envGlobal;
    EXPECT_EQ(g.flags, ENV_FLAG_ALL);
    // Byte fractions are divided by 256, not 255: 64 gives 0.25 and 32 gives 0.125.
    EXPECT_EQ(g.cloud.opacity, 0.25f);
    EXPECT_EQ(g.cloud.fadeBand, 0.125f);
    EXPECT_EQ(g.cloud.altitude, 2500);
    // The byte 128 scales to 7.5 and the added 1 makes 8.5, so a byte of 0 would still tile once.
    EXPECT_FLOAT_EQ(g.cloud.tiling, 128 * 15 / 256.0f + 1);
    EXPECT_EQ(std::u16string(g.cloud.texture), u"clouds");
    EXPECT_EQ(g.sky.valueA, 0.5f);
    EXPECT_EQ(g.sky.valueB, 0.75f); // the 16-byte row
    EXPECT_EQ(g.sky.valueC, 0.25f);
    // Rotations are 16-bit values centred on 32768: (49152 - 32768) / 32768 is 0.5, and 0 gives
    // -1.
    EXPECT_EQ(g.sky.rotation1, 0.5f);
    EXPECT_EQ(g.sky.rotation2, -1.0f);
    EXPECT_EQ(std::u16string(g.sky.layers[0]), u"ramp");
    EXPECT_EQ(std::u16string(g.sky.layers[1]), u"clouds");
    EXPECT_EQ(g.sky.layers[2], nullptr);
    EXPECT_EQ(std::u16string(g.sky.celestial), u"moon");
    EXPECT_EQ(g.water.kind, 3u);
    EXPECT_EQ(g.water.flags, 7u);
    EXPECT_EQ(g.water.level, -300);
    EXPECT_FLOAT_EQ(g.wind.azimuth, 1.5707964f);
    // Elevation byte 64 stays pi / 2; byte 65 wraps below zero.
    EXPECT_NEAR(g.wind.elevation, 65 * 0.024543693f - 6.2831855f, 1e-5f);
    EXPECT_EQ(g.wind.gust, 0.5f);
    EXPECT_EQ(g.wind.speed, 500);
    EXPECT_FLOAT_EQ(g.light.sunAngle, 1.5707964f);
    EnvFree(environment);

    // Variant 0: 15-byte sky rows, sky value B is 0; wind elevation 64 stays pi / 2.
    e = MapGenEnvironmentDefaults();
    e.tables[7][1] = MapGenEnvWindRow(0, 64, 0, 0);
    environment = Import(e);
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->envGlobal.sky.valueB, 0);
    EXPECT_FLOAT_EQ(environment->envGlobal.wind.elevation, 1.5707964f);
    EnvFree(environment);
}

TEST(EnvImport, LocalsTagsAndPolygons) {
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    MapGenEnvironment::Local plain; // all zeros: no component of its own
    plain.x = -100, plain.y = 200, plain.inner = 10, plain.outer = 20;
    MapGenEnvironment::Local hazy;
    // A non-zero entry gives the record a component of its own; slots 2 and 6 come back as the
    // haze and water flags.
    hazy.set = {0, 0, 1, 0, 0, 0, 1, 0};
    e.locals = {plain, hazy};
    // Index 0xFFFF leaves tag 5 bound to no record, yet it can still be found by its id; tag 6 is
    // bound to record 1.
    e.tags = {{5, 0xFFFF, 0}, {6, 1, 1}};
    e.hasPolygons = true;
    e.polygons = {{1, {{0, 0}, {100, 0}, {100, 100}}}, {1, {{0, 100}}}};
    // The second list of record 1 has one point: the union of both lists is the polygon (4 points).
    e.polygons[1].points = {{0, 100}, {-1, 100}, {-1, 50}};
    Environment *environment = Import(e);
    ASSERT_NE(environment, nullptr);
    ASSERT_EQ(environment->envArray.Count(), 2u);
    const EnvRecord &r0 = *environment->envArray[0];
    EXPECT_EQ(r0.data.flags, 0u);
    EXPECT_EQ(r0.data.x, -100);
    // The radii are stored squared: 10 becomes 100 and 20 becomes 400.
    EXPECT_EQ(r0.data.innerSq, 100);
    EXPECT_EQ(r0.data.outerSq, 400);
    // A record without its own light still holds the global record's values.
    EXPECT_EQ(r0.data.light.sunAngle, environment->envGlobal.light.sunAngle);
    const EnvRecord &r1 = *environment->envArray[1];
    EXPECT_EQ(r1.data.flags, ENV_FLAG_HAZE | ENV_FLAG_WATER);
    // Both lists name record 1 and hold three points each, so they join into six.
    EXPECT_EQ(r1.polygon.Count(), 6u);
    ASSERT_NE(r1.tag, nullptr);
    EXPECT_EQ(r1.tag->tagId, 6u);
    EXPECT_EQ(r1.tag->flags, ENV_TAG_NO_BLEND);
    EXPECT_EQ(environment->tags.Find(5)->index, ENV_INDEX_NONE);
    EnvFree(environment);

    // Tag 12 absent, or present with no entries; tag 11 with no entries.
    for (bool polygons : {false, true}) {
        MapGenEnvironment bare = MapGenEnvironmentDefaults();
        bare.hasPolygons = polygons;
        environment = Import(bare);
        ASSERT_NE(environment, nullptr) << polygons;
        EnvFree(environment);
    }
}

TEST(EnvImport, CorruptPayloadsFail) {
    struct Case {
        const char *what;
        std::function<void(MapGenEnvironment *)> spoil;
    };
    MapGenEnvironment::Local local;
    const Case cases[] = {
        {"water kind 4",
         [](MapGenEnvironment *e) {
             MapGenEnvWater water;
             water.kind = 4;
             e->tables[6][1] = MapGenEnvWaterRow(water);
         }},
        {"an index past its table", [](MapGenEnvironment *e) { e->global[3] = 2; }},
        {"a name past the list", [](MapGenEnvironment *e) { e->tables[4][1] = MapGenEnvNameRow(0); }},
        {"a tag naming a missing record",
         [](MapGenEnvironment *e) {
             // There are no local records here, so even index 0 is out of range.
             e->tags = {{1, 0, 0}};
         }},
        {"a polygon of a missing record",
         [local](MapGenEnvironment *e) {
             e->locals = {local};
             e->hasPolygons = true;
             // Three points keep the size valid; only record index 1 is wrong, as the sole local
             // is 0.
             e->polygons = {{1, {{0, 0}, {1, 0}, {1, 1}}}};
         }},
        {"a polygon of two points",
         [local](MapGenEnvironment *e) {
             e->locals = {local};
             e->hasPolygons = true;
             e->polygons = {{0, {{0, 0}, {1, 0}}}};
         }},
    };
    for (const Case &c : cases) {
        // Each case spoils a fresh copy, so faults do not add up.
        MapGenEnvironment e = MapGenEnvironmentDefaults();
        e.tables[0][1] = MapGenEnvCloudRow(64, 32, 2500, 128, 16, MAPGEN_NO_NAME);
        c.spoil(&e);
        EXPECT_EQ(Import(e), nullptr) << c.what;
    }
    // Every cut of a sound payload, and a wrong magic or version.
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    e.locals = {local};
    e.tags = {{1, 0, 0}};
    MapGenBytes payload = MapGenEnvironmentPayload(e);
    for (u32 bytes = 0; bytes < payload.size(); ++bytes)
        EXPECT_EQ(EnvImport(bytes, payload.data(), nullptr), nullptr) << bytes;
    // The uncut payload must import, which shows that the cuts failed for their length and not
    // their content.
    Environment *whole = EnvImport((u32)payload.size(), payload.data(), nullptr);
    ASSERT_NE(whole, nullptr);
    EnvFree(whole);
    for (u32 at : {0u, 4u}) {
        MapGenBytes spoilt = payload;
        spoilt[at] ^= 1;
        EXPECT_EQ(EnvImport((u32)spoilt.size(), spoilt.data(), nullptr), nullptr) << at;
    }
    // Nothing stays interned after the failures.
    EXPECT_EQ(EnvNameRefCount(u"clouds"), 0u);
}

} // namespace envimport_test
