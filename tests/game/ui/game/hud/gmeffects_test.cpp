// The effects panel: the blinking before an effect's end, effects of one skill sharing an icon, the sort
// groups' order, the grid's corner by the panel's place, the morale and count icons, clicks.
#include "base/rtl/time.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/event/evint.h"
#include "game/const/constdefs.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmeffects.h"
#include "game/ui/game/hud/gmhelpguide.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmeffects_test {

class EffectsTest : public HudTest {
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
    u32 Panel(FrameRect rect, u32 styles = GM_EFFECTS_STYLE_HUD, u32 agent = 7) {
        const u32 id = FrameCreate(m_host.View(), styles, 75, GmEffectsProc, nullptr, u"Effects");
        FrameSetPosition(id, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        FrameSendMessage(id, GM_EFFECTS_MSG_SET_AGENT, (void *)(unsigned_ptr)agent, nullptr);
        FrameUpdatePositions();
        return id;
    }
    static BuffTarget Buff(u32 skill, u32 buffId, f32 seconds, u32 source = 0, u32 level = 1) {
        return BuffTarget{skill, level, buffId, source, seconds, seconds > 0 ? TimeGetMs() : 0};
    }
    static void Add(u32 agent, const BuffTarget &buff) {
        State().buffTargets[agent].push_back(buff);
        BuffTargetAdded msg{agent, &State().buffTargets[agent].back()};
        FrameBroadcastMessage(UI_MSG_BUFF_TARGET_ADDED, &msg, nullptr);
        FrameUpdatePositions();
    }
    static void Remove(u32 buffId) {
        FrameBroadcastMessage(UI_MSG_BUFF_TARGET_REMOVED, (void *)(unsigned_ptr)buffId, nullptr);
        FrameUpdatePositions();
    }
    static GmEffectIconState IconState(u32 icon) {
        GmEffectIconState state{};
        FrameSendMessage(icon, GM_EFFECT_ICON_MSG_STATE, nullptr, &state);
        return state;
    }
    // The first skill of a type.
    static u32 SkillOfType(u32 type) {
        for (u32 skill = 1; skill < SKILLS; ++skill)
            if (ConstSkillGet(skill)->type == type && skill != GM_EFFECT_MISSION_SKILL) return skill;
        return 0;
    }
    // The icon codes in child order.
    static std::vector<u32> Order(u32 panel) {
        std::vector<u32> codes;
        for (u32 child = FrameGetRelative(panel, 1, 0); child; child = FrameGetRelative(panel, 5, child))
            codes.push_back(FrameGetChildCode(child));
        return codes;
    }
    using Codes = std::vector<u32>;
    // A left click at the middle of a frame.
    void Click(u32 frameId, u32 modifiers) {
        Render();
        const FrameRect rect = FrameGetClientRect(frameId);
        const FrameVec2 point =
            FrameMapPoint(frameId, {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}, FrameGetRootId());
        const FrameVec2 screen = FrameGetScreenSize();
        FrameMouseEvent evt{5, 0, point.x / screen.x, point.y / screen.y, 0, modifiers};
        FrameMouseOnMove(evt);
        FrameMouseOnUpdate();
        evt.button = 0;
        evt.buttonState = 1;
        FrameMouseOnDown(evt);
        evt.buttonState = 0;
        FrameMouseOnUp(evt);
    }
};

TEST_F(EffectsTest, EffectsBlinkBeforeTheirEndAndFadeWhenExpired) {
    struct Case {
        f32 seconds, blinkFrom;
    };
    // The lead is a fifth of the time, kept within 2 and 4 seconds.
    const Case cases[] = {{20, 16}, {5, 3}, {30, 26}, {10, 8}, {1.5f, 0}};
    const u32 skill = SkillOfType(4);
    ASSERT_NE(skill, 0u);
    for (const Case &c : cases) {
        State().buffTargets.clear();
        const u32 panel = Panel({20, 20, 380, 72});
        Add(7, Buff(skill, 1, c.seconds));
        const u32 icon = FrameGetChild(panel, CTL_EFFECT_SKILL_FIRST + skill);
        ASSERT_NE(icon, 0u);
        GmEffectIconState state = IconState(icon);
        EXPECT_FLOAT_EQ(state.nextBlink, c.blinkFrom) << c.seconds;
        EXPECT_TRUE(state.ticking);
        if (c.blinkFrom > 0) {
            Step(c.blinkFrom - 0.05f);
            EXPECT_EQ(IconState(icon).opacity, 1) << c.seconds;
        }
        Step(0.1f);
        EXPECT_EQ(IconState(icon).opacity, 0.25f) << c.seconds;
        // The blinking speeds up toward the end, then the icon stays faded.
        for (f32 t = 0; t < c.seconds - c.blinkFrom + 0.2f; t += 0.1f) Step(0.1f);
        state = IconState(icon);
        EXPECT_FALSE(state.ticking) << c.seconds;
        EXPECT_EQ(state.opacity, 0.25f) << c.seconds;
        EXPECT_TRUE(FrameIsValid(icon));
        FrameDestroy(panel);
    }
}

TEST_F(EffectsTest, EffectsOfOneSkillShareAnIconUntilTheLastIsRemoved) {
    const u32 skill = SkillOfType(4);
    const u32 panel = Panel({20, 20, 380, 72});
    Add(7, Buff(skill, 11, 10, 21, 5));
    const u32 icon = FrameGetChild(panel, CTL_EFFECT_SKILL_FIRST + skill);
    Step(2);
    // A second caster's shorter effect does not restart the countdown; its level shows (above 99 less 100).
    Add(7, Buff(skill, 12, 6, 22, 108));
    EXPECT_EQ(FrameGetChild(panel, CTL_EFFECT_SKILL_FIRST + skill), icon);
    GmEffectIconState state = IconState(icon);
    EXPECT_EQ(state.records, 2u);
    EXPECT_EQ(state.level, 8u);
    EXPECT_FLOAT_EQ(state.duration, 10);
    EXPECT_NEAR(state.elapsed, 2, 1e-4);
    // A longer one does.
    Add(7, Buff(skill, 13, 12, 23, 2));
    state = IconState(icon);
    EXPECT_FLOAT_EQ(state.duration, 12);
    EXPECT_EQ(state.elapsed, 0);
    EXPECT_FLOAT_EQ(state.total, 12);
    // Another agent's effects and removals of unknown effects change nothing.
    Add(8, Buff(skill, 14, 30, 23, 2));
    Remove(99);
    EXPECT_EQ(IconState(icon).records, 3u);
    Remove(12);
    EXPECT_EQ(IconState(icon).level, 5u);
    Remove(11);
    Remove(13);
    EXPECT_FALSE(FrameIsValid(icon));
    // The skill was noted for the help guide.
    u32 skills[4];
    ASSERT_GE(HelpGuideGetSkills(skills, 4), 1u);
    EXPECT_EQ(skills[0], skill);
}

TEST_F(EffectsTest, IconsStandInTheirSortGroupsOrder) {
    const u32 type8 = SkillOfType(8), type4 = SkillOfType(4), type6 = SkillOfType(6), type3 = SkillOfType(3);
    ASSERT_TRUE(type8 && type4 && type6 && type3);
    State().morale[7] = 110;
    State().effectValues[7] = 3;
    State().buffTargets[7] = {Buff(type6, 1, 0), Buff(type4, 2, 0), Buff(GM_EFFECT_MISSION_SKILL, 3, 0),
                              Buff(type8, 4, 0)};
    const u32 panel = Panel({20, 20, 180, 72});
    const u32 S = CTL_EFFECT_SKILL_FIRST;
    EXPECT_EQ(Order(panel), (Codes{CTL_EFFECT_MISSION, CTL_EFFECT_MORALE, CTL_EFFECT_COUNT, S + type8, S + type4,
                                   S + type6}));
    Add(7, Buff(type3, 5, 0));
    EXPECT_EQ(Order(panel), (Codes{CTL_EFFECT_MISSION, CTL_EFFECT_MORALE, CTL_EFFECT_COUNT, S + type8, S + type4,
                                   S + type3, S + type6}));
    // Icons run along the wide panel from its upper left corner (the panel lies in the lower left quarter:
    // from its lower left).
    const FrameRect first = FrameGetClientRect(FrameGetChild(panel, CTL_EFFECT_MISSION));
    const FrameRect second = FrameGetClientRect(FrameGetChild(panel, CTL_EFFECT_MORALE));
    EXPECT_EQ(first.x1 - first.x0, 52);
    EXPECT_EQ(second.x0 - first.x0, 52);
    EXPECT_EQ(second.y0, first.y0);
    // An icon already in place with its group set does not pop in again.
    const u32 icon = FrameGetChild(panel, S + type8);
    Step(1);
    EXPECT_FALSE(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_IMAGE)); // the pop-in finished
    FrameNotifyParent(icon, GM_EFFECT_NOTIFY_ACTIVATE, 0, 0);
    EXPECT_FALSE(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_IMAGE));
    // A new agent: all icons go and the new agent's come.
    FrameSendMessage(panel, GM_EFFECTS_MSG_SET_AGENT, (void *)(unsigned_ptr)8, nullptr);
    EXPECT_EQ(Order(panel), Codes{});
}

TEST_F(EffectsTest, TheGridStartsInTheCornerOfThePanelsQuarter) {
    const FrameVec2 screen = FrameGetScreenSize();
    struct Case {
        FrameRect rect;
        u32 corners;
        // Offsets of the second and third icon from the first, and the first's offset in the panel.
        FrameVec2 step, first;
    };
    const f32 w = 52, h = 52 * 4;
    const Case cases[] = {
        // Tall, in the upper right quarter: a column from the top right corner downward.
        {{screen.x - w - 10, screen.y - h - 10, screen.x - 10, screen.y - 10}, 1 | 4, {0, -52}, {0, h - 52}},
        // Tall, in the lower left quarter: from the bottom left corner upward.
        {{20, 20, 20 + w, 20 + h}, 2 | 4, {0, 52}, {0, 0}},
        // Wide, in the upper right quarter: a row from the top right corner leftward.
        {{screen.x - h - 10, screen.y - w - 10, screen.x - 10, screen.y - 10}, 1, {-52, 0}, {h - 52, 0}},
    };
    for (const Case &c : cases) {
        const u32 panel = Panel(c.rect);
        State().buffTargets[7].clear();
        for (u32 i = 0; i < 3; ++i) Add(7, Buff(SkillOfType(4) + 0, 100 + i, 0));
        State().morale[7] = 90;
        FrameBroadcastMessage(UI_MSG_MORALE_EFFECT_CHANGED, (void *)&State().controlled, nullptr);
        State().effectValues[7] = 2;
        FrameBroadcastMessage(UI_MSG_EFFECT_ADDED, (void *)&State().controlled, nullptr);
        FrameUpdatePositions();
        u32 corners = 0;
        FrameSendMessage(panel, GM_EFFECTS_MSG_GET_CORNERS, nullptr, &corners);

        EXPECT_EQ(corners, c.corners);
        const FrameRect a = FrameGetClientRect(FrameGetChild(panel, CTL_EFFECT_MORALE));
        const FrameRect b = FrameGetClientRect(FrameGetChild(panel, CTL_EFFECT_COUNT));
        const FrameRect panelRect = FrameGetClientRect(panel);
        EXPECT_EQ(a.x0 - panelRect.x0, c.first.x) << c.corners;
        EXPECT_EQ(a.y0 - panelRect.y0, c.first.y) << c.corners;
        EXPECT_EQ(b.x0 - a.x0, c.step.x) << c.corners;
        EXPECT_EQ(b.y0 - a.y0, c.step.y) << c.corners;
        FrameDestroy(panel);
        State().morale.clear();
        State().effectValues.clear();
    }
}

TEST_F(EffectsTest, MoraleAndCountIcons) {
    struct Case {
        u32 morale;
        bool shown;
        u32 image;
        const char *text;
    };
    const Case cases[] = {{110, true, 0, "+10%"}, {90, true, 1, "-10%"}, {100, false, 0, ""}};
    const u32 panel = Panel({20, 20, 380, 72});
    for (const Case &c : cases) {
        State().morale[7] = c.morale;
        FrameBroadcastMessage(UI_MSG_MORALE_EFFECT_CHANGED, (void *)&State().controlled, nullptr);
        const u32 icon = FrameGetChild(panel, CTL_EFFECT_MORALE);
        EXPECT_EQ(icon != 0, c.shown) << c.morale;
        if (!icon) continue;
        u32 index = 9;
        FrameSendMessage(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_IMAGE), CTL_IMAGELIST_MSG_GET_INDEX, nullptr,
                         &index);
        EXPECT_EQ(index, c.image);
        Step(0);
        TArray<wchar> text;
        CtlTextGetDecodedText(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_BAR), &text);
        EXPECT_EQ(Narrow(text.Ptr()), c.text);
    }
    // The count icon comes with a value and goes without one; another agent's message is not its.
    State().effectValues[7] = 4;
    const u32 eight = 8;
    FrameBroadcastMessage(UI_MSG_EFFECT_ADDED, (void *)&eight, nullptr);
    EXPECT_FALSE(FrameGetChild(panel, CTL_EFFECT_COUNT));
    FrameBroadcastMessage(UI_MSG_EFFECT_ADDED, (void *)&State().controlled, nullptr);
    EXPECT_TRUE(FrameGetChild(panel, CTL_EFFECT_COUNT));
    State().effectValues.clear();
    FrameBroadcastMessage(UI_MSG_EFFECT_ADDED, (void *)&State().controlled, nullptr);
    EXPECT_FALSE(FrameGetChild(panel, CTL_EFFECT_COUNT));
}

TEST_F(EffectsTest, UpkeepIconsAndClicks) {
    u32 table[FRAME_KEY_COUNT];
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
    table[60] = GM_CHAT_KEY_PARTY_CALL;
    FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    const u32 skill = SkillOfType(4);
    State().buffSources[7] = {BuffSource{skill, 1, 31, 9}, BuffSource{skill, 1, 0x1000000, 9},
                              BuffSource{4000, 1, 32, 9}};
    State().liveAgents = {9};
    const u32 panel = Panel({20, 100, 380, 152}, GM_EFFECTS_STYLE_HUD | GM_EFFECTS_STYLE_UPKEEP);
    // Buff ids beyond the codes and skills outside the table are ignored.
    EXPECT_EQ(Order(panel), (Codes{CTL_EFFECT_UPKEEP_FIRST + 31}));
    const u32 icon = FrameGetChild(panel, CTL_EFFECT_UPKEEP_FIRST + 31);
    Calls();
    struct Case {
        u32 modifiers;
        bool key;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{2, false, {"CharCliDropBuff 31"}},
                          {0, false, {"AvSelectAgent 9"}},
                          {0, true, {"AvSelectAgent 9", "CharCliSendBuffCall 7 31"}}};
    for (const Case &c : cases) {
        const u32 words[3] = {60, 0, 0};
        EventTrackState(c.key ? EVENT_KEY_DOWN : EVENT_KEY_UP, words);
        Click(icon, c.modifiers);
        EXPECT_EQ(Calls(), c.calls) << c.modifiers << c.key;
    }
    const GameMsgPair removed{7, 31};
    FrameBroadcastMessage(UI_MSG_BUFF_SOURCE_REMOVED, (void *)&removed, nullptr);
    EXPECT_FALSE(FrameIsValid(icon));
}

} // namespace gmeffects_test
