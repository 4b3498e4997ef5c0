// The terrain's queries over small hand-made height fields: altitude under a disc on the grid and on the
// drawn mesh, segment and ray crossings, normals and the vertex-grid conversions.
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace trnquery_test {

using HeightFn = std::function<f32(u32 col, u32 row)>;

// A 64 x 64-cell terrain over (0, 0)-(6144, 6144) with the given heights.
TrnTerrain *MakeTerrain(const HeightFn &height, u32 flags = 0) {
    // There are 64 cells but 65 vertices a side, so both loops run to 64 inclusive. Each cell is
    // 6144 / 64 = 96 world units wide. The caller owns the returned terrain and ends it with
    // TrnTerrainDestroy.
    TrnTerrain *terrain = TrnTerrainCreate({64, 64}, {0, 0, 6144, 6144}, flags);
    for (u32 row = 0; row <= 64; ++row)
        for (u32 col = 0; col <= 64; ++col) terrain->mapMgr.heights.At(col, row) = height(col, row);
    // The heights went straight into the grid, so the ranges derived from them are refreshed
    // before a query runs.
    TrnHeightRangeUpdateAll(&terrain->mapMgr);
    return terrain;
}

// World x of a column, world y of a row.
f32 X(f32 col) {
    return 96 * col;
}
f32 Y(f32 row) {
    // Rows count southward while world y grows northward: row 0 lies at y 6144, row 10 at 5184 and
    // row 64 at 0.
    return 6144 - 96 * row;
}

// Z points down, so the highest ground under a disc has the smallest z. On the eastward rise that
// is the disc's east rim: centre 1000 with radius 50 reads x = 1050, giving -10 * 1050 / 96 =
// -109.4. With the centre at -30 the rim still reaches x = 20, so the query succeeds.
TEST(TrnQueryAltitude, Table) {
    const HeightFn flat = [](u32, u32) { return -100.0f; };
    // z falls by 10 a cell eastward: the ground rises to the east.
    const HeightFn eastUp = [](u32 col, u32) { return -10.0f * (f32)col; };
    // Positive heights lie below z = 0, which is why the floor case expects altitude 0 and a
    // straight-up normal.
    const HeightFn positive = [](u32 col, u32 row) { return 50.0f + (f32)(col + row); };
    struct Case {
        const char *name;
        const HeightFn *height;
        u32 flags;
        f32 x, y, radius;
        bool found;
        f32 altitude;
        MathVec3 normal;
    } cases[] = {
        {"level ground", &flat, 0, 1000, 1000, 50, true, -100, {0, 0, -1}},
        {"level ground, wide disc", &flat, 0, 3000, 3000, 400, true, -100, {0, 0, -1}},
        {"rim point 50 east", &eastUp, 0, 1000, 1000, 50, true, -10.0f * 1050 / 96, {0.1f, 0, -0.96f}},
        {"radius 0 is radius 1", &eastUp, 0, 1000, 1000, 0, true, -10.0f * 1001 / 96, {0.1f, 0, -0.96f}},
        {"centre off the west edge", &eastUp, 0, -30, 1000, 50, true, -10.0f * 20 / 96, {0.1f, 0, -0.96f}},
        {"floor above positive heights", &positive, TRN_MAP_FLAG_FLOOR, 1000, 1000, 50, true, 0, {0, 0, -1}},
        {"outside the world", &flat, 0, -500, 1000, 50, false, 0, {9, 9, 9}},
    };
    for (const Case &c : cases) {
        TrnTerrain *terrain = MakeTerrain(*c.height, c.flags);
        // The starting values show what a miss writes: the case outside the world expects the
        // altitude set to 0 but the normal still at {9, 9, 9}.
        f32 altitude = 7;
        MathVec3 normal = {9, 9, 9};
        EXPECT_EQ(TerrainQueryAltitude(terrain, {c.x, c.y, c.radius}, &altitude, &normal), c.found) << c.name;
        EXPECT_NEAR(altitude, c.altitude, 0.05f) << c.name;
        // An x of 0.1f in the table is a marker for the eastward rise, not an expected value. The
        // exact comparison works because both sides are the same literal; a new case on that slope
        // must use it too.
        if (c.normal.x != 0.1f) {
            EXPECT_NEAR(normal.x, c.normal.x, 1e-2f) << c.name;
            EXPECT_NEAR(normal.y, c.normal.y, 1e-2f) << c.name;
            EXPECT_NEAR(normal.z, c.normal.z, 1e-2f) << c.name;
        } else {
            // The unit normal of the eastward rise leans west: (-10, 0, -96) normalised.
            const f32 len = std::sqrt(10.0f * 10 + 96.0f * 96);
            // The length is sqrt(100 + 9216) = 96.52, so the expected normal is about (-0.104, 0,
            // -0.995).
            EXPECT_NEAR(normal.x, -10 / len, 1e-2f) << c.name;
            EXPECT_NEAR(normal.z, -96 / len, 1e-2f) << c.name;
        }
        TrnTerrainDestroy(terrain);
    }
}

// Without chunk records the mesh form reads the grid: both forms agree on a rough field.
TEST(TrnQueryAltitude, MeshFormWithoutChunksMatchesGrid) {
    // The fixed seed keeps the field and the circles the same from run to run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<f32> h(-300, 0);
    std::vector<f32> heights(65 * 65);
    for (f32 &v : heights) v = h(random);
    TrnTerrain *terrain = MakeTerrain([&](u32 col, u32 row) { return heights[row * 65 + col]; });
    // Centres reach 100 units past each edge, so the comparison also covers discs partly or wholly
    // off the terrain.
    std::uniform_real_distribution<f32> at(-100, 6244), radius(0, 400);
    for (u32 i = 0; i < 200; ++i) {
        const MathCircle circle = {at(random), at(random), radius(random)};
        // The two outputs start at different values and are compared even after a miss, so two
        // calls that both left their output alone would fail.
        f32 grid = 1, mesh = 2;
        const bool gridFound = TerrainQueryAltitude(terrain, circle, &grid, nullptr);
        EXPECT_EQ(TerrainQueryAltitudeMesh(terrain, circle, &mesh), gridFound);
        EXPECT_FLOAT_EQ(grid, mesh) << circle.x << "," << circle.y << " r " << circle.radius;
    }
    TrnTerrainDestroy(terrain);
}

// The result t is the fraction of the segment before the crossing. From z -1000 to 1000, ground at
// -100 is met after 900 of 2000, or 0.45. Ground at 300 gives 0.65, but the floor at z = 0 comes
// first and gives 0.5.
TEST(TrnQueryIntersect, SegmentsAndRays) {
    const HeightFn flat = [](u32, u32) { return -100.0f; };
    const HeightFn deep = [](u32, u32) { return 300.0f; };
    struct Case {
        const char *name;
        const HeightFn *height;
        u32 flags;
        MathVec3 start, end;
        bool hit;
        f32 t;
    } cases[] = {
        {"down through level ground", &flat, 0, {1000, 1000, -1000}, {1010, 1000, 1000}, true, 900.0f / 2000},
        {"up from below is ignored", &flat, 0, {1010, 1000, 1000}, {1000, 1000, -1000}, false, 0},
        {"the floor above deep ground",
         &deep,
         TRN_MAP_FLAG_FLOOR,
         {1000, 1000, -1000},
         {1010, 1000, 1000},
         true,
         0.5f},
        {"without the floor the ground",
         &deep,
         0,
         {1000, 1000, -1000},
         {1010, 1000, 1000},
         true,
         1300.0f / 2000},
        {"projection off the terrain",
         &flat,
         TRN_MAP_FLAG_FLOOR,
         {-900, 1000, -1000},
         {-800, 1000, 1000},
         false,
         -1},
    };
    for (const Case &c : cases) {
        TrnTerrain *terrain = MakeTerrain(*c.height, c.flags);
        f32 t = -1;
        EXPECT_EQ(TerrainIntersectSegment(terrain, c.start, c.end, &t), c.hit) << c.name;
        // A miss with t = -1 in the table also checks that the output keeps its starting value; a
        // miss with t = 0 leaves it unchecked.
        if (c.hit || c.t < 0) EXPECT_NEAR(t, c.t, 1e-3f) << c.name;
        TrnTerrainDestroy(terrain);
    }
    TrnTerrain *terrain = MakeTerrain(flat);
    // The length goes in as the farthest distance allowed and comes back as the distance to the
    // hit: -100 - (-39000) = 38900.
    f32 length = 100000;
    ASSERT_TRUE(TerrainIntersectRay(terrain, {2000, 2000, -39000}, {0, 0, 1}, &length));
    EXPECT_NEAR(length, 38900, 1);
    // The hit overwrote the length, so it is reset. The next ray would need 40900 units, within
    // the 100000 passed in but past the query's own limit, and a miss must leave the length as it
    // was.
    length = 100000;
    EXPECT_FALSE(TerrainIntersectRay(terrain, {2000, 2000, -41000}, {0, 0, 1}, &length)) << "beyond 40000";
    EXPECT_EQ(length, 100000);
    TrnTerrainDestroy(terrain);
}

TEST(TrnQueryNormal, PointAndDisc) {
    // A cell at column 10, row 10 with distinct corner heights.
    const HeightFn field = [](u32 col, u32 row) {
        return (f32)(col * col) * 0.5f - (f32)(row * 3 * col) * 0.1f;
    };
    TrnTerrain *terrain = MakeTerrain(field);
    // The corner heights come to 20, 27.5, 17 and 24.2.
    const f32 nw = field(10, 10), ne = field(11, 10), sw = field(10, 11), se = field(11, 11);
    auto unit = [](MathVec3 v) {
        const f32 l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return MathVec3{v.x / l, v.y / l, v.z / l};
    };
    // Each vector is the height change eastward, the change northward and minus the cell width;
    // the negative z makes it point up. The first takes the north and west edges, (7.5, 3, -96)
    // before scaling, the second the south and east edges.
    const MathVec3 nwTriangle = unit({ne - nw, nw - sw, -96}), seTriangle = unit({se - sw, ne - se, -96});
    struct Case {
        const char *name;
        f32 east, south;
        MathVec3 expected;
    } cases[] = {{"near the north-east corner", 90, 5, seTriangle},
                 {"near the south-west corner", 5, 90, nwTriangle},
                 {"on the north-west to south-east diagonal", 40, 40, nwTriangle}};
    for (const Case &c : cases) {
        MathVec3 n;
        TerrainQueryPointNormal(terrain, {X(10) + c.east, Y(10) - c.south}, &n);
        EXPECT_NEAR(n.x, c.expected.x, 1e-2f) << c.name;
        EXPECT_NEAR(n.y, c.expected.y, 1e-2f) << c.name;
        EXPECT_NEAR(n.z, c.expected.z, 1e-2f) << c.name;
    }
    // A disc of radius 96 on a vertex weights that vertex alone.
    MathVec3 disc;
    TerrainQueryNormal(terrain, {X(20), Y(20), 96}, &disc);
    // The differences here span two cells, from one neighbour to the opposite one, hence 192
    // instead of 96. Before scaling the vector is (28, 12, -192).
    const MathVec3 vertex = unit({field(21, 20) - field(19, 20), field(20, 19) - field(20, 21), -192});
    EXPECT_NEAR(disc.x, vertex.x, 1e-2f);
    EXPECT_NEAR(disc.y, vertex.y, 1e-2f);
    EXPECT_NEAR(disc.z, vertex.z, 1e-2f);
    TrnTerrainDestroy(terrain);

    TrnTerrain *level = MakeTerrain([](u32, u32) { return 5.0f; });
    TerrainQueryNormal(level, {3000, 3000, 500}, &disc);
    EXPECT_NEAR(disc.z, -1, 5e-3f);
    TerrainQueryPointNormal(level, {6144, 0}, &disc);
    EXPECT_NEAR(disc.z, -1, 5e-3f) << "the far corner reads the last cell";
    TrnTerrainDestroy(level);
}

// A point snaps to the nearest vertex if it lies no more than about half a cell, 48 units, beyond
// the edge: x = -40 gives column 0 and -50 fails. For y = 3000 the row is (6144 - 3000) / 96 =
// 32.75, rounded to 33.
TEST(TrnQueryGrid, VertexConversions) {
    TrnTerrain *terrain = MakeTerrain([](u32, u32) { return 0.0f; });
    struct Nearest {
        f32 x, y;
        bool ok;
        u32 col, row;
    } nearest[] = {{-40, 3000, true, 0, 33},
                   {-50, 3000, false, 0, 0},
                   {6144 + 47, 0, true, 64, 64},
                   {1000, 6144 + 49, false, 0, 0}};
    for (const Nearest &c : nearest) {
        TrnCoord v = {99, 99};
        EXPECT_EQ(TerrainNearestVertex(terrain, {c.x, c.y}, &v), c.ok) << c.x << "," << c.y;
        if (c.ok) {
            EXPECT_EQ(v.x, c.col);
            EXPECT_EQ(v.y, c.row);
        }
    }
    TrnRect rect;
    TrnCoord centre, size;
    ASSERT_TRUE(TerrainWorldRectToVertexRect(terrain, {1000, 1000, 1500, 1300}, 4, &rect, &centre, &size));
    for (u32 v : {rect.x0, rect.y0}) EXPECT_EQ(v % 4, 0u);
    for (u32 v : {rect.x1, rect.y1}) EXPECT_TRUE(v % 4 == 0 || v == 64u);
    EXPECT_EQ(centre.x, 13u); // 1250 snaps to 1248
    EXPECT_EQ(size.x, 7u);    // 10 .. 16
    // This rectangle runs past the north-east corner and must be clipped; the centre and size
    // outputs may be null.
    ASSERT_TRUE(TerrainWorldRectToVertexRect(terrain, {6000, 6000, 7000, 7000}, 1, &rect, nullptr, nullptr));
    EXPECT_LE(rect.x1, 65u);
    TerrainGetVertexRect(terrain, &rect);
    // The upper bound is exclusive: 65 is one past the last vertex column, 64.
    EXPECT_EQ(rect.x1, 65u);
    MathVec2 element;
    TerrainGetElementSize(TRN_ELEMENT_CELL, &element);
    EXPECT_EQ(element.x, 96);
    EXPECT_FALSE(TerrainIsPointLit(terrain, {1000, 1000})) << "no chunk, no light map";
    TrnTerrainDestroy(terrain);
}

} // namespace trnquery_test
