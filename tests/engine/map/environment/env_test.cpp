#include "base/rtl/log.h"
#include "engine/gr/grlight.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envimport.h"
#include "engine/services/postproc/postproc.h"
#include "tests/engine/map/environment/envtestutil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace env_test {

using namespace envtest;

namespace {

EnvRecord Circle(f32 x, f32 y, f32 inner, f32 outer) {
    EnvRecord record;
    record.data = EnvGetDefaultRecord();
    record.data.x = x, record.data.y = y;
    record.data.innerSq = inner * inner, record.data.outerSq = outer * outer;
    return record;
}

// A map environment of the defaults plus locals, each with its own haze row (haze colour red = 10 x (i + 1),
// end = 10000 x (i + 1)) at the given centre and radii.
struct LocalSpec {
    i32 x, y;
    u32 inner, outer;
};
MapGenEnvironment WithLocals(const std::vector<LocalSpec> &locals) {
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    for (u32 i = 0; i < locals.size(); ++i) {
        e.tables[2].push_back(MapGenEnvHazeRow(0, 0, (u8)(10 * (i + 1)), 1000, 10000 * (i + 1), 0, 0));
        MapGenEnvironment::Local local;
        local.set = {0, 0, (u16)(2 + i), 0, 0, 0, 0, 0};
        local.x = locals[i].x, local.y = locals[i].y;
        local.inner = locals[i].inner, local.outer = locals[i].outer;
        e.locals.push_back(local);
    }
    return e;
}

void Update(Environment *environment, f32 x, f32 y) {
    EnvUpdate(environment, nullptr, 0.1f, {x, y, 0}, {0, 1, 0});
}

} // namespace

TEST(EnvWeight, CirclesAndPolygons) {
    struct Case {
        const char *what;
        f32 px, py;
        bool polygon;
        f32 blendWidth;
        bool applies;
        f32 weight;
    };
    // Circle at the origin, inner 100, outer 200: the weight falls linearly in the squared distance.
    // Polygon: the square (0, 0)..(400, 400).
    const Case cases[] = {
        {"circle centre", 0, 0, false, 0, true, 1},
        {"circle inside inner", 99, 0, false, 0, true, 1},
        {"circle between", 150, 0, false, 0, true, (40000.0f - 22500) / 30000},
        {"circle on the outer radius", 200, 0, false, 0, true, 0},
        {"circle outside", 201, 0, false, 0, false, 0},
        {"polygon without a blend width", 5, 5, true, 0, true, 1},
        {"polygon near an edge", 50, 200, true, 100, true, 0.25f},
        {"polygon deep inside", 200, 200, true, 100, true, 1},
        {"polygon outside", 500, 200, true, 100, false, 0},
    };
    for (const Case &c : cases) {
        EnvRecord record = Circle(0, 0, 100, 200);
        if (c.polygon) {
            for (MathVec2 p : {MathVec2{0, 0}, MathVec2{400, 0}, MathVec2{400, 400}, MathVec2{0, 400}})
                record.polygon.Add(p);
            record.data.innerSq = c.blendWidth * c.blendWidth;
        }
        f32 weight = -1;
        EXPECT_EQ(EnvRecordWeight({c.px, c.py}, record, &weight), c.applies) << c.what;
        if (c.applies) EXPECT_NEAR(weight, c.weight, 1e-5f) << c.what;
    }
}

TEST(EnvWeight, EqualRadiiWeighOneOnTheRim) {
    EnvRecord record = Circle(0, 0, 100, 100);
    f32 weight = 0;
    ASSERT_TRUE(EnvRecordWeight({100, 0}, record, &weight));
    EXPECT_EQ(weight, 1);
}

TEST(EnvBlend, SharesOfTheRecordsAtTheFocus) {
    // Record 0 at x = -1000 and record 1 at x = +1000, both inner 0 and outer 2000: at the origin each weighs
    // 1 - 1000^2 / 2000^2 = 0.75.
    Environment *environment = Load(WithLocals({{-1000, 0, 0, 2000}, {1000, 0, 0, 2000}}));
    ASSERT_NE(environment, nullptr);
    const EnvRecordData &global = environment->envGlobal;
    struct Case {
        const char *what;
        f32 x, y;
        u8 red;
        f32 end;
    };
    const Case cases[] = {
        // Total 1.5: the global record has no share and the blend is the two records' average.
        {"two records of 0.75", 0, 0, 15, 15000},
        // Only record 0 applies, weight 0.75; the global record takes the remaining quarter.
        {"one record of 0.75", -2000, 0, (u8)std::lround(0.75 * 10 + 0.25 * global.haze.color[2]),
         0.75f * 10000 + 0.25f * global.haze.end},
        {"nothing applies", 8000, 8000, global.haze.color[2], global.haze.end},
    };
    for (const Case &c : cases) {
        Update(environment, c.x, c.y);
        EXPECT_EQ(environment->current.haze.color[2], c.red) << c.what;
        EXPECT_NEAR(environment->current.haze.end, c.end, 0.01f) << c.what;
        // Components no record defines stay the global record's.
        EXPECT_EQ(environment->current.light.diffuseIntensity, global.light.diffuseIntensity) << c.what;
    }
    // Nothing applies: both selection lists hold the global record alone, with the whole share.
    Update(environment, 8000, 8000);
    ASSERT_EQ(environment->clouds.select.entries.Count(), 1u);
    EXPECT_EQ(environment->clouds.select.entries[0].index, -1);
    EXPECT_EQ(environment->clouds.select.entries[0].weight, 1);
    ASSERT_EQ(environment->sky.m_selectArray.entries.Count(), 1u);
    EXPECT_EQ(environment->sky.m_selectArray.entries[0].weight, 1);
    EnvDestroy(environment);
}

TEST(EnvBlend, TaggedRecordsOutOfTheBlendAndBestRecords) {
    MapGenEnvironment e = WithLocals({{0, 0, 0, 1000}, {3000, 0, 0, 1000}});
    // Record 1 defines a cloud layer of its own; record 0 is tagged out of the blend.
    e.tables[0].push_back(MapGenEnvCloudRow(128, 0, 5000, 0, 0, MAPGEN_NO_NAME));
    e.locals[1].set[0] = 2;
    e.tags.push_back({7, 0, 1});
    Environment *environment = Load(e);
    ASSERT_NE(environment, nullptr);
    Update(environment, 0, 0);
    EXPECT_EQ(environment->current.haze.end, environment->envGlobal.haze.end);
    // At exactly the outer radius record 1 weighs 0 yet still beats the global record as the cloud record.
    Update(environment, 2000, 0);
    EXPECT_EQ(environment->current.cloud.altitude, 5000);
    EXPECT_EQ(environment->current.haze.end, environment->envGlobal.haze.end);
    EnvDestroy(environment);
}

TEST(EnvHaze, ScaleAndFarDistance) {
    HiddenDevice device;
    ASSERT_TRUE(device.Ok());
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    Environment *environment = Load(e);
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(GrDeviceGetHaze(nullptr).end, 15000);
    EnvSetHazeScale(2);
    Update(environment, 0, 0);
    EXPECT_EQ(GrDeviceGetHaze(nullptr).end, 30000);
    EXPECT_EQ(GrDeviceGetHaze(nullptr).color, 0xFF608080u);
    EXPECT_EQ(EnvGetFarDistance(environment), 37500);
    EnvSetHazeScale(0.01f);
    EXPECT_FLOAT_EQ(EnvGetHazeScale(), 0.1f);
    Update(environment, 0, 0);
    EXPECT_FLOAT_EQ(EnvGetFarDistance(environment), 1500);
    EnvSetHazeScale(1);
    EnvDestroy(environment);
    // Destroying the environment turns haze off.
    EXPECT_EQ(GrDeviceGetHaze(nullptr).end, 0);
}

// The post-process row reaches the post-processing base values: byte 2 as the tint amount, byte 1 as the
// saturation. The rows of the built-in record leave the picture untouched (no colour pass).
TEST(EnvPost, RowsGiveTheBaseTintAndSaturation) {
    HiddenDevice device;
    ASSERT_TRUE(device.Ok());
    struct Case {
        const char *what;
        u8 bloom, byte1, byte2;
        f32 tintAmount, saturation;
        bool colour; // the colour effect is active
    };
    const Case cases[] = {
        {"the default row", 0, 255, 0, 0, 255 / 256.0f, false},
        {"warm tint at nine tenths", 40, 230, 64, 0.25f, 230 / 256.0f, true},
        {"grey", 0, 0, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        MapGenEnvironment e = MapGenEnvironmentDefaults();
        e.tables[1][1] = MapGenEnvPostRow(c.bloom, c.byte1, c.byte2, 0xFF, 0xFF, 0xFF);
        PostProcClearEffects();
        Environment *environment = Load(e);
        ASSERT_NE(environment, nullptr);
        Update(environment, 0, 0);
        const PostProcFrame &frame = PostProcGetFrame();
        EXPECT_FLOAT_EQ(frame.tintAmount, c.tintAmount) << c.what;
        EXPECT_FLOAT_EQ(frame.saturation, c.saturation) << c.what;
        EXPECT_EQ((frame.active & POSTPROC_COLOR) != 0, c.colour) << c.what;
        EnvDestroy(environment);
    }
    PostProcClearEffects();
}

TEST(EnvFade, SwitchesAtOnce) {
    MapGenEnvironment e = WithLocals({{0, 0, 0, 1000}, {5000, 5000, 0, 10}});
    e.tags = {{1, 0xFFFF, 0}, {2, 0, 0}, {3, 1, 1}};
    struct Case {
        const char *what;
        u32 from, to;
        f32 globalEnd, record0End; // after the fade
    };
    const Case cases[] = {
        {"record 1 into the global record", 1, 3, 20000, 10000},
        {"record 1 into record 0", 2, 3, 15000, 20000},
        {"a missing from tag overwrites the global record", 99, 3, 20000, 10000},
        {"a missing to tag changes nothing", 1, 99, 15000, 10000},
        {"a tag onto itself changes nothing", 2, 2, 15000, 10000},
    };
    for (const Case &c : cases) {
        Environment *environment = Load(e);
        ASSERT_NE(environment, nullptr);
        EnvFade(environment, c.from, c.to, 5.0f);
        EXPECT_EQ(environment->envGlobal.haze.end, c.globalEnd) << c.what;
        EXPECT_EQ(environment->envArray[0]->data.haze.end, c.record0End) << c.what;
        // Position and flags of the destination stay.
        EXPECT_EQ(environment->envArray[0]->data.x, 0) << c.what;
        EXPECT_EQ(environment->envGlobal.flags, ENV_FLAG_ALL) << c.what;
        EnvDestroy(environment);
    }
}

TEST(EnvFireworks, NightReplacesTheGlobalRecordUntilStopped) {
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    e.tables[5].push_back(MapGenEnvSkyRow(255, 0, 1, 2, 3, 64, 32768, 32768, 100, false, 0));
    e.global[5] = 2;
    const std::vector<std::u16string> names = {u"ramp", u"layer1", u"layer2", u"moon"};
    Environment *environment = Load(e, names);
    ASSERT_NE(environment, nullptr);
    const EnvRecordData before = environment->envGlobal;
    EnvStartFireworks(environment, u"a", u"b", u"c", u"d", nullptr, nullptr, 0);
    const EnvRecordData &night = environment->envGlobal;
    EXPECT_FLOAT_EQ(night.light.ambientIntensity, 0.2f);
    EXPECT_FLOAT_EQ(night.light.diffuseIntensity, 0.896094f);
    EXPECT_EQ(night.sky.celestialSize, 0);
    EXPECT_EQ(night.sky.valueC, 1.0f);
    EXPECT_EQ(night.post.bloom, 0.6f);
    EXPECT_EQ(night.haze.color[0] | night.haze.color[1] | night.haze.color[2], 0);
    EXPECT_EQ(night.sky.layers[1], nullptr);
    EXPECT_EQ(night.sky.layers[2], nullptr);
    EXPECT_EQ(EnvNameRefCount(u"layer1"), 1u); // the backup's
    // A second start changes nothing.
    EnvStartFireworks(environment, u"a", u"b", u"c", u"d", nullptr, nullptr, 0);
    EXPECT_EQ(EnvNameRefCount(u"ramp"), 2u);
    EnvStopFireworks(environment);
    EXPECT_EQ(memcmp(&environment->envGlobal, &before, sizeof(before)), 0);
    EXPECT_EQ(EnvNameRefCount(u"layer1"), 1u);
    EXPECT_EQ(EnvNameRefCount(u"ramp"), 1u);
    EnvDestroy(environment);
    EXPECT_EQ(EnvNameRefCount(u"ramp"), 0u);
}

TEST(EnvNames, InternedOncePerNameIgnoringCase) {
    EnvRecordData a = EnvGetDefaultRecord(), b = EnvGetDefaultRecord();
    a.cloud.texture = u"Sky/Cloud.dds";
    a.water.pattern = u"pattern";
    b.sky.layers[0] = u"sky/cloud.DDS";
    EnvRecordAcquireNames(&a);
    EnvRecordAcquireNames(&b);
    EXPECT_EQ(a.cloud.texture, b.sky.layers[0]);
    EXPECT_EQ(EnvNameRefCount(u"SKY/CLOUD.DDS"), 2u);
    EnvRecordReleaseNames(&a);
    EXPECT_EQ(EnvNameRefCount(u"sky/cloud.dds"), 1u);
    EXPECT_EQ(EnvNameRefCount(u"pattern"), 0u);
    EnvRecordReleaseNames(&b);
    EXPECT_EQ(EnvNameRefCount(u"sky/cloud.dds"), 0u);
}

TEST(EnvNames, ColoursRoundToBytes) {
    const f32 color[4] = {0.49f, 127.5f, 255.4f, 254.6f};
    u8 out[4];
    EnvColorToBytes4(color, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 128); // ties to even
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 255);
}

TEST(EnvLights, SunFillAndChangesOnly) {
    Environment *environment = Load(MapGenEnvironmentDefaults());
    ASSERT_NE(environment, nullptr);
    EnvLights &lights = environment->lights;
    // Sun angle byte 32: pi / 4.
    const MathVec3 &direction = EnvGetSunDirection(environment);
    EXPECT_NEAR(direction.x, 0.7071f, 1e-4f);
    EXPECT_EQ(direction.y, 0);
    EXPECT_NEAR(direction.z, 0.7071f, 1e-4f);
    // Diffuse intensity 205/256 = 0.80078: the fill light is white at 0.35 of it.
    const CIGrLight *fill = GrLightGetObject(lights.fill);
    for (f32 channel : fill->m_diffuse) EXPECT_NEAR(channel, 0.80078f * 0.35f, 1e-5f);
    // An unchanged light component sends nothing but the fill light's direction: a value planted in the sun
    // light survives the update.
    CIGrLight *sun = GrLightGetObject(lights.sun);
    sun->m_diffuse[0] = 123;
    sun->m_ambient[0] = 45;
    sun->m_position = {0, 0, 1};
    const GrVec3 fillBefore = fill->m_position;
    EnvUpdate(environment, nullptr, 0.1f, {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(sun->m_diffuse[0], 123);
    EXPECT_EQ(sun->m_ambient[0], 45);
    EXPECT_EQ(sun->m_position.z, 1);
    // Looking along +x, the fill light comes from behind and 60 degrees above the reversed view.
    EXPECT_FALSE(fill->m_position.x == fillBefore.x && fill->m_position.z == fillBefore.z);
    // (The axis is normalised by the table-driven reciprocal square root, within 0.4 %.)
    EXPECT_NEAR(fill->m_position.x, -0.5f, 5e-3f);
    EXPECT_NEAR(std::fabs(fill->m_position.z), 0.8660f, 5e-3f);
    // A changed component is sent: a local light record at the focus.
    EnvDestroy(environment);
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    e.tables[3].push_back(MapGenEnvLightRow(0, 0, 0, 0, 0, 0, 0xFF, 128));
    MapGenEnvironment::Local local;
    local.set = {0, 0, 0, 2, 0, 0, 0, 0};
    local.outer = 100;
    e.locals.push_back(local);
    environment = Load(e);
    ASSERT_NE(environment, nullptr);
    EnvUpdate(environment, nullptr, 0.1f, {0, 0, 0}, {1, 0, 0});
    sun = GrLightGetObject(environment->lights.sun);
    EXPECT_NEAR(sun->m_diffuse[2], 0.5f, 1e-5f); // red 255 x 0.5 / 255
    EXPECT_EQ(sun->m_diffuse[0], 0);
    EXPECT_EQ(sun->m_ambient[1], 0);
    const CIGrLight *zoneB = GrLightGetObject(environment->lights.zoneBSun);
    EXPECT_NEAR(zoneB->m_diffuse[2], 0.5f, 1e-5f);
    EnvDestroy(environment);
}

} // namespace env_test
