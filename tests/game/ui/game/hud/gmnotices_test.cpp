// The blurb notices (the first line of a list sounds, a new list replaces the old one, a clear fades out and
// drops the lines only with the next one), the unlock notices (reading time, chat line, unknown records not
// shown), the animation monitor (rows update in place, shown while it has rows) and the performance display
// (one graph and one timer for every display).
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/const/constdefs.h"
#include "game/gamemsg.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmpanelmsg.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmanimmon.h"
#include "game/ui/game/hud/gmblurb.h"
#include "game/ui/game/hud/gmperf.h"
#include "game/ui/game/hud/gmunlock.h"
#include "game/ui/uiframequeue.h"
#include "tests/game/ui/game/hud/hudtestutil.h"
#include "tools/hudbench/hudfakenpc.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace gmnotices_test {

const TextCoded *Literal(const wchar *text) {
    return TextEncode(8, {TextParamText(7, text)});
}

std::vector<u32> ChildrenOf(u32 frameId, FrameProc proc) {
    std::vector<u32> ids;
    for (u32 c = FrameGetRelative(frameId, 1, 0); c; c = FrameGetRelative(frameId, 5, c))
        if (FrameHasClass(c, proc) && !FrameIsDestroying(c)) ids.push_back(c);
    return ids;
}

size_t Count(const std::vector<std::string> &calls, const std::string &line) {
    return (size_t)std::count(calls.begin(), calls.end(), line);
}

class NoticesTest : public HudTest {
protected:
    u32 OpenBlurb() {
        const u32 host = FrameGetChild(m_host.View(), HUD_CODE_BLURB);
        return UiFrameQueueEnqueue(host, 0, 0, GmBlurbProc, nullptr);
    }
    static void AddBlurb(const wchar *text, u32 flags) {
        GameMsgLabel label{Literal(text), flags};
        FrameBroadcastMessage(UI_MSG_KVIM_AGENT_CHANGED, &label, nullptr);
    }
    // A queue host of unlock notices that stays when its notices go.
    u32 UnlockHost() {
        if (const u32 host = FrameGetChild(m_host.View(), UNLOCK_HOST)) return host;
        u32 priority = 1;
        return FrameCreate(m_host.View(), 0, UNLOCK_HOST, UiFrameQueueProc, &priority, u"Unlocks");
    }
    static constexpr u32 UNLOCK_HOST = 150;
    static std::vector<u32> Lines(u32 blurb) {
        return ChildrenOf(FrameGetChild(blurb, GM_BLURB_CHILD_LIST), GmBlurbEntryProc);
    }
    static bool BulletShown(u32 line) {
        const u32 bullet = FrameGetChild(line, GM_BLURB_ENTRY_CHILD_BULLET);
        return bullet && FrameIsShown(bullet);
    }
};

TEST_F(NoticesTest, TheFirstLineOfAListSoundsAndANewListReplacesIt) {
    const u32 blurb = OpenBlurb();
    ASSERT_NE(blurb, 0u);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u); // nothing stored: it waits
    const std::string sound = "SndPlay " + std::to_string(GM_BLURB_SOUND) + " 0x0";
    Calls();
    AddBlurb(u"Quest updated", GM_BLURB_FLAG_HEADER);
    EXPECT_EQ(UiFrameQueueGetActive(), blurb);
    EXPECT_EQ(Count(Calls(), sound), 1u);
    AddBlurb(u"Find the well", 0);
    EXPECT_EQ(Count(Calls(), sound), 0u);
    std::vector<u32> lines = Lines(blurb);
    ASSERT_EQ(lines.size(), 2u);
    // A header has no bullet; a bulleted line shows it only when not alone.
    EXPECT_EQ(FrameGetChild(lines[0], GM_BLURB_ENTRY_CHILD_BULLET), 0u);
    EXPECT_TRUE(BulletShown(lines[1]));
    // Flag bit 1 starts a new list, which sounds again; its only line shows no bullet.
    AddBlurb(u"Another matter", GM_BLURB_FLAG_NEW_LIST);
    lines = Lines(blurb);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(BulletShown(lines[0]));
    EXPECT_EQ(Count(Calls(), sound), 1u);
}

TEST_F(NoticesTest, AClearFadesOutAndDropsTheLinesWithTheNextOne) {
    const u32 blurb = OpenBlurb();
    AddBlurb(u"One", 0);
    AddBlurb(u"Two", 0);
    FrameBroadcastMessage(UI_MSG_KVIM_AGENT_REMOVED, nullptr, nullptr);
    EXPECT_EQ(Lines(blurb).size(), 2u); // kept until the next line
    Tick(1.5f);
    EXPECT_LT(FrameGetOpacity(blurb), 0.01f);
    Calls();
    AddBlurb(u"Three", 0);
    EXPECT_EQ(Lines(blurb).size(), 1u);
    EXPECT_EQ(Count(Calls(), "SndPlay " + std::to_string(GM_BLURB_SOUND) + " 0x0"), 1u);
}

TEST_F(NoticesTest, StoredLinesShowAtOnceAndTheShowEndsAfter21Seconds) {
    HudFake::Npc().blurbs = {{Literal(u"Stored"), 0}, {Literal(u"Lines"), 0}};
    const u32 blurb = OpenBlurb();
    EXPECT_EQ(Lines(blurb).size(), 2u);
    EXPECT_EQ(UiFrameQueueGetActive(), blurb);
    Tick(1.5f);
    EXPECT_NEAR(FrameGetOpacity(blurb), 1, 0.01f);
    Tick(20);
    EXPECT_LT(FrameGetOpacity(blurb), 0.01f);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

TEST_F(NoticesTest, ASkillUnlockWritesItsChatLineAndLeavesAfterItsReadingTime) {
    const u32 host = UnlockHost();
    ASSERT_NE(host, 0u);
    const UiMsgUnlockBlurbSkill skill{UiContentSkillImageSkill(), 0};
    GmViewUnlockBlurb record{GM_UNLOCK_SKILL, &skill};
    const u32 notice = UiFrameQueueEnqueue(host, 0, 0, GmUnlockBlurbProc, &record);
    ASSERT_NE(notice, 0u);
    EXPECT_NE(FrameGetChild(notice, GM_UNLOCK_CHILD_SKILL), 0u);
    Calls();
    for (int i = 0; i < 5; ++i) Step(0.1f);
    EXPECT_EQ(Count(Calls(), "CommCliWriteChannel 10 1159"), 1u);
    // At least six seconds and the fades; then it is gone.
    Tick(6.5f);
    EXPECT_TRUE(FrameIsValid(notice));
    for (int i = 0; i < 40; ++i) Tick(1);
    EXPECT_FALSE(FrameIsValid(notice));
}

TEST_F(NoticesTest, AnItemWithoutADescriptionStaysSixSecondsAndTheFades) {
    const u32 host = UnlockHost();
    const UiMsgUnlockBlurbPvp item{4, Literal(u"Bone Helm"), nullptr, 0};
    GmViewUnlockBlurb record{GM_UNLOCK_ITEM, &item};
    Calls();
    const u32 notice = UiFrameQueueEnqueue(host, 0, 0, GmUnlockBlurbProc, &record);
    ASSERT_NE(notice, 0u);
    EXPECT_NE(FrameGetChild(notice, GM_UNLOCK_CHILD_PICTURE), 0u);
    EXPECT_EQ(Count(Calls(), "CommCliWriteChannel 10 1157"), 1u); // shown at once: its time is known
    // 6 seconds and the fade in, then the fade out.
    Tick(6.9f);
    EXPECT_TRUE(FrameIsValid(notice));
    Tick(0.2f);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    Tick(1.1f);
    Tick(0.1f);
    EXPECT_FALSE(FrameIsValid(notice));
}

TEST_F(NoticesTest, AHeroUnlockShowsItsFigureAndFollowsTheNoticesOpacity) {
    const u32 host = UnlockHost();
    // The account flag is the hero; its two words the figure's model and geometry files. A missing model,
    // or one no archive can hold, leaves the figure empty but the notice shows.
    struct Case {
        u32 model, geometry;
        bool figure;
    };
    const Case cases[] = {{0x1234, 0, true}, {0x1234, 0x1235, true}, {0, 0x1235, false}, {0x80001234, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.geometry));
        const UiMsgAccountFlagSet flag{1, 0, c.model, c.geometry};
        GmViewUnlockBlurb record{GM_UNLOCK_HERO, &flag};
        Calls();
        const u32 notice = UiFrameQueueEnqueue(host, 0, 0, GmUnlockBlurbProc, &record);
        ASSERT_NE(notice, 0u);
        const u32 doll = FrameGetChild(notice, GM_UNLOCK_CHILD_DOLL);
        ASSERT_NE(doll, 0u);
        GmDollState state{};
        ASSERT_TRUE(GmDollGetState(doll, &state));
        EXPECT_EQ(state.hasComposite && state.borrowed, c.figure) << state.hasComposite << state.borrowed << state.hasModel;
        for (int i = 0; i < 5; ++i) Step(0.1f);
        EXPECT_EQ(Count(Calls(), "CommCliWriteChannel 10 55786"), 1u);
        EXPECT_GT(FrameGetOpacity(notice), 0.2f);
        FrameDestroy(notice);
        for (int i = 0; i < 3; ++i) Step(0.1f);
    }
}

TEST_F(NoticesTest, AnUnlockNamingNothingKnownIsNotShown) {
    const u32 host = UnlockHost();
    const u32 words[] = {SKILLS + 5, MISSIONS + 1};
    const UiMsgAccountFlagSet unknownHero{4000, 0, 0x1234, 0};
    struct Case {
        u32 type;
        const void *data;
    };
    const Case cases[] = {{GM_UNLOCK_SKILL, &words[0]},
                          {GM_UNLOCK_MISSION, &words[1]},
                          {GM_UNLOCK_HERO, &unknownHero},
                          {7, &words[0]},
                          {GM_UNLOCK_SKILL, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        GmViewUnlockBlurb record{c.type, c.data};
        Calls();
        const u32 notice = UiFrameQueueEnqueue(host, 0, 0, GmUnlockBlurbProc, &record);
        for (int i = 0; i < 3; ++i) Step(0.1f);
        EXPECT_FALSE(FrameIsValid(notice));
        for (const std::string &call : Calls())
            EXPECT_EQ(call.find("CommCliWriteChannel"), std::string::npos);
    }
}

TEST_F(NoticesTest, AnimationRowsUpdateInPlaceAndTheMonitorShowsWhileItHasRows) {
    const u32 monitor = FrameCreate(m_host.View(), 0, 0, GmAnimMonitorProc, nullptr, u"AnimMonitor");
    FrameSetPosition(monitor, {100, 100}, {600, 300});
    FrameUpdatePositions();
    EXPECT_FALSE(FrameIsShown(monitor));
    GmViewAnimMonitorRow row{12, Literal(u"Gwen"), Literal(u"idle"), Literal(u"stand_long_animation_name")};
    FrameSendMessage(monitor, UI_MSG_ANIM_MONITOR_SET, &row, nullptr);
    FrameUpdatePositions();
    EXPECT_TRUE(FrameIsShown(monitor));
    const u32 rows = CtlViewGetPage(FrameGetChild(monitor, GM_ANIM_CHILD_VIEW));
    ASSERT_EQ(ChildrenOf(rows, GmAnimRowProc).size(), 1u);
    const u32 first = ChildrenOf(rows, GmAnimRowProc)[0];
    const f32 height = FrameGetFrameRect(first).y1 - FrameGetFrameRect(first).y0;
    row.animation = Literal(u"run");
    FrameSendMessage(monitor, UI_MSG_ANIM_MONITOR_SET, &row, nullptr);
    FrameUpdatePositions();
    ASSERT_EQ(ChildrenOf(rows, GmAnimRowProc).size(), 1u);
    EXPECT_EQ(ChildrenOf(rows, GmAnimRowProc)[0], first);
    EXPECT_GE(FrameGetFrameRect(first).y1 - FrameGetFrameRect(first).y0, height); // never shrinks
    // The animation column runs to the right edge.
    const FrameRect animation = FrameGetFrameRect(FrameGetChild(first, GM_ANIM_ROW_CHILD_ANIMATION));
    EXPECT_NEAR(animation.x1, FrameGetFrameRect(first).x1, 1);
    // Closing only hides; the last row gone hides it, a new row shows it again.
    FrameClose(monitor);
    EXPECT_TRUE(FrameIsValid(monitor));
    EXPECT_FALSE(FrameIsShown(monitor));
    u32 agent = 12;
    FrameSendMessage(monitor, UI_MSG_AGENT_ANIM_CHANGED, &agent, nullptr);
    EXPECT_TRUE(ChildrenOf(rows, GmAnimRowProc).empty());
    EXPECT_FALSE(FrameIsShown(monitor));
    row.agentId = 13;
    FrameSendMessage(monitor, UI_MSG_ANIM_MONITOR_SET, &row, nullptr);
    EXPECT_TRUE(FrameIsShown(monitor));
}

TEST_F(NoticesTest, AnimationColumns) {
    const f32 expected[4][2] = {{0, 85}, {100, 335}, {450, 160}, {625, 375}};
    for (u32 c = 0; c < 4; ++c) {
        f32 left = -1, width = -1;
        GmAnimColumn(c, 1000, &left, &width);
        EXPECT_NEAR(left, expected[c][0], 0.01f) << c;
        EXPECT_NEAR(width, expected[c][1], 0.01f) << c;
    }
}

TEST_F(NoticesTest, PerformanceDisplaysShareOneGraphAndOneTimer) {
    EXPECT_EQ(GmPerfGetGraph(), nullptr);
    const u32 a = FrameCreate(m_host.View(), 0, 7, GmPerfProc, nullptr, u"Perf");
    const HGrPerfGraph graph = GmPerfGetGraph();
    ASSERT_NE(graph, nullptr);
    const u32 b = FrameCreate(m_host.View(), 0, 107, GmPerfProc, nullptr, u"Perf2");
    EXPECT_EQ(GmPerfGetGraph(), graph);
    EXPECT_EQ(GmPerfGetCount(), 2u);
    EXPECT_EQ(GmPerfGetTimerFrame(), a);
    // The first gone, the second runs the timer and the graph stays.
    FrameDestroy(a);
    EXPECT_EQ(GmPerfGetGraph(), graph);
    EXPECT_EQ(GmPerfGetTimerFrame(), b);
    Step(1.1f);
    Step(0.1f);
    FrameDestroy(b);
    EXPECT_EQ(GmPerfGetGraph(), nullptr);
    EXPECT_EQ(GmPerfGetTimerFrame(), 0u);
}

} // namespace gmnotices_test
