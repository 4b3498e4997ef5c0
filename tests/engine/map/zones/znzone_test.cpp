// Zone polygons: the BSP's inside tests on a square, a triangle and a concave L, and the 2-bit coverage
// cells and chunk answers computed from them.
#include "tests/engine/map/zones/zonestestutil.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using zonestest::MAP_RECT;

// Builds zones from small polygons in a ZoneStore and checks the answers for points, segments,
// circles, cells and chunks. Zones are added to one store, so a query has to work from its own
// zone's tree and coverage while others lie beside it. The coverage codes seen here are 0 for a
// cell no edge touches and that is not inside, 1 for a border cell and 3 for a cell wholly inside;
// cells are 192 units wide. A store has to be initialised with the map's rectangle before a zone
// is created and destroyed after the last query.
struct Shape {
    const char *name;
    std::vector<MathVec2> vertices; // clockwise
};

const Shape SQUARE = {"square", {{0, 0}, {0, 768}, {768, 768}, {768, 0}}};
// The slanted edge is the line x + y = 600, so (100, 100) is inside and (400, 400), with a sum of
// 800, is outside.
const Shape TRIANGLE = {"triangle", {{0, 0}, {0, 600}, {600, 0}}};
// The vertex (384, 384) turns inward, leaving the quarter with both x and y above 384 outside. A
// test that handled only convex polygons would pass the other two shapes and fail here.
const Shape ELL = {"L", {{0, 0}, {0, 768}, {384, 768}, {384, 384}, {768, 384}, {768, 0}}};

struct StoreFixture : ::testing::Test {
    ZoneStore store;
    void SetUp() override { ZoneStoreInit(&store, MAP_RECT); }
    void TearDown() override { ZoneStoreDestroy(&store, nullptr); }
    // Adds another zone to the fixture's store on each call. Nothing is released singly; TearDown
    // drops the whole store, so the returned pointer is good only within the test.
    IZones::Zone *Make(const std::vector<MathVec2> &v) {
        return ZoneCreate(&store, nullptr, 0, (u32)v.size(), v.data(), 0, 0, (u32)-1, nullptr);
    }
};

// The cases sit close to the edges on purpose: for the L, (390, 390) is just inside the notch and
// so outside the zone, while (380, 390) is still in the upright arm.
TEST_F(StoreFixture, PointSegmentAndCircleTests) {
    const struct {
        const Shape *shape;
        MathVec2 point;
        bool inside;
    } points[] = {
        {&SQUARE, {384, 384}, true}, {&SQUARE, {-10, 384}, false},  {&SQUARE, {800, 384}, false},
        {&SQUARE, {1, 767}, true},   {&TRIANGLE, {100, 100}, true}, {&TRIANGLE, {400, 400}, false},
        {&TRIANGLE, {-1, 1}, false}, {&ELL, {200, 600}, true},      {&ELL, {600, 600}, false},
        {&ELL, {600, 200}, true},    {&ELL, {390, 390}, false},     {&ELL, {380, 390}, true},
    };
    for (const auto &c : points) {
        IZones::Zone *zone = Make(c.shape->vertices);
        EXPECT_EQ(ZonePointInside(&store, zone, c.point), c.inside)
            << c.shape->name << " (" << c.point.x << ", " << c.point.y << ")";
    }
    // The second pair is an offset from the start, not an end point: the L's (100, 600) with (600,
    // 0) ends at (700, 600) in the notch, so part of it is inside but not all.
    const struct {
        const Shape *shape;
        MathVec2 start, vector;
        bool some, all;
    } segments[] = {
        {&SQUARE, {100, 100}, {500, 0}, true, true},     {&SQUARE, {100, 100}, {1000, 0}, true, false},
        {&SQUARE, {-500, 900}, {2000, 0}, false, false}, {&ELL, {100, 600}, {600, 0}, true, false},
        {&ELL, {500, 500}, {200, 100}, false, false},    {&ELL, {100, 100}, {600, 200}, true, true},
        {&TRIANGLE, {50, 50}, {600, 600}, true, false},
    };
    for (const auto &c : segments) {
        IZones::Zone *zone = Make(c.shape->vertices);
        bool some, all;
        ZoneSegmentCrossing(&store, zone, c.start, c.vector, &some, &all);
        EXPECT_EQ(some, c.some) << c.shape->name << " from " << c.start.x << "," << c.start.y;
        EXPECT_EQ(all, c.all) << c.shape->name << " from " << c.start.x << "," << c.start.y;
    }
    // The whole disc has to fit, not just its centre: from (384, 384) the square's edges are 384
    // away, so radius 300 passes and 390 fails. In the triangle (150, 150) is 150 from both legs,
    // so 50 passes and 200 fails.
    const struct {
        const Shape *shape;
        MathVec2 centre;
        f32 radius;
        bool inside;
    } circles[] = {
        {&SQUARE, {384, 384}, 300, true},  {&SQUARE, {384, 384}, 390, false},
        {&SQUARE, {100, 384}, 120, false}, {&ELL, {192, 192}, 100, true},
        {&ELL, {192, 192}, 200, false},    {&ELL, {600, 600}, 10, false},
        {&TRIANGLE, {150, 150}, 50, true}, {&TRIANGLE, {150, 150}, 200, false},
    };
    for (const auto &c : circles) {
        IZones::Zone *zone = Make(c.shape->vertices);
        EXPECT_EQ(ZoneCircleInside(&store, zone, c.centre, c.radius), c.inside)
            << c.shape->name << " r " << c.radius;
    }
    // Both stacks belong to the store that all the queries above shared, so each query has to take
    // off whatever it put there.
    EXPECT_EQ(store.nodeStack.Count(), 0u);
    EXPECT_EQ(store.segmentStack.Count(), 0u);
}

TEST_F(StoreFixture, SameShapeBuildsTheSameTree) {
    IZones::Zone *a = Make(ELL.vertices);
    // Counting from bspRoot to the end works only while this zone is the newest in the store, so
    // it has to come before the next Make.
    const u32 nodes = store.nodes.Count() - a->bspRoot;
    IZones::Zone *b = Make(ELL.vertices);
    // An ASSERT, because the loop below indexes both trees by the same count and could run past
    // the second one if it were shorter.
    ASSERT_EQ(store.nodes.Count() - b->bspRoot, nodes);
    for (u32 i = 0; i < nodes; ++i) {
        const ZoneBspNode &x = store.nodes[a->bspRoot + i], &y = store.nodes[b->bspRoot + i];
        EXPECT_EQ(x.origin.x, y.origin.x);
        EXPECT_EQ(x.direction.y, y.direction.y);
        // Only the signs of front and back are compared, since the two trees lie at different
        // places in the node array.
        EXPECT_EQ(x.front < 0, y.front < 0);
        EXPECT_EQ(x.back < 0, y.back < 0);
    }
    // A triangle's tree holds its three edges.
    IZones::Zone *t = Make(TRIANGLE.vertices);
    EXPECT_EQ(store.nodes.Count() - t->bspRoot, 3u);
}

// The codes of a zone's cells, row by row from y0.
std::vector<std::vector<u32>> Codes(const ZoneStore &store, const IZones::Zone *zone) {
    std::vector<std::vector<u32>> rows;
    // The rectangle is held in cells as x0, y0, x1, y1 with the upper ends excluded.
    // ZoneCoverageCell takes map cell coordinates, not offsets within the rectangle.
    for (i32 j = zone->coverage[1]; j < zone->coverage[3]; ++j) {
        rows.emplace_back();
        for (i32 i = zone->coverage[0]; i < zone->coverage[2]; ++i)
            rows.back().push_back(ZoneCoverageCell(&store, zone, i, j));
    }
    return rows;
}

TEST_F(StoreFixture, CoverageCells) {
    // A square off the cell lines: a ring of border cells round 3 x 3 inside cells, widened to 8 columns.
    IZones::Zone *square = Make({{96, 96}, {96, 864}, {864, 864}, {864, 96}});
    // 96 to 864 spans cells 0 to 4, five each way. Rows stay at 5, while columns grow to 8 so that
    // each row fills whole bytes at four cells a byte.
    EXPECT_EQ(square->coverage[0], 0);
    EXPECT_EQ(square->coverage[1], 0);
    EXPECT_EQ(square->coverage[2], 8);
    EXPECT_EQ(square->coverage[3], 5);
    const std::vector<std::vector<u32>> expected = {{1, 1, 1, 1, 1, 0, 0, 0},
                                                    {1, 3, 3, 3, 1, 0, 0, 0},
                                                    {1, 3, 3, 3, 1, 0, 0, 0},
                                                    {1, 3, 3, 3, 1, 0, 0, 0},
                                                    {1, 1, 1, 1, 1, 0, 0, 0}};
    EXPECT_EQ(Codes(store, square), expected);
    // Packed four to a byte, the lowest x in the top bits: row 1 starts 01 11 11 11.
    EXPECT_EQ(store.coverage[square->coverageOffset + 2], 0x7F);
    // A polygon inside one cell, touching none of its edges, grows nothing there.
    IZones::Zone *small = Make({{20, 20}, {20, 100}, {100, 100}, {100, 20}});
    EXPECT_EQ(ZoneCoverageCell(&store, small, 0, 0), 0u);
    EXPECT_EQ(ZoneChunkCoverage(&store, small, 0, 0, 0), 0u);
    // The notch of the L.
    IZones::Zone *ell = Make({{-50, -50}, {-50, 800}, {380, 800}, {380, 380}, {800, 380}, {800, -50}});
    EXPECT_EQ(ZoneCoverageCell(&store, ell, 3, 3), 0u);
    EXPECT_EQ(ZoneCoverageCell(&store, ell, 0, 3), 3u);
    EXPECT_EQ(ZoneCoverageCell(&store, ell, 3, 0), 3u);
    // Cell (1, 1) spans 192 to 384 both ways and holds the inward corner at (380, 380), hence a
    // border cell.
    EXPECT_EQ(ZoneCoverageCell(&store, ell, 1, 1), 1u);
}

TEST_F(StoreFixture, ChunkCoverage) {
    // Level 0 has two chunks to a cell, level 1 one, and each further level doubles the width.
    // Level-0 chunk 9 thus reads border cell 4 and chunk 10 the empty cell 5, while level-2 chunk
    // (0, 0) mixes border and inside cells and answers 1.
    IZones::Zone *square = Make({{96, 96}, {96, 864}, {864, 864}, {864, 96}});
    const struct {
        u32 level;
        i32 cx, cy;
        u32 code;
    } cases[] = {
        {0, 2, 2, 3}, {0, 3, 3, 3}, {0, 0, 0, 1},  {0, 9, 2, 1}, {0, 10, 2, 0}, {1, 1, 1, 3},
        {1, 0, 1, 1}, {2, 0, 0, 1}, {1, -1, 0, 0}, {4, 0, 0, 1}, {4, -1, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZoneChunkCoverage(&store, square, c.level, c.cx, c.cy), c.code)
            << "level " << c.level << " chunk " << c.cx << "," << c.cy;
}

TEST(ZoneChunkCoverage, NegativeChunksAndClippedRectangles) {
    // Level-0 chunks -1 and -2 read cell -1, chunks 0 and 1 cell 0.
    ZoneStore store;
    ZoneStoreInit(&store, MAP_RECT);
    const MathVec2 left[4] = {{-300, 0}, {-300, 1000}, {-10, 1000}, {-10, 0}};
    IZones::Zone *zone = ZoneCreate(&store, nullptr, 0, 4, left, 0, 0, (u32)-1, nullptr);
    // Halving has to round down: truncation would send chunk -1 to cell 0 and answer 0 instead of
    // 1. Chunk -3 reads cell -2, which holds the edge at x -300.
    const i32 chunks[] = {1, 0, -1, -2, -3};
    const u32 codes[] = {0, 0, 1, 1, 1};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(ZoneChunkCoverage(&store, zone, 0, chunks[i], 2), codes[i]) << chunks[i];
    ZoneStoreDestroy(&store, nullptr);
    // A map ending at y 576 clips the zone's rectangle: a level-3 chunk whose cells there are all inside but
    // that reaches past the rectangle answers 1; a level-2 chunk within it answers 3.
    const f32 rect[4] = {-18432, -18432, 18432, 576};
    ZoneStoreInit(&store, rect);
    const MathVec2 big[4] = {{-500, -500}, {-500, 2000}, {2000, 2000}, {2000, -500}};
    zone = ZoneCreate(&store, nullptr, 0, 4, big, 0, 0, (u32)-1, nullptr);
    // 576 / 192 = 3 rows remain. Level 3 spans four cells and needs row 3, beyond the rectangle;
    // level 2 needs only rows 0 and 1.
    EXPECT_EQ(zone->coverage[3], 3);
    EXPECT_EQ(ZoneChunkCoverage(&store, zone, 3, 0, 0), 1u);
    EXPECT_EQ(ZoneChunkCoverage(&store, zone, 2, 0, 0), 3u);
    ZoneStoreDestroy(&store, nullptr);
}

} // namespace
