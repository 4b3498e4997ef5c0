// The skill monitor and the warm-up: hidden per-agent monitors shown by the manual target, activation codes
// that move on, entries that fade out after their time, the controlled character's cast bars above 1.5 s.
#include "engine/event/evint.h"
#include "game/ui/game/controls/gmskprogress.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "game/ui/game/hud/gmskillmon.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gmskillmon_test {

class SkillMonitorTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().controlled = 7;
    }
    void TearDown() override {
        EventInputReset();
        HudTest::TearDown();
    }
    u32 Monitor() {
        const u32 id = FrameCreate(m_host.View(), 0, 102, GmSkillMonitorProc, nullptr, u"SkillMonitor");
        FrameSetPosition(id, {100, 100}, {64, 64});
        FrameUpdatePositions();
        return id;
    }
    u32 Warmup() {
        const u32 id = FrameCreate(m_host.View(), 0, 104, GmSkillWarmupProc, nullptr, u"SkillWarmup");
        FrameSetPosition(id, {100, 300}, {400, 32});
        FrameUpdatePositions();
        return id;
    }
    static void Started(u32 agent, u32 skill, f32 seconds) {
        UiMsgAgentSkillStarted msg{agent, skill, seconds};
        FrameBroadcastMessage(UI_MSG_AGENT_SKILL_STOPPED, &msg, nullptr);
    }
    static void Report(u32 msgId, u32 agent, u32 skill) {
        u32 msg[2] = {agent, skill};
        FrameBroadcastMessage(msgId, msg, nullptr);
    }
    static void Select(u32 agent) {
        HudFake::State().manualTarget = agent;
        UiMsgAgentSelection msg{{0, 0, 0, 0}, agent};
        FrameBroadcastMessage(UI_MSG_AGENT_SELECTION_CHANGED, &msg, nullptr);
    }
    static std::vector<u32> Codes(u32 frameId) {
        std::vector<u32> codes;
        for (u32 child = FrameGetRelative(frameId, 1, 0); child; child = FrameGetRelative(frameId, 5, child))
            codes.push_back(FrameGetChildCode(child));
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    using Codes_t = std::vector<u32>;
};

TEST_F(SkillMonitorTest, AnUntargetedAgentsMonitorIsHiddenAndFadesInWhenTargeted) {
    const u32 monitor = Monitor();
    Started(9, 5, 2);
    Report(UI_MSG_AGENT_SKILL_RECHARGE, 11, 6);
    const u32 nine = FrameGetChild(monitor, CHILD_MONITOR_FIRST + 9);
    const u32 eleven = FrameGetChild(monitor, CHILD_MONITOR_FIRST + 11);
    ASSERT_NE(nine, 0u);
    ASSERT_NE(eleven, 0u);
    // The first message reached the new monitor: an activation entry and an instant entry.
    EXPECT_EQ(Codes(nine), (Codes_t{CHILD_WARMUP_FIRST}));
    EXPECT_EQ(Codes(eleven), (Codes_t{CHILD_FAST_BOOST_FIRST}));
    EXPECT_EQ(FrameGetOpacity(nine), 0);
    Select(9);
    Step(0.05f);
    EXPECT_GT(FrameGetOpacity(nine), 0.2f);
    EXPECT_LT(FrameGetOpacity(nine), 0.8f);
    Step(0.06f);
    EXPECT_EQ(FrameGetOpacity(nine), 1);
    // Targeting another agent fades this one out; a removed agent's monitor goes.
    Select(11);
    Step(0.11f);
    EXPECT_EQ(FrameGetOpacity(nine), 0);
    EXPECT_EQ(FrameGetOpacity(eleven), 1);
    Report(UI_MSG_AGENT_CHAR_REMOVED, 9, 0);
    EXPECT_EQ(FrameGetChild(monitor, CHILD_MONITOR_FIRST + 9), 0u);
    // Agents that make no child code are ignored.
    Started(CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST, 5, 1);
    Started(0xFFFFFFFF, 5, 1);
    Started(0, 5, 1);
    Started(12, 3433, 1);
    EXPECT_EQ(Codes(monitor), (Codes_t{CHILD_MONITOR_FIRST + 11}));
}

TEST_F(SkillMonitorTest, ActivationCodesMoveOnAndEntriesFadeAfterTheirTime) {
    const u32 monitor = Monitor();
    State().autoTarget = 9;
    Started(9, 5, 1);
    const u32 agent = FrameGetChild(monitor, CHILD_MONITOR_FIRST + 9);
    // A second activation without a completion takes the next code; the completion addresses the second.
    Started(9, 6, 1);
    EXPECT_EQ(Codes(agent), (Codes_t{CHILD_WARMUP_FIRST, CHILD_WARMUP_FIRST + 1}));
    Report(UI_MSG_AGENT_SKILL_ACTIVATING, 9, 6);
    Started(9, 7, 2);
    EXPECT_EQ(Codes(agent), (Codes_t{CHILD_WARMUP_FIRST, CHILD_WARMUP_FIRST + 1, CHILD_WARMUP_FIRST + 2}));
    // Without an entry for the current code a completion moves nothing.
    Report(UI_MSG_AGENT_SKILL_FINISHED, 9, 7);
    Report(UI_MSG_AGENT_SKILL_FINISHED, 9, 7);
    Started(9, 8, 0);
    EXPECT_EQ(Codes(agent).back(), CHILD_WARMUP_FIRST + 3);
    // Instant entries sit half a side off; activation entries fill the monitor.
    Report(UI_MSG_AGENT_SKILL_RECHARGE, 9, 9);
    FrameUpdatePositions();
    const FrameRect whole = FrameGetClientRect(FrameGetChild(agent, CHILD_WARMUP_FIRST));
    const FrameRect instant = FrameGetClientRect(FrameGetChild(agent, CHILD_FAST_BOOST_FIRST));
    EXPECT_EQ(instant.x0 - whole.x0, 32);
    EXPECT_EQ(instant.y0 - whole.y0, -32);
    EXPECT_EQ(instant.x1 - instant.x0, 64);
    // The skills were noted for the help guide: the agent is the current target.
    u32 skills[8];
    EXPECT_EQ(HelpGuideGetSkills(skills, 8), 5u);
    // Entries of 1 s stay 6 s, then fade over 1 s and are destroyed; the 2-second entry lasts a second longer.
    for (int i = 0; i < 60; ++i) Step(0.1f);
    EXPECT_TRUE(FrameGetChild(agent, CHILD_WARMUP_FIRST));
    for (int i = 0; i < 12; ++i) Step(0.1f);
    EXPECT_FALSE(FrameGetChild(agent, CHILD_WARMUP_FIRST));
    EXPECT_TRUE(FrameGetChild(agent, CHILD_WARMUP_FIRST + 2));
    for (int i = 0; i < 12; ++i) Step(0.1f);
    EXPECT_EQ(Codes(agent), Codes_t{});
}

TEST_F(SkillMonitorTest, APartyCallClickSendsTheEntrysSkill) {
    u32 table[FRAME_KEY_COUNT];
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
    table[60] = GM_CHAT_KEY_PARTY_CALL;
    FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    const u32 monitor = Monitor();
    Started(9, 5, 3);
    const u32 agent = FrameGetChild(monitor, CHILD_MONITOR_FIRST + 9);
    const u32 entry = FrameGetChild(agent, CHILD_WARMUP_FIRST);
    Calls();
    struct Case {
        u32 button;
        bool key;
        bool sent;
    };
    for (const Case &c : {Case{0, false, false}, Case{1, true, false}, Case{0, true, true}}) {
        const u32 words[3] = {60, 0, 0};
        EventTrackState(c.key ? EVENT_KEY_DOWN : EVENT_KEY_UP, words);
        FrameMouseMsg mouse{};
        mouse.button = c.button;
        FrameNotifyParent(entry, 7, 0, (unsigned_ptr)&mouse);
        EXPECT_EQ(Calls(), c.sent ? std::vector<std::string>{"CharCliSendSkillMonitor 9 5"}
                                  : std::vector<std::string>{})
            << c.button << c.key;
    }
}

TEST_F(SkillMonitorTest, TheWarmupShowsTheControlledCharactersLongActivations) {
    struct Case {
        u32 agent;
        f32 seconds;
        bool shown;
    };
    const Case cases[] = {{7, 1.5f, false}, {7, 1.6f, true}, {7, NAN, false}, {8, 3, false}, {7, INFINITY, false}, {7, 2, false}};
    for (const Case &c : cases) {
        const u32 warmup = Warmup();
        Started(c.agent, c.seconds == 2 ? 3433 : 5, c.seconds);
        EXPECT_EQ(Codes(warmup), c.shown ? Codes_t{SKILL_WARMUP_FIRST + 1} : Codes_t{}) << c.seconds;
        FrameDestroy(warmup);
    }
    // The bar fades in over 1 s; its completion fades it out over 2 s and destroys it.
    const u32 warmup = Warmup();
    Started(7, 5, 3);
    const u32 bar = FrameGetChild(warmup, SKILL_WARMUP_FIRST + 1);
    Step(0.5f);
    EXPECT_NEAR(FrameGetOpacity(bar), 0.5f, 0.05f);
    Step(0.6f);
    Report(UI_MSG_AGENT_SKILL_ACTIVATING, 7, 5);
    Step(1);
    EXPECT_NEAR(FrameGetOpacity(bar), 0.5f, 0.05f);
    Step(1.1f);
    Step(0);
    EXPECT_FALSE(FrameIsValid(bar));
    // A completion without a bar still moves the code on.
    Report(UI_MSG_AGENT_SKILL_FINISHED, 7, 5);
    Started(7, 5, 2);
    EXPECT_EQ(Codes(warmup), (Codes_t{SKILL_WARMUP_FIRST + 4}));
    // Its height: 8 % of the width, at least 20.
    for (const auto &[width, height] : {std::pair{1000.0f, 80.0f}, {100.0f, 20.0f}, {1000.0f, 80.0f}}) {
        EXPECT_EQ(FrameMeasure(warmup, {width, 500}).y, height) << width;
    }
}

} // namespace gmskillmon_test
