// The damage monitor: one line per skill with its hit count, free lines and new lines before the longest
// waiting one is reused, lines fitting the monitor, the fade after the last hit and what holds it.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "game/ui/game/hud/gmdamagemon.h"
#include "game/ui/game/hud/gmeffectfloater.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmdamagemon_test {

class DamageMonitorTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().controlled = 7;
    }
    // A monitor as high as the given number of lines.
    u32 Monitor(f32 lines) {
        const u32 id = FrameCreate(m_host.View(), 0, 14, GmDamageMonitorProc, nullptr, u"DamageMonitor");
        FrameSetPosition(id, {100, 100}, {300, lines * GmDamageMonitorLineHeight(id)});
        FrameUpdatePositions();
        Tick(0);
        return id;
    }
    static void Hit(u32 skill, i32 damage = 10) {
        UiMsgAgentDamage report{damage, skill};
        FrameBroadcastMessage(UI_MSG_AGENT_DAMAGE, &report, nullptr);
        FrameUpdatePositions();
    }
    // The lines in list order: {skill, count}.
    static std::vector<std::pair<u32, u32>> Lines(u32 monitor) {
        std::vector<std::pair<u32, u32>> out;
        const u32 list = FrameGetChild(monitor, DAMAGE_MONITOR_CHILD_LIST);
        u32 frameId = 0, code = 0;
        CtlFrameListRelationData first{CTL_FRAMELIST_FIRST, 0, &frameId, &code};
        FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM, &first, nullptr);
        while (frameId) {
            UiMsgAgentDamage held{};
            u32 count = 0;
            FrameSendMessage(frameId, GM_DAMAGE_LINE_MSG_GET_SKILL, nullptr, &held);
            FrameSendMessage(frameId, GM_DAMAGE_LINE_MSG_GET_COUNT, nullptr, &count);
            out.push_back({held.skillId, count});
            const u32 at = code;
            frameId = 0;
            CtlFrameListRelationData next{CTL_FRAMELIST_AFTER, at, &frameId, &code};
            FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM, &next, nullptr);
        }
        return out;
    }
    static u32 FirstLine(u32 monitor) {
        u32 frameId = 0, code = 0;
        CtlFrameListRelationData first{CTL_FRAMELIST_FIRST, 0, &frameId, &code};
        FrameSendMessage(FrameGetChild(monitor, DAMAGE_MONITOR_CHILD_LIST), CTL_FRAMELIST_MSG_GET_ITEM,
                         &first, nullptr);
        return frameId;
    }
    using Lines_t = std::vector<std::pair<u32, u32>>;
};

TEST_F(DamageMonitorTest, ThreeHitsOfOneSkillMakeOneLineCountingThree) {
    const u32 monitor = Monitor(4);
    Hit(5, 10);
    const u32 line = FirstLine(monitor);
    const u32 firstIcon = FrameGetChild(line, DAMAGE_LINE_CHILD_ICON);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(line, DAMAGE_LINE_CHILD_COUNT)));
    Step(1);
    Hit(5, 20);
    Hit(5, 30);
    EXPECT_EQ(Lines(monitor), (Lines_t{{5, 3}}));
    UiMsgAgentDamage held{};
    FrameSendMessage(line, GM_DAMAGE_LINE_MSG_GET_SKILL, nullptr, &held);
    EXPECT_EQ(held.damage, 60);
    const u32 count = FrameGetChild(line, DAMAGE_LINE_CHILD_COUNT);
    EXPECT_TRUE(FrameIsShown(count));
    TArray<wchar> text;
    CtlTextGetCodedText(count, &text);
    EXPECT_GT(text.Count(), 1u);
    // Each hit pops the icon in again: a new floater from its first key.
    const u32 icon = FrameGetChild(line, DAMAGE_LINE_CHILD_ICON);
    ASSERT_NE(icon, 0u);
    EXPECT_NE(icon, firstIcon);
    GmEffectFloaterState state{};
    FrameSendMessage(icon, GM_EFFECT_FLOATER_MSG_GET_STATE, nullptr, &state);
    EXPECT_EQ(state.time, 0);
    EXPECT_EQ(state.scale, 8);
    EXPECT_NEAR(state.length, 2.25f, 1e-5);
    // The skill was noted for the help guide.
    u32 skills[4];
    ASSERT_EQ(HelpGuideGetSkills(skills, 4), 1u);
    EXPECT_EQ(skills[0], 5u);
}

TEST_F(DamageMonitorTest, AFullListReusesTheLineWaitingLongest) {
    const u32 monitor = Monitor(2);
    Hit(5);
    Step(1);
    Hit(6);
    Step(1);
    Hit(5); // skill 5's line waits no longer: skill 6's has waited longest
    Step(1);
    Hit(7);
    EXPECT_EQ(Lines(monitor), (Lines_t{{5, 2}, {7, 1}}));
}

TEST_F(DamageMonitorTest, LinesFadeAfterTheirHoldUnlessTheCharacterIsDeadAndNotObserving) {
    struct Case {
        u32 status, observer;
        bool freed;
    };
    const Case cases[] = {{0, 0, true}, {0x10, 0, false}, {0x10, 1, true}};
    for (const Case &c : cases) {
        State().statusFlags[7] = c.status;
        State().observer = c.observer;
        const u32 monitor = Monitor(3);
        Hit(9);
        for (int i = 0; i < 48; ++i) Step(0.1f); // 4.8 s: held 4.75 s, then fading over 0.25 s
        EXPECT_EQ(Lines(monitor), (Lines_t{{9, 1}})) << c.status << " " << c.observer;
        for (int i = 0; i < 3; ++i) Step(0.1f);
        EXPECT_EQ(Lines(monitor), (Lines_t{{c.freed ? 0u : 9u, 1}})) << c.status << " " << c.observer;
        // A free line takes the next skill before a new line is made.
        Hit(10);
        EXPECT_EQ(Lines(monitor).size(), c.freed ? 1u : 2u);
        FrameDestroy(monitor);
    }
}

TEST_F(DamageMonitorTest, ShrinkingRemovesLinesAtTheEndAndOutsideSkillsAreIgnored) {
    const u32 monitor = Monitor(3);
    Hit(0);
    Hit(3433);
    Hit(0xFFFFFFFF);
    EXPECT_TRUE(Lines(monitor).empty());
    Hit(1);
    Hit(2);
    Hit(3);
    Hit(4); // no room: the longest waiting (all equal: the first) is reused
    EXPECT_EQ(Lines(monitor), (Lines_t{{4, 1}, {2, 1}, {3, 1}}));
    FrameSetPosition(monitor, {100, 100}, {300, 1.2f * GmDamageMonitorLineHeight(monitor)});
    FrameUpdatePositions();
    Tick(0);
    EXPECT_EQ(Lines(monitor), (Lines_t{{4, 1}}));
}

} // namespace gmdamagemon_test
