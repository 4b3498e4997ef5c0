// Walking: key, mouse and stick input against the moves the character client is asked for, on the HUD
// bench's recording client and the test clock. No direction that is not finite ever reaches the client.
#include "base/rtl/time.h"
#include "engine/event/evint.h"
#include "game/ui/game/hud/gmwalk.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gmwalk_test {

// Feeds key, mouse and point input to the walking functions and compares the text of the client
// calls they cause. Down and Up tell both the event tracker and the walking handler about a key,
// Frame moves the test clock and then runs the walking update, and Sent takes the calls recorded
// since the last look. Sent also keeps a copy in m_all, which TearDown searches for "nan" once the
// test body is done. A test should therefore read calls through Sent, because calls taken straight
// from Calls escape that last check.
class GmWalkTest : public HudTest {
protected:
    static constexpr u32 PLAYER = 3, AGENT = 7;

    void SetUp() override {
        HudTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // looked for here before its state is used.
        if (HasFatalFailure()) return;
        TimeUseContextClock();
        TimeAdvance(1000); // time stamps of 0 stand for none
        // Walking is set by player, while the client works on agents. Player 3 must therefore lead
        // to agent 7, which is both alive and the controlled one.
        State().playerAgents[PLAYER] = AGENT;
        State().liveAgents.insert(AGENT);
        State().controlled = AGENT;
        // Operating-system keys 40.. carry the walking actions.
        u32 table[FRAME_KEY_COUNT];
        // The whole table is read, six entries are replaced and all of it is written back, so the
        // other keys keep their mapping.
        FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
        for (u32 i = 0; i < arrsize(ACTIONS); ++i) table[40 + i] = ACTIONS[i];
        FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
        GmWalkReset();
        GmWalkSetDoubleTap(1);
        GmWalkSetAgent(PLAYER);
        // Discards the calls made by the set-up, so each test starts from an empty record.
        Calls();
    }
    void TearDown() override {
        // All first takes the calls that the test left unread, so the last frame of a test is
        // checked too.
        for (const std::string &call : All()) EXPECT_EQ(call.find("nan"), std::string::npos) << call;
        GmWalkReset();
        EventInputReset();
        TimeUseSystemClock();
        HudTest::TearDown();
    }

    static constexpr u32 ACTIONS[] = {WALK_ACTION_STRAFE_LEFT, WALK_ACTION_STRAFE_RIGHT,
                                      WALK_ACTION_TURN_LEFT,   WALK_ACTION_TURN_RIGHT,
                                      WALK_ACTION_BACKWARD,    WALK_ACTION_FORWARD};
    // Inverse of the remap table in SetUp: the position in ACTIONS plus 40. WALK_ACTION_TURN_LEFT
    // is at index 2 and gives key 42. An action outside the list would give 46, which SetUp does
    // not map.
    static u32 OsKey(u32 action) {
        return 40 + (u32)(std::find(std::begin(ACTIONS), std::end(ACTIONS), action) - std::begin(ACTIONS));
    }
    // A walking key pressed and held, or let go, as the keyboard and the game view bring it.
    static void Down(u32 action) {
        const u32 words[3] = {OsKey(action), 0, 0};
        EventTrackState(EVENT_KEY_DOWN, words);
        // Starts at 0, so the 1 expected below can only come from the handler.
        u32 handled = 0;
        GmWalkKeyDown(action, &handled);
        EXPECT_EQ(handled, 1u) << action;
    }
    static void Up(u32 action) {
        const u32 words[3] = {OsKey(action), 0, 0};
        EventTrackState(EVENT_KEY_UP, words);
        u32 handled = 0;
        GmWalkKeyUp(action, &handled);
        EXPECT_EQ(handled, 1u) << action;
    }
    // No time passes between press and release. The gap between two taps is thus exactly what the
    // test ticks in between.
    static void Tap(u32 action) {
        Down(action);
        Up(action);
    }
    // A frame of ms milliseconds: the clock moves, then the game view's update.
    void Frame(u32 ms) {
        // The clock moves first, so the update already sees the new time. Both take seconds: 16 ms
        // is passed as 0.016.
        Tick((f32)ms / 1000);
        GmWalkUpdate((f32)ms / 1000);
    }
    // The calls since the last look, kept for the check that none carries a NaN.
    std::vector<std::string> Sent() {
        std::vector<std::string> calls = Calls();
        m_all.insert(m_all.end(), calls.begin(), calls.end());
        return calls;
    }
    std::vector<std::string> All() {
        Sent();
        return m_all;
    }
    // Keeps the calls that start with prefix, in their order. A short prefix takes in more calls:
    // "CharCliControlled" matches both the walk directions and the stop.
    static std::vector<std::string> Only(const std::vector<std::string> &calls, const std::string &prefix) {
        std::vector<std::string> out;
        for (const std::string &call : calls)
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }
    std::vector<std::string> m_all;
};

TEST_F(GmWalkTest, StrafeKeysTakeOverEachOtherAndTheHeldOneResumes) {
    Down(WALK_ACTION_STRAFE_RIGHT);
    Frame(16);
    EXPECT_EQ(Only(Sent(), "CharCliControlledWalkDirection"),
              (std::vector<std::string>{"CharCliControlledWalkDirection 1.000 0.000 768 0 1 1"}));
    Down(WALK_ACTION_STRAFE_LEFT); // right still held
    // The newer key wins: the right flag is cleared although the right key was never let go.
    EXPECT_FALSE(GmWalkGetStatus().keys[WALK_KEY_STRAFE_RIGHT]);
    Frame(16);
    EXPECT_EQ(Only(Sent(), "CharCliControlledWalkDirection"),
              (std::vector<std::string>{"CharCliControlledWalkDirection -1.000 0.000 768 0 -1 1"}));
    Up(WALK_ACTION_STRAFE_LEFT);
    // Letting go of left sets the right flag again without a new press, since that key is still
    // tracked as down.
    EXPECT_TRUE(GmWalkGetStatus().keys[WALK_KEY_STRAFE_RIGHT]);
    Frame(16);
    EXPECT_EQ(Only(Sent(), "CharCliControlledWalkDirection"),
              (std::vector<std::string>{"CharCliControlledWalkDirection 1.000 0.000 768 0 1 1"}));
    Up(WALK_ACTION_STRAFE_RIGHT);
    Frame(16);
    // The short prefix makes this stricter than the checks above: the stop must be the only
    // controlled-character call, with no further direction beside it.
    EXPECT_EQ(Only(Sent(), "CharCliControlled"), (std::vector<std::string>{"CharCliControlledStop"}));
}

TEST_F(GmWalkTest, DoubleTaps) {
    struct Case {
        const char *name;
        std::vector<u32> gapsMs; // between forward taps
        bool autoRun, pending;
    };
    // The gaps are counted from tap to tap. With {150, 50} the second tap starts auto-run, and the
    // third, 50 ms later, ends it and counts as a new first tap. A gap of exactly 200 ms is
    // already too long.
    const Case cases[] = {
        {"one tap", {}, false, true},
        {"two within 0.2 s: auto-run", {150}, true, false},
        {"a third restarts the window", {150, 50}, false, true},
        {"two 0.2 s apart", {200}, false, true},
    };
    for (const Case &c : cases) {
        GmWalkSetAgent(PLAYER);
        Tap(WALK_ACTION_FORWARD);
        for (u32 gap : c.gapsMs) {
            Tick((f32)gap / 1000);
            Tap(WALK_ACTION_FORWARD);
        }
        const GmWalkStatus status = GmWalkGetStatus();
        EXPECT_EQ(status.keys[WALK_KEY_AUTO_RUN], c.autoRun) << c.name;
        EXPECT_EQ(status.pendingTaps[WALK_KEY_FORWARD], c.pending) << c.name;
        // One second is well past the 0.2 s window, so the last tap of a case cannot pair with the
        // first tap of the next.
        Tick(1);
    }
    // Without double taps the second press is a plain press.
    GmWalkSetDoubleTap(0);
    GmWalkSetAgent(PLAYER);
    // Two presses with no time between them would be well inside the window if double taps were
    // still on.
    Down(WALK_ACTION_FORWARD);
    Down(WALK_ACTION_FORWARD);
    EXPECT_FALSE(GmWalkGetStatus().keys[WALK_KEY_AUTO_RUN]);
    EXPECT_TRUE(GmWalkGetStatus().keys[WALK_KEY_FORWARD]);
}

TEST_F(GmWalkTest, ABackwardDoubleTapTurnsRoundAndHoldsTheWalkingCamera) {
    Tap(WALK_ACTION_BACKWARD);
    Tick(0.1f);
    Tap(WALK_ACTION_BACKWARD);
    EXPECT_TRUE(GmWalkGetStatus().turnAround);
    Frame(16);
    // With the view along +y, turning round gives (0, -1). The character is both walked and faced
    // that way, and camera mode 4 goes on.
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"CharCliControlledWalkDirection 0.000 -1.000 2 1 0 1",
                                        "CharCliControlledSetDirection 0.000 -1.000", "GmCamSetMode 4 1"}));
    Frame(400);
    // 416 ms after the turn nothing new is sent: the request is made once, not on each frame, and
    // the camera mode still holds. At 516 ms it is released, so the hold ends between those two
    // times.
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    Frame(100);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"GmCamSetMode 4 0"}));
    // Not while a mouse button is down.
    GmWalkSetButtons(WALK_MOUSE_BUTTON1, 1);
    Tap(WALK_ACTION_BACKWARD);
    Tap(WALK_ACTION_BACKWARD);
    EXPECT_FALSE(GmWalkGetStatus().turnAround);
}

TEST_F(GmWalkTest, TurnRampWhileMovingAndFullTurnInPlace) {
    // The facing turns by the ramp's share of 120 degrees a second: measured frame by frame (1/8 s each).
    Down(WALK_ACTION_FORWARD);
    // Forward is held as well, so the character counts as moving and the turn goes through the
    // ramp.
    Down(WALK_ACTION_TURN_LEFT);
    std::vector<int> shares;
    for (int i = 0; i < 9; ++i) {
        const f32 before = atan2f(State().facing[1], State().facing[0]);
        Frame(125);
        f32 turned = atan2f(State().facing[1], State().facing[0]) - before;
        if (i == 0)
            turned = atan2f(State().facing[1], State().facing[0]) - 3.14159265f / 2; // faced the view first
        // The share is in thousandths of the full speed. 120 degrees are 2.0943952 radians, so a
        // full-speed frame of 1/8 s turns 15 degrees and a share of 425 turns about 6.4.
        shares.push_back((int)lroundf(turned / (0.125f * 2.0943952f) * 1000));
    }
    // The steps change after 0.5, 0.75 and 1 s. The shares add up to 5.334 frames of 15 degrees,
    // about 80 degrees. Starting from 90 the facing ends near 170, short of 180, where atan2f
    // would jump to negative angles and spoil the differences. More frames would need unwrapping.
    EXPECT_EQ(shares, (std::vector<int>{425, 425, 425, 425, 565, 565, 752, 752, 1000}));
    Sent();
    Up(WALK_ACTION_FORWARD);
    Up(WALK_ACTION_TURN_LEFT);
    Frame(16);
    Sent();
    // In place: full speed at once (the character stands still).
    Down(WALK_ACTION_TURN_RIGHT);
    const f32 before = atan2f(State().facing[1], State().facing[0]);
    Frame(125);
    const std::vector<std::string> calls = Sent();
    EXPECT_EQ(Only(calls, "CharCliControlledTurn"), (std::vector<std::string>{"CharCliControlledTurn -1"}));
    // The whole 15 degrees in the first frame, negative because a right turn is clockwise.
    EXPECT_NEAR(atan2f(State().facing[1], State().facing[0]) - before, -0.125f * 2.0943952f, 1e-4f);
    EXPECT_EQ(Only(calls, "GmCamClearMove").size(), 1u);
    // Still moving: no turn in place.
    Up(WALK_ACTION_TURN_RIGHT);
    Frame(16);
    Sent();
    // The key alone does not decide: while the character is still moving, a turn key must not ask
    // for a turn in place.
    State().moving = 1;
    Down(WALK_ACTION_TURN_RIGHT);
    Frame(125);
    EXPECT_EQ(Only(Sent(), "CharCliControlledTurn"), std::vector<std::string>{});
}

TEST_F(GmWalkTest, ForwardOrBackwardWithStrafe) {
    struct Case {
        u32 walk, strafe;
        const char *sent;
    };
    // Forward weighs twice as much as the strafe: (1, 2) divided by the root of 5 is (0.447,
    // 0.894). Backward weighs the same as the strafe, so (1, -1) becomes (0.707, -0.707).
    const Case cases[] = {
        {WALK_ACTION_FORWARD, WALK_ACTION_STRAFE_RIGHT,
         "CharCliControlledWalkDirection 0.447 0.894 768 1 1 1"},
        {WALK_ACTION_BACKWARD, WALK_ACTION_STRAFE_RIGHT,
         "CharCliControlledWalkDirection 0.707 -0.707 768 -1 1 1"},
        {WALK_ACTION_FORWARD, WALK_ACTION_STRAFE_LEFT,
         "CharCliControlledWalkDirection -0.447 0.894 768 1 -1 1"},
    };
    for (const Case &c : cases) {
        GmWalkSetAgent(PLAYER);
        Down(c.walk);
        Down(c.strafe);
        Frame(16);
        EXPECT_EQ(Only(Sent(), "CharCliControlledWalkDirection"), std::vector<std::string>{c.sent});
        Up(c.walk);
        Up(c.strafe);
        Frame(16);
        // Keeps the forward press of the third case from pairing with that of an earlier one as a
        // double tap.
        Tick(1);
        Sent();
    }
}

TEST_F(GmWalkTest, MouseHoldWalksAfter750MsAndEvery100MsAfter) {
    State().rayHits = true;
    State().hit[1] = 1000;
    const f32 point[2] = {0.1f, 0.2f};
    GmWalkMouseDown(point);
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"AvShowTargetCursor 0 1000", "CharCliControlledWalkTo 0 1000 0"}));
    Frame(500);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    // 500 + 250 reaches 750 ms exactly, so the limit itself already starts the walk.
    Frame(250);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CharCliControlledWalkDirection 0.000 1.000 768 1 0 1",
                                                "GmCamSetMode 6 1"}));
    // The ground point is now (1000, 1000), which normalises to (0.707, 0.707). The change is only
    // picked up at the next 100 ms step, not in the first 50 ms.
    State().hit[0] = 1000;
    Frame(50);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    Frame(50);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CharCliControlledWalkDirection 0.707 0.707 768 1 0 1"}));
    // The ground at the character's feet gives no direction: nothing is sent.
    State().hit[0] = 0;
    // A vector of length zero cannot be normalised. If it were, the NaN would also show up in
    // TearDown.
    State().hit[1] = 0;
    Frame(100);
    EXPECT_EQ(Only(Sent(), "CharCliControlledWalkDirection"), std::vector<std::string>{});
    // Letting go faces the view and stops.
    GmWalkStop();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CharCliControlledSetDirection 0.000 1.000",
                                                "GmCamSetMode 6 0", "CharCliControlledStop"}));
}

TEST_F(GmWalkTest, SmallMouseMovesAreIgnored) {
    State().rayHits = true;
    State().hit[1] = 1000;
    GmWalkMouseHoldBegin();
    const f32 small[2] = {0.02f, 0.02f}, large[2] = {0.2f, 0.2f};
    GmWalkMouseMove(small); // 0.0008 squared
    // Longer than the 750 ms of a hold, so it is the small move, not the time, that keeps the
    // character still.
    Frame(1000);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    GmWalkMouseMove(large);
    // The hold is timed from the large move, not from its beginning 1000 ms earlier: 749 ms send
    // nothing and one more does.
    Frame(749);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    Frame(1);
    EXPECT_EQ(Only(Sent(), "CharCliControlledWalkDirection").size(), 1u);
}

TEST_F(GmWalkTest, AKeyTakesBackExternalControl) {
    Down(WALK_ACTION_FORWARD);
    Frame(16);
    Sent();
    GmWalkToPoint({100, 200, 0, 0});
    EXPECT_TRUE(GmWalkGetStatus().controlFlags & WALK_CONTROL_EXTERNAL);
    EXPECT_EQ(Only(Sent(), "CharCliControlledWalkTo"),
              (std::vector<std::string>{"CharCliControlledWalkTo 100 200 0"}));
    State().facing[0] = 1; // the client turned the character towards the point
    State().facing[1] = 0;
    // Nearly a second with forward still held and the facing a quarter turn away from the walked
    // direction. No walk direction may be sent, as it would override the walk to the point.
    for (int i = 0; i < 60; ++i) Frame(16);
    EXPECT_EQ(Only(Sent(), "CharCliControlledWalkDirection"), std::vector<std::string>{});
    Down(WALK_ACTION_STRAFE_LEFT);
    // The press itself ends external control, before any update has run.
    EXPECT_FALSE(GmWalkGetStatus().controlFlags & WALK_CONTROL_EXTERNAL);
    Frame(16);
    EXPECT_EQ(Only(Sent(), "CharCliControlledWalkDirection").size(), 1u);
}

TEST_F(GmWalkTest, ALongHoldSendsAtMostFourDriftMovesASecond) {
    Down(WALK_ACTION_FORWARD);
    // The character is pushed round fast (3 degrees a frame) while the key is held for 10 s.
    std::vector<u32> sendTimes;
    for (u32 frame = 0; frame < 600; ++frame) {
        // Frame 0 gives the facing (0, 1), and the angle grows anticlockwise from there.
        const f32 angle = (f32)frame * 3 * 3.14159265f / 180;
        State().facing[0] = -sinf(angle);
        State().facing[1] = cosf(angle);
        Frame(16);
        for (const std::string &call : Only(Sent(), "CharCliControlledWalkDirection"))
            if (call.back() == '1') sendTimes.push_back(frame * 16);
    }
    // Without enough sends the loop below would check little or nothing and still pass.
    ASSERT_GT(sendTimes.size(), 10u);
    // Any five sends in a row must span at least 960 ms, or 60 frames, a little under a second.
    for (size_t i = 4; i < sendTimes.size(); ++i) EXPECT_GE(sendTimes[i] - sendTimes[i - 4], 960u) << i;
}

TEST_F(GmWalkTest, NoDirectionNoMove) {
    // A view straight down and no facing: walking, turning round and the stick send no move.
    State().view[0] = State().view[1] = 0;
    // Only the height is left in the view, so its horizontal part has length zero and cannot be
    // normalised.
    State().view[2] = -1;
    State().facing[0] = State().facing[1] = 0;
    Down(WALK_ACTION_FORWARD);
    Frame(16);
    Up(WALK_ACTION_FORWARD);
    Tick(1);
    Tap(WALK_ACTION_BACKWARD);
    Tap(WALK_ACTION_BACKWARD);
    Frame(16);
    const std::vector<std::string> calls = Sent();
    EXPECT_EQ(Only(calls, "CharCliControlledWalkDirection"), std::vector<std::string>{});
    EXPECT_EQ(Only(calls, "CharCliControlledSetDirection"), std::vector<std::string>{});
}

TEST_F(GmWalkTest, WalkToScreenAndMapPoints) {
    const f32 point[2] = {0, 0};
    // Both calls fail on their own ground: the ray hits nothing, and start point 2 has not been
    // entered yet.
    GmWalkToScreenPoint(point); // no ground there
    GmWalkToMapPoint(2);        // no such start point
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    State().rayHits = true;
    State().hit[0] = 5;
    State().hit[1] = 6;
    // The plane of the hit is passed on as the third number. A map point has no such plane and is
    // sent with 0.
    State().hitPlane = 2;
    State().startPoints[2] = {-40, 80};
    GmWalkToScreenPoint(point);
    GmWalkToMapPoint(2);
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"CharCliSendWalkToPoint 5 6 2", "CharCliSendWalkToPoint -40 80 0"}));
    // Without a player nothing walks.
    GmWalkReset();
    GmWalkToScreenPoint(point);
    Down(WALK_ACTION_FORWARD);
    Frame(16);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}

} // namespace gmwalk_test
