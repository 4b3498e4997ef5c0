// The panels about one agent: the status bar's fill (dead, lowered, minimum shown values, pips) and its
// targeted flag in outposts and game maps, the target display (hidden with only an automatic target, the
// re-target fade, the tint, the clear button), the bundle button, and the NPC dialogue bubble in its queue
// (durations, hurrying, no portrait without a composite).
#include "base/rtl/str.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/hud/gmstatusdot.h"
#include "game/ui/game/hud/gmagentstatus.h"
#include "game/ui/game/hud/gmbundle.h"
#include "game/ui/game/hud/gmnpcbubble.h"
#include "game/ui/game/hud/gmtarget.h"
#include "engine/frame/frint.h"
#include "game/ui/uiframequeue.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hudagent_test {

// Sets the fields of the bench's shared state, broadcasts the game messages that go with them, and
// reads the panels back through flags, child frames, opacity and recorded calls. The fixture
// provides three living characters on a game map, one of them controlled, and single tests change
// the map, allegiance or party from there. Panels read the state when they are created and follow
// messages afterwards, so both ways are tested. Fades and durations move only with Tick. The
// bubble tests build on the same fixture and add a queue.
constexpr u32 CONTROLLED = 7, TARGET = 9, OTHER = 11;

class HudAgentTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().controlled = CONTROLLED;
        State().liveAgents = {CONTROLLED, TARGET, OTHER};
        for (u32 agent : {CONTROLLED, TARGET, OTHER}) {
            State().kinds[agent] = AGENT_KIND_CHARACTER;
            // The agents get character data as well as the character kind, so that they are
            // complete characters for the panels.
            State().charData.insert(agent);
        }
        State().mapKind = MISSION_MAP_GAME;
    }
    // Changes the state before the broadcast, so a panel that looks at the state while handling
    // the message finds the new targets. The manual target goes before the automatic one:
    // Select(0, TARGET) reports TARGET as the target, with 0 as the manual one.
    static void Select(u32 manual, u32 automatic = 0) {
        State().manualTarget = manual;
        State().autoTarget = automatic;
        GameMsgAgentSelection msg{manual ? manual : automatic, 1, automatic, 1, manual, 1};
        FrameBroadcastMessage(UI_MSG_AGENT_SELECTION_CHANGED, &msg, nullptr);
    }
    // Takes the recorded calls away while looking. A second Has after the same action would find
    // nothing, so ask once per action.
    static bool Has(const std::string &call) {
        const std::vector<std::string> calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

// ---- The status bar -------------------------------------------------------------------------------------

TEST_F(HudAgentTest, TheBarsFill) {
    // Fill and lowered maximum are counted in parts of 2048. A scale of 0.8 gives 1638, and 0.002
    // gives 4. Pips are the rate times the maximum over the pip unit: 0.012 * 500 / 2 = 3 for
    // health and 0.0066 * 50 / 0.33 = 1 for energy. A maximum lowered to 0.75 caps the 0.9 fill at
    // 1536, and without the HUD flag the value is -1. NaN and infinity must end in plain numbers,
    // and a huge rate stops at INT32_MIN.
    const struct {
        const char *what;
        AgentStatusRecord record;
        bool hud;
        f32 pipUnit, minimum, scale;
        GmAgentStatusFill fill;
    } cases[] = {
        {"dead", {0, 500, 0, 1, 0x10}, true, 2, 1, 0, {0, 2048, 0, 0}},
        {"lowered by 0x20", {1, 500, 0, 1, 0x20}, true, 2, 1, 0.8f, {1638, 1638, 500, 0}},
        {"0.2 % health shows 1", {0.002f, 500, 0, 1, 0}, true, 2, 1, 0, {4, 2048, 1, 0}},
        {"0.2 % energy shows 0", {0.002f, 50, 0, 1, 0}, true, 0.33f, 0, 0, {4, 2048, 0, 0}},
        {"health rising", {0.5f, 500, 0.012f, 1, 0}, true, 2, 1, 0, {1024, 2048, 250, 3}},
        {"health falling", {0.5f, 500, -0.012f, 1, 0}, true, 2, 1, 0, {1024, 2048, 250, -3}},
        {"energy pip", {0.5f, 50, 0.0066f, 1, 0}, true, 0.33f, 0, 0, {1024, 2048, 25, 1}},
        {"lowered maximum", {0.9f, 500, 0, 0.75f, 0}, false, 2, 1, 0, {1536, 1536, -1, 0}},
        {"no numbers", {NAN, 500, INFINITY, NAN, 0}, true, 2, 1, 0, {0, 2048, 1, 0}},
        {"past full", {7, 500, -1e30f, 1, 0}, true, 2, 1, 0, {2048, 2048, 500, INT32_MIN}},
    };
    for (const auto &c : cases) {
        const GmAgentStatusFill fill = GmAgentStatusComputeFill(c.record, c.hud, c.pipUnit, c.minimum, c.scale);
        EXPECT_EQ(fill.current, c.fill.current) << c.what;
        EXPECT_EQ(fill.lowMax, c.fill.lowMax) << c.what;
        EXPECT_EQ(fill.value, c.fill.value) << c.what;
        EXPECT_EQ(fill.pips, c.fill.pips) << c.what;
    }
}

TEST_F(HudAgentTest, OutpostsKeepTheTargetedFlag) {
    for (u32 map : {MISSION_MAP_OUTPOST, MISSION_MAP_GAME}) {
        State().mapKind = map;
        Select(TARGET);
        // Created after the selection, so it has to find the target in the state; no message tells
        // it.
        const u32 bar = FrameCreate(m_host.View(), AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_HIGHLIGHT, 200,
                                    GmAgentStatusProc, (void *)(unsigned_ptr)TARGET, nullptr);
        EXPECT_TRUE(GmAgentStatusGetFlags(bar) & AGENT_STATUS_FLAG_TARGETED);
        Select(OTHER);
        // The change of target now arrives by message. A game map clears the flag on the old
        // target's bar, while an outpost keeps it.
        EXPECT_EQ((GmAgentStatusGetFlags(bar) & AGENT_STATUS_FLAG_TARGETED) != 0, map == MISSION_MAP_OUTPOST) << map;
        FrameDestroy(bar);
    }
}

TEST_F(HudAgentTest, ADeadAgentGreysItsCaptionAndAHudClickCallsIt) {
    State().statusFlags[TARGET] = 0x10;
    const u32 bar = FrameCreate(m_host.View(), AGENT_STATUS_STYLE_SHOW_HEALTH, 200, GmAgentStatusProc,
                                (void *)(unsigned_ptr)TARGET, nullptr);
    EXPECT_TRUE(GmAgentStatusGetFlags(bar) & AGENT_STATUS_FLAG_DEAD);
    EXPECT_NE(FrameGetChild(bar, AGENT_STATUS_CHILD_CAPTION), 0u);
    EXPECT_NE(FrameGetChild(bar, AGENT_STATUS_CHILD_DOT), 0u);
    // The status message revives it.
    UiMsgAgentStatusFlags alive{TARGET, 0, 0x10};
    // The bench's state still has 0x10 for this agent, so the bar can only come back to life by
    // the flags in the message.
    FrameBroadcastMessage(UI_MSG_AGENT_STATUS_FLAGS, &alive, nullptr);
    EXPECT_FALSE(GmAgentStatusGetFlags(bar) & AGENT_STATUS_FLAG_DEAD);
    // Disabled (class message 71 with 0) and back.
    FrameSendMessage(bar, GM_AGENT_STATUS_MSG_ENABLE, nullptr, nullptr);
    EXPECT_TRUE(GmAgentStatusGetFlags(bar) & AGENT_STATUS_FLAG_DISABLED);
    // Giving the bar an agent enables it again, even when it is the agent it already had.
    FrameSendMessage(bar, GM_AGENT_STATUS_MSG_SET_AGENT, (void *)(unsigned_ptr)TARGET, nullptr);
    EXPECT_FALSE(GmAgentStatusGetFlags(bar) & AGENT_STATUS_FLAG_DISABLED);
    // The HUD's health bar has no caption nor dot.
    const u32 health = Open("health", {20, 20, 380, 36});
    EXPECT_EQ(FrameGetChild(health, AGENT_STATUS_CHILD_CAPTION), 0u);
    EXPECT_NE(FrameGetChild(health, AGENT_STATUS_CHILD_HEALTH), 0u);
    // Clears out what opening the bar recorded, so only the press is looked at.
    Calls();
    FrameMouseMsg press{0, 0, 5, 5, 1, 1, 0};
    FrameMsgSend(FrameFromId(health), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_FALSE(Has("CharCliSendTargetCall 5 7")); // the call key is up
}

TEST_F(HudAgentTest, AReadyMarkOnlyForAPartyPlayerInAnOutpost) {
    State().party.playerId = 1;
    State().partyId = 3;
    // Party 3 is the player's own and holds players 1 and 2. Player 5, used further down, is in no
    // party.
    State().party.players[3] = {PartyPlayer{1, 0, 1}, PartyPlayer{2, 0, 1}};
    State().playerAgents[2] = TARGET;
    for (u32 map : {MISSION_MAP_OUTPOST, MISSION_MAP_GAME}) {
        State().mapKind = map;
        // Starts without an agent; the next message names the player, from whom the bar gets its
        // agent and ready mark.
        const u32 bar = FrameCreate(m_host.View(), AGENT_STATUS_STYLE_SHOW_HEALTH, 200, GmAgentStatusProc, nullptr,
                                    nullptr);
        FrameSendMessage(bar, GM_AGENT_STATUS_MSG_SET_PLAYER, (void *)(unsigned_ptr)2, nullptr);
        EXPECT_EQ(FrameGetChild(bar, AGENT_STATUS_CHILD_READY) != 0, map == MISSION_MAP_OUTPOST) << map;
        // Moving the bar to a player outside the party must take away a mark it already has, not
        // merely fail to add one.
        FrameSendMessage(bar, GM_AGENT_STATUS_MSG_SET_PLAYER, (void *)(unsigned_ptr)5, nullptr);
        EXPECT_EQ(FrameGetChild(bar, AGENT_STATUS_CHILD_READY), 0u);
        FrameDestroy(bar);
    }
}

// ---- The target display -------------------------------------------------------------------------------

TEST_F(HudAgentTest, TheTargetDisplayFollowsTheManualTarget) {
    const u32 display = Open("target", {20, 200, 320, 260});
    // The status part is hidden, not destroyed, while there is no target, so this one frame id
    // serves the whole test.
    const u32 status = FrameGetChild(display, TARGET_CHILD_STATUS);
    ASSERT_NE(status, 0u);
    EXPECT_FALSE(FrameIsShown(status));
    // An automatic target alone: hidden.
    Select(0, TARGET);
    EXPECT_FALSE(FrameIsShown(status));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(display, TARGET_CHILD_CLEAR)));
    // Shown from hidden: no fade.
    Select(TARGET);
    EXPECT_TRUE(FrameIsShown(status));
    Tick(0.01f);
    // A fade would start at 0.65 and still be well below 1 after 0.01 s.
    EXPECT_FLOAT_EQ(FrameGetOpacity(status), 1);
    // Re-targeting while shown fades 0.65 to 1 over 0.25 s.
    Select(OTHER);
    // Applies the start of the fade without moving the clock.
    Tick(0.0f);
    EXPECT_NEAR(FrameGetOpacity(status), 0.65f, 0.02);
    // Half of the 0.25 s. The bounds below are wide, so they only ask for something between start
    // and end, not for a certain curve.
    Tick(0.125f);
    EXPECT_GT(FrameGetOpacity(status), 0.7f);
    EXPECT_LT(FrameGetOpacity(status), 0.95f);
    // 0.325 s in all, past the end of the fade.
    Tick(0.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(status), 1);
    // The clear button drops the manual target only.
    Calls();
    // Sends the display the notification of a click on the button, without going through the
    // mouse.
    FrameNotifyParent(FrameGetChild(display, TARGET_CHILD_CLEAR), FRAME_NOTIFY_EX, 0, 0);
    EXPECT_TRUE(Has("AvSelectAgent 0"));
}

TEST_F(HudAgentTest, TheTintFollowsMapAndAllegiance) {
    State().allegiances[TARGET] = 3;
    State().allegiances[OTHER] = 1;
    // Only the top byte, the alpha, is compared, so the colours themselves may change without
    // touching this test. No tint is a whole value of 0.
    EXPECT_EQ(GmTargetTint(TARGET) >> 24, 0x80u);
    EXPECT_EQ(GmTargetTint(OTHER) >> 24, 0x80u);
    State().party.mapFlags = 0x20000; // only foes are tinted
    EXPECT_EQ(GmTargetTint(TARGET) >> 24, 0x80u);
    // With this map flag, allegiance 1 loses its tint while 3 keeps it.
    EXPECT_EQ(GmTargetTint(OTHER), 0u);
    State().party.mapFlags = 0;
    State().kinds[OTHER] = 512; // not a character
    EXPECT_EQ(GmTargetTint(OTHER), 0u);
    State().mapKind = MISSION_MAP_OUTPOST;
    // An outpost has no tint even for the agent that was tinted under each of the map flags above.
    EXPECT_EQ(GmTargetTint(TARGET), 0u);
}

// ---- The bundle button --------------------------------------------------------------------------------

TEST_F(HudAgentTest, TheBundleButtonFollowsTheControlledCharacter) {
    const u32 bundle = Open("bundle", {20, 20, 180, 52});
    const u32 button = FrameGetChild(bundle, BUNDLE_CHILD_BUTTON);
    EXPECT_FALSE(FrameIsEnabled(button));
    // A bundle picked up by someone else must not reach the button; only the controlled agent's
    // message counts.
    GameMsgPair other{OTHER, 50};
    FrameBroadcastMessage(UI_MSG_CHAR_PROP_CHANGED, &other, nullptr);
    EXPECT_EQ(GmBundleGetItem(bundle), 0u);
    GameMsgPair mine{CONTROLLED, 50};
    FrameBroadcastMessage(UI_MSG_CHAR_PROP_CHANGED, &mine, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button));
    // Longer than the fade in, so the button has reached full opacity.
    Tick(0.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(button), 1);
    // A second bundle changes nothing to see.
    GameMsgPair second{CONTROLLED, 51};
    FrameBroadcastMessage(UI_MSG_CHAR_PROP_CHANGED, &second, nullptr);
    // Too short for a fade to finish: had the second bundle started one, the opacity would still
    // be below 1. The item itself does change to 51.
    Tick(0.01f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(button), 1);
    EXPECT_EQ(GmBundleGetItem(bundle), 51u);
    Calls();
    FrameNotifyParent(button, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_TRUE(Has("CharCliDropBundle"));
    u32 removed[1] = {CONTROLLED};
    FrameBroadcastMessage(UI_MSG_CHAR_PROP_REMOVED, removed, nullptr);
    // The button stops taking clicks at once, before it has faded out.
    EXPECT_FALSE(FrameIsEnabled(button));
    Tick(0.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(button), 0);
    // Created while a bundle is carried: shown at once.
    FrameDestroy(bundle);
    // No message is sent this time. The new panel has to read the bundle from the state while it
    // is created.
    State().bundle = 60;
    const u32 again = Open("bundle", {20, 20, 180, 52});
    EXPECT_EQ(GmBundleGetItem(again), 60u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(again, BUNDLE_CHILD_BUTTON)));
}

// ---- The NPC dialogue bubble --------------------------------------------------------------------------

class NpcBubbleTest : public HudAgentTest {
protected:
    // Encodes the text and then the name, and puts a bubble for the agent into the HUD's dialogue
    // queue. With durationMs at 0 the bubble works out its time from the text. The agent is also
    // the child code, so two bubbles in the queue need different agents.
    u32 Queue(u32 agent, const std::u16string &text, u32 durationMs = 0) {
        m_texts.push_back(TextEncode(8, {TextParamText(7, text.c_str())}));
        m_texts.push_back(TextEncode(8, {TextParamText(7, u"Merchant")}));
        // The pointers are taken only after both strings are added, because push_back may move the
        // earlier one. The last entry is the name, the one before it the text.
        const GameMsgCharSpeech speech{agent, m_texts.back().c_str(), m_texts[m_texts.size() - 2].c_str(),
                                       durationMs, 1};
        return UiFrameQueueEnqueue(FrameGetChild(m_host.View(), HUD_CODE_NPC_DIALOGUE1), 0, agent,
                                   GmAgentDialogueProc, (void *)&speech);
    }
    // Held by the fixture and not by the call, so the encoded strings are still there after Queue
    // returns.
    std::vector<std::u16string> m_texts;
};

TEST_F(NpcBubbleTest, ABubbleStaysByItsTextAndLessWhenAnotherWaits) {
    const u32 alone = Queue(TARGET, std::u16string(60, u'a'));
    Tick(0.01f);
    // Sixty letters are shown for 6.5 s when nothing else waits.
    EXPECT_FLOAT_EQ(GmAgentDialogueGetDuration(alone), 6.5f);
    EXPECT_TRUE(Has("SndPlay 175322 0x0"));
    // Takes the first bubble away and moves the queue on, so the next part starts without one on
    // show.
    FrameDestroy(alone);
    UiFrameQueueActivateNext();
    // Another queued before the first shows: 4 s.
    const u32 first = Queue(TARGET, std::u16string(60, u'a'));
    // Queued before any tick, so the first bubble already knows of it when it appears and takes 4
    // s instead of 6.5.
    Queue(OTHER, u"next");
    Tick(0.01f);
    EXPECT_FLOAT_EQ(GmAgentDialogueGetDuration(first), 4);
}

TEST_F(NpcBubbleTest, AHurryShortensOrCloses) {
    const u32 bubble = Queue(TARGET, u"hello", 5000); // shown for 6 s
    Tick(0.01f);
    // The given 5000 ms and one second more.
    EXPECT_FLOAT_EQ(GmAgentDialogueGetDuration(bubble), 6);
    // Brings the time on show to 1.5 s. The bubble queued next cuts the duration from 6 s to 2.5,
    // which is 4 s less the time already shown.
    Tick(1.49f);
    Queue(OTHER, u"next");
    EXPECT_NEAR(GmAgentDialogueGetDuration(bubble), 2.5f, 0.01);
    // No portrait without a composite model; the whole width is the texts'.
    EXPECT_EQ(FrameGetChild(bubble, NPC_BUBBLE_CHILD_PORTRAIT), 0u);
}

TEST_F(NpcBubbleTest, AHurryAfterFourSecondsClosesAtOnce) {
    const u32 bubble = Queue(TARGET, u"hello", 10000);
    Tick(0.01f);
    EXPECT_FLOAT_EQ(GmAgentDialogueGetDuration(bubble), 11);
    // Just over 4 s on show, and with 11 s to go the bubble is still fully visible.
    Tick(4.0f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(bubble), 1);
    Queue(OTHER, u"next");
    // The waiting bubble starts the fade out straight away. The duration stays at 11, so the
    // bubble closes by fading and not by a shortened time.
    Tick(0.5f);
    EXPECT_LT(FrameGetOpacity(bubble), 0.9f);
    EXPECT_FLOAT_EQ(GmAgentDialogueGetDuration(bubble), 11);
}

} // namespace hudagent_test
