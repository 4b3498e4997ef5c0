// The terrain in the map: its component row loads the world maps' Terrain chunks, makes the default terrain,
// and the map API drives it (per-frame update, budgets, preferences).
#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "tests/engine/map/terrain/trnterraintestutil.h"
#include "tests/testutil.h"
#include "tools/mapgen/mapgen.h"

#include <gtest/gtest.h>

namespace trncomponent_test {

class TrnComponent : public testing::Test {
protected:
    static void SetUpTestSuite() { TerrainRegister(); }
};

TEST_F(TrnComponent, WorldMapsLoadTheirTerrain) {
    struct Case {
        const char *world;
        u32 dims;
    } cases[] = {{"meadow", 64}, {"hills", 192}};
    for (const Case &c : cases) {
        MapGenWorld world;
        std::string error;
        ASSERT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/" + c.world + ".txt", &world, &error))
            << error;
        const MapGenBytes stripped = MapGenWriteWorld(world, u"world.map", nullptr, &error);
        ASSERT_FALSE(stripped.empty()) << error;
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        TArray<u8> bloated;
        ASSERT_TRUE(MapDataBloat(u"world.map", (u32)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                                 MAP_STAGE_BLOAT, &progress, &bloated))
            << c.world;
        MapData *map =
            MapDataLoad(MAP_TYPE_CLIENT, u"world.map", nullptr, bloated.Count(), bloated.Ptr(), &progress);
        ASSERT_TRUE(map) << c.world;
        ASSERT_TRUE(map->terrain);
        EXPECT_EQ(map->terrain->dims.x, c.dims) << c.world;
        EXPECT_EQ(map->terrain->rect.x0, map->params.minX);
        EXPECT_EQ(map->terrain->tex.tileTextureCount, 3u)
            << "the tile textures named by the dependency chunk";
        EXPECT_EQ(map->terrain->tex.mode, 1) << "revision 3 maps carry flag 0x20";
        MapDataDestroy(map);
    }
}

TEST_F(TrnComponent, MapApiDrivesTheTerrain) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const f32 dims[2] = {6 * 3072, 6 * 3072};
    MapData *map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
    ASSERT_TRUE(map->terrain) << "the default terrain";
    EXPECT_EQ(map->terrain->dims.x, 192u);
    PropSet(PROP_SLOT_MAP, map);
    MathVec3 viewDir;
    MapSetTerrainBudget(MAP_TERRAIN_BUDGET_UNLIMITED);
    MapUpdate(0, {100, 100, -500}, {0, 0, 0}, {0, 0, -1}, &viewDir);
    MapUpdate(0, {100, 100, -500}, {0, 0, 0}, {0, 0, -1}, &viewDir);
    EXPECT_EQ(map->terrain->queue.total, 0u);
    EXPECT_EQ(map->terrain->update.window.x1 - map->terrain->update.window.x0, 6u);
    TArray<HGrModel> models;
    MapRender(0, &models, nullptr, nullptr, nullptr);
    EXPECT_EQ(models.Count(), 0u) << "chunks without geometry or material have no model";
    MapSuspendUpdates();
    EXPECT_EQ(map->terrain->update.budget, 5000u);
    MapEnableTerrainUpdates(0);
    EXPECT_TRUE(map->terrain->update.flags.paused);
    MapResumeUpdates();
    EXPECT_EQ(map->terrain->update.budget, 3000u);
    EXPECT_FALSE(map->terrain->update.flags.paused);
    MapSetPref(MAP_PREF_TEX_QUALITY, 1);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), 1u);
    MapApplyTerrainPrefs();
    EXPECT_EQ(map->terrain->tex.quality, 1u);
    MapSetPref(MAP_PREF_TEX_QUALITY, 2);
    MapApplyTerrainPrefs();
    PropSet(PROP_SLOT_MAP, nullptr);
    MapDataDestroy(map);
}

} // namespace trncomponent_test
