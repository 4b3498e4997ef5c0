// The compass canvas: its projection, local strokes and their batches, received strokes, pings and flag
// icons.
#include "tests/game/ui/game/compass/compasstestutil.h"

namespace compasscanvas_test {

// In frame coordinates, with y growing upward: the compass is 200 x 220 and its canvas starts 20
// above the bottom edge, so the disc's centre is at (100, 120).
constexpr FrameRect CANVAS{0, 20, 200, 220};

// The offsets sit on the limit and one unit past it. For the oblique view 2700 and 3600 give
// exactly 4500 (a 3-4-5 triangle), so a test of each axis on its own would wrongly accept the last
// case.
TEST(CompassProjection, TheDiscHoldsFortyFiveHundredUnitsWhicheverWayTheViewTurns) {
    struct Case {
        float rx, ry, dx, dy;
        bool inside;
    } cases[] = {
        {0, 1, 4500, 0, true},           {0, 1, 4501, 0, false}, {0, 1, 0, -4500, true},
        {1, 0, 0, 4500, true},           {1, 0, 0, 4501, false}, {0.6f, 0.8f, 2700, 3600, true},
        {0.6f, 0.8f, 2701, 3601, false},
    };
    for (const Case &c : cases) {
        // A view centre away from the origin shows that the distance is measured from the viewed
        // point and not from the world's origin.
        const CompassView view{1000, -2000, c.rx, c.ry};
        float p[2];
        EXPECT_EQ(CompassProject(view, CANVAS, 1000 + c.dx, -2000 + c.dy, COMPASS_DISC_RADIUS, p), c.inside)
            << c.rx << "," << c.ry << " " << c.dx << "," << c.dy;
    }
    // North up: east is right, north is up; turned to look east, east is up.
    float p[2];
    // The limit of 1 in place of the disc radius leaves room past the rim. The results are
    // relative to the canvas: the centre is 100 on both axes, without the canvas's y0 of 20.
    CompassProject(CompassView{0, 0, 0, 1}, CANVAS, 4500, 0, 1, p);
    EXPECT_FLOAT_EQ(p[0], (0.5f + COMPASS_DISC_RADIUS) * 200);
    EXPECT_FLOAT_EQ(p[1], 100);
    CompassProject(CompassView{0, 0, 1, 0}, CANVAS, 4500, 0, 1, p);
    EXPECT_FLOAT_EQ(p[0], 100);
    EXPECT_FLOAT_EQ(p[1], (0.5f + COMPASS_DISC_RADIUS) * 200);
}

class CompassCanvasTest : public CompassTest {};

TEST_F(CompassCanvasTest, UnprojectIsTheInverseOfTheProjectionAroundTheViewedAgent) {
    m_state.agents[7] = {1500, 700};
    for (float camera : {0.0f, 1.0f}) {
        // The two passes look along (0, 1) and then (1, 0), so the inverse is checked both north
        // up and turned a quarter.
        CompassCamera(0) = camera;
        CompassCamera(1) = 1 - camera;
        float world[2];
        EXPECT_TRUE(CompassUnproject(CANVAS, 130, 150, world));
        float p[2];
        CompassProject(CompassCurrentView(), CANVAS, world[0], world[1], 1, p);
        EXPECT_NEAR(p[0], 130, 1e-3);
        // Unprojecting takes a frame point while projecting returns a canvas point, so y0 has to
        // be added back: a y of 150 in the frame is 130 on the canvas.
        EXPECT_NEAR(p[1] + CANVAS.y0, 150, 1e-3);
    }
    float world[2];
    EXPECT_FALSE(CompassUnproject(CANVAS, 2, 22, world)); // the square's corner lies outside the disc
}

// A press and release on one spot leaves no stroke behind, yet its knot stays queued and goes out
// with the next batch. The ping shows at once and does not wait for that.
TEST_F(CompassCanvasTest, AClickIsOnePingAndOneKnotSentWithinTheInterval) {
    const u32 id = OpenCompass();
    CompassCanvas *canvas = Objects(id).canvas;
    ASSERT_NE(canvas, nullptr);
    const FrameVec2 at = PointOf(960, -480);
    Mouse(id, FRAME_MSG_MOUSE_DOWN, at.x, at.y);
    Mouse(id, FRAME_MSG_MOUSE_UP, at.x, at.y);
    ASSERT_EQ(canvas->PingCount(), 1u);
    EXPECT_NEAR(canvas->Ping(0).x, 960, 0.1);
    EXPECT_NEAR(canvas->Ping(0).y, -480, 0.1);
    EXPECT_EQ(canvas->Ping(0).color, COMPASS_COLOR_PING);
    EXPECT_EQ(canvas->StrokeCount(), 0u);
    // Reading the recorded calls also empties the record, so each later check sees just what was
    // sent since the last read.
    Calls();
    RenderCompass(id, 0.1f);
    EXPECT_TRUE(Sent("Draw").empty());
    // The clock now stands at 0.1 + 0.15 = 0.25 seconds after the click, which is past the send
    // interval; at 0.1 the knot was still held back.
    RenderCompass(id, 0.15f);
    // Stroke 7 with one knot, in map pixels of 96 world units: 960 / 96 = 10 and -480 / 96 = -5.
    EXPECT_EQ(Sent("Draw"), std::vector<std::string>{"Draw 7 1 10,-5"});
    RenderCompass(id, 0.25f);
    EXPECT_TRUE(Sent("Draw").empty());
}

TEST_F(CompassCanvasTest, ADragIsAStrokeAndNoNewStrokeStartsWhileItsKnotsArePending) {
    const u32 id = OpenCompass();
    CompassCanvas *canvas = Objects(id).canvas;
    const FrameVec2 a = PointOf(0, 0), b = PointOf(960, 0), c = PointOf(960, 960);
    Mouse(id, FRAME_MSG_MOUSE_DOWN, a.x, a.y);
    // Rendering advances the canvas's clock. 30 ms exceed the 25 ms knot interval, so the move to
    // b adds a knot of its own.
    RenderCompass(id, 0.03f);
    Mouse(id, FRAME_MSG_MOUSE_MOVE, b.x, b.y);
    Mouse(id, FRAME_MSG_MOUSE_MOVE, c.x, c.y); // within 25 ms: the last knot moves
    Mouse(id, FRAME_MSG_MOUSE_UP, c.x, c.y);
    // Local stroke ids come from the front of the free list: 7 first.
    const CompassStroke *stroke = canvas->FindStroke(0, 7);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->knots.Count(), 3u);
    EXPECT_EQ(canvas->PingCount(), 0u);
    // The pending count is in single coordinates, two for each knot.
    EXPECT_EQ(canvas->PendingCount(), 6u); // the first knot, the moved one and the end
    // A second stroke is refused until the batch went out.
    Mouse(id, FRAME_MSG_MOUSE_DOWN, a.x, a.y);
    EXPECT_FALSE(canvas->IsDrawing());
    EXPECT_EQ(canvas->StrokeCount(), 1u);
    Calls();
    RenderCompass(id, 0.25f);
    EXPECT_EQ(Sent("Draw"), std::vector<std::string>{"Draw 7 3 0,0 10,0 10,10"});
    Mouse(id, FRAME_MSG_MOUSE_DOWN, a.x, a.y);
    EXPECT_TRUE(canvas->IsDrawing());
    // Stroke 7 is still on the canvas and keeps its id, so the new stroke gets the next one, 6.
    EXPECT_NE(canvas->FindStroke(0, 6), nullptr);
    // Released where it began, the second one was a click.
    Mouse(id, FRAME_MSG_MOUSE_UP, a.x, a.y);
    EXPECT_EQ(canvas->FindStroke(0, 6), nullptr);
    EXPECT_EQ(canvas->PingCount(), 1u);
    // Knots live 5 seconds: the stroke goes with its last one.
    RenderCompass(id, 4.6f);
    // The clock is at 0.03 + 0.25 + 4.6 = 4.88 seconds, so even the first knot is younger than 5
    // seconds.
    EXPECT_EQ(canvas->FindStroke(0, 7)->knots.Count(), 3u);
    // At 5.08 seconds the knots made at about 0.03 have passed their 5 seconds too, and the
    // emptied stroke is removed.
    RenderCompass(id, 0.2f);
    EXPECT_EQ(canvas->FindStroke(0, 7), nullptr);
}

TEST_F(CompassCanvasTest, ReceivedKnotsMakeStrokesAndASingleKnotIsAPing) {
    const u32 id = OpenCompass();
    CompassCanvas *canvas = Objects(id).canvas;
    const i32 one[2] = {5, 6};
    // Owner 3, stroke 4, one knot. No such stroke exists yet, which is what makes this knot a
    // ping; the same message sent again below has a stroke to extend.
    GameMsgCompassRange single{3, 4, 1, one};
    FrameBroadcastMessage(UI_MSG_COMPASS_RANGE_CHANGED, &single, nullptr);
    ASSERT_EQ(canvas->PingCount(), 1u);
    // Received knots are map pixels: 5 * 96 = 480 and 6 * 96 = 576 world units.
    EXPECT_EQ(canvas->Ping(0).x, 480);
    EXPECT_EQ(canvas->Ping(0).y, 576);
    const i32 two[4] = {1, 1, 2, 2};
    GameMsgCompassRange pair{3, 4, 2, two};
    FrameBroadcastMessage(UI_MSG_COMPASS_RANGE_CHANGED, &pair, nullptr);
    ASSERT_NE(canvas->FindStroke(3, 4), nullptr);
    // A single knot of a stroke that exists extends it.
    FrameBroadcastMessage(UI_MSG_COMPASS_RANGE_CHANGED, &single, nullptr);
    EXPECT_EQ(canvas->FindStroke(3, 4)->knots.Count(), 3u);
    EXPECT_EQ(canvas->PingCount(), 1u);
    // The received knots are stamped 25 ms apart ahead of the clock.
    const CompassStroke *stroke = canvas->FindStroke(3, 4);
    EXPECT_EQ(stroke->knots[1].stamp - stroke->knots[0].stamp, COMPASS_KNOT_INTERVAL);
    // A ping message carries its colour and map pixels.
    const i32 ping[3] = {-2, 3, (i32)0xFF00FF00};
    FrameBroadcastMessage(UI_MSG_COMPASS_FLAG_CHANGED, (void *)ping, nullptr);
    ASSERT_EQ(canvas->PingCount(), 2u);
    EXPECT_EQ(canvas->Ping(1).color, 0xFF00FF00u);
    EXPECT_EQ(canvas->Ping(1).x, -192);
}

TEST_F(CompassCanvasTest, StrokeMeshesHoldTwoVerticesASampleAndTwoTrianglesAStep) {
    const u32 id = OpenCompass();
    CompassCanvas *canvas = Objects(id).canvas;
    const std::vector<std::vector<u32>> cases = {{2}, {2, 3}, {2, 3, 4}};
    for (const std::vector<u32> &counts : cases) {
        // Fresh strokes for each case: the earlier ones age away first.
        RenderCompass(id, 6);
        ASSERT_EQ(canvas->StrokeCount(), 0u);
        u32 points = 0;
        for (u32 s = 0; s < counts.size(); ++s) {
            std::vector<i32> knots;
            // Knots lie 3 pixels apart and strokes 4 pixels apart, so no two knots coincide and no
            // segment has zero length.
            for (u32 k = 0; k < counts[s]; ++k) knots.insert(knots.end(), {(i32)(k * 3), (i32)(s * 4)});
            GameMsgCompassRange msg{9, s, counts[s], knots.data()};
            FrameBroadcastMessage(UI_MSG_COMPASS_RANGE_CHANGED, &msg, nullptr);
            points += counts[s];
        }
        RenderCompass(id, 0.01f);
        const u32 strokes = (u32)counts.size();
        // A stroke of k knots has 4 samples a segment and one to close it, 4k - 3 in all. For {2,
        // 3} that is 5 + 9 = 14 samples and 28 vertices.
        EXPECT_EQ(canvas->VertexCount(), 2 * (4 * points - 3 * strokes));
        // Each of the 4 steps in a segment takes two triangles, 6 indices, so 24 a segment. {2, 3}
        // has 3 segments and 72 indices.
        EXPECT_EQ(canvas->IndexCount(), 24 * (points - strokes));
    }
}

TEST_F(CompassCanvasTest, AtMostEightPingsAndAFollowingPingEndsWithItsAgent) {
    const u32 id = OpenCompass();
    CompassCanvas *canvas = Objects(id).canvas;
    // The ninth ping must not raise the count; which of the nine is missing is left open here.
    for (u32 i = 0; i < 9; ++i) canvas->AddPing((float)i * 100, 0, COMPASS_COLOR_PING);
    EXPECT_EQ(canvas->PingCount(), COMPASS_MAX_PINGS);
    RenderCompass(id, 3.1f);
    EXPECT_EQ(canvas->PingCount(), 0u);
    m_state.agents[12] = {300, 400};
    // The second value is the called agent, whose position the ping then follows.
    const u32 call[2] = {1, 12};
    FrameBroadcastMessage(UI_MSG_PARTY_TARGET_CALL, (void *)call, nullptr);
    ASSERT_EQ(canvas->PingCount(), 1u);
    m_state.agents[12] = {350, 420};
    RenderCompass(id, 0.1f);
    EXPECT_EQ(canvas->Ping(0).x, 350);
    // Only 0.2 seconds of rendering pass after the call, so it is the agent's absence that ends
    // this ping and not its age.
    m_state.agents.erase(12);
    RenderCompass(id, 0.1f);
    EXPECT_EQ(canvas->PingCount(), 0u);
}

TEST_F(CompassCanvasTest, FlagIconsFollowTheirPointsAndAFarFlagSitsOnTheRim) {
    m_state.heroes = {31, 32};
    const u32 id = OpenCompass();
    CompassCanvas *canvas = Objects(id).canvas;
    // 20000 units due east is far beyond the range of 4500, so the icon is held on the rim in that
    // direction: full radius to the right, at the centre's height of 120.
    CharPos party{20000, 0, 0, 0};
    FrameBroadcastMessage(UI_MSG_MAP_PING_POSITION, &party, nullptr);
    // Slot 0 is the party's flag and heroes follow in party order, so agent 32, the second hero,
    // has slot 2.
    GameMsgHeroMoveToPoint hero{32, 960, 960, 0, 0};
    FrameBroadcastMessage(UI_MSG_HERO_MOVE_TO_POINT, &hero, nullptr);
    GameMsgHeroMoveToPoint stranger{99, 960, 960, 0, 0}; // not an activated hero: ignored
    FrameBroadcastMessage(UI_MSG_HERO_MOVE_TO_POINT, &stranger, nullptr);
    RenderCompass(id, 0.01f);
    ASSERT_TRUE(canvas->FlagIcon(0).set);
    EXPECT_NEAR(canvas->FlagIcon(0).px, (0.5f + COMPASS_DISC_RADIUS) * 200, 1e-3);
    EXPECT_NEAR(canvas->FlagIcon(0).py, 120, 1e-3);
    ASSERT_TRUE(canvas->FlagIcon(2).set);
    const FrameVec2 at = PointOf(960, 960);
    EXPECT_NEAR(canvas->FlagIcon(2).px, at.x, 1e-3);
    EXPECT_NEAR(canvas->FlagIcon(2).py, at.y, 1e-3);
    for (u32 slot : {1u, 3u, 4u}) EXPECT_FALSE(canvas->FlagIcon(slot).set);
    const float inf = std::numeric_limits<float>::infinity();
    CharPos cleared{inf, inf, 0, 0};
    FrameBroadcastMessage(UI_MSG_MAP_PING_POSITION, &cleared, nullptr);
    // Infinite coordinates mean that no flag is placed. The message itself clears the icon, with
    // no render in between.
    EXPECT_FALSE(canvas->FlagIcon(0).set);
}

TEST_F(CompassCanvasTest, TheShownLineReplacesTheLastOne) {
    const u32 id = OpenCompass();
    CompassCanvas *canvas = Objects(id).canvas;
    const float first[4] = {0, 0, 100, 100}, second[6] = {0, 0, 50, 50, 90, 90};
    GmCompassLine line{2, first};
    MapSend(id, COMPASS_MSG_SHOW_LINE, &line);
    line = {3, second};
    MapSend(id, COMPASS_MSG_SHOW_LINE, &line);
    // The shown line uses one constant as both owner and stroke id, so a new line finds the old
    // one under the same key. Appending would leave 2 + 3 = 5 knots instead of 3.
    const CompassStroke *stroke = canvas->FindStroke(COMPASS_STROKE_OWNER_LINE, COMPASS_STROKE_OWNER_LINE);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->knots.Count(), 3u);
    EXPECT_EQ(stroke->color, COMPASS_COLOR_LINE);
    EXPECT_EQ(canvas->StrokeCount(), 1u);
}

} // namespace compasscanvas_test
