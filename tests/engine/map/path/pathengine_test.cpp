/*
 * Checks the path engine's calls on a bridge: altitudes, walks, routes, refused meshes and the
 * fallback without the library. Most tests build a small mesh in memory, hold the handle in a
 * Bridge and compare the count and points written to their own array; the last two also load a
 * current map and walk it through MapPathDir. The library's presence is a switch shared between
 * tests, so the fixture turns it back on afterwards, and the test that turns it off does so before
 * creating its bridge.
 */
#include "engine/map/pathengine/peapi.h"

#include "engine/map/mapdata.h"
#include "engine/map/path/pathmap.h"
#include "platform/pathlib/pltest.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/engine/map/path/pathtestutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace pathengine_test {

namespace {

using maptest::LogCapture;

// A bridge over a mesh of the library's stand-in form.
class Bridge {
public:
    // Tests often pass a temporary mesh, whose bytes are gone once the declaration ends.
    explicit Bridge(const MapGenBytes &mesh)
        : m_bridge(PathEngineBridgeCreateWithMesh((u32)mesh.size(), mesh.data())) {}
    ~Bridge() { PathEngineBridgeDestroy(m_bridge); }
    // A copy would hold the same handle and destroy it a second time.
    Bridge(const Bridge &) = delete;
    Bridge &operator=(const Bridge &) = delete;
    PathEngineBridge *Get() const { return m_bridge; }

private:
    PathEngineBridge *m_bridge;
};

// A room 0..100 square at the height, and an L: a foot 0..300 x 0..100 under a leg 0..100 x 100..300.
MapGenBytes Room(i32 height) {
    // The corners run counterclockwise with y up, and the polygon lists them backwards, so it is
    // clockwise, as in Ell.
    return MapGenPathEngineMesh({{0, 0, height}, {100, 0, height}, {100, 100, height}, {0, 100, height}},
                                {{3, 2, 1, 0}});
}
MapGenBytes Ell() {
    // The foot is cut at x = 100 so that its left square shares the whole edge 4-5 with the leg
    // and the edge 1-4 with the rest of the foot. Vertex 4 is the inner corner.
    return MapGenPathEngineMesh({{0, 0, 0},
                                 {100, 0, 0},
                                 {300, 0, 0},
                                 {300, 100, 0},
                                 {100, 100, 0},
                                 {0, 100, 0},
                                 {100, 300, 0},
                                 {0, 300, 0}},
                                {{5, 4, 1, 0}, {4, 3, 2, 1}, {7, 6, 4, 5}});
}

class PathEngineTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs.
        if (!PlTestEngineBuilt()) GTEST_SKIP() << "built without Detour: the library is absent";
    }
    void TearDown() override { PlTestSetLibraryPresent(true); }
};

TEST_F(PathEngineTest, AltitudeAndLocation) {
    Bridge bridge(Room(120));
    ASSERT_TRUE(bridge.Get());
    ASSERT_TRUE(PathEngineHasMesh(bridge.Get()));
    f32 altitude = 1;
    EXPECT_TRUE(PathEngineAltitude(bridge.Get(), {50.4f, 49.6f, 0, nullptr}, &altitude));
    // Altitude is the negated mesh height: 120 gives -120.
    EXPECT_FLOAT_EQ(altitude, -120);
    EXPECT_FALSE(PathEngineAltitude(bridge.Get(), {150, 50, 0, nullptr}, &altitude));
    // The value was -120 before, so the failing call itself writes the 0.
    EXPECT_EQ(altitude, 0);
    // A zero movement ends at the rounded start.
    MapPoint points[4];
    u32 count = 0;
    const f32 still[2] = {0, 0};
    PathEngineWalk(bridge.Get(), {50.4f, 49.6f, 3, nullptr}, still, false, 4, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, 50);
    EXPECT_EQ(points[0].y, 50);
    // The start names plane 3, yet the point comes back on plane 0.
    EXPECT_EQ(points[0].plane, 0u);
    // Off the mesh: nothing.
    PathEngineWalk(bridge.Get(), {150, 50, 0, nullptr}, still, false, 4, &count, points);
    EXPECT_EQ(count, 0u);
}

TEST_F(PathEngineTest, WalksStopAndSlideAtWalls) {
    Bridge bridge(Room(0));
    MapPoint points[4];
    u32 count = 0;
    const f32 free[2] = {20, 10}, east[2] = {100, 30};
    PathEngineWalk(bridge.Get(), {50, 50, 0, nullptr}, free, false, 4, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, 70);
    EXPECT_EQ(points[0].y, 60);
    // Into the east wall: the contact, kept off the wall's far side.
    PathEngineWalk(bridge.Get(), {50, 50, 0, nullptr}, east, true, 4, &count, points);
    ASSERT_EQ(count, 1u);
    // The wall x = 100 is met halfway through the movement: 50 + 0.5 * 100 = 100 and 50 + 0.5 * 30
    // = 65.
    EXPECT_NEAR(points[0].x, 100, 1);
    EXPECT_NEAR(points[0].y, 65, 1);
    // Without stopping, the rest of the movement slides along the wall.
    PathEngineWalk(bridge.Get(), {50, 50, 0, nullptr}, east, false, 4, &count, points);
    ASSERT_EQ(count, 2u);
    EXPECT_NEAR(points[1].x, 100, 1);
    // Half the movement, (50, 15), is left at the contact. The test asks only that y grows and
    // stays within the room.
    EXPECT_GT(points[1].y, points[0].y);
    EXPECT_LE(points[1].y, 100);
    // The same movement gave two points above; a capacity of 1 keeps only one.
    PathEngineWalk(bridge.Get(), {50, 50, 0, nullptr}, east, false, 1, &count, points);
    EXPECT_EQ(count, 1u);
}

TEST_F(PathEngineTest, ContactsTruncatedOutsideAreNudgedBack) {
    // Walkable above the wall from (0, 0) to (100, 50): the meeting point (45, 22.5) truncates to (45, 22),
    // below the wall, and moves one unit up.
    Bridge bridge(MapGenPathEngineMesh({{0, 0, 0}, {100, 50, 0}, {0, 50, 0}}, {{2, 1, 0}}));
    MapPoint points[4];
    u32 count = 0;
    // The wall is y = x / 2. From (10, 40) the movement meets it at 35/80 of its length: x = 10 +
    // 35 = 45, y = 40 - 17.5 = 22.5.
    const f32 move[2] = {80, -40};
    PathEngineWalk(bridge.Get(), {10, 40, 0, nullptr}, move, true, 4, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, 45);
    EXPECT_EQ(points[0].y, 23);
}

TEST_F(PathEngineTest, PathsAroundCornersAndTruncation) {
    Bridge bridge(Ell());
    MapPoint points[8];
    u32 count = 0;
    // The straight line between the ends leaves the L, so the route has to bend at (100, 100).
    PathEngineFindPath(bridge.Get(), {250, 50, 0, nullptr}, {50, 250, 0, nullptr}, true, 8, &count, points);
    ASSERT_EQ(count, 3u); // start, the inner corner, the goal
    EXPECT_EQ(points[1].x, 100);
    EXPECT_EQ(points[1].y, 100);
    EXPECT_EQ(points[2].x, 50);
    EXPECT_EQ(points[2].y, 250);
    // The same ends gave three points above; here the count stays within the capacity of 2.
    PathEngineFindPath(bridge.Get(), {250, 50, 0, nullptr}, {50, 250, 0, nullptr}, false, 2, &count, points);
    EXPECT_EQ(count, 2u);
    // (250, 250) lies in the notch of the L, off the mesh, so the count drops to 0.
    PathEngineFindPath(bridge.Get(), {250, 250, 0, nullptr}, {50, 250, 0, nullptr}, false, 8, &count, points);
    EXPECT_EQ(count, 0u);
}

TEST_F(PathEngineTest, RefusedMeshesReachTheErrorHandler) {
    LogCapture log;
    // In order: a bare tag followed by zeros, an index 7 with only three vertices, a polygon of
    // two corners, and an x of 70000.
    const MapGenBytes bad[] = {
        MapGenBytes{'T', 'O', 'K', '2', 0, 0, 0, 0, 0, 0, 0, 0},
        MapGenPathEngineMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 7}}),
        MapGenPathEngineMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}}),
        MapGenPathEngineMesh({{0, 0, 0}, {70000, 0, 0}, {1, 1, 0}}, {{0, 1, 2}}),
    };
    for (const MapGenBytes &mesh : bad) {
        EXPECT_FALSE(PathEngineBridgeCreateWithMesh((u32)mesh.size(), mesh.data()));
        // A valid room short of its last byte, so that the length alone is at fault.
        MapGenBytes cut = Room(0);
        cut.resize(cut.size() - 1);
        EXPECT_FALSE(PathEngineBridgeCreateWithMesh((u32)cut.size(), cut.data()));
    }
    // Four passes with two refusals each make eight messages.
    EXPECT_EQ(log.Count("Path error (Error): "), 8u) << log.All();
    EXPECT_EQ(PlTestMeshCount(), 0u);
}

TEST_F(PathEngineTest, AbsentLibraryLeavesTheTrapezoidMaps) {
    PlTestSetLibraryPresent(false);
    const MapGenBytes mesh = Room(0);
    Bridge bridge(mesh);
    // Unlike a refused mesh, which gives null, an absent library still gives a bridge, only one
    // without a mesh.
    ASSERT_TRUE(bridge.Get());
    EXPECT_FALSE(PathEngineHasMesh(bridge.Get()));
    // The map's front ends then answer from the path maps.
    PlTestSetLibraryPresent(false);
    pathtest::CurrentFixtureMap map("square");
    const MapPoint start = {100, 100, 0, nullptr};
    const f32 move[2] = {0, 2000};
    MapPoint points[8];
    u32 count = 0;
    // MapPathDir takes no map: it works on the current one, which the fixture above has set.
    MapPathDir(&start, move, true, 8, &count, points);
    ASSERT_EQ(count, 1u);
    // The full movement would end at y = 2100; the walk stops at 1000.
    EXPECT_NEAR(points[0].y, 1000, 0.01);
}

TEST_F(PathEngineTest, MeadowWalksOnItsMesh) {
    pathtest::CurrentFixtureMap current(pathtest::BloatedWorld("meadow"));
    // The fixture keeps ownership and destroys the map at the end of the test.
    MapData *map = current.Map();
    ASSERT_TRUE(map);
    ASSERT_TRUE(PathEngineHasMesh(map->pathEngine));
    f32 altitude;
    // The eastern square rises from 0 to 120 at its east edge.
    EXPECT_TRUE(PathEngineAltitude(map->pathEngine, {1900, 0, 0, nullptr}, &altitude));
    // At x = 1900 of 2000 the rise is 0.95 * 120 = 114, negated as an altitude.
    EXPECT_NEAR(altitude, -114, 0.5);
    const MapPoint start = {0, 0, 0, nullptr};
    const f32 move[2] = {5000, 0};
    MapPoint points[8];
    u32 count = 0;
    MapPathDir(&start, move, true, 8, &count, points);
    ASSERT_EQ(count, 1u);
    // The movement asks for x = 5000 and is stopped at the east edge.
    EXPECT_NEAR(points[0].x, 2000, 1);
}

} // namespace

} // namespace pathengine_test
