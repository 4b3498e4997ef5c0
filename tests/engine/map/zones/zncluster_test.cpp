// Level-0 clusters on the software device: the atlas of the level-0 textures (files that do not open draw
// a white placeholder), one combined model per block that holds level-0 placements, the material by the
// device's capabilities, the fade reaching the model's colour and the light-map transform onto a terrain
// chunk's texel centres.
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/map/zones/znshaders.h"
#include "engine/model/mdlload.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/map/zones/zonestestutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace zonestest;

constexpr f32 BELOW = 100;

struct ClusterFixture : ::testing::Test {
    CTestDevice device;
    ZonesData *zones = nullptr;
    Ground ground;
    void SetUp() override { ASSERT_NE(device.Start(32, 32), nullptr); }
    void TearDown() override {
        if (zones) ZonesDestroy(zones);
        MdlFlushUnusedFiles();
        device.Stop();
    }
    // Level-0 grass of two variant files (neither opens) of size codes a and b in a zone over a field west
    // of the origin.
    void Load(u32 codeA, u32 codeB) {
        MapGenZoneModel model = Model(4, 4, 1);
        model.variants = {{u"grass-a.mdl", 0.5f, 0}, {u"grass-b.mdl", 1.0f, 0}};
        MapGenZones z = OneModel(model, Square(-1536, -384, 0, 384), 7, BELOW);
        z.textures = {{0, codeA}, {1, codeB}};
        zones = zonestest::Load(z);
        ASSERT_NE(zones, nullptr);
        ground.Attach(zones);
    }
    void Look(f32 x, f32 y) { ZonesUpdate(zones, {x, y, -500}, {x, y + 100, 0}); }
};

TEST_F(ClusterFixture, AtlasHoldsEachTextureAtItsOffset) {
    // 16 x 16 and 8 x 8: a 32 x 16 atlas, the large one at the origin, the small one right of it.
    Load(2, 0);
    const ZonePlacementMap &map = zones->map;
    ASSERT_NE(map.atlas, nullptr);
    EXPECT_EQ(map.atlasWidth, 32u);
    EXPECT_EQ(map.atlasHeight, 16u);
    ASSERT_EQ(map.clusterTextures.Count(), 3u);
    EXPECT_EQ(map.clusterTextures[0].geoset, nullptr);
    struct Entry {
        u32 x, y, w, h;
    } entries[] = {{0, 0, 16, 16}, {16, 0, 8, 8}};
    for (u32 i = 0; i < 2; ++i) {
        const ZoneClusterTexture &t = map.clusterTextures[1 + i];
        EXPECT_NE(t.geoset, nullptr) << "the placeholder quad, texture " << i;
        EXPECT_EQ(t.x, entries[i].x) << i;
        EXPECT_EQ(t.y, entries[i].y) << i;
        EXPECT_EQ(t.width, entries[i].w) << i;
        EXPECT_EQ(t.height, entries[i].h) << i;
    }
    // The placeholders are opaque white where they lie; the rest of the atlas stays clear.
    CIGrTexture2dData *data = GrTextureData2d(IGrTextureFromHandle(map.atlas));
    data->ApplyPending();
    ASSERT_EQ(data->m_format, (u32)GR_FORMAT_ARGB8888);
    ASSERT_NE(data->m_bits, nullptr);
    const u32 *texels = (const u32 *)data->m_bits[0];
    struct Probe {
        u32 x, y, argb;
    } probes[] = {{0, 0, 0xFFFFFFFF}, {15, 15, 0xFFFFFFFF}, {16, 0, 0xFFFFFFFF}, {23, 7, 0xFFFFFFFF},
                  {24, 0, 0}, {31, 7, 0}, {16, 8, 0}, {31, 15, 0}};
    for (const Probe &p : probes) EXPECT_EQ(texels[p.y * 32 + p.x], p.argb) << p.x << ", " << p.y;
}

TEST_F(ClusterFixture, BlocksWithLevelZeroPlacementsGetAModel) {
    Load(0, 0);
    // Eye over the field's east end: its blocks west of x 0 hold grass, those east of it none.
    Look(-100, 0);
    struct Case {
        i32 bx, by;
        bool model;
    } cases[] = {{-1, 0, true}, {-2, -1, true}, {1, 0, false}, {1, -1, false}};
    for (const Case &c : cases) {
        ZoneCluster *cluster = ZoneClusterAt(zones, c.bx, c.by);
        ASSERT_NE(cluster, nullptr);
        EXPECT_EQ(cluster->model != nullptr, c.model) << c.bx << ", " << c.by;
        EXPECT_EQ(cluster->x, 384.0f * (f32)c.bx + 192) << c.bx;
        if (!c.model) continue;
        EXPECT_EQ(cluster->opacity, 255u);
        // Without a terrain there is no light map: the one-layer material.
        EXPECT_EQ(cluster->flags, 0u);
        EXPECT_EQ(cluster->height, 0.0f) << "placements on the flat ground";
        // The fade reaches the model's colour.
        ZonePlacementMap &map = zones->map;
        map.eye = {cluster->x + 1824, cluster->y, 0};
        ZoneClusterFade(zones, cluster);
        EXPECT_EQ(GrModelGetObject(cluster->model)->m_submodel[0].color, (cluster->opacity << 24 | 0xFFFFFFu));
        EXPECT_NEAR((f32)cluster->opacity, 128.0f, 1.0f);
    }
}

TEST_F(ClusterFixture, MaterialFollowsTheCapabilities) {
    Load(0, 0);
    const ImgDims dims = {8, 8};
    HGrTexture lightMap = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, 0);
    struct Case {
        u32 disabledCaps;
        HGrTexture light;
        u32 flags;
    } cases[] = {
        {0, lightMap, CLUSTER_FLAG_MULTITEXTURED | CLUSTER_FLAG_VERTEX_PROGRAM},
        {0, nullptr, 0},
        // Without pixel shaders, and with vertex shaders gone, the one-layer material.
        {0x8000, lightMap, 0},
        {0x800000, lightMap, 0},
    };
    for (const Case &c : cases) {
        if (c.disabledCaps) GrDeviceDisableCaps(device.Get(), c.disabledCaps);
        ZoneCluster cluster;
        cluster.flags = 0xFF;
        HGrMaterial material = ZoneClusterMaterial(zones, &cluster, c.light, true);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(cluster.flags, c.flags) << c.disabledCaps << (c.light ? " with" : " without") << " light map";
        HandleClose(material);
    }
    EXPECT_EQ(zones->map.clusterMaterialState, 2u) << "validated once";
    HandleClose(lightMap);
}

// Every cluster material, of the stored data (both map revisions) and of programs, draws in the main pass's
// sort order 10 with the other translucent ground cover; order 16 is drawn only in a late pass of its own, and
// the clusters would not show.
TEST_F(ClusterFixture, EveryClusterMaterialDrawsInSortOrderTen) {
    Load(0, 0);
    const ImgDims dims = {8, 8};
    HGrTexture atlas = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, 0);
    HGrTexture lightMap = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, 0);
    struct Case {
        const char *what;
        HGrMaterial material;
    } cases[] = {
        {"stored data", ZoneShaderMaterialCreate(true, atlas, lightMap)},
        {"stored data of older maps", ZoneShaderMaterialCreate(false, atlas, lightMap)},
        {"programs", ZoneProgramMaterialCreate(true, atlas, lightMap)},
        {"pixel program alone", ZoneProgramMaterialCreate(false, atlas, lightMap)},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.material, nullptr) << c.what;
        GrMaterialDrawInfo info = {};
        IGrMaterialGetDrawInfo(GrMaterialGetObject(c.material), &info);
        EXPECT_EQ(info.sortOrder, 10u) << c.what;
        HandleClose(c.material);
    }
    HandleClose(lightMap);
    HandleClose(atlas);
}

TEST_F(ClusterFixture, LightMapTransformMapsTheChunkOntoItsTexelCentres) {
    Load(0, 0);
    Look(-100, 0);
    ZoneCluster *cluster = ZoneClusterAt(zones, -1, 0);
    ASSERT_TRUE(cluster && cluster->model);
    // The map's 12 x 12 chunks of 32 tiles run from (-18432, 18432) eastward and southward; the block at
    // x -384..0, y 0..384 lies in the chunk of tile columns 160..191 and rows 160..191.
    EXPECT_EQ(cluster->lightU, -96.0f * 160);
    EXPECT_EQ(cluster->lightV, -96.0f * 160);
    cluster->flags |= CLUSTER_FLAG_MULTITEXTURED;
    ZoneClusterBindLightMap(zones, cluster);
    u32 count = 0;
    const GrMatrix *m = IGrModelGetTextureTransforms(GrModelGetObject(cluster->model), &count);
    ASSERT_GE(count, 1u);
    struct Case {
        f32 x, y, u, v;
    } cases[] = {
        // The chunk's north-west corner, its south-east one and the middle.
        {-3072, 3072, 1.0f / 2048, 1.0f / 2048},
        {0, 0, 2047.0f / 2048, 2047.0f / 2048},
        {-1536, 1536, 0.5f, 0.5f},
    };
    for (const Case &c : cases) {
        const f32 u = m->m[0] * c.x + m->m[1] * c.y + m->m[3];
        const f32 v = m->m[4] * c.x + m->m[5] * c.y + m->m[7];
        EXPECT_NEAR(u, c.u, 1e-5f) << c.x << ", " << c.y;
        EXPECT_NEAR(v, c.v, 1e-5f) << c.x << ", " << c.y;
    }
}

} // namespace
