// The clock overlay: its wedge at the start, at a quarter and when run out, Advance and Set, the shared
// material's life, and the wedge drawn over an icon (a picture read back from the software device).
#include "engine/frame/frint.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "game/ui/game/gmclock.h"
#include "tests/game/ui/uitestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace gmclock_test {

struct Point {
    float x, y;
};

std::vector<Point> Points(const GmClock &clock) {
    std::vector<Point> points;
    for (u32 i = 0; i < clock.GetVertexCount(); ++i)
        points.push_back({clock.GetVertexPoints()[2 * i], clock.GetVertexPoints()[2 * i + 1]});
    return points;
}

void ExpectPoint(Point got, Point want, const char *what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
}

class GmClockTest : public UiTest {};

TEST_F(GmClockTest, AtTheStartFiveTrianglesCoverTheRectangle) {
    GmClock clock(8);
    HGrModel model = clock.SetRect({0, 0, 2, 2});
    ASSERT_NE(model, nullptr);
    const std::vector<Point> p = Points(clock);
    ASSERT_EQ(p.size(), 15u);
    // From the middle of the top edge clockwise through the corners and back to it.
    const Point want[6] = {{1, 2}, {2, 2}, {2, 0}, {0, 0}, {0, 2}, {1, 2}};
    for (u32 t = 0; t < 5; ++t) {
        ExpectPoint(p[3 * t], {1, 1}, "centre");
        ExpectPoint(p[3 * t + 1], want[t], "previous");
        ExpectPoint(p[3 * t + 2], want[t + 1], "next");
    }
    HandleClose(model);
}

TEST_F(GmClockTest, AQuarterElapsedLeavesThreeQuartersCovered) {
    GmClock clock(8);
    HGrModel model = clock.SetRect({0, 0, 2, 2});
    clock.Set(2, 8);
    const std::vector<Point> p = Points(clock);
    ASSERT_EQ(p.size(), 12u);
    ExpectPoint(p[1], {2, 1}, "the middle of the x1 edge");
    ExpectPoint(p[2], {2, 0}, "corner");
    ExpectPoint(p[11], {1, 2}, "back to the top middle");
    HandleClose(model);
}

TEST_F(GmClockTest, AdvanceStopsAtTheTotalAndLeavesTheLastWedge) {
    GmClock clock(4);
    HGrModel model = clock.SetRect({0, 0, 1, 1});
    EXPECT_TRUE(clock.Advance(3));
    const std::vector<Point> before = Points(clock);
    EXPECT_FALSE(clock.Advance(2));
    EXPECT_EQ(clock.GetElapsed(), 4.0f);
    const std::vector<Point> after = Points(clock);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) ExpectPoint(after[i], before[i], "unchanged");
    clock.Set(0, 4);
    EXPECT_EQ(clock.GetVertexCount(), 15u);
    TestExpectAssertion([&] { clock.Set(5, 4); }, "elapsedSeconds <= seconds");
    HandleClose(model);
}

TEST_F(GmClockTest, AClockWithoutATotalKeepsItsMesh) {
    // A total of 0 gives no angle (0 / 0): the mesh stays as it was, whole or empty.
    GmClock clock(8);
    HGrModel model = clock.SetRect({0, 0, 2, 2});
    ASSERT_EQ(clock.GetVertexCount(), 15u);
    clock.Set(0, 0);
    EXPECT_EQ(clock.GetVertexCount(), 15u);
    EXPECT_FALSE(clock.Advance(1));
    EXPECT_EQ(clock.GetVertexCount(), 15u);
    HandleClose(model);
    GmClock none(0);
    HGrModel empty = none.SetRect({0, 0, 2, 2});
    EXPECT_EQ(none.GetVertexCount(), 0u);
    HandleClose(empty);
}

TEST_F(GmClockTest, TheSharedMaterialLivesWithTheClocks) {
    EXPECT_EQ(GmClock::GetLiveCount(), 0u);
    {
        GmClock a(1), b(2);
        EXPECT_EQ(GmClock::GetLiveCount(), 2u);
    }
    EXPECT_EQ(GmClock::GetLiveCount(), 0u);
}

// A frame that draws a white square and the clock's wedge over it.
GmClock *s_clock;
HGrModel s_model;
i32 ClockFrameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1;
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        HGrMaterial white = GrMaterialCreateSolidColorFlags(0xFFFFFFFF, 0x3e0, 0);
        HGrModel quad = FrameModelQuad(paint.client, {0, 0}, {1, 1}, white);
        HandleClose(white);
        FrameContentAddModels(FrameFromId(hdr.frameId), 1, &quad, 0, 1);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleXyz(GR_TRANSFORM_WORLD, GrVec3{paint.width, paint.height, 1});
        GrModelSetTransform(s_model, 0);
        FrameAddModels(hdr.frameId, 1, &s_model, 1);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

TEST_F(GmClockTest, PictureOfTheClockAtAQuarter) {
    GmClock clock(4);
    s_clock = &clock;
    s_model = clock.SetRect({0, 0, 1, 1});
    clock.Set(1, 4);
    const u32 id = Make(0, ClockFrameProc, {100, 100, 164, 164});
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "clock-quarter");
    // Uncovered: the top right quarter stays white; the rest is darkened by the black wedge (alpha 0xA0).
    EXPECT_EQ(PixelAt(px, 148, 148), 0xFFFFFFFFu);
    const u32 dark = PixelAt(px, 116, 116);
    EXPECT_TRUE(Near(dark, 0xFF5F5F5F)) << std::hex << dark;
    EXPECT_TRUE(Near(PixelAt(px, 148, 116), dark));
    EXPECT_TRUE(Near(PixelAt(px, 116, 148), dark));
    FrameDestroy(id);
    HandleClose(s_model);
}

} // namespace gmclock_test
