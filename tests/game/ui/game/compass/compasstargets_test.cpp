// The compass's agent dots, target ring, quest marker and its effect, and the map markers.
#include "tests/game/ui/game/compass/compasstestutil.h"

#include <limits>

namespace compasstargets_test {

class CompassTargetsTest : public CompassTest {
protected:
    void Marker(u32 id, float x, float y, u32 flags) {
        m_state.markers[id] = CharMarker{id, x, y, 0, 0, 0, flags, MAP_ATLAS_MARKER_ICON_ID, nullptr};
    }
    static constexpr u32 MAP_ATLAS_MARKER_ICON_ID = 89820; // an icon the sample art holds
};

TEST_F(CompassTargetsTest, AgentsWithinRangeAreDotsAndTheTargetIsRinged) {
    m_state.agents[20] = {4500, 0};
    m_state.agents[21] = {4501, 0};
    m_state.agents[22] = {0, -4500};
    m_state.queries[0x801] = {20, 21, 22};
    m_state.queries[0xfc0008] = {22}; // a second query: a second dot
    m_av.avGetTarget = [] { return 22u; };
    g_uiAvSeam.Register(&m_av);
    const u32 id = OpenCompass();
    CompassTargets *targets = Objects(id).targets;
    ASSERT_NE(targets, nullptr);
    RenderCompass(id, 0.01f);
    ASSERT_EQ(targets->DotCount(), 3u);
    EXPECT_EQ(targets->DotAgent(0), 22u); // the first query's dots come first
    EXPECT_EQ(targets->DotAgent(1), 20u);
    EXPECT_EQ(targets->DotAgent(2), 22u);
    EXPECT_TRUE(targets->TargetRingShown());
    m_state.queries[0xfc0008].clear();
    m_state.queries[0x801] = {21};
    RenderCompass(id, 0.01f);
    EXPECT_EQ(targets->DotCount(), 0u);
    EXPECT_FALSE(targets->TargetRingShown());
}

TEST_F(CompassTargetsTest, AFarQuestIsAnArrowOnTheRimAndNearItIsTheMarker) {
    const u32 id = OpenCompass();
    CompassTargets *targets = Objects(id).targets;
    GameMsgQuest quest{4, 20000, 0, 0, 0, 40, 0};
    FrameBroadcastMessage(UI_MSG_QUEST_ADDED, &quest, nullptr);
    RenderCompass(id, 0.01f);
    ASSERT_TRUE(targets->QuestShown());
    EXPECT_TRUE(targets->QuestIsArrow());
    EXPECT_NEAR(targets->QuestPoint().x, (0.5f + COMPASS_DISC_RADIUS) * 200, 1e-3);
    EXPECT_NEAR(targets->QuestPoint().y, 120, 1e-3);
    m_state.agents[7] = {18000, 0};
    RenderCompass(id, 0.01f);
    EXPECT_FALSE(targets->QuestIsArrow());
    EXPECT_NEAR(targets->QuestPoint().x, 100 + 2000 * COMPASS_DISC_RADIUS / COMPASS_RANGE * 200, 1e-2);
    // Another quest's update is ignored while one is active; removing the marker's quest clears it.
    m_state.questMap = 40; // the active quest is quest 1
    GameMsgQuest other{9, 100, 100, 0, 0, 40, 0};
    FrameBroadcastMessage(UI_MSG_QUEST_POSITION_CHANGED, &other, nullptr);
    EXPECT_EQ(targets->QuestId(), 4);
    u32 removed = 4;
    FrameBroadcastMessage(UI_MSG_QUEST_REMOVED, &removed, nullptr);
    EXPECT_FALSE(targets->QuestShown());
}

TEST_F(CompassTargetsTest, TwoQuestUpdatesLeaveOneEffectThatEndsAfterASecond) {
    const u32 id = OpenCompass();
    GameMsgQuest quest{4, 1000, 1000, 0, 0, 40, 0};
    FrameBroadcastMessage(UI_MSG_QUEST_ADDED, &quest, nullptr);
    const u32 first = FrameGetChild(id, COMPASS_QUEST_EFFECT_CODE);
    ASSERT_NE(first, 0u);
    quest.x = 1200;
    FrameBroadcastMessage(UI_MSG_QUEST_CHANGED, &quest, nullptr);
    const u32 second = FrameGetChild(id, COMPASS_QUEST_EFFECT_CODE);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_FALSE(FrameIsValid(first));
    for (u32 i = 0; i < 4; ++i) Step(0.26f);
    EXPECT_EQ(FrameGetChild(id, COMPASS_QUEST_EFFECT_CODE), 0u);
    // Both coordinates at +infinity clear the marker.
    const float inf = std::numeric_limits<float>::infinity();
    quest.x = quest.y = inf;
    FrameBroadcastMessage(UI_MSG_QUEST_CHANGED, &quest, nullptr);
    EXPECT_FALSE(Objects(id).targets->QuestShown());
}

TEST_F(CompassTargetsTest, AnUnexploredMarkerShowsOnceItsCellIsExplored) {
    // The explored map: 64 x 64 cells of 32 map pixels; the marker at the map's origin lies at map pixel
    // (700, 675) of the area, cell (21, 21).
    m_state.exploredColumns = 64;
    m_state.exploredRows = 64;
    m_state.explored.assign(64 * 64 / 32, 0);
    Marker(5, 0, 0, 2);
    Marker(6, 960, 0, 3);    // always shown
    Marker(7, 960, 960, 1);  // not shown on maps
    Marker(8, 500000, 0, 2); // beyond the explored map
    const u32 id = OpenCompass();
    CompassMarkers *markers = Objects(id).markers;
    ASSERT_NE(markers, nullptr);
    EXPECT_FALSE(markers->IsVisible(5));
    EXPECT_TRUE(markers->IsVisible(6));
    EXPECT_FALSE(markers->IsVisible(7));
    EXPECT_FALSE(markers->IsVisible(8));
    const u32 cell = 21 + 21 * 64;
    m_state.explored[cell / 32] |= 1u << (cell % 32);
    FrameBroadcastMessage(UI_MSG_EXPLORED_MAP_CHANGED, nullptr, nullptr);
    EXPECT_TRUE(markers->IsVisible(5));
    RenderCompass(id, 0.01f);
    EXPECT_EQ(markers->QuadCount(0), 2u);
    // Picking: the marker under a point, by canvas and by world position.
    const FrameVec2 at = PointOf(960, 0);
    EXPECT_EQ(markers->PickAtCanvas(at.x + 2, at.y - 2, nullptr), 6u);
    EXPECT_EQ(markers->PickAtCanvas(at.x + 40, at.y, nullptr), 0u);
    EXPECT_EQ(markers->PickAtWorld(1000, 40), 6u);
}

TEST_F(CompassTargetsTest, TheSeventeenthIconOpensASecondPage) {
    for (u32 id = 1; id <= 17; ++id) Marker(id, (float)id * 100, 0, 3);
    const u32 id = OpenCompass();
    CompassMarkers *markers = Objects(id).markers;
    EXPECT_EQ(markers->PageCount(), 2u);
    EXPECT_EQ(markers->SlotOf(16), 15u);
    EXPECT_EQ(markers->SlotOf(17), 16u);
    // A marker the server names later takes the next slot; an id the client lacks adds nothing.
    Marker(0xFFFFFFFF, 0, 0, 3);
    FrameBroadcastMessage(UI_MSG_MAP_MARKER_CHANGED, (void *)(unsigned_ptr)0xFFFFFFFF, nullptr);
    EXPECT_EQ(markers->SlotOf(0xFFFFFFFF), 17u);
    FrameBroadcastMessage(UI_MSG_MAP_MARKER_CHANGED, (void *)(unsigned_ptr)99, nullptr);
    EXPECT_EQ(markers->SlotOf(99), (u32)-1);
}

} // namespace compasstargets_test
