/*
 * Tests geosets, indexed triangles whose vertices may be split into groups, from creation to the
 * data a back end reads. Small hand-placed shapes keep expected distances, counts and offsets
 * simple enough to work out on paper. Creation either refuses bad model data with a null result or
 * asserts on a wrong call, and both outcomes are covered. The queries depend on the global world
 * transform, which the fixture resets before and after each test. Handles are closed by the test
 * that made them, and an object created directly is released instead.
 */
#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace grgeoset_test {

namespace {

// Position and group index, as model files give skinned vertices.
struct GroupedVertex {
    f32 x, y, z;
    // Lies at byte 12, right after the position, as GR_FVF_POSITION | GR_FVF_GROUP lays a vertex
    // out.
    u32 group;
};

// One triangle facing a ray along +y from the origin, at depth 5 (front winding), and its back-facing twin.
const f32 s_front[3][3] = {{1, 5, 0}, {-1, 5, 1}, {-1, 5, -1}};
// Swapping the last two indices reverses the winding. Several tests also use s_frontIndices simply
// as the list 0, 1, 2.
const u16 s_frontIndices[3] = {0, 1, 2}, s_backIndices[3] = {0, 2, 1};

// One test moves the world transform, so it is initialised again on both sides of each test.
class GrGeosetTest : public testing::Test {
protected:
    void SetUp() override { GrTransformInit(); }
    void TearDown() override { GrTransformInit(); }
    // Makes the s_front triangle moved by dx along x. The flags are 0, so the geoset doesn't adopt
    // the vertices, which matters because they are on the stack. The caller closes the handle.
    static HGrGeoset Triangle(const u16 *indices, f32 dx = 0) {
        f32 vertices[3][3];
        memcpy(vertices, s_front, sizeof(vertices));
        for (auto &v : vertices) v[0] += dx;
        return GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0);
    }
};

TEST_F(GrGeosetTest, ModelGeometryIsCheckedBeforeUse) {
    // Vertex 0 is in group 0, vertices 1 and 2 in group 1. The cases below each spoil one aspect
    // of this data.
    const GroupedVertex good[3] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    const u32 counts[2] = {1, 2};
    struct Case {
        const char *name;
        u32 vertexCount;
        GroupedVertex vertex; // replaces vertex 2
        u16 index;            // replaces index 2
        u32 groupCount;
        u32 transformCount; // of group 1
    } const cases[] = {
        {"index beyond the vertices", 3, good[2], 3, 2, 2},
        {"group index beyond the groups", 3, {0, 1, 0, 2}, 2, 2, 2},
        {"group index in one group", 3, good[2], 2, 1, 1},
        {"group using no transform", 3, good[2], 2, 2, 0},
        {"group using five transforms", 3, good[2], 2, 2, 5},
        {"not a number", 3, {NAN, 1, 0, 1}, 2, 2, 2},
        {"infinite", 3, {0, 0, -INFINITY, 1}, 2, 2, 2},
        {"more vertices than 16-bit indices reach", 65537, good[2], 2, 2, 2},
    };
    for (const Case &c : cases) {
        // Adopted blocks are freed with the refusal, as they would be with the geoset.
        auto *vertices = (GroupedVertex *)ALLOCZERO(c.vertexCount * sizeof(GroupedVertex));
        // Only the first three vertices are filled. In the case of 65537 the rest stay zero, which
        // is a valid position in group 0, so the count alone is at fault: 16-bit indices reach
        // 65536 vertices.
        memcpy(vertices, good, sizeof(good));
        vertices[2] = c.vertex;
        auto *indices = (u16 *)ALLOC(6);
        indices[0] = 0, indices[1] = 1, indices[2] = c.index;
        const u32 transforms[2] = {counts[0], c.transformCount};
        HGrGeoset geoset = GrGeosetCreateGrouped(c.vertexCount, GR_FVF_POSITION | GR_FVF_GROUP, vertices, 3,
                                                 indices, c.groupCount, transforms, 0, nullptr,
                                                 GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
        EXPECT_EQ(geoset, nullptr) << c.name;
        // There is something to close only if the expectation above failed.
        HandleCloseSafe(geoset);
    }
    // The unspoiled data must be accepted, otherwise the refusals above would prove nothing. No
    // adopt flag is passed, as these arrays are not heap blocks.
    HGrGeoset geoset = GrGeosetCreateGrouped(3, GR_FVF_POSITION | GR_FVF_GROUP, good, 3, s_frontIndices, 2,
                                             counts, 0, nullptr, 0);
    ASSERT_NE(geoset, nullptr);
    CIGrGeoset *ptr = IGrGeosetGetObject(geoset);
    EXPECT_EQ(IGrGeosetGetGroupCount(ptr), 2u);
    EXPECT_EQ(ptr->m_data->m_groupVertexCount[1], 2u);
    HandleClose(geoset);
    // Misuse of the call stays an assertion.
    TestExpectAssertion([&] { GrGeosetCreate(3, GR_FVF_GROUP, good, 3, s_frontIndices, 0); },
                        "vertexFvf & GR_FVF_POSITION");
    // Without vertices only a single group is allowed, so asking for 2 is a wrong call and not bad
    // data.
    TestExpectAssertion(
        [&] {
            GrGeosetCreateGrouped(0, GR_FVF_POSITION | GR_FVF_GROUP, good, 0, nullptr, 2, nullptr, 0, nullptr,
                                  0);
        },
        "groupCount == 1");
}

// With transform indices given, the transform count is the highest index plus one, not the number
// of groups: 3, 0 and 7 give 8.
TEST_F(GrGeosetTest, TransformIndicesGiveTheTransformCount) {
    const GroupedVertex vertices[3] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 2}};
    const u32 indices[3] = {3, 0, 7};
    HGrGeoset geoset = GrGeosetCreateGrouped(3, GR_FVF_POSITION | GR_FVF_GROUP, vertices, 3, s_frontIndices,
                                             3, nullptr, 3, indices, 0);
    EXPECT_EQ(IGrGeosetGetTransformCount(IGrGeosetGetObject(geoset)), 8u);
    HGrGeoset plain = Triangle(s_frontIndices);
    EXPECT_EQ(IGrGeosetGetTransformCount(IGrGeosetGetObject(plain)), 1u);
    const u32 *groupCounts, *transformIndices;
    IGrGeosetGetGroupTransforms(IGrGeosetGetObject(geoset), &groupCounts, &transformIndices);
    // No transform counts were passed, so each group uses one.
    EXPECT_EQ(groupCounts[2], 1u);
    EXPECT_EQ(transformIndices[2], 7u);
    HandleClose(geoset);
    HandleClose(plain);
}

TEST_F(GrGeosetTest, RaysHitFrontFacesOnly) {
    HGrGeoset front = Triangle(s_frontIndices), back = Triangle(s_backIndices),
              behind = Triangle(s_frontIndices);
    const GrVec3 origin = {0, 0, 0}, direction = {0, 1, 0};
    f32 distance = 100;
    // The distance goes in as the limit and comes out as the hit, so it is set again after a hit.
    EXPECT_TRUE(GrGeosetIntersectRay(front, origin, direction, 0, &distance));
    EXPECT_NEAR(distance, 5, 1e-4f);
    distance = 100;
    EXPECT_FALSE(GrGeosetIntersectRay(back, origin, direction, 0, &distance));
    // A radius of 10 takes in the whole triangle, so only its facing can cause the miss.
    EXPECT_FALSE(GrGeosetIntersectCylinder(back, origin, direction, 10, &distance));
    EXPECT_EQ(distance, 100);
    // All vertices behind the origin.
    EXPECT_FALSE(GrGeosetIntersectRay(behind, {0, 10, 0}, direction, 0, &distance));
    // A nearer distance already found stays.
    distance = 4;
    // The triangle at depth 5 lies beyond the limit of 4.
    EXPECT_FALSE(GrGeosetIntersectRay(front, origin, direction, 0, &distance));
    // The world transform places the vertices.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 3, 0});
    distance = 100;
    EXPECT_TRUE(GrGeosetIntersectRay(front, origin, direction, 0, &distance));
    // Depth 5 plus the world's shift of 3 along y.
    EXPECT_NEAR(distance, 8, 1e-4f);
    HandleClose(front);
    HandleClose(back);
    HandleClose(behind);
}

TEST_F(GrGeosetTest, CylindersAndConesReachBeside) {
    HGrGeoset beside = Triangle(s_frontIndices, 3); // x from 2 to 4: the thin ray misses
    const GrVec3 origin = {0, 0, 0}, direction = {0, 1, 0};
    f32 distance = 100;
    EXPECT_FALSE(GrGeosetIntersectRay(beside, origin, direction, 0, &distance));
    // The triangle's nearest edge passes 2 beside the ray, so a radius of 1.5 misses and 2.5 hits.
    // The misses leave the distance at 100 for the next query.
    EXPECT_FALSE(GrGeosetIntersectCylinder(beside, origin, direction, 1.5f, &distance));
    EXPECT_TRUE(GrGeosetIntersectCylinder(beside, origin, direction, 2.5f, &distance));
    EXPECT_NEAR(distance, 5, 0.1f);
    // All three vertices inside: the nearest vertex depth.
    HGrGeoset tilted = GrGeosetCreate(
        3, GR_FVF_POSITION, std::vector<f32>{1, 5, 0, -1, 6, 1, -1, 7, -1}.data(), 3, s_frontIndices, 0);
    distance = 100;
    EXPECT_TRUE(GrGeosetIntersectCylinder(tilted, origin, direction, 10, &distance));
    // The vertices lie at depths 5, 6 and 7, and the exact comparison works because the result is
    // a vertex's own depth.
    EXPECT_EQ(distance, 5);
    // A cone of spread 0.5 reaches 2.5 aside at depth 5.
    distance = 100;
    // The fourth argument is the spread: at depth 5, 0.3 reaches 1.5 aside, short of the edge at
    // 2.
    EXPECT_FALSE(GrGeosetIntersectRay(beside, origin, direction, 0.3f, &distance));
    EXPECT_TRUE(GrGeosetIntersectRay(beside, origin, direction, 0.5f, &distance));
    EXPECT_NEAR(distance, 5, 0.1f);

    TArray<GrVec3> points;
    // With radius 0 collecting works like the thin ray and finds nothing. With 2.5 the one
    // triangle hit gives its three corners.
    GrGeosetCollectHits(beside, origin, direction, 0, &points);
    EXPECT_EQ(points.Count(), 0u);
    GrGeosetCollectHits(beside, origin, direction, 2.5f, &points);
    ASSERT_EQ(points.Count(), 3u);
    EXPECT_EQ(points[0].x, 4); // the geoset's own coordinates
    HandleClose(beside);
    HandleClose(tilted);
}

TEST_F(GrGeosetTest, ReplacedIndicesKeepTheGroupsThatStartInTime) {
    std::vector<GroupedVertex> vertices;
    // Ten vertices per group, so the groups start at vertices 0, 10 and 20.
    for (u32 i = 0; i < 30; ++i) vertices.push_back({(f32)i, 0, 0, i / 10});
    HGrGeoset geoset = GrGeosetCreateGrouped(30, GR_FVF_POSITION | GR_FVF_GROUP, vertices.data(), 3,
                                             s_frontIndices, 3, nullptr, 0, nullptr, 0);
    CIGrGeosetData *before = IGrGeosetGetObject(geoset)->m_data;
    const u16 indices[6] = {0, 1, 2, 12, 13, 14};
    // Making 15 vertices active keeps the groups that start before 15, those at 0 and 10, and
    // drops the one at 20. The highest index, 14, is just within range.
    EXPECT_TRUE(GrGeosetReplaceIndices(geoset, 6, indices, 15, 0));
    CIGrGeoset *ptr = IGrGeosetGetObject(geoset);
    // The replacement builds new data behind the same handle, so a data pointer taken earlier is
    // no longer the geoset's.
    EXPECT_NE(ptr->m_data, before);
    EXPECT_EQ(IGrGeosetGetGroupCount(ptr), 2u);
    EXPECT_EQ(IGrGeosetGetVertexCount(ptr), 15u);
    EXPECT_EQ(IGrGeosetGetIndexCount(ptr), 6u);
    // Indices beyond the active vertices are refused and the handle keeps its data.
    const u16 beyond[3] = {0, 1, 15};
    EXPECT_FALSE(GrGeosetReplaceIndices(geoset, 3, beyond, 15, 0));
    // The indices are fine here, but 31 active vertices are more than the 30 there are.
    EXPECT_FALSE(GrGeosetReplaceIndices(geoset, 3, indices, 31, 0));
    EXPECT_EQ(IGrGeosetGetIndexCount(ptr), 6u);

    // The back end reads the data through slots 16 and 17.
    const GrDdiServices *services = GrDdiGetServices();
    u32 indexCount = 0, active = 0, vertexCount = 0, fvf = 0;
    const u16 *readIndices;
    const void *readVertices;
    GrDdiService<GrDdiSvcGeosetGetIndices>(services, GR_DDI_SVC_GEOSET_GET_INDICES)(ptr->GetId(), &indexCount,
                                                                                    &readIndices, &active);
    GrDdiService<GrDdiSvcGeosetGetVertices>(services, GR_DDI_SVC_GEOSET_GET_VERTICES)(
        ptr->GetId(), &vertexCount, &readVertices, &fvf);
    EXPECT_EQ(indexCount, 6u);
    EXPECT_EQ(readIndices[3], 12);
    // The index service reports the 15 active vertices, while the vertex service still gives all
    // 30 stored ones.
    EXPECT_EQ(active, 15u);
    EXPECT_EQ(vertexCount, 30u);
    EXPECT_EQ(fvf, GR_FVF_POSITION | GR_FVF_GROUP);

    // A copy shares nothing with its source but the vertices' values.
    HGrGeoset copy = GrGeosetCreateCopy(geoset, 3, s_backIndices, 0);
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetGetObject(copy)), 3u);
    EXPECT_EQ(IGrGeosetGetGroupCount(IGrGeosetGetObject(copy)), 2u);
    // The limit for a copy is the active count too: index 15 is refused although the source stores
    // 30 vertices.
    EXPECT_EQ(GrGeosetCreateCopy(geoset, 3, beyond, 0), nullptr);
    // The id is read while the object still exists; looking it up after the close must assert.
    const u32 id = ptr->GetId();
    HandleClose(geoset);
    TestExpectAssertion(
        [&] {
            GrDdiService<GrDdiSvcGeosetGetIndices>(services, GR_DDI_SVC_GEOSET_GET_INDICES)(
                id, &indexCount, &readIndices, &active);
        },
        "ptr");
    HandleClose(copy);
}

TEST_F(GrGeosetTest, BoundsMergesAndTextureSets) {
    // P 1 tex, two groups' worth of bounds from one group.
    const f32 vertices[3][5] = {{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {0, 4, 0, 0, 1}};
    CIGrGeoset *geoset = IGrGeosetCreate(3, 0x0101, vertices, 3, s_frontIndices, 0);
    ASSERT_NE(geoset, nullptr);
    // The caller holds the one reference and gives it back with Release at the end.
    EXPECT_EQ(geoset->GetRefCount(), 1u);
    GrBound bound;
    IGrGeosetComputeGroupBounds(geoset, &bound);
    // x runs from 0 to 2, so the centre is at 1; y runs from 0 to 4, and the extent of 2 is half
    // of that.
    EXPECT_EQ(bound.m_center.x, 1);
    EXPECT_EQ(bound.m_boxExtent.y, 2);

    // Appended twice into P N 1 tex: the second copy's indices are offset and its texture set moved.
    std::vector<f32> merged(6 * 8);
    u16 indices[6];
    // Each append starts at these offsets and moves them on, so the second copy lands behind the
    // first.
    u32 vertexOffset = 0, indexOffset = 0;
    GrMatrix texture = GrMatrixIdentity();
    IGrGeosetAppendVertices(geoset, merged.data(), 0x0105, indices, &vertexOffset, &indexOffset, nullptr,
                            texture);
    // Element 3 shifts u, and element 11 of the world matrix shifts z. The first copy was appended
    // before either was set.
    texture.m[3] = 0.5f;
    GrMatrix world = GrMatrixIdentity();
    world.m[11] = 10;
    IGrGeosetAppendVertices(geoset, merged.data(), 0x0105, indices, &vertexOffset, &indexOffset, &world,
                            texture);
    EXPECT_EQ(vertexOffset, 6u);
    EXPECT_EQ(indexOffset, 6u);
    // The last index of the second copy: 2 in the geoset plus the 3 vertices of the first copy.
    EXPECT_EQ(indices[5], 5);
    EXPECT_EQ(merged[4 * 8 + 6], 1.5f); // u of the second copy's vertex 1
    EXPECT_EQ(merged[3 * 8 + 2], 10);   // z of the second copy, moved up
    // A set the geoset lacks takes the constant; one it has stays.
    std::vector<f32> twoSets(3 * 7, 9);
    // The stride of 28 bytes is 7 floats: position, set 0 at float 3 and set 1 at float 5. The
    // geoset has only set 0, so set 1 is filled.
    IGrGeosetFillTexCoord(geoset, twoSets.data(), 0x0301, 28, {0.25f, 0.75f}, 1);
    EXPECT_EQ(twoSets[7 + 5], 0.25f);
    IGrGeosetFillTexCoord(geoset, twoSets.data(), 0x0301, 28, {0.25f, 0.75f}, 0);
    // Still the 9 the array was filled with, as the geoset has set 0 itself.
    EXPECT_EQ(twoSets[3], 9);
    IGrGeosetClearTexCoord(geoset, twoSets.data(), 0x0301, 28, 1);
    // The v of set 1 in the last vertex, which the fill had made 0.75.
    EXPECT_EQ(twoSets[14 + 6], 0);
    geoset->Release();
}

} // namespace

} // namespace grgeoset_test
