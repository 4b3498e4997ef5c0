#include "engine/services/meshreduce/meshreduce.h"

#include <gtest/gtest.h>

#include <vector>

namespace mradjacency_test {

struct Mesh {
    std::vector<f32> positions;
    std::vector<u16> indices;
};

std::vector<i32> ToVector(const TArray<i32> &a) {
    return std::vector<i32>(a.Ptr(), a.Ptr() + a.Count());
}
std::vector<u16> ToVector(const TArray<u16> &a) {
    return std::vector<u16>(a.Ptr(), a.Ptr() + a.Count());
}

u32 Build(const Mesh &m, MeshReduceAdjacency *adjacency) {
    return MeshReduceBuildAdjacency(12, (u32)(m.positions.size() / 3), m.positions.data(),
                                    (u32)m.indices.size(), m.indices.data(), MESH_REDUCE_WELD_TOLERANCE,
                                    adjacency);
}

TEST(MeshReduceAdjacency, QuadAndSeam) {
    // Two triangles sharing the edge 0-2.
    Mesh quad{{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}, {0, 1, 2, 0, 2, 3}};
    MeshReduceAdjacency a;
    EXPECT_EQ(Build(quad, &a), 0u);
    EXPECT_EQ(ToVector(a.exact), (std::vector<i32>{-1, -1, 1, 0, -1, -1}));
    EXPECT_EQ(ToVector(a.welded), (std::vector<i32>{-1, -1, 1, 0, -1, -1}));
    EXPECT_TRUE(ToVector(a.weldGroups).empty());

    // The same quad with the shared edge's vertices duplicated (4 at 0, 5 at 2), as at a texture seam.
    Mesh seam{{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 0, 10, 10, 0}, {0, 1, 2, 4, 5, 3}};
    EXPECT_EQ(Build(seam, &a), 0u);
    EXPECT_EQ(ToVector(a.exact), (std::vector<i32>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(ToVector(a.welded), (std::vector<i32>{-1, -1, 1, 0, -1, -1}));
    EXPECT_EQ(ToVector(a.weldGroups), (std::vector<u16>{2, 4, 0, 2, 5, 2}));
}

TEST(MeshReduceAdjacency, WeldToleranceAndNonManifoldSurfaces) {
    // Vertex 4 lies 0.05 from vertex 0 and welds; vertex 5 lies 0.2 from vertex 2 and does not.
    Mesh m{{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0.05f, 0, 0, 10, 10.2f, 0}, {0, 1, 2, 4, 5, 3}};
    MeshReduceAdjacency a;
    EXPECT_EQ(Build(m, &a), 0u);
    EXPECT_EQ(ToVector(a.weldGroups), (std::vector<u16>{2, 4, 0}));
    EXPECT_EQ(ToVector(a.welded), (std::vector<i32>{-1, -1, -1, -1, -1, -1}));
    // Positions whose coordinate sums fall in neighbouring cells still weld.
    Mesh across{{0.99f, 0, 0, 1.02f, 0, 0, 5, 0, 0}, {0, 1, 2}};
    EXPECT_EQ(Build(across, &a), 0u);
    EXPECT_EQ(ToVector(a.weldGroups), (std::vector<u16>{2, 1, 0}));

    // Two coincident triangles with the same winding: a surface used twice.
    Mesh twice{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 2}};
    EXPECT_EQ(Build(twice, &a), 1u);
    // Opposite windings are an ordinary two-sided pair.
    Mesh pair{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 1}};
    EXPECT_EQ(Build(pair, &a), 0u);
    EXPECT_EQ(ToVector(a.exact), (std::vector<i32>{1, 1, 1, 0, 0, 0}));
}

TEST(MeshReduceAdjacency, WeldGroupsListTheNewestMemberFirst) {
    // Vertices 3, 7 and 9 share a position, met in that order.
    std::vector<f32> positions;
    for (u32 i = 0; i < 10; ++i) {
        const bool same = i == 3 || i == 7 || i == 9;
        positions.insert(positions.end(), {same ? 50.0f : 3.0f * i, same ? 50.0f : 0.0f, 0});
    }
    Mesh m{positions, {0, 1, 3, 2, 4, 7, 5, 6, 9, 8, 0, 1}};
    MeshReduceAdjacency a;
    Build(m, &a);
    EXPECT_EQ(ToVector(a.weldGroups), (std::vector<u16>{3, 9, 7, 3}));
}

} // namespace mradjacency_test
