#include "engine/gr/grcull.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace grcull_test {

namespace {

class GrCullTest : public testing::Test {
protected:
    void SetUp() override {
        GrTransformInit();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        HandleClose(m_device);
        GrTransformInit();
    }
    // A camera at the eye looking at the target, z up, a vertical angle of 1 radian, 100 units deep.
    void Camera(const GrVec3 &eye, const GrVec3 &target) {
        GrViewFreeSpares(); // a new camera needs a new snapshot
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, 1.5f, GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, 1});
    }
    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
};

TEST_F(GrCullTest, EveryCellTheViewSeesIsInItsRow) {
    const GrVec3 cameras[][2] = {{{0, 0, 10}, {0, 1, 10}},   // level: vertical side planes
                                 {{5, 5, 40}, {30, 60, 0}},  // looking down
                                 {{0, 0, 20}, {-1, -1, 25}}, // looking up, backwards
                                 {{3, 2, 50}, {3.1f, 2.2f, 0}}};
    const GrVec2 step = {8, 8};
    for (const auto &camera : cameras) {
        Camera(camera[0], camera[1]);
        const GrCullRowRange range = {-20, 20};
        std::vector<GrCullRowCells> rows(40, {-99, -99});
        i32 bounds[4];
        GrCullGridRows(step, range, rows.data(), bounds);

        // Sample points inside the frustum and check that their ground cell was asked for.
        const GrPlane *planes;
        const GrVec3 *corners;
        IGrViewGetFrustum(IGrViewGetCurrent(), &planes, &corners);
        u32 checked = 0;
        for (int i = 0; i <= 20; ++i) {
            for (int j = 0; j <= 20; ++j) {
                for (int k = 1; k <= 20; ++k) {
                    // Within the pyramid from the eye to the far corners.
                    const f32 u = i / 20.0f, v = j / 20.0f, w = k / 20.0f;
                    GrVec3 p = corners[0];
                    GrVec3 a = {
                        corners[1].x + u * (corners[2].x - corners[1].x) + v * (corners[4].x - corners[1].x),
                        corners[1].y + u * (corners[2].y - corners[1].y) + v * (corners[4].y - corners[1].y),
                        0};
                    p = {p.x + w * (a.x - p.x), p.y + w * (a.y - p.y), 0};
                    i32 row = (i32)floorf(p.y / step.y), cell = (i32)floorf(p.x / step.x);
                    if (row < range.min || row >= range.max) continue;
                    const GrCullRowCells &cells = rows[row - range.min];
                    EXPECT_LE(cells.first, cell) << camera[0].x << " row " << row;
                    EXPECT_GE(cells.last, cell) << camera[0].x << " row " << row;
                    EXPECT_GE(cell, bounds[0]);
                    EXPECT_LT(cell, bounds[2]);
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 100u) << camera[0].x;
        // Rows outside the outline's box are empty.
        for (i32 row = range.min; row < bounds[1]; ++row) EXPECT_EQ(rows[row - range.min].last, 0) << row;
        for (i32 row = bounds[3]; row < range.max; ++row) EXPECT_EQ(rows[row - range.min].first, 0) << row;
    }
}

TEST_F(GrCullTest, OnlyTheOverallBoundsWhenAsked) {
    Camera({0, 0, 10}, {0, 1, 10});
    i32 bounds[4] = {};
    GrCullGridRows({10, 10}, {3, 3}, nullptr, bounds);
    // The eye at the origin and the far corners 100 ahead, tan(0.5) x 100 x 1.5 to either side.
    const f32 half = tanf(0.5f) * 100 * 1.5f;
    EXPECT_EQ(bounds[0], (i32)floorf(-half / 10));
    EXPECT_EQ(bounds[1], 0);
    EXPECT_EQ(bounds[2], (i32)ceilf(half / 10));
    EXPECT_EQ(bounds[3], 10);
    TestExpectAssertion([] { GrCullGridRows({0, 10}, {0, 0}, nullptr, nullptr); }, "gridStep.x > 0");
}

TEST_F(GrCullTest, SilhouetteLines) {
    const GrVec3 corners[5] = {{0, 0, 0}, {-1, 10, -1}, {1, 10, -1}, {1, 10, 1}, {-1, 10, 1}};
    const GrPlane down[2] = {{0, 0.1f, -1, 0}, {0.1f, 0, -1, 0}};
    const i32 edge[8] = {0, 1, 0, 1, 4, 4, 2, 2};
    GrCullLine lines[MAX_LINE_COUNT];
    u32 count = 0;
    GrCullSilhouetteLine(&count, lines, down, corners, edge); // both normals point down
    EXPECT_EQ(count, 0u);

    // A level view's left face: vertical (z 0); of its edges only the longest counts. The left plane x =
    // -y/10 meets the bottom plane along the edge from the eye to corner 1.
    const GrPlane planes[2] = {{-1, -0.1f, 0, 0}, {0, 0.1f, -1, 0}};
    const i32 longest[8] = {0, 1, 0, 1, 4, 4, 2, 2};
    GrCullSilhouetteLine(&count, lines, planes, corners, longest);
    ASSERT_EQ(count, 1u);
    EXPECT_LT(lines[0].a, 0); // the normal points out of the outline, to -x
    EXPECT_NEAR(lines[0].a * -1 + lines[0].b * 10 + lines[0].c, 0, 1e-2f);
    // The same line again adds nothing.
    GrCullSilhouetteLine(&count, lines, planes, corners, longest);
    EXPECT_EQ(count, 1u);
    // An edge shorter than a witness's distance adds nothing: here the face's witness lies farther away.
    const GrVec3 far[5] = {{0, 0, 0}, {-1, 10, -1}, {1, 10, -1}, {1, 10, 1}, {-1, 30, 1}};
    count = 0;
    GrCullSilhouetteLine(&count, lines, planes, far, longest);
    EXPECT_EQ(count, 0u);
}

} // namespace

} // namespace grcull_test
