// The compass's hero-flag buttons: availability, images, the ring test, hover, and clicks on the buttons.
#include "tests/game/ui/game/compass/compasstestutil.h"

#include <cmath>

namespace compassai_test {

// The frame point on the ring at a cosine (x / r) of the angle from the square's centre, below it.
FrameVec2 RingPoint(float cosine, float side = 200) {
    const float r = 0.42f, nx = r * cosine, ny = -r * std::sqrt(1 - cosine * cosine);
    return {(nx + 0.5f) * side, (ny + 0.5f) * side};
}
const float BUTTON_COSINE[5] = {-0.39f, -0.1f, 0.2f, 0.48f, 0.75f}; // buttons 0..3, clear all

class CompassButtonsTest : public CompassTest {};

TEST_F(CompassButtonsTest, TwoHeroesMakeButtonsZeroToTwoAvailable) {
    m_state.heroes = {31, 32};
    const u32 id = OpenCompass();
    CompassAiControl *ai = Objects(id).ai;
    ASSERT_NE(ai, nullptr);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_TRUE(CompassIsFlagAvailable(i));
        EXPECT_EQ(ai->ButtonImage(i), i);
    }
    EXPECT_FALSE(CompassIsFlagAvailable(3));
    EXPECT_EQ(ai->ButtonImage(3), 23u);
    EXPECT_EQ(CompassGetHeroAgent(2), 32u);
    // An unavailable button keeps the hover as it was and arms nothing.
    const FrameVec2 three = RingPoint(BUTTON_COSINE[3]);
    ai->Hover(three.x, three.y);
    EXPECT_EQ(ai->HoveredButton(), COMPASS_BUTTON_NONE);
    Mouse(id, FRAME_MSG_MOUSE_UP, three.x, three.y);
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
    // A hero's button arms its flag; its image shows it armed.
    const FrameVec2 one = RingPoint(BUTTON_COSINE[1]);
    EXPECT_EQ(ai->ButtonAt(one.x, one.y).button, 1u);
    Mouse(id, FRAME_MSG_MOUSE_UP, one.x, one.y);
    EXPECT_EQ(Armed(id), 1u);
    EXPECT_EQ(ai->ButtonImage(1), 17u);
    ai->Hover(one.x, one.y);
    EXPECT_EQ(ai->ButtonImage(1), 13u);
}

TEST_F(CompassButtonsTest, ClearAllWaitsForAPlacedFlag) {
    m_state.heroes = {31};
    const u32 id = OpenCompass();
    CompassAiControl *ai = Objects(id).ai;
    ASSERT_NE(ai, nullptr);
    const FrameVec2 clear = RingPoint(BUTTON_COSINE[4]);
    EXPECT_EQ(ai->ClearAllImage(), COMPASS_IMAGE_CLEAR_ALL_NONE);
    EXPECT_FALSE(ai->ButtonAt(clear.x, clear.y).clearAll);
    ai->Hover(clear.x, clear.y);
    EXPECT_FALSE(ai->ClearAllHovered());
    Calls();
    Mouse(id, FRAME_MSG_MOUSE_UP, clear.x, clear.y);
    EXPECT_TRUE(Sent("Ping").empty());
    EXPECT_TRUE(Sent("Marker").empty());
    // The party flag placed: clear all shows, lights under the mouse and clears it.
    m_state.ping[0] = 500;
    m_state.ping[1] = 600;
    m_state.heroPoints[31] = {700, 800};
    EXPECT_EQ(ai->ClearAllImage(), COMPASS_IMAGE_CLEAR_ALL);
    EXPECT_EQ(ai->ButtonImage(0), 8u);
    ai->Hover(clear.x, clear.y);
    EXPECT_TRUE(ai->ClearAllHovered());
    EXPECT_EQ(ai->ClearAllImage(), COMPASS_IMAGE_CLEAR_ALL_HOVER);
    Mouse(id, FRAME_MSG_MOUSE_UP, clear.x, clear.y);
    EXPECT_EQ(Sent("Ping"), std::vector<std::string>{"Ping inf inf"});
}

TEST_F(CompassButtonsTest, InAnOutpostEveryButtonIsUnavailable) {
    m_state.heroes = {31, 32, 33};
    const u32 id = OpenCompass();
    CompassAiControl *ai = Objects(id).ai;
    ASSERT_NE(ai, nullptr);
    m_state.kind = MISSION_MAP_OUTPOST;
    for (u32 i = 0; i < COMPASS_BUTTONS; ++i) {
        EXPECT_FALSE(CompassIsFlagAvailable(i));
        EXPECT_EQ(ai->ButtonImage(i), i + 20);
    }
    // Without heroes the party flag needs a party led with henchmen.
    m_state.kind = MISSION_MAP_GAME;
    m_state.heroes.clear();
    EXPECT_FALSE(CompassIsFlagAvailable(0));
    m_state.leader = true;
    m_state.henchmen = 2;
    EXPECT_TRUE(CompassIsFlagAvailable(0));
    EXPECT_FALSE(CompassIsFlagAvailable(1));
}

TEST_F(CompassButtonsTest, TheRingBetweenButtonsHitsTheCompassButArmsNothing) {
    m_state.heroes = {31};
    const u32 id = OpenCompass();
    CompassAiControl *ai = Objects(id).ai;
    const FrameVec2 left = RingPoint(-0.7f); // the ring's lower half, left of the party button
    EXPECT_TRUE(ai->HitTest(left.x, left.y));
    EXPECT_EQ(ai->ButtonAt(left.x, left.y).button, COMPASS_BUTTON_NONE);
    i32 hit = 0;
    FrameMsgHitTest test{{left.x, left.y}, 200, 220, &hit};
    MapSend(id, FRAME_MSG_HIT_TEST, &test);
    EXPECT_EQ(hit, 1);
    Mouse(id, FRAME_MSG_MOUSE_UP, left.x, left.y);
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
    // The corners outside the disc are the world's.
    for (FrameVec2 p : {FrameVec2{3, 217}, FrameVec2{197, 217}}) {
        hit = 1;
        test = {{p.x, p.y}, 200, 220, &hit};
        MapSend(id, FRAME_MSG_HIT_TEST, &test);
        EXPECT_EQ(hit, 0) << p.x << "," << p.y;
    }
}

TEST_F(CompassButtonsTest, WithoutHeroesOrAPartyThereIsNoRing) {
    const u32 id = OpenCompass();
    EXPECT_EQ(Objects(id).ai, nullptr);
    EXPECT_NE(Objects(id).canvas, nullptr);
    // Keys need the ring.
    MapSend(id, COMPASS_MSG_FLAG_KEY, (void *)(unsigned_ptr)0);
    Step(0.3f);
    EXPECT_EQ(Armed(id), COMPASS_FLAG_NONE);
}

} // namespace compassai_test
