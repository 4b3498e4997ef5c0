#include "engine/map/path/pathbuild.h"

#include "engine/map/mapdef.h"
#include "engine/map/path/pathbuildmap.h"
#include "engine/map/path/pathdebug.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/engine/map/path/pathtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <tuple>
#include <vector>

namespace pathbuild_test {

namespace {

using maptest::LogCapture;

// A terrain of cols x rows samples with its corner at (0, rows * 96).
struct Terrain {
    u32 cols, rows;
    std::vector<f32> heights;
    u32 revision = 3;
    u32 checkFlag = 0;

    Terrain(u32 c, u32 r, f32 h = 0) : cols(c), rows(r), heights((size_t)c * r, h) {}
    f32 &H(u32 i, u32 j) { return heights[(size_t)j * cols + i]; }
    PathTerrainInput Input() const {
        return {revision, cols, rows, heights.data(), 0, 96.0f * (f32)rows, checkFlag};
    }
    bool Build(std::vector<MathVec2> starts, std::vector<MathVec2> outlines, std::vector<PathSegment> *out) {
        TArray<PathSegment> segments;
        const bool ok = PathTerrainFloodBuild(Input(), (u32)starts.size(), starts.data(),
                                              (u32)outlines.size(), outlines.data(), &segments);
        out->assign(segments.Ptr(), segments.Ptr() + segments.Count());
        return ok;
    }
};

f64 Length(const PathSegment &s) {
    return std::sqrt(s.vectorX * s.vectorX + s.vectorY * s.vectorY);
}

// Every wall starts at its upper end and lies on the rectangle's outline; together they cover its perimeter.
void ExpectRectangleOutline(const std::vector<PathSegment> &segments, f64 x0, f64 y0, f64 x1, f64 y1) {
    f64 total = 0;
    for (const PathSegment &s : segments) {
        EXPECT_TRUE(s.startY > s.endY || (s.startY == s.endY && s.startX > s.endX));
        EXPECT_EQ(s.map, 0);
        EXPECT_EQ(s.portal, -1);
        const bool vertical = s.startX == s.endX && (s.startX == x0 || s.startX == x1);
        const bool horizontal = s.startY == s.endY && (s.startY == y0 || s.startY == y1);
        EXPECT_TRUE(vertical || horizontal) << s.startX << "," << s.startY << " " << s.endX << "," << s.endY;
        total += Length(s);
    }
    EXPECT_DOUBLE_EQ(total, 2 * ((x1 - x0) + (y1 - y0)));
}

TEST(PathFlood, FlatMapIsOneLoopAlongTheTerrainEdge) {
    Terrain t(12, 10);
    std::vector<PathSegment> segments;
    ASSERT_TRUE(t.Build({{500, 500}}, {}, &segments));
    // The straight runs are reduced to their ends; the loop's first vertex (one tile below the north-west
    // corner) stays, so the west side is two walls.
    EXPECT_EQ(segments.size(), 5u);
    ExpectRectangleOutline(segments, 0, 0, 96 * 12, 96 * 10);
}

TEST(PathFlood, TrianglesAreClassifiedBySlopeHeightAndRevision) {
    const f32 tan33 = std::tan(33.0f * 3.14159265f / 180), tan38 = std::tan(38.0f * 3.14159265f / 180);
    struct Case {
        u32 revision, checkFlag;
        f32 h0, slope; // heights h0, h0 + slope * 96 east, h0 south
        u32 cls;
    } cases[] = {
        {3, 0, 0, 0, 0},
        {1, 0, 0, tan33, PATH_TRI_STEEP},
        {3, 0, 0, tan33, 0},
        {1, 0, 0, tan38, PATH_TRI_BLOCKED},
        {3, 0, 0, tan38, 0},
        {3, 0, 50, 0, PATH_TRI_BLOCKED}, // every vertex above 40
        {3, 0, 40, 0, 0},
        {1, 1, 0, tan38, 0}, // the floor flag: a first vertex at or below 0 is walkable
        {1, 1, -1, tan38, PATH_TRI_BLOCKED},
    };
    for (const Case &c : cases) {
        const PathFloodTri tri =
            PathClassifyTriangle({0, 0, c.h0}, {96, 0, c.h0 + c.slope * 96}, {0, -96, c.h0},
                                 PathSlopeLimitsForRevision(c.revision), c.checkFlag);
        EXPECT_EQ(tri.cls, c.cls) << c.revision << " " << c.h0 << " " << c.slope;
        // The plane's normal comes from the table root: within 0.4 %.
        EXPECT_NEAR(tri.angle, std::atan(c.slope), 0.1f);
    }
}

TEST(PathFlood, SteepGroundIsEnteredOnlyFromSimilarSlopes) {
    // Revision 1: the east half rises at 33 degrees (steep), the west half is flat.
    Terrain t(16, 8);
    t.revision = 1;
    const f32 rise = std::tan(33.0f * 3.14159265f / 180) * 96;
    for (u32 j = 0; j < t.rows; ++j)
        for (u32 i = 8; i < t.cols; ++i) t.H(i, j) = -rise * (f32)(i - 7);
    std::vector<PathSegment> fromFlat, fromSteep;
    ASSERT_TRUE(t.Build({{300, 400}}, {}, &fromFlat));
    ASSERT_TRUE(t.Build({{1300, 400}}, {}, &fromSteep));
    // From the flat half the flood stops where the slope starts (x 96 * 7); from the slope it reaches the
    // flat half, whose triangles are walkable, and so covers the whole terrain.
    f64 maxX = 0;
    for (const PathSegment &s : fromFlat) maxX = std::fmax(maxX, std::fmax(s.startX, s.endX));
    EXPECT_EQ(maxX, 96 * 7);
    ExpectRectangleOutline(fromSteep, 0, 0, 96 * 16, 96 * 8);
}

TEST(PathFlood, StartPointsFloodAndRepeatEarlierLoops) {
    Terrain t(12, 10);
    // A blocked block (every height above 40) in the middle.
    for (u32 j = 3; j < 7; ++j)
        for (u32 i = 4; i < 8; ++i) t.H(i, j) = 100;
    std::vector<PathSegment> one, two, ringAfter, ringOnly, outside;
    ASSERT_TRUE(t.Build({{100, 100}}, {}, &one));
    ASSERT_TRUE(t.Build({{100, 100}, {1000, 800}}, {}, &two));
    {
        LogCapture log;
        // On the blocked ring around the terrain, then beyond the grid.
        ASSERT_TRUE(t.Build({{100, 100}, {-50, 100}}, {}, &ringAfter));
        ASSERT_TRUE(t.Build({{-50, 100}}, {}, &ringOnly));
        ASSERT_TRUE(t.Build({{-5000, 100}, {100, 100}}, {}, &outside));
        EXPECT_EQ(LogCapture::Count("outside the terrain"), 3u);
        EXPECT_EQ(LogCapture::Count("skipped"), 1u);
    }
    EXPECT_GT(one.size(), 5u); // the outer loop and the hole's loop
    EXPECT_EQ(two.size(), 2 * one.size());
    // A start on a blocked triangle floods nothing, but its pass outputs the earlier flood's loops again.
    EXPECT_EQ(ringAfter.size(), 2 * one.size());
    EXPECT_TRUE(ringOnly.empty());
    EXPECT_EQ(outside.size(), one.size());
    // A start inside the blocked block opens its own cell only: a square of four walls.
    std::vector<PathSegment> inBlock;
    ASSERT_TRUE(t.Build({{96 * 5.5f, 96 * 5.5f}}, {}, &inBlock));
    ExpectRectangleOutline(inBlock, 96 * 5, 96 * 5, 96 * 6, 96 * 6);
    EXPECT_EQ(inBlock.size(), 4u);
}

TEST(PathFlood, EqualInputGivesEqualSegmentLists) {
    Terrain t(20, 14);
    for (u32 j = 0; j < t.rows; ++j)
        for (u32 i = 0; i < t.cols; ++i) t.H(i, j) = (f32)((i * 7 + j * 13) % 11) * 9.0f - 20.0f;
    std::vector<PathSegment> a, b;
    ASSERT_TRUE(t.Build({{500, 500}, {1500, 900}}, {{300, 300}, {900, 700}}, &a));
    ASSERT_TRUE(t.Build({{500, 500}, {1500, 900}}, {{300, 300}, {900, 700}}, &b));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(memcmp(a.data(), b.data(), a.size() * sizeof(PathSegment)), 0);
}

TEST(PathFlood, InconsistentInputFailsWithALogLine) {
    Terrain t(8, 8);
    std::vector<PathSegment> segments;
    LogCapture log;
    EXPECT_FALSE(t.Build({{300, 300}}, {{0, 0}, {100, 100}, {200, 200}}, &segments));
    EXPECT_EQ(LogCapture::Count("pointCount % 2 == 0"), 1u);
}

TEST(PathFlood, ChordsNearOutlinesKeepTheLatticeShape) {
    // A staircase loop: every chord across it passes within the limits, unless a vertex near an outline
    // would let the chord cross an outline cell.
    PathFloodGrid grid;
    grid.width = 12;
    grid.height = 12;
    grid.x0 = 0;
    grid.y1 = 96 * 12;
    grid.cells.SetCount(144);
    grid.cells.ZeroRange(0, 144);
    auto loop = [](u32 flags) {
        const f32 T = 96;
        std::vector<PathLoopVertex> v = {{T, 10 * T, flags},    {2 * T, 10 * T, flags}, {2 * T, 9 * T, flags},
                                         {3 * T, 9 * T, flags}, {3 * T, 8 * T, flags},  {4 * T, 8 * T, flags},
                                         {4 * T, 2 * T, flags}, {T, 2 * T, flags},      {T, 10 * T, flags}};
        return v;
    };
    std::vector<PathLoopVertex> plain = loop(0), near = loop(PATH_TRI_NEAR_OUTLINE);
    // The outline cell under the staircase's diagonal.
    grid.At(2, 3).u.cls = PATH_TRI_OUTLINE;
    const i32 plainCount = PathSimplifyLoop(plain.data(), (u32)plain.size(), &grid);
    const i32 nearCount = PathSimplifyLoop(near.data(), (u32)near.size(), &grid);
    auto tiles = [](const std::vector<PathLoopVertex> &v, i32 n) {
        std::vector<std::pair<f32, f32>> out;
        for (i32 i = 0; i < n; ++i) out.push_back({v[i].x / 96, v[i].y / 96});
        return out;
    };
    using Tiles = std::vector<std::pair<f32, f32>>;
    // Without the outline the staircase becomes one chord; with it the steps beside the outline cell stay.
    EXPECT_EQ(tiles(plain, plainCount), (Tiles{{1, 10}, {2, 10}, {4, 8}, {4, 2}, {1, 2}, {1, 10}}));
    EXPECT_EQ(tiles(near, nearCount),
              (Tiles{{1, 10}, {2, 10}, {2, 9}, {3, 9}, {4, 8}, {4, 2}, {1, 2}, {1, 10}}));
}

TEST(PathFlood, SourcePairsBecomeWallsAndPortals) {
    TArray<PathSegment> segments;
    TArray<PathPortalRecord> portals;
    const PathSourceRecord a = {0, 0, 0, 2, PATH_SOURCE_PORTAL | PATH_SOURCE_OPEN_A, 7, 0};
    const PathSourceRecord b = {10, 50, 0, 2, 0, 0, 0};
    // Against its source direction (b is the upper end): open side A becomes 2.
    EXPECT_TRUE(PathAppendSegment(a, b, 0, &segments, &portals));
    EXPECT_TRUE(PathAppendSegment(b, a, 0, &segments, &portals)); // no portal flag on b
    ASSERT_EQ(segments.Count(), 2u);
    EXPECT_EQ(segments[0].startY, 50);
    EXPECT_EQ(segments[0].vectorX, -10);
    EXPECT_EQ(segments[0].portal, 0);
    EXPECT_EQ(segments[0].map, 2);
    EXPECT_EQ(segments[1].portal, -1);
    ASSERT_EQ(portals.Count(), 1u);
    EXPECT_EQ(portals[0].openSides, 2);
    EXPECT_EQ(portals[0].pairId, 7);
    LogCapture log;
    EXPECT_FALSE(PathAppendSegment(a, a, 0, &segments, &portals));
    EXPECT_EQ(LogCapture::Count("Degenerate pathing segment at (0, 0)"), 1u);
}

// ---- the segment partition

struct Params {
    std::vector<std::pair<f64, u32>> list;
    PathBspSegment clipped;
};

PathBspSegment Seg(f64 x0, f64 y0, f64 x1, f64 y1) {
    return {x0, y0, x1, y1, x1 - x0, y1 - y0, -1};
}

Params Insert(PathBsp *tree, const PathBspSegment &s) {
    TArray<PathBspParam> params;
    Params p;
    PathBspInsert(tree, s, &p.clipped, &params);
    for (u32 i = 0; i < params.Count(); ++i) p.list.push_back({params[i].t, params[i].newVertex});
    return p;
}

TEST(PathBsp, InsertionsReportWhereWallsMeet) {
    using List = std::vector<std::pair<f64, u32>>;
    struct Case {
        const char *name;
        std::vector<PathBspSegment> before;
        PathBspSegment inserted;
        List expected;
    } cases[] = {
        {"first", {}, Seg(0, 10, 0, 0), {{0, 1}, {1, 1}}},
        {"identical", {Seg(0, 10, 0, 0)}, Seg(0, 10, 0, 0), {}},
        {"shared end", {Seg(0, 10, 0, 0)}, Seg(5, 20, 0, 10), {{0, 1}, {1, 0}}},
        {"crossing", {Seg(0, 10, 0, 0)}, Seg(5, 8, -5, 4), {{0, 1}, {0.5, 1}, {1, 1}}},
        {"through an end", {Seg(0, 10, 0, 0)}, Seg(5, 15, -5, 5), {{0, 1}, {0.5, 0}, {1, 1}}},
        {"collinear half", {Seg(10, 0, 0, 0)}, Seg(15, 0, 5, 0), {{0, 1}, {0.5, 0}}},
        {"equal once", {Seg(0, 10, 0, 0), Seg(0, 0, 8, -6)}, Seg(-5, 0, 5, 0), {{0, 1}, {0.5, 0}, {1, 1}}},
        {"parallel apart", {Seg(0, 10, 0, 0)}, Seg(3, 10, 3, 0), {{0, 1}, {1, 1}}},
        {"collinear beyond the first",
         {Seg(10, 0, 0, 0), Seg(30, 0, 20, 0)},
         Seg(35, 0, 25, 0),
         {{0, 1}, {0.5, 0}}},
    };
    for (const Case &c : cases) {
        PathBsp *tree = PathBspCreate();
        for (const PathBspSegment &s : c.before) Insert(tree, s);
        const Params p = Insert(tree, c.inserted);
        EXPECT_EQ(p.list, c.expected) << c.name;
        PathBspDestroy(tree);
    }
}

TEST(PathBsp, ClippedSegmentAndCopiesInEveryLeaf) {
    PathBsp *tree = PathBspCreate();
    Insert(tree, Seg(10, 0, 0, 0));
    const Params half = Insert(tree, Seg(15, 0, 5, 0));
    EXPECT_EQ(half.clipped.startX, 15);
    EXPECT_EQ(half.clipped.endX, 10);
    // Across the first wall's line, the crossing segment is stored on both sides: a later wall on either
    // side meets it.
    Insert(tree, Seg(20, 10, 20, -10));
    EXPECT_EQ(Insert(tree, Seg(30, 5, 10, 5)).list,
              (std::vector<std::pair<f64, u32>>{{0, 1}, {0.5, 1}, {1, 1}}));
    EXPECT_EQ(Insert(tree, Seg(30, -5, 10, -5)).list,
              (std::vector<std::pair<f64, u32>>{{0, 1}, {0.5, 1}, {1, 1}}));
    // The same wall again is covered whole.
    EXPECT_TRUE(Insert(tree, Seg(20, 10, 20, -10)).list.empty());
    PathBspDestroy(tree);
}

// Rooms in a row, in order: every wall lies on or touches the lines of the walls before it. A wall is stored
// only on the sides where it has points, so the tree holds one node a wall; stored on both sides of every
// line it lies on, the copies would double with every room.
TEST(PathBsp, WallsAlongOneLineAreStoredOnce) {
    PathBsp *tree = PathBspCreate();
    u32 walls = 0;
    for (u32 k = 0; k < 12; ++k) {
        const f64 x = 100.0 * k;
        for (const PathBspSegment &s :
             {Seg(x + 50, 0, x, 0), Seg(x + 50, 50, x + 50, 0), Seg(x + 50, 50, x, 50), Seg(x, 50, x, 0)}) {
            Insert(tree, s);
            ++walls;
        }
    }
    EXPECT_EQ(PathBspNodeCount(tree), walls);
    // A wall along the whole row still meets its start and every room's two corners on it.
    const Params along = Insert(tree, Seg(1200, 0, 0, 0));
    EXPECT_EQ(along.list.size(), 2u * 12 + 1);
    PathBspDestroy(tree);
}

} // namespace

} // namespace pathbuild_test

namespace pathbuild_test {

namespace {

using maptest::LogCapture;

struct Wall {
    f64 x0, y0, x1, y1;
    i16 portal = -1;
};

PathSegment ToSegment(const Wall &w, u16 map = 0) {
    const bool firstUpper = w.y0 > w.y1 || (w.y0 == w.y1 && w.x0 > w.x1);
    const f64 sx = firstUpper ? w.x0 : w.x1, sy = firstUpper ? w.y0 : w.y1;
    const f64 ex = firstUpper ? w.x1 : w.x0, ey = firstUpper ? w.y1 : w.y0;
    return {sx, sy, ex, ey, ex - sx, ey - sy, map, w.portal};
}

// The planes record of one map built from the walls and start points; empty when the build fails.
std::vector<u8> BuildPlanes(const std::vector<Wall> &walls, const std::vector<MathVec2> &starts) {
    PathBuildInput input;
    for (const Wall &w : walls) input.segments.Add(ToSegment(w));
    for (const MathVec2 &p : starts) input.starts.Add({p.x, p.y, 0});
    input.planeProps.Add(0);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<u8> out;
    if (!PathBuildMaps(input, &progress, &out)) return {};
    return std::vector<u8>(out.Ptr(), out.Ptr() + out.Count());
}

// A whole Bloated path payload around the planes record, loaded.
PathState *LoadPlanes(const std::vector<u8> &planes) {
    TArray<u8> b;
    MsAppendU32(&b, PATH_MAGIC);
    MsAppendU32(&b, PATH_VERSION);
    MsAppendU32(&b, 1);
    MsChunkWriteTag(MAP_STAGE_BLOAT, 7, 2, nullptr, &b);
    MsAppendU16(&b, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, 8, (u32)planes.size(), nullptr, &b);
    MsAppendBytes(&b, planes.data(), (u32)planes.size());
    MsChunkWriteTag(MAP_STAGE_BLOAT, 12, 4, nullptr, &b);
    MsAppendU16(&b, 1);
    MsAppendU16(&b, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, 13, 6, nullptr, &b);
    for (u32 i = 0; i < 3; ++i) MsAppendU16(&b, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, 14, 5, nullptr, &b);
    MsAppendU32(&b, 0);
    MsAppendU8(&b, 0);
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, &b);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const u32 guid[4] = {1, 2, 3, 4};
    // No obstacle grid: the empty rectangle's.
    return PathLoad(guid, MapRect{}, b.Count(), b.Ptr(), &progress);
}

std::vector<Wall> Square(f64 x0, f64 y0, f64 x1, f64 y1) {
    return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

struct Loaded {
    PathState *path;
    explicit Loaded(const std::vector<u8> &planes) : path(planes.empty() ? nullptr : LoadPlanes(planes)) {}
    ~Loaded() {
        if (path) PathDestroy(path);
    }
    bool Inside(f32 x, f32 y) const { return PathFindTrapezoid(path, x, y, 0) != nullptr; }
    const PathMap &Plane() const { return path->staticData->map[0]; }
};

TEST(PathBuildMap, ClosedSquareKeepsOnlyItsInside) {
    const std::vector<u8> planes = BuildPlanes(Square(0, 0, 1000, 800), {{500, 400}});
    Loaded l(planes);
    ASSERT_TRUE(l.path);
    EXPECT_EQ(PathGetPlaneCount(l.path), 1u);
    for (auto [x, y] : {std::pair{1.0f, 1.0f}, {999.0f, 799.0f}, {500.0f, 400.0f}, {10.0f, 700.0f}})
        EXPECT_TRUE(l.Inside(x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{-1.0f, 400.0f}, {1001.0f, 400.0f}, {500.0f, 801.0f}, {500.0f, -1.0f}})
        EXPECT_FALSE(l.Inside(x, y)) << x << "," << y;
    // The horizontal walls leave zero-height pieces that the clean-up removes: one trapezoid remains.
    EXPECT_EQ(l.Plane().trapezoidCount, 1u);
    const PathTrapezoid &t = l.Plane().trapezoids[0];
    EXPECT_EQ(t.topY, 800);
    EXPECT_EQ(t.bottomY, 0);
    EXPECT_EQ(t.topLeftX, 0);
    EXPECT_EQ(t.bottomRightX, 1000);
}

TEST(PathBuildMap, CrossingWallsMeetAtASharedVertex) {
    std::vector<Wall> walls = Square(0, 0, 1000, 1000);
    walls.push_back({100, 100, 900, 900});
    walls.push_back({100, 900, 900, 100});
    for (const MathVec2 start :
         {MathVec2{500, 200}, MathVec2{200, 500}, MathVec2{500, 800}, MathVec2{800, 500}}) {
        Loaded l(BuildPlanes(walls, {start}));
        ASSERT_TRUE(l.path);
        EXPECT_TRUE(l.Inside(start.x, start.y));
        // Every quadrant between the crossing walls is reached around their ends.
        for (auto [x, y] : {std::pair{500.0f, 300.0f}, {300.0f, 500.0f}, {500.0f, 700.0f}, {700.0f, 500.0f}})
            EXPECT_TRUE(l.Inside(x, y)) << x << "," << y;
    }
    // Closed: the walls from corner to corner split the square into four regions; only the one with the
    // start point stays, and the crossing is one vertex of all four walls.
    std::vector<Wall> closed = Square(0, 0, 1000, 1000);
    closed.push_back({0, 0, 1000, 1000});
    closed.push_back({0, 1000, 1000, 0});
    Loaded l(BuildPlanes(closed, {{500, 200}}));
    ASSERT_TRUE(l.path);
    EXPECT_TRUE(l.Inside(500, 200));
    EXPECT_TRUE(l.Inside(500, 499));
    EXPECT_FALSE(l.Inside(200, 500));
    EXPECT_FALSE(l.Inside(500, 800));
    EXPECT_FALSE(l.Inside(800, 500));
}

TEST(PathBuildMap, DuplicateWallsAddNothing) {
    std::vector<Wall> walls = Square(0, 0, 1000, 800);
    const std::vector<u8> plain = BuildPlanes(walls, {{500, 400}});
    walls.push_back(walls[1]);
    walls.push_back({walls[2].x1, walls[2].y1, walls[2].x0, walls[2].y0}); // the same wall reversed
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(BuildPlanes(walls, {{500, 400}}), plain);
}

TEST(PathBuildMap, OpenAreasAndLostStartsFail) {
    std::vector<Wall> open = Square(0, 0, 1000, 800);
    open.pop_back();
    LogCapture log;
    EXPECT_TRUE(BuildPlanes(open, {{500, 400}}).empty());
    EXPECT_EQ(LogCapture::Count("Failure: Infinite trapezoid bounds"), 1u);
    EXPECT_EQ(LogCapture::Count("Failed to build path map for map index 0"), 1u);
    // A start outside the walls reaches the unbounded plane; without a start nothing is reached.
    EXPECT_TRUE(BuildPlanes(Square(0, 0, 1000, 800), {{5000, 400}}).empty());
    EXPECT_EQ(LogCapture::Count("Failure: Infinite trapezoid bounds"), 2u);
    EXPECT_TRUE(BuildPlanes(Square(0, 0, 1000, 800), {}).empty());
    EXPECT_EQ(LogCapture::Count("no start point lies in a closed walkable area"), 1u);
}

TEST(PathBuildMap, StartPointsSnapToFourUnitsTowardZero) {
    const std::pair<f32, f32> cases[] = {{-6.7f, -4}, {6.7f, 4}, {7.6f, 8},
                                         {-8.4f, -8}, {0.4f, 0}, {131070, 131068}};
    for (auto [in, out] : cases) EXPECT_EQ(PathSnapStart(in), out) << in;
}

TEST(PathBuildMap, TerrainWallsBuildRepeatably) {
    // The flood's walls of a bumpy terrain with a hole, built twice: equal bytes, and every start located.
    const u32 cols = 40, rows = 30;
    std::vector<f32> heights(cols * rows);
    for (u32 j = 0; j < rows; ++j)
        for (u32 i = 0; i < cols; ++i)
            heights[j * cols + i] =
                (i > 12 && i < 20 && j > 8 && j < 16) ? 100.0f : (f32)((i * 7 + j * 3) % 5) * 4;
    const PathTerrainInput t = {3, cols, rows, heights.data(), 0, 96.0f * rows, 0};
    const std::vector<MathVec2> starts = {{500, 500}, {3000, 2000}};
    std::vector<u8> first;
    for (u32 run = 0; run < 2; ++run) {
        PathBuildInput input;
        ASSERT_TRUE(PathTerrainFloodBuild(t, 2, starts.data(), 0, nullptr, &input.segments));
        for (const MathVec2 &p : starts) input.starts.Add({p.x, p.y, 0});
        input.planeProps.Add(0);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        TArray<u8> out;
        ASSERT_TRUE(PathBuildMaps(input, &progress, &out));
        const std::vector<u8> bytes(out.Ptr(), out.Ptr() + out.Count());
        if (!run)
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
    }
    Loaded l(first);
    ASSERT_TRUE(l.path);
    for (const MathVec2 &p : starts) EXPECT_TRUE(l.Inside(p.x, p.y));
    EXPECT_FALSE(l.Inside(96 * 16, 96 * 30 - 96 * 12)); // in the hole
    EXPECT_FALSE(l.Inside(-50, 500));                   // beyond the terrain
}

} // namespace

} // namespace pathbuild_test

namespace pathbuild_test {

namespace {

using namespace pathtest;

// The kit's worlds bloated by the client's code: twice the same bytes, and the check values, planes and
// trapezoid counts the map files carry (mapgen --check auto writes these values).
TEST(PathBuildWorlds, BloatRepeatablyWithPinnedValues) {
    struct Case {
        const char *world;
        u32 check, trapezoids;
    } cases[] = {
        {"meadow", 0x2D41308F, 2},
        {"hills", 0xDB86A035, 69},
        {"bridge", 0xDE7550D7, 18},
        {"grove", 0x8022B273, 26},
    };
    for (const Case &c : cases) {
        const MapGenBytes first = BloatedWorld(c.world), second = BloatedWorld(c.world);
        ASSERT_FALSE(first.empty()) << c.world;
        EXPECT_EQ(first, second) << c.world;
        CurrentFixtureMap current(first);
        ASSERT_TRUE(current.Map() && current.Map()->path) << c.world;
        const PathStaticData *data = current.Map()->path->staticData;
        ASSERT_EQ(data->map.Count(), 1u) << c.world;
        EXPECT_EQ(data->checkValue, c.check) << c.world << std::hex << " 0x" << data->checkValue;
        EXPECT_EQ(data->map[0].trapezoidCount, c.trapezoids) << c.world;
        // The world files carry no check value: the build differs from it.
        EXPECT_FALSE(MapPathIsInSync()) << c.world;
    }
}

} // namespace

} // namespace pathbuild_test

namespace pathbuild_test {

namespace {

using namespace pathtest;

TEST(PathDebug, WallLinesOfAPlane) {
    // The square fixture: one trapezoid, no neighbours, no portals: its four edges.
    LoadedPath square("square");
    ASSERT_TRUE(square.Get());
    TArray<MathVec2> lines;
    PathDebugWallLines(square->staticData->map[0], &lines);
    EXPECT_EQ(lines.Count(), 8u);
    // The bridge's ground: the portal edges toward the deck are no walls.
    LoadedPath bridge("bridge");
    ASSERT_TRUE(bridge.Get());
    TArray<MathVec2> bridgeLines;
    PathDebugWallLines(bridge->staticData->map[0], &bridgeLines);
    for (u32 i = 0; i < bridgeLines.Count(); i += 2) {
        const bool portalEdge = bridgeLines[i].x == bridgeLines[i + 1].x &&
                                (bridgeLines[i].x == 400 || bridgeLines[i].x == 600) &&
                                std::fmin(bridgeLines[i].y, bridgeLines[i + 1].y) >= 400 &&
                                std::fmax(bridgeLines[i].y, bridgeLines[i + 1].y) <= 600;
        EXPECT_FALSE(portalEdge) << bridgeLines[i].x << "," << bridgeLines[i].y;
    }
    EXPECT_GT(bridgeLines.Count(), 0u);
}

TEST(PathDebug, ToggleBuildsAndReleasesTheModel) {
    CTestDevice device;
    ASSERT_TRUE(device.Start(64, 64));
    LoadedPath square("square");
    TArray<HGrModel> models;
    PathToggleDebugDraw(square.Get(), 0x80FF0000);
    PathAddDebugModel(square.Get(), &models);
    EXPECT_EQ(models.Count(), 1u);
    PathToggleDebugDraw(square.Get(), 0x80FF0000);
    models.Clear();
    PathAddDebugModel(square.Get(), &models);
    EXPECT_EQ(models.Count(), 0u);
    // A path without planes builds nothing.
    const MathVec2 origin = {0, 0};
    PathState *empty = PathCreate(pathtest::GUID, 1, &origin);
    PathToggleDebugDraw(empty, 0x80FF0000);
    PathAddDebugModel(empty, &models);
    EXPECT_EQ(models.Count(), 0u);
    PathDestroy(empty);
    // Left on: the path releases it.
    PathToggleDebugDraw(square.Get(), 0x80FF0000);
    PathDestroy(square.Release());
    device.Stop();
}

TEST(PathDebug, BandsFollowTheGround) {
    static const PathTerrainProcs slope{[](const MapPoint *p, f32 radius) {
        EXPECT_EQ(radius, 10);
        return p->x * 0.5f;
    }};
    g_pathTerrainSeam.Register(&slope);
    MathVec3 band[4];
    PathDebugBand({0, 0}, {100, 0}, band);
    g_pathTerrainSeam.Register(nullptr);
    EXPECT_EQ(band[0].z, 100);
    EXPECT_EQ(band[1].z, -100);
    EXPECT_EQ(band[2].z, -50);
    EXPECT_EQ(band[3].z, 150);
    EXPECT_EQ(band[2].x, 100);
}

} // namespace

} // namespace pathbuild_test

namespace pathbuild_test {

namespace {

// The obstacle grid from placements, written and read back as the chunk stores it.
struct Grid {
    PathObstacleGrid grid;
    bool ok;
    Grid(const MapRect &rect, const std::vector<PathPlacement> &placements) {
        PathObstacleGrid built;
        ok = PathObstacleGridBuild(rect, (u32)placements.size(), placements.data(), &built);
        if (!ok) return;
        TArray<u8> bytes;
        PathObstacleGridWrite(built, &bytes);
        const u8 *cursor = bytes.Ptr();
        ok = PathObstacleGridRead(&cursor, bytes.Ptr() + bytes.Count(), &grid) &&
             cursor == bytes.Ptr() + bytes.Count();
    }
    u32 CellCount(u32 c, u32 r) const { return grid.cells[r * grid.width + c].count; }
};

TEST(PathObstacleBuild, CirclesGoIntoEveryCellTheyReach) {
    const MapRect rect = {-3072, -3072, 3072, 3072};
    // Radius 0: nothing; radius 10 five units west of the border between columns 3 and 4 (x 1024): both.
    Grid g(rect, {{100, 100, 0}, {1019, 1500, 10}, {-3000, -3000, 20}});
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.grid.width, 6u);
    EXPECT_EQ(g.grid.height, 6u);
    EXPECT_EQ(g.CellCount(3, 1), 1u);
    EXPECT_EQ(g.CellCount(4, 1), 1u);
    EXPECT_EQ(g.CellCount(0, 5), 1u); // clamped at the map's corner
    EXPECT_EQ(g.grid.obstacles.Count(), 3u);
    EXPECT_TRUE(PathPointInObstacle(g.grid, rect, 1015, 1500));
    EXPECT_TRUE(PathPointInObstacle(g.grid, rect, 1025, 1500));
    EXPECT_FALSE(PathPointInObstacle(g.grid, rect, 1029, 1500)); // on the rim
    EXPECT_FALSE(PathPointInObstacle(g.grid, rect, 100, 100));
    MathVec2 center;
    f32 radius;
    // A movement that starts inside the combined radius meets it at once.
    EXPECT_EQ(PathObstacleQuery(g.grid, rect, {1019, 1520}, {0, -10}, 15, rect, &center, &radius), 0);
    EXPECT_EQ(radius, 10);
}

TEST(PathObstacleBuild, WhatTheStoredFormCannotHoldFails) {
    const MapRect rect = {0, 0, 1024, 1024};
    std::vector<PathPlacement> full(255, {500, 500, 5}), over(256, {500, 500, 5});
    EXPECT_TRUE(Grid(rect, full).ok);
    LogCapture log;
    EXPECT_FALSE(Grid(rect, over).ok);
    EXPECT_EQ(LogCapture::Count("holds 256 obstacles"), 1u);
    // 65,536 entries over a grid of 257 cells.
    const MapRect wide = {0, 0, 1024 * 257, 1024};
    std::vector<PathPlacement> many;
    for (u32 c = 0; c < 257; ++c)
        for (u32 k = 0; k < 255; ++k) many.push_back({1024.0f * c + 512, 512, 5});
    many.resize(65536, {512, 512, 5});
    EXPECT_FALSE(Grid(wide, many).ok);
    EXPECT_FALSE(Grid(rect, {{500, 500, -1}}).ok);
}

} // namespace

} // namespace pathbuild_test

namespace pathbuild_test {

namespace {

TEST(PathBuildMap, PropPortalIsCutAtTheGroundsEdge) {
    // The ground: a square whose east wall is a portal from y 400 to 600 toward map 1 (pair 7). The deck
    // (map 1): a square east of it whose west wall, from 300 to 700, is the portal back.
    PathBuildInput input;
    for (const Wall &w : std::vector<Wall>{{0, 0, 1000, 0},
                                           {1000, 0, 1000, 400},
                                           {1000, 600, 1000, 1000},
                                           {1000, 1000, 0, 1000},
                                           {0, 1000, 0, 0}})
        input.segments.Add(ToSegment(w));
    input.segments.Add(ToSegment({1000, 400, 1000, 600, 0}));
    input.portals.Add({0, 1, 7, 1, {0, 0}});
    for (const Wall &w :
         std::vector<Wall>{{1000, 300, 1200, 300}, {1200, 300, 1200, 700}, {1200, 700, 1000, 700}})
        input.segments.Add(ToSegment(w, 1));
    input.segments.Add(ToSegment({1000, 700, 1000, 300, 0}, 1));
    input.portals.Add({1, 0, 7, 1, {0, 0}});
    input.starts.Add({500, 500, 0});
    input.starts.Add({1100, 500, 1});
    input.planeProps.Add(0);
    input.planeProps.Add(5);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<u8> out;
    ASSERT_TRUE(PathBuildMaps(input, &progress, &out));
    Loaded l(std::vector<u8>(out.Ptr(), out.Ptr() + out.Count()));
    ASSERT_TRUE(l.path);
    ASSERT_EQ(PathGetPlaneCount(l.path), 2u);
    // The deck's portal reaches only the trapezoid between the ground edge's ends; the pieces above and
    // below are walled.
    const PathMap &deck = l.path->staticData->map[1];
    ASSERT_EQ(deck.portalCount, 1u);
    ASSERT_EQ(deck.portals[0].count, 1u);
    const PathTrapezoid &through = *deck.portals[0].references[0];
    EXPECT_EQ(through.topY, 600);
    EXPECT_EQ(through.bottomY, 400);
    // Three pieces of height; a zero-height piece along a portal wall is kept.
    u32 tall = 0;
    for (u32 i = 0; i < deck.trapezoidCount; ++i)
        tall += deck.trapezoids[i].topY > deck.trapezoids[i].bottomY;
    EXPECT_EQ(tall, 3u);
    ASSERT_TRUE(deck.portals[0].pair);
    EXPECT_EQ(deck.portals[0].pair->plane, 0);
    // A walk east from the ground crosses onto the deck.
    MapPoint path[8];
    u32 count = 0;
    PathDir(l.path, {900, 500, 0, nullptr}, {1, 0}, 150, false, 8, &count, path);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(path[count - 1].plane, 1u);
}

} // namespace

} // namespace pathbuild_test

namespace pathbuild_test {

namespace {

using namespace pathtest;

TEST(PathDebug, TheMapDrawsTheViewItToggled) {
    CTestDevice device;
    ASSERT_TRUE(device.Start(64, 64));
    {
        CurrentFixtureMap current("square");
        ASSERT_TRUE(current.Map());
        TArray<HGrModel> models;
        MapTogglePathDebug(0x8000FF00);
        MapRender(0, &models, nullptr, nullptr, nullptr);
        ASSERT_EQ(models.Count(), 1u);
        EXPECT_EQ(models[0], current.Map()->path->debugModel);
        MapTogglePathDebug(0x8000FF00);
        models.Clear();
        MapRender(0, &models, nullptr, nullptr, nullptr);
        EXPECT_EQ(models.Count(), 0u);
    }
    device.Stop();
}

} // namespace

} // namespace pathbuild_test
