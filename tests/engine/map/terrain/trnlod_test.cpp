// Chunk geometry and level of detail: the start-up tables against their definitions, the error and peak
// fields, the decisions of predecimation, and the no-crack property of triangulation and stitching over
// random height fields seen from random eye paths.
#include "base/core/heap.h"
#include "engine/gr/grgeoset.h"
#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace trnlod_test {

using HeightFn = std::function<f32(u32 col, u32 row)>;

TrnTerrain *MakeTerrain(u32 chunks, const HeightFn &height) {
    const u32 dims = chunks * 32;
    TrnTerrain *terrain = TrnTerrainCreate({dims, dims}, {0, 0, (f32)dims * 96, (f32)dims * 96}, 0);
    for (u32 row = 0; row <= dims; ++row)
        for (u32 col = 0; col <= dims; ++col) terrain->mapMgr.heights.At(col, row) = height(col, row);
    TrnHeightRangeUpdateAll(&terrain->mapMgr);
    return terrain;
}

// A chunk built by hand: coordinates, corner heights, fields and neighbour links, as Build does.
TrnChunk *Build(TrnTerrain *t, u32 x, u32 y) {
    TrnChunk *c = TrnChunkGetOrCreate(&t->grid, {x, y});
    TrnChunkSetCoord(c, {x, y}, t->rect);
    TrnGrid<f32> &h = t->mapMgr.heights;
    c->cornerHeights[0] = h.At(32 * x, 32 * y);
    c->cornerHeights[1] = h.At(32 * x + 32, 32 * y);
    c->cornerHeights[2] = h.At(32 * x, 32 * y + 32);
    c->cornerHeights[3] = h.At(32 * x + 32, 32 * y + 32);
    // Build's second phase asks for a triangulation.
    c->flags |= CHUNK_FLAG_BUILT | CHUNK_FLAG_RETRIANGULATE;
    const i32 dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (u32 d = 0; d < 4; ++d) {
        const i32 nx = (i32)x + dx[d], ny = (i32)y + dy[d];
        if (nx < 0 || ny < 0 || nx >= (i32)t->chunkDims.x || ny >= (i32)t->chunkDims.y) continue;
        TrnChunk *n = TrnChunkGet(&t->grid, {(u32)nx, (u32)ny});
        if (!n || !ChunkIsBuilt(n)) continue;
        c->neighbours[d] = n;
        n->neighbours[d ^ 1] = c;
    }
    TrnLodGet(t, c);
    TrnChunkComputeErrors(t, c);
    TrnChunkComputePeaks(t, c);
    return c;
}

// Predecimates the chunks, then triangulates, stitches and models as the Decimate task does.
void Decimate(TrnTerrain *t, const std::vector<TrnChunk *> &chunks, const MathVec3 &eye) {
    TrnUpdateState &u = t->update;
    for (TrnChunk *c : chunks) TrnChunkPredecimate(t, c, eye);
    std::vector<TrnChunk *> modeled;
    for (u32 i = 0; i < u.triangulateList.Count(); ++i) {
        TrnChunk *c = TrnChunkGet(&t->grid, u.triangulateList[i]);
        TrnChunkTriangulate(t, c);
        for (u32 d = 0; d < 4; ++d) {
            TrnChunk *n = c->neighbours[d];
            if (!(c->incomingMask & (1u << d)) || !n || (n->m_splitsToBeSent & (1u << (d ^ 1)))) continue;
            n->m_splitsToBeSent |= (u8)(1u << (d ^ 1));
            u.stitchList.Add({n->x, n->y, d ^ 1});
        }
        modeled.push_back(c);
    }
    const i32 dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (u32 i = 0; i < u.stitchList.Count(); ++i) {
        const TrnStitch s = u.stitchList[i];
        TrnChunk *c = TrnChunkGet(&t->grid, {s.x, s.y});
        const i32 nx = (i32)s.x + dx[s.direction], ny = (i32)s.y + dy[s.direction];
        if (nx < 0 || ny < 0 || nx >= (i32)t->chunkDims.x || ny >= (i32)t->chunkDims.y) continue;
        TrnChunk *n = TrnChunkGet(&t->grid, {(u32)nx, (u32)ny});
        if (!n || !ChunkIsBuilt(n)) continue;
        TrnChunkSendSplits(t, c, n, s.direction);
        modeled.push_back(n);
    }
    for (TrnChunk *c : modeled) {
        c->flags |= CHUNK_FLAG_AWAITING_MODELING;
        TrnChunkModel(t, c);
    }
    u.triangulateList.Truncate(0);
    u.stitchList.Truncate(0);
}

// The triangles of a chunk's current map as cell points, three per triangle.
std::vector<TrnCoord> Triangles(const TrnChunk *c) {
    TArray<u16> leaves(64), indices(256);
    TrnLodLeaves(c, &leaves);
    for (u32 i = 0; i < leaves.Count(); ++i) TrnLodBoxTriangles(*c->lod->currentBoxes, leaves[i], &indices);
    std::vector<TrnCoord> out;
    for (u32 i = 0; i < indices.Count(); ++i) out.push_back(TrnLodVertexCell(indices[i]));
    return out;
}

// Whether the triangulation covers the chunk once and no vertex lies inside an edge of a triangle.
::testing::AssertionResult Conforming(const TrnChunk *c) {
    const std::vector<TrnCoord> tri = Triangles(c);
    bool used[33][33] = {};
    for (const TrnCoord &p : tri) used[p.y][p.x] = true;
    i64 area2 = 0;
    for (size_t i = 0; i < tri.size(); i += 3) {
        const i64 ax = tri[i].x, ay = tri[i].y, bx = tri[i + 1].x, by = tri[i + 1].y, cx = tri[i + 2].x,
                  cy = tri[i + 2].y;
        area2 += std::llabs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax));
        const TrnCoord corners[3] = {tri[i], tri[i + 1], tri[i + 2]};
        for (u32 e = 0; e < 3; ++e) {
            const TrnCoord p = corners[e], q = corners[(e + 1) % 3];
            const i32 sx = (q.x > p.x) - (q.x < p.x), sy = (q.y > p.y) - (q.y < p.y);
            for (i32 x = (i32)p.x + sx, y = (i32)p.y + sy; x != (i32)q.x || y != (i32)q.y; x += sx, y += sy)
                if (used[y][x])
                    return ::testing::AssertionFailure() << "chunk " << c->x << "," << c->y << ": vertex "
                                                         << x << "," << y << " inside an edge";
        }
    }
    if (area2 != 2 * 32 * 32) return ::testing::AssertionFailure() << "covered twice the area " << area2;
    return ::testing::AssertionSuccess();
}

// The positions along a border (0 left, 1 right, 2 top, 3 bottom) that carry a vertex.
std::set<u32> BorderVertices(const TrnChunk *c, u32 d) {
    std::set<u32> out;
    for (const TrnCoord &p : Triangles(c)) {
        if (d == 0 && p.x == 0) out.insert(p.y);
        if (d == 1 && p.x == 32) out.insert(p.y);
        if (d == 2 && p.y == 0) out.insert(p.x);
        if (d == 3 && p.y == 32) out.insert(p.x);
    }
    return out;
}

class TrnLod : public testing::Test {
protected:
    // Chunks give their level-of-detail state back through the geometry table.
    void SetUp() override { TrnGeometryRegister(); }
};
using TrnGeometry = TrnLod;

TEST(TrnLodTables, Definitions) {
    TrnLodTablesInit();
    // Vertex numbers: the corners and the centre first, every point once.
    EXPECT_EQ(TrnLodVertexNumber(0, 32), 0);
    EXPECT_EQ(TrnLodVertexNumber(0, 0), 1);
    EXPECT_EQ(TrnLodVertexNumber(32, 0), 2);
    EXPECT_EQ(TrnLodVertexNumber(32, 32), 3);
    EXPECT_EQ(TrnLodVertexNumber(16, 16), 4);
    std::set<u16> numbers;
    for (u32 y = 0; y <= 32; ++y)
        for (u32 x = 0; x <= 32; ++x) numbers.insert(TrnLodVertexNumber(x, y));
    EXPECT_EQ(numbers.size(), 1089u);
    EXPECT_EQ(*numbers.rbegin(), 1088);
    // The 2-cell grid's points come before any odd point: coarse lists use a short range.
    u16 evenMax = 0;
    for (u32 y = 0; y <= 32; y += 2)
        for (u32 x = 0; x <= 32; x += 2) evenMax = std::max(evenMax, TrnLodVertexNumber(x, y));
    EXPECT_EQ(evenMax, 17 * 17 - 1);
    // Boxes.
    struct Box {
        u32 box, size, x, y, borderMask, bitOffset;
    } boxes[] = {{0, 32, 0, 0, 15, 0},       {1, 16, 0, 0, 5, 0},       {2, 16, 16, 0, 6, 1024},
                 {3, 16, 0, 16, 9, 2048},    {4, 16, 16, 16, 10, 3072}, {340, 2, 30, 30, 10, 4080},
                 {1364, 1, 31, 31, 10, 4092}};
    for (const Box &b : boxes) {
        const TrnLodBoxInfo &info = TrnLodBox(b.box);
        EXPECT_EQ(info.size, b.size) << b.box;
        EXPECT_EQ(info.x, b.x) << b.box;
        EXPECT_EQ(info.y, b.y) << b.box;
        EXPECT_EQ(info.borderMask, b.borderMask) << b.box;
        EXPECT_EQ(info.bitOffset, b.bitOffset) << b.box;
    }
    // Same-size neighbours, mirrored across the chunk border.
    EXPECT_EQ(TrnLodBox(1).neighbour[DIRECTION_RIGHT], 2);
    EXPECT_EQ(TrnLodBox(1).neighbour[DIRECTION_LEFT], 2) << "the top-right box of the chunk to the left";
    EXPECT_EQ(TrnLodBox(1).neighbour[DIRECTION_BOTTOM], 3);
    // Triangles: roots, children keep the winding, leaves are half cells.
    const TrnLodTriangle &t0 = TrnLodTriangleAt(0), &t1 = TrnLodTriangleAt(1);
    EXPECT_EQ(t0.ax + t0.ay + t0.bx + t0.by + t0.cx + t0.cy, 0 + 0 + 32 + 0 + 0 + 32);
    EXPECT_EQ(t1.ax, 32);
    EXPECT_EQ(t0.partner, 1);
    EXPECT_EQ(TrnLodTriangleAt(2).partner, 2) << "a hypotenuse on the border pairs with the next box";
    for (u32 t = 0; t < TRN_LOD_TRIANGLES; ++t) {
        const TrnLodTriangle &tri = TrnLodTriangleAt(t);
        const i32 cross = (tri.bx - tri.ax) * (tri.cy - tri.ay) - (tri.by - tri.ay) * (tri.cx - tri.ax);
        ASSERT_GT(cross, 0) << "triangle " << t << " keeps the winding of the roots";
        const i32 legs = std::abs(tri.bx - tri.ax) + std::abs(tri.by - tri.ay);
        if (t >= 2046) EXPECT_EQ(legs, 1) << "a leaf is half a cell";
    }
    EXPECT_FLOAT_EQ(TrnTexCoord(0), 0.00048828125f);
    EXPECT_FLOAT_EQ(TrnTexCoord(32), 0.99951171875f);
}

TEST_F(TrnGeometry, ErrorAndPeakFields) {
    struct Case {
        f32 raise;
        u32 error;
    } cases[] = {{0, 0}, {9, 4}, {20, 9}, {100, 44}, {1000, 255}};
    for (const Case &c : cases) {
        // A flat field with the centre of the 2-cell box at cells (4, 6) raised by r (up is -z).
        TrnTerrain *t =
            MakeTerrain(1, [&](u32 col, u32 row) { return col == 5 && row == 7 ? -c.raise : 0.0f; });
        EXPECT_EQ(TrnBoxError(t, 4, 6, 2), c.error) << c.raise;
        // The whole chunk: 33 x 33 points against its flat corners.
        EXPECT_EQ(TrnBoxError(t, 0, 0, 32), std::min(255u, (u32)std::lround(4 * c.raise / 1089)));
        TrnChunk *chunk = Build(t, 0, 0);
        if (c.raise > 0) {
            EXPECT_EQ(chunk->m_peakField[0], TrnLodVertexNumber(5, 7)) << "the highest point is the peak";
            EXPECT_EQ(chunk->minZ, -c.raise);
        }
        TrnTerrainDestroy(t);
    }
}

TEST_F(TrnGeometry, LastChunkReadsTheExtraColumn) {
    TrnTerrain *t = MakeTerrain(2, [](u32 col, u32 row) { return (f32)(col * 3 + row); });
    TrnChunk *chunk = Build(t, 1, 0);
    TrnChunkBuildVertices(t, chunk);
    const TrnVertex &v = TrnChunkScratchVertices()[TrnLodVertexNumber(32, 5)];
    EXPECT_EQ(v.position.x, 64 * 96);
    EXPECT_EQ(v.position.z, 64 * 3 + 5);
    EXPECT_FLOAT_EQ(v.normal.x, 3.0f / 96) << "no right neighbour: the point itself";
    EXPECT_FLOAT_EQ(v.normal.y, -2.0f / 96);
    EXPECT_EQ(v.normal.z, -2.0f);
    TrnTerrainDestroy(t);
}

TEST_F(TrnLod, Decisions) {
    // Far away over level ground: only the root, two triangles.
    TrnTerrain *t = MakeTerrain(1, [](u32, u32) { return 0.0f; });
    TrnChunk *c = Build(t, 0, 0);
    Decimate(t, {c}, {1536, 1536, -200000});
    EXPECT_EQ(c->indexCount, 6u);
    EXPECT_EQ(c->indexRange, 4u);
    EXPECT_EQ(TrnChunkLeafCount(c), 1u);
    // Full mesh: 1024 leaves, every cell.
    c->flags |= CHUNK_FLAG_FULL_MESH;
    Decimate(t, {c}, {1536, 1536, -200000});
    EXPECT_EQ(TrnChunkLeafCount(c), 1024u);
    EXPECT_EQ(c->indexCount, 2048u * 3);
    EXPECT_EQ(c->indexRange, 1089u);
    c->flags &= ~CHUNK_FLAG_FULL_MESH;
    Decimate(t, {c}, {1536, 1536, -200000});
    EXPECT_EQ(TrnChunkLeafCount(c), 1u) << "back from the root";
    TrnTerrainDestroy(t);

    // A single rough 2-cell box (error over 40) splits even far away: the root's error exceeds 40 too, and
    // so does every ancestor's, down to the rough box.
    t = MakeTerrain(1, [](u32 col, u32 row) { return col == 5 && row == 7 ? -12000.0f : 0.0f; });
    c = Build(t, 0, 0);
    ASSERT_GT(c->m_errorField[0], 40);
    Decimate(t, {c}, {1536, 1536, -200000});
    EXPECT_TRUE(TrnBoxMapIsSplit(*c->lod->currentBoxes, 0));
    EXPECT_TRUE(Conforming(c));
    TrnTerrainDestroy(t);

    // Near the eye over a gentle uniform slope every child's error is within 6 of its parent's: the boxes
    // merge up to the root although the distance asks for small boxes.
    t = MakeTerrain(1, [](u32 col, u32) { return -(f32)col; });
    c = Build(t, 0, 0);
    Decimate(t, {c}, {1536, 1536, -100});
    EXPECT_EQ(TrnChunkLeafCount(c), 1u);
    TrnTerrainDestroy(t);
    // A bumpy field near the eye splits.
    t = MakeTerrain(1, [](u32 col, u32 row) { return (f32)(((col * 7 + row * 13) % 5) * 40); });
    c = Build(t, 0, 0);
    Decimate(t, {c}, {1536, 1536, -100});
    EXPECT_GT(TrnChunkLeafCount(c), 64u);
    EXPECT_TRUE(Conforming(c));
    TrnTerrainDestroy(t);
}

TEST_F(TrnLod, WithdrawnSplitRetriangulatesTheNeighbour) {
    std::mt19937 random(3);
    std::uniform_real_distribution<f32> h(-120, 0);
    std::vector<f32> heights(65 * 33);
    for (f32 &v : heights) v = h(random);
    TrnTerrain *t = MakeTerrain(2, [&](u32 col, u32 row) { return row <= 32 ? heights[row * 65 + col] : 0; });
    // Only the top row of chunks.
    TrnChunk *a = Build(t, 0, 0), *b = Build(t, 1, 0);
    const MathVec3 near = {3072, 6144 - 1536, -50}, far = {-300000, 6144 - 1536, -50};
    Decimate(t, {a, b}, near);
    ASSERT_EQ(BorderVertices(a, 1), BorderVertices(b, 0));
    // The left chunk coarsens: the splits it had forced into the right one must go.
    Decimate(t, {a}, far);
    EXPECT_EQ(BorderVertices(a, 1), BorderVertices(b, 0));
    EXPECT_TRUE(Conforming(a));
    EXPECT_TRUE(Conforming(b));
    TrnTerrainDestroy(t);
}

// Random hills seen along random eye paths through the terrain's own update: after every update each
// chunk's triangulation covers it without T-junctions, shared borders carry the same vertices on both sides,
// and no index list reaches past its range.
TEST_F(TrnLod, NoCracksAlongEyePaths) {
    for (u32 seed = 1; seed <= 2; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<f32> unit(0, 1);
        struct Hill {
            f32 x, y, r, h;
        };
        std::vector<Hill> hills;
        for (u32 i = 0; i < 12; ++i)
            hills.push_back(
                {unit(random) * 192, unit(random) * 192, 5 + unit(random) * 30, unit(random) * 900});
        TrnTerrain *t = MakeTerrain(6, [&](u32 col, u32 row) {
            f32 z = 0;
            for (const Hill &hill : hills) {
                const f32 dx = ((f32)col - hill.x) / hill.r, dy = ((f32)row - hill.y) / hill.r;
                z -= hill.h * std::exp(-(dx * dx + dy * dy));
            }
            return z + 30 * unit(random);
        });
        TerrainSetBudget(t, MAP_TERRAIN_BUDGET_UNLIMITED);
        for (u32 step = 0; step < 4; ++step) {
            const MathVec3 eye = {unit(random) * 18432, unit(random) * 18432, -1500 - unit(random) * 4000};
            TerrainUpdate(t, eye, {eye.x + 100, eye.y, 0}, 1);
            TerrainUpdate(t, eye, {eye.x + 100, eye.y, 0}, 1);
            for (u32 cy = 0; cy < 6; ++cy)
                for (u32 cx = 0; cx < 6; ++cx) {
                    TrnChunk *c = TrnChunkGet(&t->grid, {cx, cy});
                    if (!c || !ChunkIsBuilt(c) || !c->lod) continue;
                    ASSERT_TRUE(Conforming(c)) << "seed " << seed << " step " << step;
                    if (!c->FlagTest(CHUNK_FLAG_HIGH_DETAIL)) {
                        ASSERT_LE(c->indexRange, 1089u);
                        TArray<u16> leaves(64), indices(256);
                        TrnLodLeaves(c, &leaves);
                        for (u32 i = 0; i < leaves.Count(); ++i)
                            TrnLodBoxTriangles(*c->lod->currentBoxes, leaves[i], &indices);
                        ASSERT_EQ(indices.Count(), c->indexCount);
                        for (u32 i = 0; i < indices.Count(); ++i) ASSERT_LT(indices[i], c->indexRange);
                    }
                    for (u32 d : {1u, 3u}) {
                        TrnChunk *n = c->neighbours[d];
                        if (!n || !ChunkIsBuilt(n) || !n->lod) continue;
                        EXPECT_EQ(BorderVertices(c, d), BorderVertices(n, d ^ 1))
                            << "seed " << seed << " step " << step << " chunk " << cx << "," << cy << " side "
                            << d;
                    }
                }
        }
        TrnTerrainDestroy(t);
    }
}

// Lines draped over full-mesh chunks of a tilted plane: every vertex lies on the plane, the crossings lie on
// cell edges or diagonals, and a crossing shared by two chunks appears once.
TEST_F(TrnLod, DrapedLines) {
    const auto plane = [](f32 x, f32 y) { return 0.25f * x - 0.125f * y - 40; };
    TrnTerrain *t =
        MakeTerrain(2, [&](u32 col, u32 row) { return plane(96.0f * (f32)col, 6144 - 96.0f * (f32)row); });
    TrnChunk *a = Build(t, 0, 0), *b = Build(t, 1, 0);
    a->flags |= CHUNK_FLAG_FULL_MESH;
    b->flags |= CHUNK_FLAG_FULL_MESH;
    Decimate(t, {a, b}, {3072, 5000, -1000});
    struct Case {
        const char *name;
        MathVec3 from, to;
        u32 vertices;
    } cases[] = {
        // Inside the north-west triangle of cell (3, 2).
        {"within one triangle", {300, 6144 - 200, 0}, {310, 6144 - 205, 0}, 2},
        // Row 2 from x 300 to 300 + 6 cells: 6 vertical edges and 6 diagonals.
        {"across six cells", {300, 6144 - 240, 0}, {300 + 6 * 96, 6144 - 240, 0}, 12 + 2},
        // Across the chunk border at x 3072: the border is crossed once.
        {"across the chunk border", {3072 - 150, 6144 - 240, 0}, {3072 + 150, 6144 - 240, 0}, 6 + 2},
    };
    for (const Case &c : cases) {
        TArray<MathVec3> line(16);
        ASSERT_TRUE(TerrainQueryLine(t, c.from, c.to, &line)) << c.name;
        EXPECT_EQ(line.Count(), c.vertices) << c.name;
        for (u32 i = 0; i < line.Count(); ++i) {
            const MathVec3 &p = line[i];
            // The start takes the altitude under a disc of radius 1: the slope's highest point in it.
            EXPECT_NEAR(p.z, plane(p.x, p.y), i ? 0.05f : 0.3f) << c.name << " vertex " << i;
            if (i == 0 || i + 1 == line.Count()) continue;
            const f32 e = std::fmod(p.x, 96.0f), s = std::fmod(6144 - p.y, 96.0f);
            const bool onEdge =
                e < 0.01f || e > 95.99f || s < 0.01f || s > 95.99f || std::fabs(e + s - 96) < 0.01f;
            EXPECT_TRUE(onEdge) << c.name << " vertex " << i << " at " << p.x << "," << p.y;
        }
        EXPECT_NEAR(line[0].x, c.from.x, 1e-3f);
        EXPECT_NEAR(line[line.Count() - 1].x, c.to.x, 1e-3f);
    }
    // Over chunks without records and off the terrain: the two end points at z 0.
    TrnTerrain *bare = MakeTerrain(2, [](u32, u32) { return -50.0f; });
    for (bool onTerrain : {true, false}) {
        TArray<MathVec3> line(16);
        const MathVec3 from = {onTerrain ? 100.0f : -900.0f, 3000, 0},
                       to = {onTerrain ? 5000.0f : -100.0f, 3100, 0};
        EXPECT_EQ(TerrainQueryLine(bare, from, to, &line), onTerrain);
        ASSERT_EQ(line.Count(), 2u);
        EXPECT_EQ(line[0].z, 0);
        EXPECT_EQ(line[1].x, to.x);
    }
    TrnTerrainDestroy(bare);
    TrnTerrainDestroy(t);
}

// Decal geometry over a chunk without a record (the grid) and one with a full mesh: whole cells under small
// shapes, an unchanged second call, and the empty result.
TEST_F(TrnLod, OverlayGeometry) {
    TrnTerrain *t = MakeTerrain(2, [](u32 col, u32 row) { return -(f32)(col + 2 * row); });
    t->update.window = {0, 0, 2, 1};
    TrnChunk *meshed = Build(t, 1, 0);
    meshed->flags |= CHUNK_FLAG_FULL_MESH;
    Decimate(t, {meshed}, {4000, 5000, -1000});
    // The centre of cell (col, row) in world units.
    auto centre = [](u32 col, u32 row) {
        return MathVec2{96.0f * (f32)col + 48, 6144 - 96.0f * (f32)row - 48};
    };
    struct Case {
        const char *name;
        u32 col, row;
        f32 radius;
        u32 vertices;
    } cases[] = {
        {"grid: one cell", 10, 10, 30, 6},
        {"grid: the cell and its eight neighbours", 10, 10, 60, 6 * 9},
        {"mesh: both triangles of one cell", 40, 10, 30, 6},
    };
    for (const Case &c : cases) {
        HGrGeoset geoset = nullptr;
        u32 checksum = 0;
        bool changed = false;
        const MathVec2 at = centre(c.col, c.row);
        TerrainGeometryCircle(t, {at.x, at.y, c.radius}, &geoset, &checksum, &changed);
        ASSERT_TRUE(geoset) << c.name;
        EXPECT_TRUE(changed);
        EXPECT_NE(checksum, 0u);
        EXPECT_EQ(IGrGeosetGetVertexCount(IGrGeosetGetObject(geoset)), c.vertices) << c.name;
        const HGrGeoset first = geoset;
        TerrainGeometryCircle(t, {at.x, at.y, c.radius}, &geoset, &checksum, &changed);
        EXPECT_FALSE(changed) << "unchanged ground";
        EXPECT_EQ(geoset, first);
        TerrainGeometryCircle(t, {at.x, at.y, 0}, &geoset, &checksum, &changed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(checksum, 0u);
        EXPECT_FALSE(geoset);
    }
    // A quadrilateral wholly inside one cell still collects it.
    const MathVec2 at = centre(5, 5);
    const MathVec2 quad[4] = {
        {at.x - 10, at.y + 10}, {at.x + 10, at.y + 10}, {at.x + 10, at.y - 10}, {at.x - 10, at.y - 10}};
    HGrGeoset geoset = nullptr;
    u32 checksum = 0;
    bool changed = false;
    TerrainGeometryQuad(t, quad, &geoset, &checksum, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(IGrGeosetGetVertexCount(IGrGeosetGetObject(geoset)), 6u);
    HandleClose(geoset);
    u16 *indices = TerrainMakeSequentialIndices(5);
    for (u16 i = 0; i < 6; ++i) EXPECT_EQ(indices[i], i);
    FREE(indices);
    TrnTerrainDestroy(t);
}

} // namespace trnlod_test
