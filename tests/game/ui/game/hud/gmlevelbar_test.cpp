// The level bar: its value inside the experience step, the notice that follows the level value until it is
// clicked or the attribute points are spent, where the notice goes, and the bar's thickness.
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmlevelbar.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmlevelbar_test {

// At file scope because the frame procedure is a plain function without access to the fixture;
// SetUp empties it for each test.
std::vector<u32> s_parentNotes;

i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The message id is tested first, since data may be read as a notification only for that
    // message. Lower notification ids are left out, so the list holds just the ones from
    // FRAME_NOTIFY_EX up.
    if (hdr.msgId == FRAME_MSG_NOTIFY && ((const FrameNotifyData *)data)->notifyId >= FRAME_NOTIFY_EX)
        s_parentNotes.push_back(((const FrameNotifyData *)data)->notifyId);
    return FrameDefProc(hdr, data, out);
}

class LevelBarTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        s_parentNotes.clear();
        // The preference is kept outside the fixture, so a notice left on by one test would show
        // up in the next one's bar.
        PrefSetFlag(LEVEL_BAR_PREF_NOTICE, 0);
        // This frame stands between the view and the bar to record what the bar tells its parent.
        m_parent = FrameCreate(m_host.View(), 0, 150, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, FrameGetScreenSize());
    }
    u32 Bar(FrameRect rect = {100, 10, 500, 18}) {
        const u32 id = FrameCreate(m_parent, 0, 79, GmLevelProgressProc, nullptr, u"LevelProgress");
        FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        return id;
    }
    static std::pair<u32, u32> Value(u32 bar) {
        const u32 child = FrameGetChild(bar, LEVEL_BAR_CHILD_BAR);
        u32 current = 0, max = 0;
        FrameSendMessage(child, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        FrameSendMessage(child, CTL_PROGRESS_MSG_GET_MAX, nullptr, &max);
        return {current, max};
    }
    static void StatChanged(u32 stat) {
        // The message carries only which stat changed. The bar reads the value itself, so a test
        // must set State().stats before calling this. Positions are updated afterwards because the
        // change may have created a notice.
        UiMsgValue msg{stat};
        FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, &msg, nullptr);
        FrameUpdatePositions();
    }
    u32 m_parent = 0;
};

TEST_F(LevelBarTest, TheValueIsTheExperienceInsideItsStepAndFullOutsideTheTable) {
    State().experienceSteps = {{0, 999}, {1000, 2999}};
    struct Case {
        i32 xp;
        std::pair<u32, u32> value;
    };
    // 1500 lies in the step from 1000 to 2999, giving 1500 - 1000 = 500 of 2999 - 1000 = 1999.
    // 5000 and -3 fit no step and show as 1 of 1, a full bar.
    const Case cases[] = {{1500, {500, 1999}}, {0, {0, 999}}, {5000, {1, 1}}, {-3, {1, 1}}};
    const u32 bar = Bar();
    for (const Case &c : cases) {
        State().stats[0] = c.xp;
        StatChanged(0);
        EXPECT_EQ(Value(bar), c.value) << c.xp;
    }
    // Another stat leaves the bar and the notice as they are.
    State().stats[0] = 1500;
    // Stat 0 now holds 1500, but stat 3 is announced, so the bar keeps the 1 of 1 of the last
    // case.
    StatChanged(3);
    EXPECT_EQ(Value(bar), (std::pair<u32, u32>{1, 1}));
    EXPECT_EQ(PrefGetFlag(LEVEL_BAR_PREF_NOTICE), 0u);
}

TEST_F(LevelBarTest, TheNoticeFollowsTheLevelValueUntilClickedOrThePointsAreSpent) {
    const u32 bar = Bar();
    EXPECT_EQ(FrameGetChild(bar, LEVEL_BAR_CHILD_NOTICE), 0u);
    State().stats[9] = 3;
    StatChanged(9);
    EXPECT_EQ(PrefGetFlag(LEVEL_BAR_PREF_NOTICE), 1u);
    const u32 notice = FrameGetChild(bar, LEVEL_BAR_CHILD_NOTICE);
    ASSERT_NE(notice, 0u);
    // The bar lies in the lower half of the screen: the notice goes above it, as wide as the bar.
    const FrameRect barRect = FrameGetFrameRect(bar), noticeRect = FrameGetFrameRect(notice);
    EXPECT_GT(noticeRect.y0, barRect.y1);
    EXPECT_FLOAT_EQ(noticeRect.x1 - noticeRect.x0, barRect.x1 - barRect.x0);

    // The second number is the points left: with 2 the notice stays, with 0 it goes and its flag
    // is cleared.
    GameMsgPair points{7, 2};
    FrameBroadcastMessage(UI_MSG_ATTRIB_POINTS_CHANGED, &points, nullptr);
    EXPECT_NE(FrameGetChild(bar, LEVEL_BAR_CHILD_NOTICE), 0u);
    points.b = 0;
    FrameBroadcastMessage(UI_MSG_ATTRIB_POINTS_CHANGED, &points, nullptr);
    EXPECT_EQ(FrameGetChild(bar, LEVEL_BAR_CHILD_NOTICE), 0u);
    EXPECT_EQ(PrefGetFlag(LEVEL_BAR_PREF_NOTICE), 0u);

    // The level value is still 3: the announcement alone brings the notice back.
    StatChanged(9);
    ASSERT_NE(FrameGetChild(bar, LEVEL_BAR_CHILD_NOTICE), 0u);
    FrameNotifyParent(FrameGetChild(bar, LEVEL_BAR_CHILD_NOTICE), FRAME_NOTIFY_EX, 0, 0);
    // The list covers the whole test, so it also shows that the removal through spent points told
    // the parent nothing.
    EXPECT_EQ(s_parentNotes, (std::vector<u32>{LEVEL_BAR_NOTIFY_NOTICE}));
    EXPECT_EQ(PrefGetFlag(LEVEL_BAR_PREF_NOTICE), 0u);
    EXPECT_EQ(FrameGetChild(bar, LEVEL_BAR_CHILD_NOTICE), 0u);
}

TEST_F(LevelBarTest, ANoticeOfABarInTheUpperHalfGoesBelowIt) {
    // Set before the bar exists: the bar must bring up the notice from the stored flag, without
    // any stat message.
    PrefSetFlag(LEVEL_BAR_PREF_NOTICE, 1);
    const f32 top = FrameGetScreenSize().y - 20;
    const u32 bar = Bar({100, top, 500, top + 8});
    Tick(0);
    FrameUpdatePositions();
    const u32 notice = FrameGetChild(bar, LEVEL_BAR_CHILD_NOTICE);
    ASSERT_NE(notice, 0u);
    EXPECT_LT(FrameGetFrameRect(notice).y1, FrameGetFrameRect(bar).y0);
}

TEST_F(LevelBarTest, TheThicknessIsAFractionOfTheLengthAtLeastFour) {
    struct Case {
        FrameVec2 offered, size;
    };
    // The thickness is 0.08 of the longer side: 400 gives 32 and 300 gives 24. It is cut to the
    // room offered (8, or 20 for the upright bar) but never below 4, even where only 2 is offered:
    // 30 x 0.08 is just 2.4.
    const Case cases[] = {
        {{400, 50}, {400, 32}}, {{400, 8}, {400, 8}},   {{30, 2}, {30, 4}},
        {{20, 300}, {20, 300}}, {{50, 300}, {24, 300}},
    };
    const u32 bar = Bar();
    for (const Case &c : cases) {
        const FrameVec2 size = FrameMeasure(bar, c.offered);
        EXPECT_FLOAT_EQ(size.x, c.size.x) << c.offered.x << " x " << c.offered.y;
        EXPECT_FLOAT_EQ(size.y, c.size.y) << c.offered.x << " x " << c.offered.y;
    }
}

TEST_F(LevelBarTest, ClickingTheBarSelectsTheControlledCharacter) {
    State().controlled = 7;
    State().liveAgents = {7};
    const u32 bar = Bar();
    FrameMouseMsg mouse{0, 0, 10, 4, 1, 1, 0};
    // As the mouse layer tells the bar's parent of a press.
    FrameMsgNotify(FrameFromId(FrameGetChild(bar, LEVEL_BAR_CHILD_BAR)), FRAME_NOTIFY_MOUSE_DOWN, 0,
                   (unsigned_ptr)&mouse);
    const std::vector<std::string> calls = Calls();
    // Searches the list instead of comparing it whole, so other recorded calls don't matter.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "AvSelectAgent 7"), calls.end())
        << ::testing::PrintToString(calls);
}

} // namespace gmlevelbar_test
