/*
 * Drags and clicks the non-client parts of one window and checks its rectangle, state bits and
 * messages. The fixture's callback answers the hit test from the point inside the window, and that
 * answer decides whether a press moves, resizes or closes it. Each test presses on a chosen part,
 * moves with the button held and releases, while Rect brings positions up to date before reading
 * them.
 */
#include "tests/engine/frame/frinputtest.h"

namespace frnc_test {

using namespace frinput;

namespace {

// A window at (100, 100), 300 x 200: title band 20 units high, close button 20 x 20 at its top-right
// corner, left and right edges 5 units wide.
class NonClientTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        window = Make(0, 100, 100, 300, 200);
        // Lets the window take right presses, so the right-press test does not pass merely because
        // the flag is missing.
        FrameSetMouseFlags(window, FRAME_MOUSE_RIGHT, 0);
        g_behaviour[window] = [](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
            if (hdr.msgId != FRAME_MSG_NC_HIT_TEST) return 0;
            auto *hit = (FrameMsgHitTest *)data;
            // Changes the result only while it is still 1, so another answer already given stands.
            if (*hit->result != 1) return 0;
            FrameVec2 p = hit->point;
            // The corner lies inside the title band and has to be tested first: a press at (390,
            // 290) is (290, 190) in the window, past both 280 and 180. The edges come last, so
            // they begin below the band.
            if (p.y >= hit->height - 20 && p.x >= hit->width - 20)
                *hit->result = FRAME_NC_CLOSE;
            else if (p.y >= hit->height - 20)
                *hit->result = FRAME_NC_TITLE;
            else if (p.x < 5)
                *hit->result = FRAME_NC_LEFT;
            else if (p.x >= hit->width - 5)
                *hit->result = FRAME_NC_RIGHT;
            return 0;
        };
    }
    void TearDown() override { InputTest::TearDown(); }
    FrameRect Rect() {
        // Without this the rectangle could still be the one from before the last move.
        FrameUpdatePositions();
        return FrameGetFrameRect(window);
    }
    u32 window = 0;
};

// A press on the title becomes a move only past a small distance: 3 units do nothing, 5 begin it.
TEST_F(NonClientTest, TitleMovesOnlyBeyondFourUnits) {
    Down(0, 200, 290, 1);
    Move(203, 290, 1);
    EXPECT_FLOAT_EQ(Rect().x0, 100);
    EXPECT_TRUE(Of(FRAME_MSG_MOVE_BEGIN).empty());
    Move(205, 290, 1);
    EXPECT_EQ(Of(FRAME_MSG_MOVE_BEGIN, window).size(), 1u);
    EXPECT_TRUE(FrameGetState(window) & FRAME_STATE_MOVING);
    Move(250, 250, 1);
    FrameRect r = Rect();
    // The shift counts from the press, not from where the threshold was passed: 250 - 200 = 50
    // gives x0 = 150, and 250 - 290 = -40 takes the top from 300 to 260.
    EXPECT_NEAR(r.x0, 150, 1e-3);
    EXPECT_NEAR(r.y1, 260, 1e-3);
    EXPECT_NEAR(r.x1 - r.x0, 300, 1e-3);
    Up(0, 250, 250, 0);
    EXPECT_EQ(Of(FRAME_MSG_MOVE_END, window).size(), 1u);
    EXPECT_FALSE(FrameGetState(window) & FRAME_STATE_MOVING);
    // Anchored to the parent's left and top edges now.
    FramePlacement p;
    FrameGetPlacement(window, &p);
    EXPECT_EQ(p.flags, FRAME_PLACE_LEFT | FRAME_PLACE_TOP);
    EXPECT_TRUE(Of(FRAME_MSG_MOUSE_DOWN).empty());
}

// The left edge follows the mouse by its distance from the press while the right edge stays at
// 400. From 102 to 52 adds 50 to the width of 300; from 102 to 500 would give 300 - 398 = -98, so
// the minimum applies.
TEST_F(NonClientTest, LeftEdgeResizeKeepsTheRightEdgeAndClamps) {
    struct Case {
        float toX;
        u16 defWidth;
        float width;
    } cases[] = {
        {52, 0, 350},   // wider
        {500, 0, 10},   // never below 10
        {500, 120, 120} // nor below the default width
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toX);
        // Undoes the resize of the previous case, so that the press at x = 102 hits the left edge
        // again.
        FrameSetPosition(window, {100, 100}, {300, 200});
        FrameSetDefSize(window, c.defWidth, 0);
        Rect();
        Down(0, 102, 200, 1);
        EXPECT_EQ(FrameNonclientGetCursorKind(), 2u); // the horizontal resize cursor
        Move(c.toX, 200, 1);
        FrameRect r = Rect();
        EXPECT_NEAR(r.x1 - r.x0, c.width, 1e-3);
        EXPECT_NEAR(r.x1, 400, 1e-3);
        EXPECT_NEAR(r.y1 - r.y0, 200, 1e-3);
        Up(0, c.toX, 200, 0);
    }
    EXPECT_EQ(Of(FRAME_MSG_RESIZE_BEGIN, window).size(), 3u);
    EXPECT_EQ(Of(FRAME_MSG_RESIZE_END, window).size(), 3u);
}

// While the button is held, click keeps the part that was pressed and track follows the part under
// the mouse. Releasing away from the close button clears click and leaves the window open.
TEST_F(NonClientTest, CloseButtonLeaveAndReturn) {
    Down(0, 390, 290, 1);
    Move(300, 250, 1);
    Move(391, 291, 1);
    Move(300, 250, 1);
    Up(0, 300, 250, 0);
    EXPECT_TRUE(FrameIsValid(window));
    std::vector<std::pair<u32, u32>> states;
    for (const Msg &m : Of(FRAME_MSG_NONCLIENT, window)) states.push_back({m.nc.click, m.nc.track});
    std::vector<std::pair<u32, u32>> expected = {{FRAME_NC_CLOSE, FRAME_NC_CLOSE},
                                                 {FRAME_NC_CLOSE, FRAME_NC_CLIENT},
                                                 {FRAME_NC_CLOSE, FRAME_NC_CLOSE},
                                                 {FRAME_NC_CLOSE, FRAME_NC_CLIENT},
                                                 {0, FRAME_NC_CLIENT}};
    EXPECT_EQ(states, expected);
    // Starts from values that are not expected, so outputs left unwritten would fail the checks.
    u32 click = 9, track = 9;
    FrameNonclientGetState(window, &click, &track);
    EXPECT_EQ(click, 0u);
    EXPECT_EQ(track, FRAME_NC_CLIENT);
    // Pressed and released over the close button: the frame closes.
    Down(0, 390, 290, 1);
    Up(0, 390, 290, 0);
    EXPECT_FALSE(FrameIsValid(window));
}

// The mouse travels 60 units, far past the move threshold, yet the window stays put and no
// non-client message reports a pressed part.
TEST_F(NonClientTest, RightPressOnTheTitleDoesNothing) {
    Down(2, 200, 290, 4);
    Move(260, 250, 4);
    Up(2, 260, 250, 0);
    EXPECT_FLOAT_EQ(Rect().x0, 100);
    for (const Msg &m : Of(FRAME_MSG_NONCLIENT, window)) EXPECT_EQ(m.nc.click, 0u);
}

} // namespace

} // namespace frnc_test
