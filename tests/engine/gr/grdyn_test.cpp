/*
 * Checks dynamic geometry from three sides: its own arrays and bound, misuse that must assert, and
 * the service table through which a back end reads it by id. Vertices are written between a lock,
 * which sets their count, and an unlock, which supplies the box for the bound; indices are locked
 * the same way or set in one call. The tests look behind the handles to check fields directly, and
 * only the last one creates a device.
 */
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <gtest/gtest.h>

namespace grdyn_test {

namespace {

TEST(GrDynasetTest, LocksWriteTheArraysAndTheBound) {
    HGrDynaset dynaset = GrDynasetCreate(0x0109, 0); // P D 1 tex
    CIGrDynaset *ptr = (CIGrDynaset *)HandleGetObject(dynaset, GR_GEOMETRY_ACCESS_KEY);
    // Position takes 12 bytes, diffuse 4 and one texture coordinate pair 8, together 24.
    EXPECT_EQ(ptr->m_stride, 24u);
    EXPECT_EQ(ptr->GetType(), (u32)DDI_ID_DYNAMIC);
    EXPECT_EQ(ptr->m_transformCount, 1u);

    GrDynasetLockVertices(dynaset, 0);
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(ptr->GetVertexCount(), 0u);

    // The set flag tells whether the box yields a bound. Coordinates of exactly 1000000 in size
    // are still accepted, while -1000001 and 2000000 are not.
    struct Box {
        GrVec3 lo, hi;
        bool set;
    } const boxes[] = {
        {{-1, -2, -3}, {1, 2, 3}, true},
        {{-1000000, 0, 0}, {0, 0, 1000000}, true},
        {{0, 0, 0}, {2000000, 1, 1}, false},
        {{0, -1000001, 0}, {1, 1, 1}, false},
    };
    // The rejected boxes come after accepted ones, so a zero radius and centre show that the old
    // bound was cleared. The vertices are kept even then, and the count stays 4.
    for (const Box &b : boxes) {
        void *vertices = GrDynasetLockVertices(dynaset, 4);
        memset(vertices, 0x11, 4 * 24);
        GrDynasetUnlockVertices(dynaset, b.lo, b.hi);
        EXPECT_EQ(ptr->m_bound.m_sphereRadius != 0, b.set) << b.hi.x;
        if (!b.set) EXPECT_EQ(ptr->m_bound.m_center.x, 0);
    }
    EXPECT_EQ(ptr->GetVertexCount(), 4u);

    u16 *indices = GrDynasetLockIndices(dynaset, 6);
    for (u16 i = 0; i < 6; ++i) indices[i] = i % 4;
    GrDynasetUnlockIndices(dynaset);
    EXPECT_EQ(ptr->GetIndexCount(), 6u);
    const u16 three[3] = {3, 2, 1};
    GrDynasetSetIndices(dynaset, 3, three);
    EXPECT_EQ(ptr->m_index[0], 3);
    GrDynasetSetIndices(dynaset, 0, nullptr);
    EXPECT_EQ(ptr->GetIndexCount(), 0u);

    GrBound bounds[1];
    IGrDynGetGroupBounds(ptr, bounds);
    EXPECT_EQ(bounds[0].m_sphereRadius, 0);
    HandleClose(dynaset);
}

TEST(GrDynasetTest, MisuseIsAsserted) {
    // The lambdas close no handles, because the assertion is expected to stop them first.
    TestExpectAssertion(
        [] {
            HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, 0);
            GrDynasetLockIndices(dynaset, 3);
            GrDynasetLockIndices(dynaset, 3);
        },
        "!m_indicesLocked");
    TestExpectAssertion(
        [] {
            HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION, 0);
            GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 1});
        },
        "m_verticesLocked");
    // Geosets share the handle key; the id type tells them apart.
    TestExpectAssertion(
        [] {
            const f32 vertex[3] = {};
            const u16 indices[3] = {};
            HGrGeoset geoset = GrGeosetCreate(1, GR_FVF_POSITION, vertex, 3, indices, 0);
            GrDynasetLockVertices((HGrDynaset)geoset, 1);
        },
        "ptr->m_type == type");
}

TEST(GrDynGeometryTest, GroupsAsForGeosets) {
    // The base class is abstract, so this subclass supplies just enough overrides to construct it.
    // The group fields checked below come from the base constructor.
    class CGroups : public CIGrDynGeometry {
    public:
        CGroups(u32 groups, const u32 *counts, u32 indexCount, const u32 *indices)
            : CIGrDynGeometry(groups, counts, indexCount, indices) {}
        u32 GetFvf() const override { return GR_FVF_POSITION; }
        void OutputVertices(u32, void *, u32, u32, u16 *, const GrMatrix *, const CIGrView *, u32 *,
                            u32) override {}
        u32 GetVertexCount() const override { return 0; }
    };
    // The highest transform index is 7, so eight transforms are needed. With zero groups and no
    // indices, the constructor falls back to one group using one transform.
    const u32 counts[2] = {2, 3}, indices[3] = {3, 0, 7};
    CGroups two(2, counts, 3, indices), none(0, nullptr, 0, nullptr);
    EXPECT_EQ(two.m_transformCount, 8u);
    EXPECT_EQ(two.m_groupTransformCount[1], 3u);
    EXPECT_EQ(none.m_groupCount, 1u);
    EXPECT_EQ(none.m_transformIndex.Count(), 1u);
    EXPECT_EQ(none.m_transformCount, 1u);
    EXPECT_EQ(two.GetIndexCount(), 0u);
    EXPECT_EQ(two.GetDebugTag(), 0u);
}

TEST(GrDynGeometryTest, TheBackEndReadsThroughTheServices) {
    RecordingBackEnd backEnd;
    GrTransformInit();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_NE(device, nullptr);
    CIGrView *view = GrViewGetCurrent();

    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE, 0);
    auto *vertices = (u8 *)GrDynasetLockVertices(dynaset, 2);
    // Two vertices of 16 bytes, 12 for position and 4 for diffuse, fill 32 bytes. Each byte holds
    // its own offset, so out[31] equal to 31 shows the copy reached the end.
    for (u32 i = 0; i < 32; ++i) vertices[i] = (u8)i;
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 1});
    const u16 indices[3] = {0, 1, 1};
    GrDynasetSetIndices(dynaset, 3, indices);
    // The services find geometry by id, and the id is kept because it is used once more after the
    // handle closes.
    const u32 id = ((CIGrDynaset *)HandleGetObject(dynaset, GR_GEOMETRY_ACCESS_KEY))->GetId();

    const GrDdiServices *services = GrDdiGetServices();
    const u32 fvf = GrDdiService<GrDdiSvcDynGetFvf>(services, GR_DDI_SVC_DYN_GET_FVF)(id);
    const u32 indexCount =
        GrDdiService<GrDdiSvcDynGetIndexCount>(services, GR_DDI_SVC_DYN_GET_INDEX_COUNT)(id);
    const u32 vertexCount =
        GrDdiService<GrDdiSvcDynGetVertexCount>(services, GR_DDI_SVC_DYN_GET_VERTEX_COUNT)(id);
    EXPECT_EQ(fvf, GR_FVF_POSITION | GR_FVF_DIFFUSE);
    EXPECT_EQ(indexCount, 3u);
    EXPECT_EQ(vertexCount, 2u);
    u8 out[32] = {};
    u16 outIndices[3] = {};
    u32 pretransformed = 9;
    // The caller owns the output buffers, so the counts and the format must be those just queried
    // for this geometry. Starting pretransformed at 9 proves that the service writes it.
    GrDdiService<GrDdiSvcDynOutputVertices>(services, GR_DDI_SVC_DYN_OUTPUT_VERTICES)(
        vertexCount, out, fvf, indexCount, outIndices, id, view->GetId(), nullptr, &pretransformed, 0);
    EXPECT_EQ(out[31], 31);
    EXPECT_EQ(outIndices[2], 1);
    EXPECT_EQ(pretransformed, 0u);
    TestExpectAssertion(
        [&] {
            GrDdiService<GrDdiSvcDynOutputVertices>(services, GR_DDI_SVC_DYN_OUTPUT_VERTICES)(
                vertexCount, out, GR_FVF_POSITION, indexCount, outIndices, id, view->GetId(), nullptr,
                &pretransformed, 0);
        },
        "vertexFvf == m_vertexFvf");
    HandleClose(dynaset);
    TestExpectAssertion([&] { GrDdiService<GrDdiSvcDynGetFvf>(services, GR_DDI_SVC_DYN_GET_FVF)(id); },
                        "ptr");
    // There is no fixture here, so the test closes its device and resets the shared transform
    // state itself.
    HandleClose(device);
    GrTransformInit();
}

} // namespace

} // namespace grdyn_test
