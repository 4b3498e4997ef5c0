/*
 * Reduces generated meshes and checks which vertices and triangles survive. Reduce packs the
 * vertices for a format, builds the adjacency from those buffers and then collapses edges up to a
 * cost threshold; the tests that reduce by count make the same two calls themselves. The adjacency
 * has to be built first and from the same vertices and indices, because the reduction takes it as
 * input. Used turns an index list into the set of vertices still in use, on which most of the
 * checks rest.
 */
#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "tools/mdlgen/mdlgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace mrreduce_test {

// Vertices has to match this format: eight floats a vertex, as position, normal and one texture
// coordinate pair.
constexpr u32 FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

// The mesh's vertices in FVF.
std::vector<f32> Vertices(const MdlGenMesh &m) {
    std::vector<f32> v;
    for (u32 i = 0; i < m.VertexCount(); ++i) {
        v.insert(v.end(), m.positions.begin() + 3 * i, m.positions.begin() + 3 * i + 3);
        v.insert(v.end(), m.normals.begin() + 3 * i, m.normals.begin() + 3 * i + 3);
        v.insert(v.end(), m.uvs.begin() + 2 * i, m.uvs.begin() + 2 * i + 2);
    }
    return v;
}

// The adjacency describes the input mesh, not the reduced one; the seam test reads its weld groups
// to learn which input vertices are copies of each other.
struct Reduced {
    std::vector<u16> indices;
    MeshReduceAdjacency adjacency;
};

constexpr u32 FVF_NO_TEXTURE = GR_FVF_POSITION | GR_FVF_NORMAL;

Reduced Reduce(const MdlGenMesh &m, u32 fvf, const std::vector<u16> &locked, f32 threshold,
               f32 weight = 100) {
    std::vector<f32> v = Vertices(m);
    // The vertex size is taken from the format, so the texture coordinates have to leave the
    // buffer as well; with eight floats kept, every vertex after the first would be read from the
    // wrong place.
    if (fvf == FVF_NO_TEXTURE) {
        v.clear();
        for (u32 i = 0; i < m.VertexCount(); ++i) {
            v.insert(v.end(), m.positions.begin() + 3 * i, m.positions.begin() + 3 * i + 3);
            v.insert(v.end(), m.normals.begin() + 3 * i, m.normals.begin() + 3 * i + 3);
        }
    }
    Reduced r;
    MeshReduceBuildAdjacency(GrFvfGetSize(fvf), m.VertexCount(), v.data(), (u32)m.indices.size(),
                             m.indices.data(), MESH_REDUCE_WELD_TOLERANCE, &r.adjacency);
    TArray<u16> out;
    MeshReduceToError(fvf, m.VertexCount(), v.data(), (u32)m.indices.size(), m.indices.data(),
                      (u32)locked.size(), locked.data(), r.adjacency, threshold, weight, weight, &out);
    r.indices.assign(out.Ptr(), out.Ptr() + out.Count());
    return r;
}

std::set<u16> Used(const std::vector<u16> &indices) {
    return std::set<u16>(indices.begin(), indices.end());
}

// What every reduction keeps: triangles of distinct vertices drawn from the input's, every locked vertex
// still in use.
void CheckProperties(const MdlGenMesh &m, const std::vector<u16> &locked, const std::vector<u16> &out) {
    // A failed assertion leaves this helper, which keeps the triangle loop from reading past the
    // end, but the calling test goes on.
    ASSERT_EQ(out.size() % 3, 0u);
    EXPECT_LE(out.size(), m.indices.size());
    const std::set<u16> before = Used(m.indices), after = Used(out);
    for (u16 v : after) EXPECT_TRUE(before.count(v)) << v;
    for (u16 v : locked) EXPECT_TRUE(after.count(v)) << "locked vertex " << v << " removed";
    for (size_t t = 0; t < out.size(); t += 3)
        EXPECT_TRUE(out[t] != out[t + 1] && out[t + 1] != out[t + 2] && out[t] != out[t + 2]) << t;
}

// Relies on the grid numbering its vertices row by row, cells + 1 to a row. For 12 cells that is
// 169 vertices, 48 of them on the border. Indices are cast to 16 bits, so cells can be at most
// 255.
std::vector<u16> Border(u32 cells) {
    std::vector<u16> border;
    const u32 row = cells + 1;
    for (u32 i = 0; i < row * row; ++i)
        if (i % row == 0 || i % row == cells || i / row == 0 || i / row == cells) border.push_back((u16)i);
    return border;
}

TEST(MeshReduce, FlatGridKeepsItsLockedBorder) {
    const MdlGenMesh grid = MdlGenGrid(12, 120);
    const std::vector<u16> border = Border(12);
    // Without texture coordinates a flat grid's interior costs nothing to remove: only the border stays.
    Reduced r = Reduce(grid, FVF_NO_TEXTURE, border, 0.5f);
    CheckProperties(grid, border, r.indices);
    // All 121 interior vertices go. A flat patch with 48 border vertices and none inside has 46
    // triangles, or 138 indices, well below a quarter of the grid's 864.
    EXPECT_EQ(Used(r.indices).size(), border.size());
    EXPECT_LT(r.indices.size(), grid.indices.size() / 4);
    // Texture coordinates that change across the grid make each collapse cost: fewer go below a threshold.
    r = Reduce(grid, FVF, border, 2);
    CheckProperties(grid, border, r.indices);
    EXPECT_GT(Used(r.indices).size(), border.size());
    EXPECT_LT(r.indices.size(), grid.indices.size());
    // Below the cheapest cost nothing changes.
    EXPECT_EQ(Reduce(grid, FVF, border, 0).indices, grid.indices);
}

TEST(MeshReduce, EveryVertexLockedEndsAtTheInfiniteCost) {
    const MdlGenMesh grid = MdlGenGrid(4, 10);
    std::vector<u16> all(grid.VertexCount());
    for (u32 i = 0; i < all.size(); ++i) all[i] = (u16)i;
    // The threshold is huge but finite, so an infinite cost still lies above it and the indices
    // come back in their original order.
    EXPECT_EQ(Reduce(grid, FVF, all, 1e30f).indices, grid.indices);
}

TEST(MeshReduce, EqualCostsRemoveTheEdgesSecondVertex) {
    // Flat, without texture coordinates and with no border weight, every collapse costs exactly 0: the first
    // edge made (0 -> 1) goes first, and its second vertex, 1, disappears.
    const MdlGenMesh quad{{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {}, {}, {0, 1, 2, 0, 2, 3}};
    MeshReduceAdjacency adjacency;
    MeshReduceBuildAdjacency(12, 4, quad.positions.data(), 6, quad.indices.data(), MESH_REDUCE_WELD_TOLERANCE,
                             &adjacency);
    TArray<u16> out;
    // The target of 0 triangles allows (2 - 0) / 2 = 1 collapse. That one removes only triangle 0,
    // 1, 2, so one triangle remains: the target sets the number of collapses, not the final count.
    MeshReduceByCount(GR_FVF_POSITION, 4, quad.positions.data(), 6, quad.indices.data(), 0, nullptr,
                      adjacency, 0, 0, 0, &out);
    EXPECT_EQ(std::vector<u16>(out.Ptr(), out.Ptr() + out.Count()), (std::vector<u16>{0, 2, 3}));
}

TEST(MeshReduce, ByCountMakesItsCollapses) {
    // 100 triangles to 50: (100 - 50) / 2 = 25 collapses, each removing one interior vertex.
    MdlGenMesh grid = MdlGenGrid(10, 100);
    grid.indices.resize(3 * 100); // the first 100 triangles: five rows of the grid
    // All 121 vertices stay in the buffer though the kept triangles use only the first 66, which
    // is why the check below compares used vertices and not vertex counts.
    const std::vector<f32> v = Vertices(grid);
    const std::vector<u16> border = [&] {
        std::vector<u16> b;
        for (u16 i : Border(10))
            if (i < 11 * 6) b.push_back(i);
        // Cutting the grid turns its sixth vertex row, 55 to 65, into an open edge that has to be
        // locked too. Its two ends are already in the list, so 55 and 65 are locked twice.
        for (u16 i = 55; i < 66; ++i) b.push_back(i);
        return b;
    }();
    MeshReduceAdjacency adjacency;
    MeshReduceBuildAdjacency(GrFvfGetSize(FVF), grid.VertexCount(), v.data(), 300, grid.indices.data(),
                             MESH_REDUCE_WELD_TOLERANCE, &adjacency);
    TArray<u16> out;
    MeshReduceByCount(FVF, grid.VertexCount(), v.data(), 300, grid.indices.data(), (u32)border.size(),
                      border.data(), adjacency, 50, 100, 100, &out);
    const std::vector<u16> result(out.Ptr(), out.Ptr() + out.Count());
    CheckProperties(grid, border, result);
    EXPECT_EQ(Used(grid.indices).size() - Used(result).size(), 25u);
    // The bounds let each of the 25 collapses drop one or two triangles: 100 - 50 = 50 up to 100 -
    // 25 = 75.
    EXPECT_GE(result.size() / 3, 50u);
    EXPECT_LE(result.size() / 3, 75u);
}

TEST(MeshReduce, SeamCopiesCollapseTogether) {
    const MdlGenMesh sphere = MdlGenSphere(10, 16, 50);
    for (f32 threshold : {0.5f, 2.0f, 8.0f, 1e30f}) {
        const Reduced r = Reduce(sphere, FVF, {}, threshold);
        CheckProperties(sphere, {}, r.indices);
        const std::set<u16> used = Used(r.indices);
        const TArray<u16> &groups = r.adjacency.weldGroups;
        ASSERT_GT(groups.Count(), 0u);
        u32 groupsGone = 0, groupsKept = 0;
        // Each group is a count followed by that many vertices, so the step is one more than the
        // count: in 2, 4, 0, 2, 5, 2 the groups start at 0 and 3.
        for (u32 at = 0; at < groups.Count(); at += 1 + groups[at]) {
            u32 kept = 0;
            for (u32 i = 0; i < groups[at]; ++i) kept += used.count(groups[at + 1 + i]);
            // A group that survived only in part would mean one side of the seam moved without the
            // other, opening a crack.
            EXPECT_TRUE(kept == 0 || kept == groups[at]) << "threshold " << threshold << " group at " << at;
            ++(kept ? groupsKept : groupsGone);
        }
        // At a middle threshold some seam vertices went and some stayed.
        if (threshold == 8.0f) {
            EXPECT_GT(groupsGone, 0u);
            EXPECT_GT(groupsKept, 0u);
        }
        if (threshold > 1) EXPECT_LT(r.indices.size(), sphere.indices.size());
    }
    // Locking one copy of a seam vertex keeps both.
    const u16 seamVertex = 1 + 16 + 1; // ring 2, column 0; its copy is column 16
    // Ring 1 takes 17 vertices, 1 to 17, because column 16 repeats column 0; ring 2 therefore
    // starts at 18 and its copy is 34.
    const Reduced r = Reduce(sphere, FVF, {seamVertex}, 8);
    EXPECT_TRUE(Used(r.indices).count(seamVertex));
    EXPECT_TRUE(Used(r.indices).count((u16)(seamVertex + 16)));
}

TEST(MeshReduce, WavedGridProperties) {
    MdlGenMesh grid = MdlGenGrid(24, 240);
    // Only z changes, so vertex numbers stay valid for Border, while the normals and texture
    // coordinates remain those of the flat grid.
    for (u32 i = 0; i < grid.VertexCount(); ++i)
        grid.positions[3 * i + 2] =
            6 * std::sin(grid.positions[3 * i] / 20) * std::cos(grid.positions[3 * i + 1] / 30);
    const std::vector<u16> border = Border(24);
    size_t previous = grid.indices.size() + 1;
    for (f32 threshold : {0.01f, 0.1f, 1.0f, 10.0f}) {
        // Each threshold starts again from the full grid, so the sizes compare separate
        // reductions, not successive ones.
        const Reduced r = Reduce(grid, FVF, border, threshold);
        CheckProperties(grid, border, r.indices);
        EXPECT_LE(r.indices.size(), previous) << threshold;
        previous = r.indices.size();
    }
}

} // namespace mrreduce_test
