#include "engine/map/path/pathapi.h"

#include "base/rtl/crc.h"
#include "engine/map/path/pathmap.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/engine/map/path/pathtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace path_test {

namespace {

using namespace pathtest;
using maptest::LogCapture;

MapPoint At(f32 x, f32 y, u32 plane = 0) {
    return {x, y, plane, nullptr};
}

// ---- point location ---------------------------------------------------------------------------------------

TEST(PathLocate, ExactBufferedAndMissing) {
    LoadedPath path("square");
    ASSERT_TRUE(path.Get());
    const MapRect rect = {-3072, -3072, 3072, 3072};
    struct Case {
        f32 x, y;
        bool onMap, walkable;
        f32 locatedX, locatedY;
    } cases[] = {
        {500, 500, true, true, 500, 500},
        // 30 units out: snapped onto the outline, kept off the corners of the wide top and bottom.
        {1030, 500, true, false, 999.99f, 500},
        {500, -30, true, false, 500, 0},
        {1030, 1030, true, false, 1000, 1000},
        // 60 units out: nothing within the buffer.
        {1060, 500, false, false, 1060, 500},
        {-60, 500, false, false, -60, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        MapPoint located;
        const PathTrapezoid *t = PathLocate(path.Get(), At(c.x, c.y), &located);
        EXPECT_EQ(t != nullptr, c.onMap);
        EXPECT_EQ(located.trapezoid, t);
        EXPECT_NEAR(located.x, c.locatedX, 1e-3);
        EXPECT_NEAR(located.y, c.locatedY, 1e-3);
        EXPECT_EQ(PathIsPointOnMap(path.Get(), At(c.x, c.y)), c.onMap);
        EXPECT_EQ(PathIsPointWalkable(path.Get(), rect, At(c.x, c.y)), c.walkable);
    }
    // A plane the path does not have holds nothing.
    MapPoint located;
    EXPECT_FALSE(PathLocate(path.Get(), At(500, 500, 1), &located));
}

TEST(PathLocate, TieRulesStillFindOneTrapezoid) {
    LoadedPath path("corridor");
    const PathMap &plane = path->staticData->map[0];
    // On the line between the first two pieces: inside neither by the strict test, found by the descent.
    EXPECT_FALSE(PathPointInTrapezoid(plane.trapezoids[0], 500, 250));
    EXPECT_FALSE(PathPointInTrapezoid(plane.trapezoids[1], 500, 250));
    EXPECT_TRUE(PathFindTrapezoid(path.Get(), 500, 250, 0));
    // On a Y node's own point (a corner) and on an X node's line (a slanted-edge test on the west wall).
    EXPECT_TRUE(PathFindTrapezoid(path.Get(), 400, 250, 0));
    EXPECT_TRUE(PathFindTrapezoid(path.Get(), 400, 600, 0));
    // Points on a slanted edge are inside; on the top line they are not.
    EXPECT_TRUE(PathPointInTrapezoid(plane.trapezoids[1], 400, 300));
    EXPECT_FALSE(PathPointInTrapezoid(plane.trapezoids[1], 500, 500));
    EXPECT_EQ(PathTrapezoidDistSq(plane.trapezoids[1], 500, 300), 0);
    EXPECT_FLOAT_EQ(PathTrapezoidDistSq(plane.trapezoids[1], 300, 300), 100 * 100);
}

TEST(PathTileMap, RasterizesTheGroundPerTile) {
    LoadedPath path("corridor");
    u32 dims[2];
    TArray<u8> tiles;
    PathGetTileMap(path.Get(), {0, 0, 960, 480}, dims, &tiles);
    ASSERT_EQ(dims[0], 10u);
    ASSERT_EQ(dims[1], 5u);
    // x 400..600 touches the columns from 384 to 672; rows above 480 lie beyond the map and are left out.
    for (u32 row = 0; row < 5; ++row)
        for (u32 column = 0; column < 10; ++column)
            EXPECT_EQ(tiles[row * 10 + column], column >= 4 && column <= 6 ? 0 : 1) << row << "," << column;
    // A trapezoid as wide as the map marks every tile and nothing past the end.
    LoadedPath square("square");
    PathGetTileMap(square.Get(), {0, 0, 960, 480}, dims, &tiles);
    for (u32 i = 0; i < tiles.Count(); ++i) EXPECT_EQ(tiles[i], 0) << i;
}

// ---- the payload
// --------------------------------------------------------------------------------------------

TEST(PathLoad, PropLayersSyncAndPlanes) {
    MapGenPathFixture fixture;
    for (u32 i = 0; i < 4; ++i) {
        MapGenPathPlane plane;
        plane.trapezoids = {Rect(100.0f * i, 0, 100.0f * i + 50, 50)};
        fixture.planes.push_back(plane);
    }
    fixture.props = {9, 5, 5, 7};
    fixture.mismatch = 1;
    LoadedPath path(fixture);
    ASSERT_TRUE(path.Get());
    EXPECT_EQ(PathGetPlaneCount(path.Get()), 4u);
    EXPECT_EQ(path->staticData->trapezoidTotal, 4u);
    EXPECT_FALSE(PathIsInSync(path.Get()));
    struct Case {
        u32 plane;
        i32 prop, layer;
    } cases[] = {{0, -1, -1}, {1, 5, 0}, {2, 5, 1}, {3, 7, 0}};
    for (const Case &c : cases) {
        i32 prop, layer;
        PathGetProp(path.Get(), c.plane, &prop, &layer);
        EXPECT_EQ(prop, c.prop) << c.plane;
        EXPECT_EQ(layer, c.layer) << c.plane;
        if (c.plane) EXPECT_EQ(PathFindPropPlane(path.Get(), c.prop, c.layer), c.plane);
    }
    EXPECT_EQ(PathFindPropPlane(path.Get(), 6, 0), 0u);
    // Planes come from the server: one the map lacks is answered as the ground, with a warning.
    LogCapture log;
    i32 prop, layer;
    PathGetProp(path.Get(), 40, &prop, &layer);
    EXPECT_EQ(prop, -1);
    EXPECT_EQ(layer, -1);
    EXPECT_EQ(log.Count("PathGetProp: Map=40 (guid=00000001-00000002-00000003-00000004)"), 1u);
    // The trapezoids of every plane carry one global index, in load order.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(path->staticData->map[i].trapezoids[0].index, i);
}

// The byte offset of a plane record's payload in a Bloated payload (first plane, records in their order).
size_t PlaneRecordPayload(const MapGenBytes &bytes, u32 tag) {
    auto u32At = [&](size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (u32)bytes[at + 3] << 24;
    };
    size_t at = 12;
    at += 5 + u32At(at + 1); // record 7
    at += 5 + 4;             // record 8 and the plane count
    const u32 startCount = u32At(at + 5);
    while (bytes[at] != tag) {
        const u32 length = bytes[at] == 11 ? 8 * startCount : u32At(at + 1);
        at += 5 + length;
    }
    return at + 5;
}

void Poke32(MapGenBytes *bytes, size_t at, u32 value) {
    for (u32 i = 0; i < 4; ++i) (*bytes)[at + i] = (u8)(value >> (8 * i));
}

TEST(PathLoad, CorruptPayloadsFailWithoutHarm) {
    const MapGenBytes bridge = MapGenPathBloatedPayload(Fixture("bridge"));
    ASSERT_TRUE(LoadedPath(bridge).Get());
    std::vector<std::pair<std::string, MapGenBytes>> cases;
    auto poke = [&](const char *what, u32 tag, size_t offset, u32 value) {
        MapGenBytes bytes = bridge;
        Poke32(&bytes, PlaneRecordPayload(bytes, tag) + offset, value);
        cases.push_back({what, bytes});
    };
    poke("neighbour beyond the plane", 2, 0, 6);
    poke("vertex beyond the plane", 4, 0, 999);
    poke("child beyond its range", 4, 8, 0x80000000 + 50);
    poke("Y child beyond its range", 5, 4, 0x40000000 + 50);
    poke("X child beyond its range", 5, 8, 70);
    poke("sink beyond the plane", 6, 0, 6);
    poke("reference beyond the plane", 10, 0, 6);
    {
        MapGenBytes bytes = bridge;
        bytes[PlaneRecordPayload(bytes, 2) + 16] = 7; // portalLeft of the first trapezoid: 7 of 2
        bytes[PlaneRecordPayload(bytes, 2) + 17] = 0;
        cases.push_back({"portal index beyond the plane", bytes});
    }
    {
        MapGenBytes bytes = bridge;
        bytes[PlaneRecordPayload(bytes, 9) + 2] = 5; // the first portal's references from 5 on
        cases.push_back({"portal references beyond the plane", bytes});
    }
    {
        MapGenPathFixture f = Fixture("bridge");
        f.planes[1].portals[1].pairId = 9;
        cases.push_back({"a portal without its pair", MapGenPathBloatedPayload(f)});
        f = Fixture("bridge");
        f.planes[1].portals[1].pairId = 1;
        cases.push_back({"two portals of a plane share a pair id", MapGenPathBloatedPayload(f)});
        f = Fixture("bridge");
        f.planes[1].portals[0].other = 1;
        cases.push_back({"a portal into its own plane", MapGenPathBloatedPayload(f)});
        f = Fixture("bridge");
        f.props = {0, 5, 6};
        cases.push_back({"more props than planes", MapGenPathBloatedPayload(f)});
        f = Fixture("bridge");
        f.planes.clear();
        f.props.clear();
        cases.push_back({"no planes", MapGenPathBloatedPayload(f)});
        f = Fixture("square");
        f.grid = MapGenPathGridPayload(MAPGEN_PATH_FIXTURE_CELLS, MAPGEN_PATH_FIXTURE_CELLS, {{{0, 0, 5}}});
        f.grid[4] = 0; // one obstacle listed, none stored
        cases.push_back({"obstacles beyond the grid", MapGenPathBloatedPayload(f)});
    }
    {
        MapGenBytes bytes = bridge;
        bytes[4] = 11;
        cases.push_back({"version 11", bytes});
        bytes = bridge;
        bytes[0] ^= 1;
        cases.push_back({"wrong magic", bytes});
        bytes = bridge;
        Poke32(&bytes, PlaneRecordPayload(bytes, 0) + 8, 0x10000000); // trapezoid count
        cases.push_back({"counts beyond the payload", bytes});
    }
    for (const auto &c : cases) {
        LogCapture log;
        EXPECT_FALSE(LoadedPath(c.second).Get()) << c.first;
        EXPECT_EQ(log.Count("Path: corrupt payload"), 1u) << c.first << "\n" << log.All();
    }
    // Every truncation fails.
    for (size_t length = 0; length < bridge.size(); ++length)
        EXPECT_FALSE(LoadedPath(MapGenBytes(bridge.begin(), bridge.begin() + length)).Get()) << length;
}

// The grid's cells lie over the map's rectangle: one of other dimensions would place its circles elsewhere.
TEST(PathLoad, ObstacleGridMustCoverTheMapRectangle) {
    const u32 n = MAPGEN_PATH_FIXTURE_CELLS;
    struct Case {
        u32 width, height;
        const char *logged; // null: it loads
    } cases[] = {
        {n, n, nullptr},
        {n - 1, n, "the obstacle grid has 5 x 6 cells, the map's rectangle 6 x 6"},
        {n, n + 1, "the obstacle grid has 6 x 7 cells, the map's rectangle 6 x 6"},
        {0, 0, "the obstacle grid has 0 x 0 cells, the map's rectangle 6 x 6"},
    };
    for (const Case &c : cases) {
        MapGenPathFixture f = Fixture("square");
        f.grid = MapGenPathGridPayload(c.width, c.height, {});
        LogCapture log;
        LoadedPath path(f);
        EXPECT_EQ(path.Get() != nullptr, !c.logged) << c.width << " x " << c.height;
        if (c.logged) EXPECT_EQ(log.Count(c.logged), 1u) << log.All();
    }
    // A map with the grid of another rectangle is refused on load.
    MapGenPathFixture f = Fixture("square");
    f.grid = MapGenPathGridPayload(2, 2, {});
    EnsurePathRegistered();
    const MapGenBytes file = MapGenPathFixtureMap(f, u"grid.map");
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    LogCapture log;
    MapData *map =
        MapDataLoad(MAP_TYPE_CLIENT, u"grid.map", nullptr, (u32)file.size(), file.data(), &progress);
    EXPECT_FALSE(map && map->path);
    if (map) MapDataDestroy(map);
    EXPECT_EQ(log.Count("the obstacle grid has 2 x 2 cells, the map's rectangle 6 x 6"), 1u) << log.All();
}

TEST(PathLoad, UnpublishedSequenceIsLoggedAndLoads) {
    LogCapture log;
    LoadedPath path(MapGenPathBloatedPayload(Fixture("square"), 0xFFFFFFFF));
    EXPECT_TRUE(path.Get());
    EXPECT_EQ(log.Count("sequence of an unpublished save"), 1u);
}

// ---- obstacles
// ---------------------------------------------------------------------------------------------

TEST(PathObstacles, PointTestAndFirstContact) {
    // 6 x 6 cells over the map; a circle of radius 10 at (500, 500) lies in column 3, row 2.
    const MapRect rect = {-3072, -3072, 3072, 3072};
    std::vector<std::vector<MapGenObstacle>> cells(36);
    cells[2 * 6 + 3] = {{500, 500, 10}};
    MapGenPathFixture fixture = Fixture("square");
    fixture.grid = MapGenPathGridPayload(6, 6, cells);
    LoadedPath path(fixture);
    ASSERT_TRUE(path.Get());
    const PathObstacleGrid &grid = path->staticData->grid;
    EXPECT_TRUE(PathPointInObstacle(grid, rect, 505, 500));
    EXPECT_FALSE(PathPointInObstacle(grid, rect, 510, 500));  // on the rim
    EXPECT_FALSE(PathPointInObstacle(grid, rect, 3072, 500)); // on the map's border
    EXPECT_FALSE(PathIsPointWalkable(path.Get(), rect, At(505, 500)));
    EXPECT_TRUE(PathIsPointWalkable(path.Get(), rect, At(520, 500)));
    struct Case {
        f32 x, y, mx, my, radius, t;
    } cases[] = {
        {400, 500, 200, 0, 5, (100 - 15) / 200.0f}, // approaching
        {488, 500, 100, 0, 5, 0},                   // touching already
        {400, 500, -200, 0, 5, INFINITY},           // moving away
        {400, 500, 0, 0, 5, INFINITY},              // not moving
    };
    for (const Case &c : cases) {
        MathVec2 center;
        f32 radius;
        const f32 t =
            PathObstacleQuery(grid, rect, {c.x, c.y}, {c.mx, c.my}, c.radius, rect, &center, &radius);
        if (std::isinf(c.t)) {
            EXPECT_TRUE(std::isinf(t)) << c.x;
            EXPECT_TRUE(std::isinf(center.x));
            EXPECT_EQ(radius, 0);
        } else {
            EXPECT_NEAR(t, c.t, 1e-5) << c.x;
            EXPECT_EQ(center.x, 500);
            EXPECT_EQ(radius, 10);
        }
    }
}

// ---- the directional walk
// ---------------------------------------------------------------------------------------

struct Walk {
    u32 count;
    std::vector<MapPoint> points;
};
Walk DoWalk(PathState *path, MapPoint start, MathVec2 dir, f32 distance, bool straight, u32 maxCount = 32) {
    std::vector<MapPoint> points(maxCount);
    u32 count = 99;
    PathDir(path, start, dir, distance, straight, maxCount, &count, points.data());
    points.resize(count);
    return {count, points};
}

TEST(PathDir, WallsCornersAndNudges) {
    LoadedPath square("square");
    LoadedPath l("L");
    struct Case {
        const char *what;
        PathState *path;
        f32 x, y, dx, dy, distance;
        bool straight;
        u32 count; // 0 for any non-zero count
        f32 endX, endY;
    } cases[] = {
        // Straight up into the top wall: the nudged direction slides right for the rest of the distance.
        {"up into a wall", square.Get(), 500, 900, 0, 1, 300, false, 0, 700.1f, 1000},
        {"up into a wall, straight", square.Get(), 500, 900, 0, 1, 300, true, 1, 500.1f, 1000},
        // Into the inside corner: the wall turns against the direction, the walk stops there.
        {"inside corner", square.Get(), 500, 500, 0.6f, 0.8f, 2000, false, 0, 1000, 1000},
        // Along the foot's top wall to its end, then on through the leg to its west wall and up it.
        {"wall that ends", l.Get(), 800, 150, -0.8f, 0.6f, 1000, false, 0, 0, 483.33f},
        {"distance 0", square.Get(), 500, 500, 1, 0, 0, false, 1, 500, 500},
        {"off the map", square.Get(), 1200, 500, 1, 0, 100, false, 0, 0, 0},
        // The four axis directions are nudged.
        {"(0, 1)", square.Get(), 500, 500, 0, 1, 100, true, 1, 500.1f, 599.9999f},
        {"(0, -1)", square.Get(), 500, 500, 0, -1, 100, true, 1, 500.1f, 400.0001f},
        {"(1, 0)", square.Get(), 500, 500, 1, 0, 100, true, 1, 599.9999f, 500.1f},
        {"(-1, 0)", square.Get(), 500, 500, -1, 0, 100, true, 1, 400.0001f, 500.1f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Walk w = DoWalk(c.path, At(c.x, c.y), {c.dx, c.dy}, c.distance, c.straight);
        if (!strcmp(c.what, "off the map")) {
            EXPECT_EQ(w.count, 0u);
            continue;
        }
        ASSERT_GT(w.count, 0u);
        if (c.count) EXPECT_EQ(w.count, c.count);
        EXPECT_NEAR(w.points.back().x, c.endX, 0.01);
        EXPECT_NEAR(w.points.back().y, c.endY, 0.01);
        EXPECT_EQ(w.points.back().plane, 0u);
        EXPECT_TRUE(w.points.back().trapezoid);
    }
}

TEST(PathDir, StepLimitFailsTheWalkAndLogsOnce) {
    LoadedPath strip("strip");
    ASSERT_TRUE(strip.Get());
    PathDirResetLimitLog();
    LogCapture log;
    EXPECT_EQ(DoWalk(strip.Get(), At(50, 0.5f), {0, 1}, 1000, false).count, 0u);
    EXPECT_EQ(DoWalk(strip.Get(), At(50, 0.5f), {0, 1}, 1000, true).count, 0u);
    EXPECT_EQ(log.Count("  value < 500"), 1u) << log.All();
    // Within the limit the walk goes through.
    const Walk w = DoWalk(strip.Get(), At(50, 0.5f), {0, 1}, 400, true);
    ASSERT_EQ(w.count, 1u);
    EXPECT_NEAR(w.points[0].y, 400.5f, 0.01);
}

TEST(PathDir, PortalsAndBlockedPlanes) {
    LoadedPath bridge("bridge");
    ASSERT_TRUE(bridge.Get());
    // Across the deck: the plane changes are written where they happen.
    Walk w = DoWalk(bridge.Get(), At(100, 500), {1, 0}, 700, true);
    ASSERT_EQ(w.count, 3u);
    EXPECT_NEAR(w.points[0].x, 400, 0.01);
    EXPECT_EQ(w.points[0].plane, 1u);
    EXPECT_NEAR(w.points[1].x, 600, 0.01);
    EXPECT_EQ(w.points[1].plane, 0u);
    EXPECT_NEAR(w.points[2].x, 800, 0.01);
    // A blocked deck is a wall.
    PathSetPlaneBlocked(bridge.Get(), 1, true);
    w = DoWalk(bridge.Get(), At(100, 500), {1, 0}, 700, true);
    ASSERT_EQ(w.count, 1u);
    EXPECT_NEAR(w.points[0].x, 400, 0.01);
    EXPECT_EQ(w.points[0].plane, 0u);
    PathSetPlaneBlocked(bridge.Get(), 1, false);
    // The walk crosses a portal closed to the search.
    LoadedPath closed("closed-deck");
    w = DoWalk(closed.Get(), At(100, 500), {1, 0}, 700, true);
    EXPECT_EQ(w.count, 3u);
    // Points beyond maxCount are dropped; the walk goes on.
    w = DoWalk(bridge.Get(), At(100, 500), {1, 0}, 700, true, 2);
    EXPECT_EQ(w.count, 2u);
}

// ---- the search
// ---------------------------------------------------------------------------------------------

std::vector<MapPoint> Find(PathState *path, MapPoint start, MapPoint goal, f32 maxLength = 100000,
                           u32 maxCount = 64) {
    std::vector<MapPoint> points(maxCount);
    u32 count = 99;
    PathFind(path, start, goal, maxLength, maxCount, &count, points.data());
    points.resize(count);
    // The scratch is empty again.
    for (u32 i = 0; i < path->searchNodes.Count(); ++i) EXPECT_FALSE(path->searchNodes[i]);
    EXPECT_EQ(path->openList.Count(), 0u);
    return points;
}

struct Expected {
    f32 x, y;
    u32 plane;
};
void ExpectPoints(const std::vector<MapPoint> &points, const std::vector<Expected> &expected) {
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 0.5) << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 0.5) << i;
        EXPECT_EQ(points[i].plane, expected[i].plane) << i;
    }
}

TEST(PathFind, CorridorCornersAndPlanes) {
    LoadedPath square("square"), corridor("corridor"), l("L"), bridge("bridge");
    struct Case {
        const char *what;
        PathState *path;
        MapPoint start, goal;
        std::vector<Expected> expected;
    } cases[] = {
        {"same trapezoid", square.Get(), At(100, 100), At(900, 700), {{900, 700, 0}}},
        {"same trapezoid, goal snapped", square.Get(), At(100, 100), At(1020, 700), {{999.99f, 700, 0}}},
        {"straight corridor", corridor.Get(), At(500, 10), At(520, 990), {{520, 990, 0}}},
        {"behind a corner", l.Get(), At(100, 900), At(900, 100), {{200, 200, 0}, {900, 100, 0}}},
        {"over the deck",
         bridge.Get(),
         At(100, 100),
         At(900, 900),
         {{400, 400, 1}, {600, 600, 0}, {900, 900, 0}}},
        {"over the deck, level",
         bridge.Get(),
         At(100, 500),
         At(900, 500),
         {{400, 500, 1}, {600, 500, 0}, {900, 500, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExpectPoints(Find(c.path, c.start, c.goal), c.expected);
    }
    EXPECT_TRUE(Find(square.Get(), At(1100, 100), At(500, 500)).empty()); // start off the map
}

TEST(PathFind, ClosedPortalsBlockedPlanesAndLimits) {
    LoadedPath bridge("bridge"), closed("closed-deck"), corridor("corridor");
    // The search never crosses a portal closed to it: the straight walk toward the goal runs on to the wall.
    std::vector<MapPoint> points = Find(closed.Get(), At(100, 500), At(900, 500), 2000);
    ASSERT_FALSE(points.empty());
    EXPECT_NEAR(points.back().x, 1000, 0.01);
    // No portal leads into a blocked plane: the straight walk stops at the bank.
    PathSetPlaneBlocked(bridge.Get(), 1, true);
    points = Find(bridge.Get(), At(100, 500), At(900, 500), 2000);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].x, 400, 0.01);
    EXPECT_EQ(points[0].plane, 0u);
    PathSetPlaneBlocked(bridge.Get(), 1, false);
    // A maximum length short of the goal: the best trapezoid does not hold the goal, so the straight walk of
    // that length answers.
    points = Find(corridor.Get(), At(500, 10), At(500, 990), 300);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_NEAR(points[0].y, 310, 0.01);
    // The goal lies in a reached trapezoid beyond the length limit of the search's node.
    points = Find(corridor.Get(), At(500, 10), At(500, 300), 280);
    ExpectPoints(points, {{500, 300, 0}});
}

TEST(PathFind, MaxCountTruncates) {
    LoadedPath maze("maze");
    ASSERT_TRUE(maze.Get());
    const f32 top = 13 * 100 + 12 * 10;
    const std::vector<MapPoint> all = Find(maze.Get(), At(50, 50), At(950, top - 50));
    ASSERT_EQ(all.size(), 25u);
    const std::vector<MapPoint> first = Find(maze.Get(), At(50, 50), At(950, top - 50), 100000, 20);
    ASSERT_EQ(first.size(), 20u);
    for (u32 i = 0; i < 20; ++i) {
        EXPECT_EQ(first[i].x, all[i].x) << i;
        EXPECT_EQ(first[i].y, all[i].y) << i;
    }
}

// ---- the map's front ends
// -----------------------------------------------------------------------------------

TEST(PathFrontEnds, DistanceIsSymmetricAndCapped) {
    CurrentFixtureMap map("bridge");
    ASSERT_TRUE(map.Map() && map.Map()->path);
    struct Case {
        MapPoint a, b;
        f32 maxDistance;
        f32 expected; // < 0: compare the two orders only
    } cases[] = {
        {At(300, 300), At(300, 300), 100, 0},
        {At(300, 300), At(300.5f, 300), 100, 0.5f},
        {At(100, 500), At(900, 500), 2000, 800},
        {At(100, 500), At(900, 500), 100, 101},     // no way within the limit
        {At(100, 500), At(101, 500), 2000, 1},      // only x differs
        {At(500, 500, 1), At(100, 500), 2000, 400}, // different planes
        {At(100, 100), At(900, 900), 5000, -1},
    };
    for (const Case &c : cases) {
        const f32 ab = MapPathDistance(&c.a, &c.b, c.maxDistance, false);
        const f32 ba = MapPathDistance(&c.b, &c.a, c.maxDistance, false);
        EXPECT_EQ(ab, ba) << c.a.x << " " << c.b.x;
        EXPECT_LE(ab, c.maxDistance + 1);
        if (c.expected >= 0)
            EXPECT_NEAR(ab, c.expected, c.expected * 0.005f + 1e-3f) << c.a.x << " " << c.b.x;
    }
    // Through a blocked plane there is no way.
    PathSetPlaneBlocked(map.Map()->path, 1, true);
    const MapPoint a = At(100, 500), b = At(900, 500);
    EXPECT_EQ(MapPathDistance(&a, &b, 3000, false), 3001);
    PathSetPlaneBlocked(map.Map()->path, 1, false);
}

TEST(PathFrontEnds, FindDirAndWalkability) {
    CurrentFixtureMap map("L");
    MapPoint points[16];
    u32 count = 0;
    const MapPoint start = At(100, 900), near = At(100.0001f, 900);
    MapPathFind(&start, &near, 1000, 16, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, near.x);
    // A goal in sight: the straight walk, ending on the goal itself.
    const MapPoint inSight = At(150, 300);
    MapPathFind(&start, &inSight, 1000, 16, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].x, 150);
    EXPECT_EQ(points[0].y, 300);
    // Around the corner: the search.
    const MapPoint behind = At(900, 100);
    MapPathFind(&start, &behind, 5000, 16, &count, points);
    ASSERT_EQ(count, 2u);
    EXPECT_NEAR(points[0].x, 200, 0.5);
    const f32 zero[2] = {0, 0}, move[2] = {0, -300};
    MapPathDir(&start, zero, false, 16, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(points[0].y, 900);
    MapPathDir(&start, move, true, 16, &count, points);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(points[0].y, 599.5f, 0.01);
    const MapPoint wall = At(500, 500), outside = At(230, 500);
    EXPECT_TRUE(MapIsPointWalkable(&start));
    EXPECT_FALSE(MapIsPointWalkable(&wall));
    EXPECT_FALSE(MapIsPointOnPathMap(&wall));
    EXPECT_FALSE(MapIsPointWalkable(&outside));
    EXPECT_TRUE(MapIsPointOnPathMap(&outside));
    EXPECT_TRUE(MapPathIsInSync());
}

TEST(PathFrontEnds, PropPlanesOpenAndClose) {
    CurrentFixtureMap map("bridge");
    static const PathPropsProcs s_props{[](u32 key) { return key == 77 ? 5 : -1; }, nullptr, nullptr};
    g_pathPropsSeam.Register(&s_props);
    MapSetPropPathPlane(77, 0, 0);
    EXPECT_TRUE(PathIsPlaneBlocked(map.Map()->path, 1));
    MapSetPropPathPlane(77, 0, 1);
    EXPECT_FALSE(PathIsPlaneBlocked(map.Map()->path, 1));
    // Another prop, or a layer without a plane: nothing changes.
    MapSetPropPathPlane(78, 0, 0);
    MapSetPropPathPlane(77, 3, 0);
    EXPECT_FALSE(PathIsPlaneBlocked(map.Map()->path, 1));
    g_pathPropsSeam.Register(nullptr);
}

// ---- the bloat
// ------------------------------------------------------------------------------------------------

MapGenBytes s_builtPlanes, s_builtGrid;
const PathBuildProcs s_builder{[](const MapBloatState *, u32, u32, u32, const MathVec2 *, MsProgress *,
                                  TArray<u8> *planes, TArray<u16> *props) {
                                   planes->AddCount(s_builtPlanes.data(), (u32)s_builtPlanes.size());
                                   props->Add(0);
                                   return true;
                               },
                               [](const MapBloatState *, TArray<u8> *grid) {
                                   grid->AddCount(s_builtGrid.data(), (u32)s_builtGrid.size());
                                   return true;
                               }};

TEST(PathBloat, CheckValueDecidesTheSync) {
    s_builtPlanes = MapGenPathPlanesPayload(Fixture("square").planes);
    s_builtGrid = MapGenPathGridPayload(MAPGEN_PATH_FIXTURE_CELLS, MAPGEN_PATH_FIXTURE_CELLS, {});
    const u32 check = CrcCompute(0, s_builtPlanes.data(), (u32)s_builtPlanes.size()) ^
                      CrcCompute(0, s_builtGrid.data(), (u32)s_builtGrid.size());
    const PathBuildProcs *saved = g_pathBuildSeam.IsRegistered() ? g_pathBuildSeam.Get() : nullptr;
    g_pathBuildSeam.Register(&s_builder);
    for (const u32 expected : {check, check ^ 1}) {
        const MapGenBytes stripped = MapGenPathStrippedPayload({{500, 500}, {10, 20}}, expected, 7);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        TArray<u8> bloated;
        MapBloatState state{};
        ASSERT_TRUE(PathBloat(3, &state, 0, (u32)stripped.size(), stripped.data(), &progress, &bloated));
        LoadedPath path(MapGenBytes(bloated.Ptr(), bloated.Ptr() + bloated.Count()));
        ASSERT_TRUE(path.Get());
        EXPECT_EQ(PathIsInSync(path.Get()), expected == check);
        EXPECT_EQ(bloated[8], 7); // the sequence goes along
        EXPECT_TRUE(PathIsPointOnMap(path.Get(), At(500, 500)));
        // Short Stripped payloads fail.
        for (u32 length = 0; length < stripped.size(); ++length) {
            TArray<u8> out;
            EXPECT_FALSE(PathBloat(3, &state, 0, length, stripped.data(), &progress, &out)) << length;
        }
    }
    g_pathBuildSeam.Register(saved);
}

TEST(PathBloat, WorldsWithoutTheBuilderLoadWithoutPlanes) {
    EnsurePathRegistered();
    g_pathBuildSeam.Register(nullptr);
    CurrentFixtureMap current(BloatedWorld("bridge"));
    g_pathBuildSeam.Register(PathBuilder());
    MapData *map = current.Map();
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->path);
    EXPECT_EQ(PathGetPlaneCount(map->path), 0u);
    EXPECT_EQ(map->path->staticData->startPoints.Count(), 2u);
    EXPECT_FALSE(PathIsPointOnMap(map->path, At(-3000, 0)));
    const MapPoint point = At(-3000, 0);
    EXPECT_FALSE(MapIsPointWalkable(&point));
}

} // namespace

} // namespace path_test
