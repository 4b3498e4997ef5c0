#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envclouds.h"
#include "tests/engine/map/environment/envpicture.h"

#include <gtest/gtest.h>

namespace envclouds_test {

using namespace envtest;

namespace {

// Cloud rows: row 2 the global layer at 3000, rows 3.. the locals' (each its own texture).
MapGenEnvironment Layers(u32 localCount, u8 opacity = 255) {
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    e.tables[0].push_back(MapGenEnvCloudRow(opacity, 0, 3000, 128, 128, 0));
    e.global[0] = 2;
    for (u32 i = 0; i < localCount; ++i) {
        e.tables[0].push_back(MapGenEnvCloudRow(opacity, 0, 4000 + 1000 * i, 128, 128, (u16)(1 + i)));
        MapGenEnvironment::Local local;
        local.set = {(u16)(3 + i), 0, 0, 0, 0, 0, 0, 0};
        local.x = 0, local.y = 0;
        local.inner = 100 * (i + 1), local.outer = 3000;
        e.locals.push_back(local);
    }
    return e;
}

} // namespace

TEST(EnvCloudsDisc, RingsFadeTowardTheRim) {
    TArray<EnvCloudVertex> vertices;
    TArray<u16> indices;
    EnvCloudsDiscGeometry(&vertices, &indices);
    ASSERT_EQ(vertices.Count(), 169u);
    EXPECT_EQ(indices.Count(), 897u);
    struct Case {
        const char *what;
        u32 index;
        f32 x, y;
        u32 alpha;
        f32 u, v;
    };
    const Case cases[] = {
        {"the centre", 0, 0, 0, 255, 0, 0},
        {"ring 0 lies on the centre", 1, 0, 0, 255, 0, 0},
        {"ring 3 at half the radius", 1 + 3 * 24, 14036, 0, 191, 0.25f, 0},
        {"the rim is clear", 1 + 6 * 24, 28072, 0, 0, 0.5f, 0},
        {"the rim's last vertex meets its first", 1 + 6 * 24 + 23, 28072, 0, 0, 0.5f, 0},
    };
    for (const Case &c : cases) {
        const EnvCloudVertex &v = vertices[c.index];
        EXPECT_NEAR(v.x, c.x, 0.05f) << c.what;
        EXPECT_NEAR(v.y, c.y, 0.05f) << c.what;
        EXPECT_EQ(v.color, c.alpha << 24 | 0xFFFFFFu) << c.what;
        EXPECT_NEAR(v.u, c.u, 1e-5f) << c.what;
        EXPECT_NEAR(v.v, c.v, 1e-5f) << c.what;
    }
    // The fan, then the ring gaps.
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[67], 23);
    EXPECT_EQ(indices[68], 24);
    for (u16 index : {indices[69], indices[70], indices[71]}) EXPECT_LT(index, 49);
}

TEST(EnvCloudsAlpha, HeightOfTheEyeAndOfTheTerrain) {
    struct Case {
        const char *what;
        f32 eyeZ, altitude, opacity, weight;
        u32 alpha;
    };
    const Case cases[] = {
        {"the eye at the layer's altitude", -3000, 3000, 1, 1, 0},
        {"500 below it", -2500, 3000, 1, 1, 255},
        {"far above it", -9000, 3000, 0.5f, 1, 128},
        {"250 below: a quarter", -2750, 3000, 1, 1, 64},
        {"a share of a half", 0, 3000, 1, 0.5f, 128},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EnvCloudsLayerAlpha(c.eyeZ, c.altitude, c.opacity, c.weight), c.alpha) << c.what;
    // Altitude 1000, fade band 0.25: the band is 500 wide, from 500 up to 1000.
    EXPECT_EQ(EnvCloudsTerrainAlpha(1000, 0.25f, 100), 1);
    EXPECT_EQ(EnvCloudsTerrainAlpha(1000, 0.25f, 500), 1);
    EXPECT_FLOAT_EQ(EnvCloudsTerrainAlpha(1000, 0.25f, 750), 0.5f);
    EXPECT_EQ(EnvCloudsTerrainAlpha(1000, 0.25f, 1001), 0);
}

TEST(EnvCloudsSelection, TwoLargestSharesRebuildOnlyOnChange) {
    HiddenDevice device;
    ASSERT_TRUE(device.Ok());
    Environment *environment = Load(Layers(2), {u"global-cloud", u"cloud-a", u"cloud-b"});
    ASSERT_NE(environment, nullptr);
    const EnvClouds &clouds = environment->clouds;
    // At the centre both locals weigh 1 (inside their inner radii) and the global record 0: after the sort
    // by weight the two locals are kept, each renormalised to a half.
    EnvUpdate(environment, nullptr, 1, {0, 0, 0}, {0, 1, 0});
    ASSERT_EQ(clouds.selectedCount, 2u);
    EXPECT_GE(clouds.selected[0], 0);
    EXPECT_GE(clouds.selected[1], 0);
    EXPECT_FLOAT_EQ(clouds.select.entries[0].weight + clouds.select.entries[1].weight, 1);
    ASSERT_NE(clouds.models[0], nullptr);
    ASSERT_NE(clouds.models[1], nullptr);
    const HGrModel first = clouds.models[0];
    // The same pair: no rebuild. The scroll follows the wind (x) at the kept records' blended speed.
    const f32 scrollBefore = clouds.scrollX;
    EnvUpdate(environment, nullptr, 1, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(clouds.models[0], first);
    EXPECT_NEAR(clouds.scrollX - scrollBefore, 0.5f * 0.01f, 1e-6f);
    // Between the inner radii record 1 weighs 1 and record 0 less: a new order, a rebuild.
    EnvUpdate(environment, nullptr, 1, {150, 0, 0}, {0, 1, 0});
    EXPECT_EQ(clouds.selected[0], 1);
    // Outside every local the global record alone remains.
    EnvUpdate(environment, nullptr, 1, {6000, 6000, 0}, {0, 1, 0});
    ASSERT_EQ(clouds.selectedCount, 1u);
    EXPECT_EQ(clouds.selected[0], -1);
    // The layer drawn from below is added with its alpha; at its altitude it is not.
    TArray<HGrModel> models;
    EnvCloudsAddRenderModels(&environment->clouds, {6000, 6000, 0}, &models);
    EXPECT_EQ(models.Count(), 1u);
    models.Clear();
    EnvCloudsAddRenderModels(&environment->clouds, {6000, 6000, -3000}, &models);
    EXPECT_EQ(models.Count(), 0u);
    EnvDestroy(environment);
}

TEST(EnvCloudsPicture, LayerOverheadScrollsWithTheEye) {
    EnvPicture picture;
    ASSERT_NE(picture.Start(), nullptr);
    // A cloud texture of white blobs on a clear ground.
    const std::u16string cloud = picture.Texture("cloud", 16, 16, [](u32 x, u32 y) {
        const bool blob = ((x / 2) + (y / 2)) % 2 == 0;
        return blob ? 0xFFFFFFFFu : 0x00FFFFFFu;
    });
    MapGenEnvironment e = Layers(0, 230);
    e.tables[0][2] = MapGenEnvCloudRow(230, 0, 3000, 255, 128, 0);
    Environment *environment = Load(e, {cloud});
    ASSERT_NE(environment, nullptr);
    EnvPicture::Camera({0, 0, 0}, 3.0f);
    EnvUpdate(environment, nullptr, 0, {0, 0, 0}, {0, 1, 0});
    const std::vector<u32> pixels = picture.Frame(environment, {0, 0, 0}, 0xFF4070C0);
    EXPECT_EQ(picture.Drawn(), 2u); // the layer and the sky dome
    EnvPicture::Golden(pixels, "clouds");
    // Moving the eye by a tenth of the texture span moves the pattern, not the disc.
    const std::vector<u32> moved = picture.Frame(environment, {ENV_CLOUD_TEXTURE_SPAN / 10, 0, 0}, 0xFF4070C0);
    EXPECT_NE(moved, pixels);
    EnvDestroy(environment);
    picture.Stop();
}

} // namespace envclouds_test
