// The compass frame: its shape, the hero-flag keys and their 0.2-second window, drops, flag commands from the
// game view, and the north lock.
#include "tests/game/ui/game/compass/compasstestutil.h"

#include "game/pref/prapi.h"

namespace gmcompass_test {

TEST(GmCompassShape, TheFrameIsOnePointOneTimesAsHighAsWide) {
    struct Case {
        float w, h, outW, outH;
    } cases[] = {
        {100, 100, 100 / 1.1f, 100}, {100, 200, 100, 110}, {100, 110, 100, 110}, {300, 110, 100, 110}};
    for (const Case &c : cases) {
        const FrameVec2 size = GmCompassMeasure(c.w, c.h);
        EXPECT_NEAR(size.x, c.outW, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(size.y, c.outH, 1e-3) << c.w << "x" << c.h;
    }
}

class GmCompassTest : public CompassTest {
protected:
    void SetUp() override {
        CompassTest::SetUp();
        m_state.heroes = {31, 32};
        m_state.heroPoints[31] = {1000, 2000};
    }
    void TearDown() override {
        PrefSetFlag(GM_COMPASS_PREF_LOCK, 0);
        CompassTest::TearDown();
    }
    static void Key(u32 id, u32 flag) { MapSend(id, COMPASS_MSG_FLAG_KEY, (void *)(unsigned_ptr)flag); }
    // A drop on the compass; the frame system's drag ends with it.
    static void Drop(u32 id, FrameVec2 at, u32 modifiers = 0) {
        i32 accept = 0;
        FrameDragTargetMsg drop{at.x, at.y, 0, nullptr, &accept, modifiers, 0};
        MapSend(id, FRAME_MSG_DROP, &drop);
        FrameDragCancel();
    }
};

TEST_F(GmCompassTest, AFlagKeyArmsAfterTheWindowAndTwicePressedClears) {
    const u32 id = OpenCompass();
    ASSERT_NE(Objects(id).ai, nullptr);
    // Once: armed when the 0.2 seconds are over.
    Key(id, 2);
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
    Step(0.1f);
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
    Step(0.15f);
    EXPECT_EQ(Armed(id), 2u);
    // The armed flag's key once more disarms it.
    Key(id, 2);
    Step(0.25f);
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
    // Twice within the window: hero 1's placed flag is cleared and nothing is armed.
    Calls();
    Key(id, 1);
    Step(0.1f);
    Key(id, 1);
    Step(0.25f);
    EXPECT_EQ(Sent("Marker"), std::vector<std::string>{"Marker 31 inf inf"});
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
    // A flag without a hero is ignored; 8 disarms.
    Key(id, 3);
    Step(0.25f);
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
    Key(id, 0);
    Step(0.25f);
    EXPECT_EQ(Armed(id), 0u);
    Key(id, COMPASS_FLAG_NONE);
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
}

TEST_F(GmCompassTest, ADropOnAMarkerPlacesTheFlagExactlyOnIt) {
    m_state.markers[6] = CharMarker{6, 960, 480, 0, 0, 0, 3, 89820, nullptr};
    const u32 id = OpenCompass();
    RenderCompass(id, 0.01f);
    Key(id, 1);
    Step(0.25f);
    ASSERT_EQ(Armed(id), 1u);
    Calls();
    const FrameVec2 marker = PointOf(960, 480);
    Drop(id, {marker.x + 3, marker.y + 2});
    EXPECT_EQ(Sent("Marker"), std::vector<std::string>{"Marker 31 960 480"});
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
    // Away from markers the flag goes to the world point under the drop, inside the disc only.
    Key(id, 0);
    Step(0.25f);
    ASSERT_EQ(Armed(id), 0u);
    Drop(id, PointOf(-1920, 960));
    std::vector<std::string> pings = Sent("Ping");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].rfind("Ping -19", 0), 0u) << pings[0];
    Key(id, 0);
    Step(0.25f);
    Drop(id, {2, 218}); // the square's corner: outside the disc, no command
    EXPECT_TRUE(Sent("Ping").empty());
    // With the modifier a drop on a button clears that button's flag.
    m_state.ping[0] = 10;
    m_state.ping[1] = 10;
    const float r = 0.42f, c = -0.39f;
    const FrameVec2 party{(r * c + 0.5f) * 200, (-r * std::sqrt(1 - c * c) + 0.5f) * 200};
    Drop(id, party, 1);
    EXPECT_EQ(Sent("Ping"), std::vector<std::string>{"Ping inf inf"});
}

TEST_F(GmCompassTest, TheGameViewPlacesAndClearsFlags) {
    const u32 id = OpenCompass();
    i32 armed = -1;
    MapSend(id, COMPASS_MSG_IS_FLAG_ARMED, nullptr, &armed);
    EXPECT_EQ(armed, 0);
    const f32 point[2] = {123, 456};
    MapSend(id, COMPASS_MSG_PLACE_FLAG_AT_POINT, (void *)point);
    EXPECT_TRUE(Sent("Marker").empty());
    Key(id, 2);
    Step(0.25f);
    MapSend(id, COMPASS_MSG_IS_FLAG_ARMED, nullptr, &armed);
    EXPECT_EQ(armed, 1);
    MapSend(id, COMPASS_MSG_PLACE_FLAG_AT_POINT, (void *)point);
    EXPECT_EQ(Sent("Marker"), std::vector<std::string>{"Marker 32 123 456"});
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
    // Placed flags: hero 1 and the party's; clearing sends +infinity for each.
    m_state.ping[0] = 5;
    m_state.ping[1] = 5;
    i32 placed = 0;
    for (u32 flag : {0u, 1u, 2u, 5u}) {
        MapSend(id, COMPASS_MSG_IS_FLAG_PLACED, (void *)(unsigned_ptr)flag, &placed);
        EXPECT_EQ(placed, flag < 2 ? 1 : 0) << flag;
    }
    MapSend(id, COMPASS_MSG_CLEAR_FLAGS, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Ping inf inf", "Marker 31 inf inf"}));
}

TEST_F(GmCompassTest, ThePreferenceKeepsNorthUpWhileTheCameraTurns) {
    const u32 id = OpenCompass();
    CompassTargets *targets = Objects(id).targets;
    GameMsgQuest quest{4, 0, 2000, 0, 0, 40, 0}; // north of the viewed agent
    FrameBroadcastMessage(UI_MSG_QUEST_ADDED, &quest, nullptr);
    CompassCamera(0) = 1; // looking east: north turns to the left
    CompassCamera(1) = 0;
    RenderCompass(id, 0.01f);
    EXPECT_LT(targets->QuestPoint().x, 90);
    EXPECT_NEAR(targets->QuestPoint().y, 120, 1e-3);
    PrefSetFlag(GM_COMPASS_PREF_LOCK, 1);
    RenderCompass(id, 0.01f);
    EXPECT_NEAR(targets->QuestPoint().x, 100, 1e-3);
    EXPECT_GT(targets->QuestPoint().y, 130);
    // The viewed agent shows as the view wedge only while locked.
    EXPECT_TRUE(targets->WedgeShown());
}

TEST_F(GmCompassTest, AClickOnTheDiscIsAPingEvenWithAFlagArmed) {
    const u32 id = OpenCompass();
    Key(id, 1);
    Step(0.25f);
    const FrameVec2 at = PointOf(0, 960);
    Mouse(id, FRAME_MSG_MOUSE_DOWN, at.x, at.y);
    Mouse(id, FRAME_MSG_MOUSE_UP, at.x, at.y);
    EXPECT_EQ(Objects(id).canvas->PingCount(), 1u);
    EXPECT_TRUE(Sent("Marker").empty());
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
}

} // namespace gmcompass_test
