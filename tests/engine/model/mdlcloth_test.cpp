/*
 * Checks the cloth bloat from its steps up to whole records. The first tests call the spring
 * builder, the transition mesh check and the barycentric mapping directly on small meshes whose
 * results can be worked out by hand. The later ones build a grid with Sheet and pass it through
 * Bloat, which writes it in the shipped layout, bloats it, walks the result and reads it back for
 * comparison. Locked vertices come first in a mesh throughout, so a lock count of n means vertices
 * 0 to n - 1.
 */
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "tests/engine/model/mdltestlog.h"
#include "tools/mdlgen/mdlgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace mdlcloth_test {

// Positions only (3 floats a vertex).
MeshReduceAdjacency Adjacency(const std::vector<f32> &positions, const std::vector<u16> &indices) {
    MeshReduceAdjacency a;
    // The stride is 12 bytes, three floats of four bytes, and the vertex count is the float count
    // over three: 12 floats are 4 vertices.
    MeshReduceBuildAdjacency(12, (u32)positions.size() / 3, positions.data(), (u32)indices.size(),
                             indices.data(), MESH_REDUCE_WELD_TOLERANCE, &a);
    return a;
}

// The springs are a flat list with two vertex indices each, so {0, 1, 1, 2} becomes (0, 1) and (1,
// 2).
std::vector<std::pair<u16, u16>> Pairs(const TArray<u16> &springs) {
    std::vector<std::pair<u16, u16>> out;
    for (u32 i = 0; i + 1 < springs.Count(); i += 2) out.push_back({springs[i], springs[i + 1]});
    return out;
}

TEST(MdlCloth, SpringsOfTwoTrianglesSharingAnEdge) {
    // A unit square of triangles (0, 1, 2) and (2, 1, 3) sharing the edge 1-2.
    const std::vector<f32> square = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const std::vector<u16> indices = {0, 1, 2, 2, 1, 3};
    using P = std::vector<std::pair<u16, u16>>;
    struct Case {
        const char *what;
        bool bend;
        // With 2, vertices 0 and 1 are locked and the spring 0-1 goes away, while 0-2 stays
        // because one of its ends is free.
        u32 lockCount;
        P springs;
    };
    const Case cases[] = {
        {"edges in order of first use", false, 0, P{{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}}},
        {"one bending spring between the far corners", true, 0,
         P{{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}}},
        {"none between locked vertices", true, 2, P{{1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}}},
    };
    const MeshReduceAdjacency adjacency = Adjacency(square, indices);
    for (const Case &c : cases) {
        TArray<u16> springs;
        TArray<f32> lengths;
        ASSERT_TRUE(ClothBuildSprings(4, 3, square.data(), 6, indices.data(), c.lockCount, adjacency, c.bend,
                                      &springs, &lengths))
            << c.what;
        // The lists are compared in order, so a change in the order in which springs are made
        // fails here too.
        EXPECT_EQ(Pairs(springs), c.springs) << c.what;
        for (u32 i = 0; i < lengths.Count(); ++i) {
            // The index sum tells the diagonals from the sides: 1-2 and 0-3 both add up to 3,
            // while the sides 0-1, 0-2, 1-3 and 2-3 give 1, 2, 4 and 5.
            const bool diagonal = (springs[2 * i] + springs[2 * i + 1]) == 3;
            EXPECT_FLOAT_EQ(lengths[i], diagonal ? std::sqrt(2.0f) : 1.0f) << c.what << " " << i;
        }
    }
    // Two corners in one place make a spring without length.
    std::vector<f32> folded = square;
    // Floats 9 to 11 are vertex 3. It moves from (1, 1, 0) to (1, 0, 0), onto vertex 1, so the
    // edge 1-3 has length zero.
    folded[9] = 1;
    folded[10] = 0;
    TArray<u16> springs;
    TArray<f32> lengths;
    EXPECT_FALSE(ClothBuildSprings(4, 3, folded.data(), 6, indices.data(), 0, Adjacency(folded, indices),
                                   false, &springs, &lengths));
}

TEST(MdlCloth, TransitionMeshValidation) {
    struct Case {
        const char *what;
        std::vector<u16> indices;
        u32 lockCount, vertexCount;
        bool valid;
        // Stays empty for meshes refused without a message. Just the group cut off from the locked
        // vertices logs, one line for each of its edges.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"connected", {0, 1, 2, 2, 1, 3}, 1, 4, true, {}},
        {"a group without a locked vertex",
         {0, 1, 2, 3, 4, 5},
         1,
         6,
         false,
         {"2 Cloth edge (3, 4) is not connected to a locked vertex.",
          "2 Cloth edge (4, 5) is not connected to a locked vertex.",
          "2 Cloth edge (3, 5) is not connected to a locked vertex."}},
        {"a locked vertex unused", {0, 1, 2}, 4, 4, false, {}},
        {"no locked vertex", {0, 1, 2}, 0, 3, false, {}},
        {"no triangles", {}, 1, 3, false, {}},
        {"not whole triangles", {0, 1, 2, 0}, 1, 3, false, {}},
        {"an index past the vertices", {0, 1, 5}, 1, 3, false, {}},
    };
    for (const Case &c : cases) {
        // A new log for each case, so that lines of an earlier case are not counted again.
        MdlTestLog log;
        EXPECT_EQ(
            ClothValidateTransitionMesh((u32)c.indices.size(), c.indices.data(), c.lockCount, c.vertexCount),
            c.valid)
            << c.what;
        EXPECT_EQ(log.Lines(), c.lines) << c.what;
    }
}

TEST(MdlCloth, BarycentricsPickTheNearestTriangle) {
    // Two triangles side by side in z = 0; points above each.
    const std::vector<f32> vertices = {0, 0, 0, 2, 0,    0,    0, 2,    0,    4, 0,
                                       0, 4, 2, 0, 0.5f, 0.5f, 1, 3.5f, 0.5f, 0};
    const std::vector<u16> indices = {0, 1, 2, 1, 3, 4};
    TArray<f32> weights;
    TArray<u16> corners;
    // The first 5 of the 7 vertices belong to the triangles, and vertices 5 and 6 are the points
    // to map. Each point gets three weights and three corners, hence the 6 below.
    ClothComputeBarycentrics(3, vertices.data(), 5, 7, 6, indices.data(), &weights, &corners);
    ASSERT_EQ(weights.Count(), 6u);
    EXPECT_EQ(std::vector<u16>(corners.Ptr(), corners.Ptr() + 6), (std::vector<u16>{0, 1, 2, 1, 3, 4}));
    for (u32 p = 0; p < 2; ++p) {
        EXPECT_NEAR(weights[3 * p] + weights[3 * p + 1] + weights[3 * p + 2], 1, 1e-5f);
        // The second point lies in its triangle: its weights give it back.
        if (p == 1)
            for (u32 k = 0; k < 2; ++k) {
                f32 at = 0;
                // Point 6 is (3.5, 0.5) in the triangle (2, 0), (4, 0), (4, 2). Weights of 0.25,
                // 0.5 and 0.25 give x = 0.5 + 2 + 1 and y = 0.25 * 2.
                for (u32 c = 0; c < 3; ++c) at += weights[3 + c] * vertices[3 * corners[3 + c] + k];
                EXPECT_NEAR(at, vertices[18 + k], 1e-4f);
            }
    }
}

// ---- whole records

MdlCloth Sheet(u32 columns, u32 rows, u32 lockCount) {
    // The preset's first cloth supplies the fields not set here. The vertices go row by row, so a
    // lock count equal to the columns locks the whole first row.
    MdlGenModel cape;
    MdlGenPreset("cape", &cape);
    MdlCloth c = cape.geometry.cloths.at(0);
    c.vertices.clear();
    c.indices.clear();
    c.perVertex.clear();
    c.weightRecords.clear();
    c.lockCount = lockCount;
    for (u32 j = 0; j < rows; ++j)
        for (u32 i = 0; i < columns; ++i) {
            c.vertices.insert(c.vertices.end(), {(f32)i, 0, (f32)j, (f32)i / 8, (f32)j / 8});
            // Stores column and row in one word so that a vertex can be recognised after a
            // reorder: column 3 of row 2 is 203. This needs fewer than 100 columns.
            c.perVertex.push_back(i + 100 * j);
        }
    for (u32 j = 0; j + 1 < rows; ++j)
        for (u32 i = 0; i + 1 < columns; ++i) {
            // The corners of one grid cell, split along a-e. With 8 columns the first cell is 0,
            // 1, 8, 9 and gives (0, 8, 9) and (0, 9, 1).
            const u16 a = (u16)(j * columns + i), b = (u16)(a + 1), d = (u16)(a + columns), e = (u16)(d + 1);
            c.indices.insert(c.indices.end(), {a, d, e, a, e, b});
        }
    return c;
}

bool Bloat(const MdlCloth &shipped, MdlCloth *bloated) {
    MdlBytes bytes;
    MdlWriteCloth(shipped, false, &bytes);
    TArray<u8> out;
    if (!MdlBloatCloth((u32)bytes.size(), 1, bytes.data(), &out)) return false;
    MdlClothLayout layout;
    EXPECT_TRUE(MdlWalkCloth(out.Ptr(), out.Count(), true, &layout));
    // One record went in, so its walk has to use up the whole output.
    EXPECT_EQ(layout.bytes, out.Count());
    return MdlReadCloth(layout, bloated);
}

TEST(MdlCloth, RecordsBloatWithOrWithoutTransitionMesh) {
    MdlCloth bloated;
    // A sheet hanging from its top row is reduced, and every vertex outside the reduced mesh is mapped.
    MdlCloth sheet = Sheet(8, 8, 8);
    sheet.flags = MDL_CLOTH_FLAG_ALL_VERTICES;
    // Pairs of vertex and weight byte. 51 / 255 is 0.2 and 255 / 255 is 1, the two values counted
    // below. Both vertices lie past the 8 locked ones.
    sheet.weightRecords = {{9, 51}, {63, 255}};
    ASSERT_TRUE(Bloat(sheet, &bloated));
    EXPECT_FALSE(bloated.flags & MDL_CLOTH_FLAG_NO_TRANSITION);
    const u32 m = bloated.transitionVertexCount;
    EXPECT_GT(m, 8u);
    EXPECT_LT(m, 64u);
    // Three weights for each vertex outside the reduced mesh: with m = 20 that would be 3 * 44 =
    // 132.
    EXPECT_EQ(bloated.barycentricWeights.size(), 3 * (64 - (size_t)m));
    EXPECT_EQ(bloated.weights.size(), 56u);
    EXPECT_EQ(std::count(bloated.weights.begin(), bloated.weights.end(), 0.2f), 1);
    EXPECT_EQ(std::count(bloated.weights.begin(), bloated.weights.end(), 1.0f), 1);
    // The per-vertex words moved with their vertices.
    for (u32 v = 0; v < 64; ++v) {
        const u32 word = bloated.perVertex[v];
        EXPECT_EQ(bloated.vertices[5 * v], (f32)(word % 100)) << v;
        EXPECT_EQ(bloated.vertices[5 * v + 2], (f32)(word / 100)) << v;
    }
    // Every vertex locked: no transition mesh, flag 0x2.
    ASSERT_TRUE(Bloat(Sheet(3, 3, 9), &bloated));
    EXPECT_TRUE(bloated.flags & MDL_CLOTH_FLAG_NO_TRANSITION);
    EXPECT_TRUE(bloated.springs.empty());
    EXPECT_EQ(bloated.transitionVertexCount, 0u);
    // The flag asks for none.
    sheet.flags |= MDL_CLOTH_FLAG_NO_TRANSITION;
    ASSERT_TRUE(Bloat(sheet, &bloated));
    EXPECT_TRUE(bloated.transitionIndices.empty());
    // Without a transition mesh the vertices and indices keep their shipped order.
    EXPECT_EQ(bloated.vertices, sheet.vertices);
    EXPECT_EQ(bloated.indices, sheet.indices);
}

TEST(MdlCloth, RecordsThatAreNotWholeFail) {
    using Change = std::function<void(MdlCloth *)>;
    // Each change spoils one thing in a good 4 x 4 sheet, which has vertices 0 to 15 with 0 to 3
    // locked. So 17 locked vertices, index 16 and a weight on vertex 3 are each just out of range.
    const std::pair<const char *, Change> cases[] = {
        {"more locked vertices than vertices", [](MdlCloth *c) { c->lockCount = 17; }},
        {"an index past the vertices", [](MdlCloth *c) { c->indices[5] = 16; }},
        {"no triangles", [](MdlCloth *c) { c->indices.clear(); }},
        {"indices not whole triangles", [](MdlCloth *c) { c->indices.pop_back(); }},
        {"a weight on a locked vertex",
         [](MdlCloth *c) {
             c->weightRecords = {{3, 9}};
         }},
        {"a weight past the vertices",
         [](MdlCloth *c) {
             c->weightRecords = {{16, 9}};
         }},
        {"five texture sets",
         [](MdlCloth *c) {
             std::vector<f32> v;
             for (u32 i = 0; i < 16; ++i) {
                 v.insert(v.end(), &c->vertices[5 * i], &c->vertices[5 * i] + 3);
                 // Ten floats are five texture sets of two, which makes a vertex 13 floats long
                 // instead of 5.
                 v.insert(v.end(), 10, 0.5f);
             }
             c->vertices = v;
             c->texSets = 5;
         }},
        {"two vertices in one place",
         [](MdlCloth *c) { c->vertices[5 * 5] = 0, c->vertices[5 * 5 + 2] = 0; }},
        {"a position out of reach", [](MdlCloth *c) { c->vertices[5 * 6 + 1] = INFINITY; }},
    };
    for (const auto &[what, change] : cases) {
        MdlCloth c = Sheet(4, 4, 4);
        change(&c);
        MdlCloth bloated;
        EXPECT_FALSE(Bloat(c, &bloated)) << what;
    }
}

} // namespace mdlcloth_test
