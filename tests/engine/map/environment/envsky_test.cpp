#include "engine/gr/grdev.h"
#include "engine/gr/grmatprog.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envsky.h"
#include "platform/d3d9/pd3dtest.h"
#include "tests/engine/map/environment/envpicture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace envsky_test {

using namespace envtest;

namespace {

constexpr f32 R = 33941.0f;

// Ramp: orange at the horizon (v = 1) to deep blue at the zenith (v = 0).
u32 Ramp(u32, u32 y) {
    return y < 4 ? 0xFF2040C0 : 0xFFE08040;
}
// A cloud layer: a white band across u in [0.625, 0.875) (north of the eye), clear elsewhere.
u32 Layer(u32 x, u32) {
    return x >= 5 && x < 7 ? 0xFFFFFFFF : 0x00000000;
}
// A second ramp: yellow at the horizon to purple at the zenith.
u32 Dusk(u32, u32 y) {
    return y < 4 ? 0xFF401060 : 0xFFF0E040;
}
// A third layer: half-transparent red everywhere.
u32 Third(u32, u32) {
    return 0x80FF0000;
}

// An environment whose global sky has the given names (indices into names; MAPGEN_NO_NAME for none) and whose
// one local record (at x = 4000, inner 0, outer 2000) has a sky of its own.
MapGenEnvironment Skies(u16 ramp, u16 layer1, u16 layer2, u8 valueA, u8 valueC, u16 rotation1, u16 localRamp,
                        u16 localLayer1, u16 localLayer2) {
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    e.tables[5].push_back(MapGenEnvSkyRow(valueA, ramp, layer1, layer2, MAPGEN_NO_NAME, valueC, rotation1,
                                          32768, 0, false, 0));
    e.global[5] = 2;
    e.tables[5].push_back(MapGenEnvSkyRow(valueA, localRamp, localLayer1, localLayer2, MAPGEN_NO_NAME, valueC,
                                          rotation1, 32768, 0, false, 0));
    MapGenEnvironment::Local local;
    local.set = {0, 0, 0, 0, 0, 3, 0, 0};
    local.x = 4000, local.y = 0;
    local.inner = 0, local.outer = 2000;
    e.locals.push_back(local);
    return e;
}

} // namespace

TEST(EnvSkyDome, RingsAndTriangles) {
    TArray<EnvSkyVertex> vertices;
    TArray<u16> indices;
    EnvSkyDomeGeometry(1000, 1, &vertices, &indices);
    ASSERT_EQ(vertices.Count(), 11u * 24);
    EXPECT_EQ(indices.Count(), 10u * 138);
    struct Case {
        const char *what;
        u32 full, ring, i;
        f32 x, y, z;
        u32 grey;
        f32 u, v;
    };
    const Case cases[] = {
        {"the horizon's first vertex", 1, 0, 0, 1000, 0, 0, 1, 1, 1},
        {"the top of the wall", 1, 5, 0, 1000, 0, -1000, 143, 1, 0.25f},
        {"the cap's ring of half radius", 1, 6, 0, 500, 0, -1000, 195, 1, 0.125f},
        {"the zenith", 1, 10, 5, 0, 0, -1000, 254, 1 - 5.0f / 23, 0.001953f},
        {"the last vertex meets the first", 1, 3, 23, 1000, 0, -125, 4, 0, 0.875f},
        {"a wall's foot", 0, 0, 0, 1000, 0, 0, 1, 1, 1},
        {"a wall's top reaches v 0", 0, 5, 0, 1000, 0, -1000, 255, 1, 0},
        {"a wall's quarter ring", 0, 4, 0, 1000, 0, -250, 28, 1, 1.0f / 1.5f},
    };
    for (const Case &c : cases) {
        EnvSkyDomeGeometry(1000, c.full, &vertices, &indices);
        const EnvSkyVertex &v = vertices[c.ring * 24 + c.i];
        EXPECT_NEAR(v.x, c.x, 0.01f) << c.what;
        EXPECT_NEAR(v.y, c.y, 0.01f) << c.what;
        EXPECT_NEAR(v.z, c.z, 0.01f) << c.what;
        EXPECT_EQ(v.color, 0xFF000000 | c.grey << 16 | c.grey << 8 | c.grey) << c.what;
        EXPECT_NEAR(v.u, c.u, 1e-5f) << c.what;
        EXPECT_NEAR(v.v, c.v, 1e-5f) << c.what;
    }
    EnvSkyDomeGeometry(1000, 0, &vertices, &indices);
    EXPECT_EQ(vertices.Count(), 6u * 24);
    EXPECT_EQ(indices.Count(), 5u * 138);
    // The first gap's first two triangles: (a, b + 1, a + 1) and (a, b, b + 1).
    const u16 first[6] = {0, 25, 1, 0, 24, 25};
    for (u32 k = 0; k < 6; ++k) EXPECT_EQ(indices[k], first[k]);
}

TEST(EnvSkyDome, ScrollAndThirdLayerScale) {
    const f32 turn = 6.2831855f;
    // Speed 1.0 turns layer 1 by 1/32 radian a second; the constant is the fraction of a turn, wrapping.
    EXPECT_NEAR(EnvSkyScroll(1.0f / 32), 1.0f / 32 / turn, 1e-6f);
    EXPECT_NEAR(EnvSkyScroll(turn + 0.5f), 0.5f / turn, 1e-5f);
    EXPECT_NEAR(EnvSkyScroll(-0.5f), 1 - 0.5f / turn, 1e-5f);
    EXPECT_FLOAT_EQ(EnvSkyThirdScale(1.0f), 0.975f);
    EXPECT_FLOAT_EQ(EnvSkyThirdScale(0.5f), 0.75f);
}

class EnvSkyPictureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_picture.Start(), nullptr);
        m_names = {m_picture.Texture("ramp", 8, 8, Ramp), m_picture.Texture("layer", 8, 8, Layer),
                   m_picture.Texture("third", 8, 8, Third), m_picture.Texture("dusk", 8, 8, Dusk)};
    }
    void TearDown() override {
        if (m_environment) EnvDestroy(m_environment);
        m_picture.Stop();
    }
    Environment *Make(const MapGenEnvironment &e) {
        m_environment = Load(e, m_names);
        return m_environment;
    }
    GrVec4 Constant(const char *name) {
        u32 count = 0;
        const GrVec4 *constants = nullptr;
        IGrDeviceGetConstants(GrDeviceGetDefaultId(), &count, &constants);
        const u32 index = GrMaterialConstantRegister1(name);
        return index < count ? constants[index] : GrVec4{-1, -1, -1, -1};
    }

    EnvPicture m_picture;
    std::vector<std::u16string> m_names;
    Environment *m_environment = nullptr;
};

TEST_F(EnvSkyPictureTest, OneRecordDrawsTheRampAndTheCloudLayer) {
    Environment *environment = Make(Skies(0, 1, MAPGEN_NO_NAME, 255, 0, 32768, 0, 1, MAPGEN_NO_NAME));
    ASSERT_NE(environment, nullptr);
    const EnvSky &sky = environment->sky;
    EnvPicture::Camera({0, 0, 0}, 0.6f);
    EnvUpdate(environment, nullptr, 0, {0, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(sky.built);
    EXPECT_TRUE(sky.m_useShaders);
    EXPECT_EQ(sky.selectedCount, 1u);
    const std::vector<u32> pixels = m_picture.Frame(environment, {0, 0, 0});
    // Only dome A: no third texture is named.
    EXPECT_EQ(m_picture.Drawn(), 1u);
    // Sky value C of 0 sends the largest haze scale.
    EXPECT_EQ(Constant("skyHazeScale").x, 100000000.0f);
    EnvPicture::Golden(pixels, "sky_one");
}

TEST_F(EnvSkyPictureTest, TwoRecordsBlendByTheirShares) {
    // The local record has no cloud layer; half-way into it its ramp and the global one blend 50:50.
    Environment *environment = Make(Skies(0, 1, MAPGEN_NO_NAME, 255, 64, 32768, 3, MAPGEN_NO_NAME,
                                          MAPGEN_NO_NAME));
    ASSERT_NE(environment, nullptr);
    const f32 focusX = 4000 + 2000 * std::sqrt(0.5f);
    EnvPicture::Camera({focusX, 0, 0}, 0.6f);
    EnvUpdate(environment, nullptr, 0, {focusX, 0, 0}, {0, 1, 0});
    ASSERT_EQ(environment->sky.selectedCount, 2u);
    EXPECT_NEAR(Constant("skyBlendWeights0").w + Constant("skyBlendWeights1").w, 1.0f, 1e-5f);
    const std::vector<u32> pixels = m_picture.Frame(environment, {focusX, 0, 0});
    EnvPicture::Golden(pixels, "sky_two");
}

TEST_F(EnvSkyPictureTest, ThirdLayerDrawsASecondDome) {
    Environment *environment = Make(Skies(0, 1, 2, 255, 64, 32768, 0, 1, 2));
    ASSERT_NE(environment, nullptr);
    EnvPicture::Camera({0, 0, 0}, 0.6f);
    EnvUpdate(environment, nullptr, 0, {0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(environment->sky.thirdLayer);
    const std::vector<u32> pixels = m_picture.Frame(environment, {0, 0, 0});
    EXPECT_EQ(m_picture.Drawn(), 2u);
    EnvPicture::Golden(pixels, "sky_third");
}

TEST_F(EnvSkyPictureTest, FixedLayersWithoutShaders) {
    // A device without pixel shaders: the ramp and the cloud layer as material layers, the second record
    // blended in by the model colour.
    m_picture.Stop();
    ASSERT_NE(m_picture.Start(false), nullptr);
    m_names = {m_picture.Texture("ramp", 8, 8, Ramp), m_picture.Texture("layer", 8, 8, Layer)};
    Environment *environment = Make(Skies(0, 1, MAPGEN_NO_NAME, 255, 0, 32768, 0, 1, MAPGEN_NO_NAME));
    ASSERT_NE(environment, nullptr);
    EnvPicture::Camera({0, 0, 0}, 0.6f);
    EnvUpdate(environment, nullptr, 0, {0, 0, 0}, {0, 1, 0});
    EXPECT_FALSE(environment->sky.m_useShaders);
    const std::vector<u32> pixels = m_picture.Frame(environment, {0, 0, 0});
    EnvPicture::Golden(pixels, "sky_fixed");
}

// The day preset as the world builder writes it, seen from the map's middle (inside its local haze record,
// which has no sky of its own): the global record's ramp reaches the dome, whose top shows the zenith blue.
TEST_F(EnvSkyPictureTest, TheDayPresetShowsItsRampAtTheMapsMiddle) {
    MapGenEnvironment e;
    std::vector<std::u16string> names;
    std::string error;
    ASSERT_TRUE(MapGenEnvironmentPreset({{"preset", "day"}}, &e, &names, &error)) << error;
    ASSERT_EQ(names.size(), 1u);
    Environment *environment = Make(e);
    ASSERT_NE(environment, nullptr);
    EnvPicture::Camera({0, 0, 0}, 0.6f);
    EnvUpdate(environment, nullptr, 0, {0, 0, 0}, {0, 1, 0});
    const std::vector<u32> pixels = m_picture.Frame(environment, {0, 0, 0});
    // The ramp stands in for the kit's (the preset names it by archive path): its zenith colour at the top.
    for (u32 x : {4u, 32u, 60u}) EXPECT_EQ(EnvPicture::At(pixels, x, 2), 0x2040C0u) << x;
}

} // namespace envsky_test
