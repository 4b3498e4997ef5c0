// The terrain in the map: its component row loads the world maps' Terrain chunks, makes the default terrain,
// and the map API drives it (per-frame update, budgets, preferences).
#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trnmapapi.h"
#include "engine/map/terrain/trnseam.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/engine/map/terrain/trnterraintestutil.h"
#include "tests/engine/map/terrain/trntesthidden.h"
#include "tests/testutil.h"
#include "tools/mapgen/mapgen.h"

#include <gtest/gtest.h>

namespace trncomponent_test {

// Runs map-level calls against the terrain a MapData owns, built in one of two ways: a generated
// world is written as Stripped, bloated and loaded, or MapDataCreate makes an empty map that comes
// with its own terrain. The free Map functions take no map argument, so the API tests first put
// their map in PROP_SLOT_MAP, then check return values or read map->terrain directly. They empty
// the slot before destroying the map, so that it does not keep a pointer to freed data.
// Registration is global state, hence done once around the suite.
class TrnComponent : public testing::Test {
protected:
    static void SetUpTestSuite() { TerrainRegister(); }
    // The suites after this one make terrains without tiles and expect no texturing: the texturing table
    // the whole terrain registered goes.
    static void TearDownTestSuite() { g_trnTextureSeam.Register(nullptr); }
};

TEST_F(TrnComponent, WorldMapsLoadTheirTerrain) {
    struct Case {
        const char *world;
        // Cells along x, 32 to a chunk: 64 is two chunks and 192 is six.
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
        // Loading takes the Bloated form, so the Stripped bytes pass through here first; the load
        // below reads this output.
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
    TrnTestDevice device;
    ASSERT_TRUE(device.Ok());
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    // Six chunks of 3072 units make 18432 units a side; at 96 units a cell that is the 192 checked
    // below.
    const f32 dims[2] = {6 * 3072, 6 * 3072};
    MapData *map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
    ASSERT_TRUE(map->terrain) << "the default terrain";
    EXPECT_EQ(map->terrain->dims.x, 192u);
    PropSet(PROP_SLOT_MAP, map);
    MathVec3 viewDir;
    MapSetTerrainBudget(MAP_TERRAIN_BUDGET_UNLIMITED);
    // Up is -z: with the default ground at -100, an eye at z -500 is 400 units above it.
    MapUpdate(0, {100, 100, -500}, {0, 0, 0}, {0, 0, -1}, &viewDir);
    MapUpdate(0, {100, 100, -500}, {0, 0, 0}, {0, 0, -1}, &viewDir);
    EXPECT_EQ(map->terrain->queue.total, 0u);
    EXPECT_EQ(map->terrain->update.window.x1 - map->terrain->update.window.x0, 6u);
    TArray<HGrModel> models;
    MapRender(0, &models, nullptr, nullptr, nullptr);
    EXPECT_GT(models.Count(), 0u) << "textured chunks in view have their models";
    // The bound is one model for each of the 6 x 6 chunks.
    EXPECT_LE(models.Count(), 36u);
    MapSuspendUpdates();
    EXPECT_EQ(map->terrain->update.budget, 5000u);
    // Pausing is separate from the budget. Nothing enables updates again before the resume, so the
    // resume has to clear this flag as well as bring the budget back to 3000.
    MapEnableTerrainUpdates(0);
    EXPECT_TRUE(map->terrain->update.flags.paused);
    MapResumeUpdates();
    EXPECT_EQ(map->terrain->update.budget, 3000u);
    EXPECT_FALSE(map->terrain->update.flags.paused);
    MapSetPref(MAP_PREF_TEX_QUALITY, 1);
    EXPECT_EQ(MapGetPref(MAP_PREF_TEX_QUALITY), 1u);
    // Setting the preference and applying it are two steps; the terrain's own quality is checked
    // after the second.
    MapApplyTerrainPrefs();
    EXPECT_EQ(map->terrain->tex.quality, 1u);
    MapSetPref(MAP_PREF_TEX_QUALITY, 2);
    MapApplyTerrainPrefs();
    PropSet(PROP_SLOT_MAP, nullptr);
    MapDataDestroy(map);
}

// The map's spatial queries over the default terrain (level at -100): altitude with the clamp of points off
// the map, normal, surface type, rays, the terrain's solid test, lines and the grid sizes.
TEST_F(TrnComponent, MapQueriesReachTheTerrain) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const f32 dims[2] = {6 * 3072, 6 * 3072};
    MapData *map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
    PropSet(PROP_SLOT_MAP, map);
    EXPECT_EQ(MapGetAltitude({0, 0, 0, nullptr}, 30), -100);
    EXPECT_EQ(MapGetTerrainAltitude({500, -700}, 0), -100);
    // The map is centred on the origin, so x runs from -9216 to 9216. A point exactly on the edge
    // counts as inside and logs nothing; half a unit further logs once, yet the query still
    // succeeds with the edge's altitude.
    struct Case {
        f32 x;
        u32 logged;
    } cases[] = {{9216, 0}, {9216.5f, 1}, {-1e6f, 1}};
    for (const Case &c : cases) {
        // Made anew in each pass, so the count covers one query.
        maptest::LogCapture log;
        f32 altitude = 0;
        MathVec3 normal = {};
        EXPECT_TRUE(MapQueryAltitude({c.x, 0, 0, nullptr}, 10, &altitude, &normal)) << c.x;
        EXPECT_EQ(altitude, -100) << c.x;
        EXPECT_NEAR(normal.z, -1, 1e-2f);
        EXPECT_EQ(log.Count("MapQueryAltitude() invalid params"), c.logged) << c.x;
    }
    MathVec3 normal;
    MapGetSurfaceNormal({0, 0, 0, nullptr}, 200, &normal);
    EXPECT_NEAR(normal.z, -1, 1e-2f);
    // The third field of the position is the plane: 0 is the terrain, whose normal is computed and
    // compared with a tolerance, while plane 3 gives exactly -1.
    MapGetSurfaceNormal({0, 0, 3, nullptr}, 200, &normal);
    EXPECT_EQ(normal.z, -1) << "a prop plane";
    EXPECT_EQ(MapGetSurfaceType({0, 0, 0, nullptr}), 4u) << "tile flags without a surface";
    // Unlike the altitude query, this one does not clamp: x -20000 lies beyond the edge at -9216
    // and gives 0.
    EXPECT_EQ(MapGetSurfaceType({-20000, 0, 0, nullptr}), 0u) << "off the terrain";
    MathVec3 hit;
    // Starts at a wrong value, so the 0 expected below shows that the call wrote it.
    u32 plane = 9;
    ASSERT_TRUE(MapIntersectRay({10, 10, -1000}, {0, 0, 1}, &hit, &plane));
    EXPECT_NEAR(hit.z, -100, 0.01f);
    EXPECT_EQ(plane, 0u);
    // Passed in as 5000 and overwritten with the distance to the hit: from z -1000 down to -100 is
    // 900.
    f32 length = 5000;
    EXPECT_TRUE(MapIntersectTerrain({10, 10, -1000}, {0, 0, 1}, &length));
    EXPECT_NEAR(length, 900, 0.01f);
    f32 distance = 1;
    EXPECT_FALSE(MapIntersectSolid({0, 0, -1000}, {0, 0, 1000}, 0, &distance, 0)) << "no sight solids";
    EXPECT_TRUE(MapIntersectSolid({0, 0, -1000}, {10, 0, 1000}, MAP_SOLID_TERRAIN, &distance, 0));
    // A fraction of the segment, not a length: 900 of the 2000 units in z.
    EXPECT_NEAR(distance, 0.45f, 1e-4f);
    EXPECT_FALSE(MapIntersectSolid({0, 0, 0}, {0, 0, 0}, MAP_SOLID_TERRAIN, &distance, 0));
    TArray<MathVec3> line(8);
    MapQueryTerrainLine({0, 0, 0}, {500, 0, 0}, &line);
    EXPECT_GE(line.Count(), 2u);
    EXPECT_EQ(MapGetElementSize(MAP_ELEMENT_CELL).x, 96);
    EXPECT_EQ(MapGetElementSize(MAP_ELEMENT_CHUNK).y, 3072);
    TrnRect rect;
    MapGetTerrainVertexRect(&rect);
    // 192 cells have 193 vertex columns, 0 to 192, and x1 is one past the last.
    EXPECT_EQ(rect.x1, 193u);
    TrnCoord centre;
    EXPECT_TRUE(MapWorldRectToVertexRect({-100, -100, 100, 100}, 1, &rect, &centre, nullptr));
    // The rectangle's middle is the origin, 9216 units from the left edge: 9216 / 96 = 96.
    EXPECT_EQ(centre.x, 96u);
    MapToggleChunkBorders();
    EXPECT_TRUE(map->terrain->chunkBorders);
    PropSet(PROP_SLOT_MAP, nullptr);
    MapDataDestroy(map);
}

} // namespace trncomponent_test
