#include "engine/gr/grbound.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grid.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <gtest/gtest.h>

namespace grbound_test {

namespace {

// An axis-aligned view along +y: |x| <= 10, |z| <= 10, the far plane at y = 100 and the near limit at y = 0.
const GrPlane s_planes[5] = {
    {-1, 0, 0, -10}, // left
    {0, 0, -1, -10}, // bottom
    {1, 0, 0, -10},  // right
    {0, 0, 1, -10},  // top
    {0, 1, 0, -100}, // far
};
constexpr f32 SPAN = 100;

GrBound Bound(GrVec3 centre, f32 radius, GrVec3 extent) {
    return {centre, radius, extent};
}

TEST(GrBoundTest, Constructors) {
    GrBound box = GrBoundFromBox({-1, -2, -3}, {3, 2, 1});
    EXPECT_EQ(box.m_center.x, 1);
    EXPECT_EQ(box.m_center.z, -1);
    EXPECT_EQ(box.m_boxExtent.y, 2);
    EXPECT_NEAR(box.m_sphereRadius, sqrtf(12), 0.02f); // the fast square root

    const GrVec3 points[3] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}};
    GrBound fromPoints = GrBoundFromPoints(3, points, sizeof(GrVec3));
    EXPECT_EQ(fromPoints.m_center.x, 2);
    EXPECT_EQ(fromPoints.m_boxExtent.x, 2);
    EXPECT_FLOAT_EQ(fromPoints.m_sphereRadius, sqrtf(5));
    const GrBound empty = GrBoundFromPoints(0, nullptr, 12);
    EXPECT_EQ(empty.m_sphereRadius, 0);
    EXPECT_EQ(empty.m_center.x, 0);

    const GrSphere spheres[2] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
    GrBound fromSpheres = GrBoundFromSpheres(2, spheres);
    EXPECT_EQ(fromSpheres.m_center.x, 2);
    EXPECT_EQ(fromSpheres.m_boxExtent.x, 3);
    // Non-finite input quietly gives the empty bound.
    const GrSphere broken[1] = {{0, 0, 0, NAN}};
    GrBound none = GrBoundFromSpheres(1, broken);
    EXPECT_EQ(none.m_sphereRadius, 0);
    EXPECT_EQ(none.m_boxExtent.x, 0);
}

TEST(GrBoundTest, BoxesThatOnlyTouchDoNotIntersect) {
    const GrBound b = GrBoundFromBox({0, 0, 0}, {2, 2, 2});
    EXPECT_FALSE(GrBoundIntersectsBox(b, {2, 0, 0}, {4, 2, 2}));
    EXPECT_TRUE(GrBoundIntersectsBox(b, {1.9f, 0, 0}, {4, 2, 2}));
    EXPECT_FALSE(GrBoundIntersectsBox(b, {0, 0, -3}, {2, 2, 0}));
}

TEST(GrBoundTest, SpheresAgainstACone) {
    const GrVec3 apex = {0, 0, 0}, axis = {0, 1, 0};
    EXPECT_TRUE(GrBoundIntersectsCone({0, 10, 4.5f, 0}, apex, axis, 0.5f)); // inside the cone's radius of 5
    EXPECT_FALSE(GrBoundIntersectsCone({0, 10, 5.5f, 0.4f}, apex, axis, 0.5f));
    EXPECT_TRUE(GrBoundIntersectsCone({0, 10, 5.5f, 0.6f}, apex, axis, 0.5f));
    EXPECT_TRUE(GrBoundIntersectsCone({0, -3, 0, 3}, apex, axis, 0.5f)); // behind, reaching the apex
    EXPECT_FALSE(GrBoundIntersectsCone({0, -3, 0, 2.9f}, apex, axis, 0.5f));
}

TEST(GrBoundTest, TheViewTestCullsAndGivesDepths) {
    struct Case {
        const char *name;
        GrBound bound;
        bool visible;
    } const cases[] = {
        {"inside", Bound({0, 50, 0}, 1, {0.5f, 0.5f, 0.5f}), true},
        {"beyond the far plane", Bound({0, 102, 0}, 1, {0.5f, 0.5f, 0.5f}), false},
        {"nearer than the near limit", Bound({0, -2, 0}, 1, {0.5f, 0.5f, 0.5f}), false},
        {"straddling the left plane", Bound({-10.5f, 50, 0}, 1, {0.7f, 0.7f, 0.7f}), true},
        {"left of the view", Bound({-12, 50, 0}, 1, {0.5f, 0.5f, 0.5f}), false},
        // Wholly inside the left plane, so the right plane is the one tested.
        {"right of the view", Bound({12, 50, 0}, 1, {0.5f, 0.5f, 0.5f}), false},
        {"above the view", Bound({0, 50, 12}, 1, {0.5f, 0.5f, 0.5f}), false},
        // A long thin bound whose sphere reaches over the far plane but whose box lies wholly beyond it.
        {"thin bound culled by a corner", Bound({0, 130, 0}, 50, {50, 0.1f, 0.1f}), false},
        {"thin bound reaching in", Bound({0, 130, 0}, 50, {0.1f, 50, 0.1f}), true},
    };
    for (const Case &c : cases) {
        f32 depth = -1;
        EXPECT_EQ(GrBoundTestView(c.bound, s_planes, SPAN, 0, nullptr, &depth), c.visible) << c.name;
        if (!c.visible) EXPECT_EQ(depth, 0) << c.name;
    }

    // Nearest points on the near limit, on the far plane (a box touching it from beyond) and half way.
    struct Depth {
        f32 y, expected;
    } const depths[] = {{1, 1.0f / 1024}, {101, 1}, {51, 0.5f * 0.99902344f + 1.0f / 1024}};
    for (const Depth &d : depths) {
        f32 depth = 0;
        ASSERT_TRUE(GrBoundTestView(Bound({0, d.y, 0}, 1, {1, 1, 1}), s_planes, SPAN, 0, nullptr, &depth));
        EXPECT_FLOAT_EQ(depth, d.expected) << d.y;
    }
    // A span of 0 gives no number, which becomes the nearest depth.
    f32 depth = 0;
    EXPECT_TRUE(GrBoundTestView(Bound({0, 100, 0}, 0, {0, 0, 0}), s_planes, 0, 0, nullptr, &depth));
    EXPECT_EQ(depth, 1.0f / 1024);
}

TEST(GrBoundTest, OccludersHideOnlyWhatTheyHoldWhole) {
    // The occluded volume behind a quad: |x| <= 5, |z| <= 5, y >= 50.
    const GrPlane occluder[5] = {
        {-1, 0, 0, -5}, {1, 0, 0, -5}, {0, 0, -1, -5}, {0, 0, 1, -5}, {0, -1, 0, 50}};
    f32 depth;
    EXPECT_FALSE(
        GrBoundTestView(Bound({0, 70, 0}, 1, {0.5f, 0.5f, 0.5f}), s_planes, SPAN, 5, occluder, &depth));
    EXPECT_TRUE(
        GrBoundTestView(Bound({4.5f, 70, 0}, 1, {0.5f, 0.5f, 0.5f}), s_planes, SPAN, 5, occluder, &depth));
    EXPECT_TRUE(
        GrBoundTestView(Bound({0, 50.5f, 0}, 1, {0.5f, 0.5f, 0.5f}), s_planes, SPAN, 5, occluder, &depth));
}

// Models answer their spheres through the model seam.
class CFakeModel : public CIGrIdObject {
public:
    CFakeModel() : CIGrIdObject(DDI_ID_MODEL) {}
    std::vector<GrSphere> spheres;
};

TEST(GrBoundTest, TheModelsCylinderHoldsEverySphere) {
    GrModelProcs models = g_grModelSeam.Defaults();
    models.getSpheres = [](CIGrIdObject *model, u32 *count, const GrVec4 **spheres) {
        auto *fake = (CFakeModel *)model;
        *count = (u32)fake->spheres.size();
        *spheres = fake->spheres.data();
    };
    g_grModelSeam.Register(&models);
    auto *a = NEW(CFakeModel);
    a->spheres = {{3, 4, 10, 1}, {100, 0, 0, 0}}; // a sphere of radius 0 is skipped
    auto *b = NEW(CFakeModel);
    b->spheres = {{0, 0, -2, 2}};
    HGrModel handles[2] = {(HGrModel)HandleCreate(a, "HGrModel", GR_MODEL_ACCESS_KEY, nullptr, nullptr),
                           (HGrModel)HandleCreate(b, "HGrModel", GR_MODEL_ACCESS_KEY, nullptr, nullptr)};
    f32 radius = 0, zRange[2];
    GrBoundModelsCylinder(2, handles, {0, 0}, &radius, zRange);
    EXPECT_NEAR(radius, 6, 0.03f); // 5 away plus 1
    EXPECT_EQ(zRange[0], -4);
    EXPECT_EQ(zRange[1], 11);
    GrBoundModelsCylinder(0, handles, {0, 0}, &radius, zRange);
    EXPECT_EQ(radius, 0);
    EXPECT_EQ(zRange[0], INFINITY);
    EXPECT_EQ(zRange[1], -INFINITY);
    HandleClose(handles[0]);
    HandleClose(handles[1]);
    g_grModelSeam.Register(nullptr);
}

} // namespace

} // namespace grbound_test
