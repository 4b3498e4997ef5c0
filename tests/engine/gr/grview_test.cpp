#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <gtest/gtest.h>

namespace grview_test {

namespace {

class GrViewTest : public testing::Test {
protected:
    void SetUp() override {
        GrTransformInit();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, 1.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    }
    void TearDown() override {
        HandleClose(m_device);
        EXPECT_EQ(GrViewGetSpareCount(), 0u); // the last device frees the snapshots
        GrTransformInit();
    }
    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
};

f32 Side(const GrPlane &p, const GrVec3 &v) {
    return p.x * v.x + p.y * v.y + p.z * v.z + p.w;
}

TEST_F(GrViewTest, SnapshotCarriesTheFrustum) {
    CIGrView *view = GrViewGetCurrent();
    EXPECT_EQ(view->GetType(), (u32)DDI_ID_VIEW);
    EXPECT_NE(view->GetId(), DDI_INVALID_ID);
    // Corner 0 is the eye; the far corners lie 100 ahead.
    EXPECT_NEAR(view->m_corners[0].y, 0, 1e-4f);
    for (int i = 1; i < 5; ++i) EXPECT_NEAR(view->m_corners[i].y, 100, 1e-3f);
    EXPECT_NEAR(view->m_corners[3].z, 100 * tanf(0.5f), 1e-3f);
    EXPECT_NEAR(view->m_depthSpan, 100 - 100.0f / 1024, 1e-2f);
    // Points inside the frustum are on the inner side of every plane, points outside are not.
    const GrVec3 inside = {0, 50, 1}, behind = {0, -5, 0}, beyond = {0, 150, 0}, left = {-80, 50, 0};
    for (const GrPlane &plane : view->m_planes)
        EXPECT_LE(Side(plane, inside), 0) << plane.x << plane.y << plane.z;
    EXPECT_GT(Side(view->m_planes[4], beyond), 0);
    bool outside = false;
    for (const GrPlane &plane : view->m_planes) outside |= Side(plane, left) > 0;
    EXPECT_TRUE(outside);
    (void)behind; // no near plane: only the side planes can reject it

    f32 view4x4[16], projection4x4[16];
    GrVec3 eye = {9, 9, 9};
    IGrViewGetMatrices(view->GetId(), view4x4, projection4x4, &eye);
    EXPECT_NEAR(eye.x, 0, 1e-5f);
    EXPECT_NEAR(eye.y, 0, 1e-5f);
    EXPECT_EQ(projection4x4[11], 1.0f);
}

TEST_F(GrViewTest, OrthographicSnapshotHasFivePlanes) {
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {-10, -5, 10, 5}, 50);
    CIGrView *view = GrViewGetCurrent();
    EXPECT_NEAR(view->m_corners[0].y, 0, 1e-4f); // centre of the depth-0 face
    const GrVec3 inside = {3, 20, 2}, beyond = {0, 60, 0}, right = {12, 20, 0};
    for (const GrPlane &plane : view->m_planes) EXPECT_LE(Side(plane, inside), 0);
    EXPECT_GT(Side(view->m_planes[4], beyond), 0);
    bool outside = false;
    for (const GrPlane &plane : view->m_planes) outside |= Side(plane, right) > 0;
    EXPECT_TRUE(outside);
}

TEST_F(GrViewTest, SnapshotsAreSharedDroppedAndReusedFromTheSpares) {
    CIGrView *first = GrViewGetCurrent();
    first->AddRef(); // two models hold it
    EXPECT_EQ(GrViewGetCurrent(), first);
    first->AddRef();

    GrTransformTranslate(GR_TRANSFORM_VIEW, {1, 0, 0}); // a camera change drops the cache's reference
    EXPECT_EQ(first->GetRefCount(), 2u);
    CIGrView *second = GrViewGetCurrent();
    EXPECT_NE(second, first);
    u32 secondId = second->GetId();

    GrViewRelease(first);
    GrViewRelease(first); // the last holder parks it without its id
    EXPECT_EQ(GrViewGetSpareCount(), 1u);
    EXPECT_EQ(first->GetId(), DDI_INVALID_ID);
    EXPECT_EQ(first->GetType(), (u32)DDI_IDS);

    GrTransformLoad(GR_TRANSFORM_VIEW, *GrTransformGetCurrent(GR_TRANSFORM_VIEW)); // load keeps the cache
    EXPECT_EQ(GrViewGetCurrent(), second);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    CIGrView *third = GrViewGetCurrent();
    EXPECT_EQ(third, first); // taken from the spares
    EXPECT_EQ(third->GetRefCount(), 1u);
    EXPECT_EQ(third->GetId(), secondId);  // the push freed the second snapshot's id last
    EXPECT_EQ(GrViewGetSpareCount(), 1u); // the second snapshot, dropped by the push
}

TEST_F(GrViewTest, OccludersReplaceEarlierOnes) {
    const GrVec3 quads[2][4] = {
        {{-1, 10, -1}, {1, 10, -1}, {1, 10, 1}, {-1, 10, 1}},
        {{-1, 20, -1}, {-1, 20, 1}, {1, 20, 1}, {1, 20, -1}}, // wound the other way
    };
    GrViewAddOccluders(2, quads);
    CIGrView *view = GrViewGetCurrent();
    ASSERT_EQ(view->m_occluderPlanes.Count(), 10u);
    // The eye is on the positive side of each quad's plane; a point right behind a quad is on the negative
    // side of all five planes.
    const GrVec3 eye = {0, 0, 0}, hidden[2] = {{0, 15, 0}, {0, 25, 0}}, visible = {5, 15, 0};
    for (u32 q = 0; q < 2; ++q) {
        const GrPlane *planes = view->m_occluderPlanes.Ptr() + 5 * q;
        EXPECT_GT(Side(planes[0], eye), 0);
        for (u32 i = 0; i < 5; ++i) EXPECT_LT(Side(planes[i], hidden[q]), 0) << q << " " << i;
    }
    bool seen = false;
    for (u32 i = 0; i < 5; ++i) seen |= Side(view->m_occluderPlanes[i], visible) > 0;
    EXPECT_TRUE(seen);
    GrViewAddOccluders(1, quads + 1);
    EXPECT_EQ(view->m_occluderPlanes.Count(), 5u);
    EXPECT_NEAR(view->m_occluderPlanes[0].w, Side(view->m_occluderPlanes[0], {0, 0, 0}), 0);
    EXPECT_LT(Side(view->m_occluderPlanes[0], hidden[1]), 0);
}

TEST_F(GrViewTest, PerspectiveScreenTakesTheAspectOfTheDeviceMode) {
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveScreen(GR_TRANSFORM_PROJECTION, 1.0f, 10, GR_PERSPECTIVE_VERTICAL);
    const GrMatrix *p = GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    EXPECT_FLOAT_EQ(p->m[0], p->m[5]); // height 0: aspect 1
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 400);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveScreen(GR_TRANSFORM_PROJECTION, 1.0f, 10, GR_PERSPECTIVE_VERTICAL);
    p = GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    EXPECT_FLOAT_EQ(p->m[5], 2 * p->m[0]);
}

TEST_F(GrViewTest, ModelServicesAssertWithoutTheModel) {
    CIGrView *view = GrViewGetCurrent();
    u32 count;
    const GrVec4 *rows;
    TestExpectAssertion([&] { IGrViewGetModelMatrices(view->GetId(), 77, 0, &count, &rows); }, "ptr");
    TestExpectAssertion([&] { IGrViewGetMatrices(view->GetId() + 100, nullptr, nullptr, nullptr); }, "ptr");
}

} // namespace

} // namespace grview_test
