// World actions: the default action and the menu's actions by the target's kind, allegiance and flags and
// by the map; carrying an action out through the recording character client (busy and map refusals are the
// client's), with and without the party call; the control's menu and its choices.
#include "engine/event/evint.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/hud/gmcoreaction.h"
#include "game/ui/game/hud/gmwalk.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmcoreaction_test {

// Checks which world action a target gets by default, which ones its menu lists, and which client
// calls come of performing them. SetUp makes a world with the controlled character 7 and the
// target 9 alive; each table row then rewrites the facts in State() before it asks. Performing is
// judged by the exact calls and their order, read from Calls(), which empties the record. Action 4
// makes no client call, so a listener frame catches its message instead.
constexpr u32 CONTROLLED = 7, TARGET = 9, WEAPON = 30;

// Written by Listener, which is a plain frame procedure without access to the fixture. Clear it
// before the step under test.
u32 s_shown;
i32 Listener(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_CORE_ACTION) {
        // The message carries a pointer to the agent's number; the number is copied out here, so
        // the pointer isn't kept.
        s_shown = *(const u32 *)data;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class GmCoreActionTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so this one has to stop by
        // itself.
        if (HasFatalFailure()) return;
        State().controlled = CONTROLLED;
        State().liveAgents = {CONTROLLED, TARGET};
        State().kinds[CONTROLLED] = AGENT_KIND_CHARACTER;
        // Inventory 100 is the one whose slots the tests fill through equipped[100].
        State().playerInventory = 100;
        State().items[WEAPON].flags = 1u << 25;
        State().mapKind = MISSION_MAP_GAME;
        // Operating-system key 60 is the party-call key.
        u32 table[FRAME_KEY_COUNT];
        // The whole table is read, one entry changed and the whole written back, so the other keys
        // keep their mapping.
        FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
        table[60] = GM_CHAT_KEY_PARTY_CALL;
        FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    }
    void TearDown() override {
        // Key 60 may still count as held and the walk agent may still be set; both are reset so
        // the next test starts without them.
        EventInputReset();
        GmWalkReset();
        HudTest::TearDown();
    }
    // Changes the tracked key state only. The code under test asks whether the party-call key is
    // down, and 60 maps to it through the table from SetUp.
    static void CallKey(bool down) {
        const u32 words[3] = {60, 0, 0};
        EventTrackState(down ? EVENT_KEY_DOWN : EVENT_KEY_UP, words);
    }
    static std::vector<u32> Menu(u32 target) {
        u32 list[CORE_ACTIONS];
        const u32 count = GmCoreActionListActions(target, list);
        // Only the first count entries were filled in; the rest of the array is uninitialised.
        return std::vector<u32>(list, list + count);
    }
};

TEST_F(GmCoreActionTest, DefaultAndMenuByTarget) {
    struct Case {
        const char *name;
        u32 kind, allegiance, flags, player, henchman, map, weapon;
        u32 preferred;
        std::vector<u32> menu;
    };
    const u32 G = MISSION_MAP_GAME, O = MISSION_MAP_OUTPOST, C = AGENT_KIND_CHARACTER;
    // A default of 0, 2, 3 or 5 puts 24, 26, 27 or 29 at the head of the menu; with 1 or no
    // default it starts at 25. The weapon decides between 0 and 1 for a neutral target, and the
    // henchman drops from 2 to 1 outside the outpost. Entry 28 needs a player who isn't an enemy,
    // and each row ends in 3.
    const Case cases[] = {
        {"enemy player, armed", C, 3, 0, 2, 0, G, 1, 0, {24, 25, 3}},
        {"neutral player, armed", C, 2, 0, 2, 0, G, 1, 0, {24, 25, 28, 3}},
        {"neutral, unarmed", C, 2, 0, 0, 0, G, 0, 1, {25, 3}},
        {"ally", C, 6, 0, 0, 0, G, 0, 2, {26, 25, 3}},
        {"henchman in an outpost", C, 1, 0, 0, 1, O, 0, 2, {26, 25, 3}},
        {"henchman in a game map", C, 1, 0, 0, 1, G, 0, 1, {25, 3}},
        {"friendly player", C, 1, 0, 3, 0, G, 0, 1, {25, 28, 3}},
        {"a character of view flag 0x10", C, 3, 0x10, 0, 0, G, 1, 1, {25, 3}},
        {"no character record", C, 7, 0, 0, 0, G, 1, WORLD_ACTION_NONE, {25, 3}},
        {"gadget", AGENT_KIND_GADGET, 0, 0, 0, 0, G, 0, 5, {29, 25, 3}},
        {"item", AGENT_KIND_ITEM, 0, 0, 0, 0, G, 0, 3, {27, 25, 3}},
        {"another kind", 9999, 0, 0, 0, 0, G, 0, WORLD_ACTION_NONE, {25, 3}},
    };
    for (const Case &c : cases) {
        // Each fact about the target is written in each row, zeros included, so nothing leaks from
        // the row before.
        State().kinds[TARGET] = c.kind;
        State().allegiances[TARGET] = c.allegiance;
        State().charFlags[TARGET] = c.flags;
        State().playerNumbers[TARGET] = c.player;
        State().henchmen = c.henchman ? std::set<u32>{TARGET} : std::set<u32>{};
        State().mapKind = c.map;
        State().equipped[100][0] = c.weapon ? WEAPON : 0;
        EXPECT_EQ(GmCoreActionGetDefault(TARGET), c.preferred) << c.name;
        EXPECT_EQ(Menu(TARGET), c.menu) << c.name;
    }
    // A bundle in hand: no attack.
    State().equipped[100][0] = WEAPON;
    // The weapon stays equipped, so the bundle alone is what forbids the attack.
    State().bundle = 44;
    EXPECT_FALSE(GmCoreActionCanAttack());
    State().bundle = 0;
    EXPECT_TRUE(GmCoreActionCanAttack());
    // The controlled character itself: only the call; an observer: nothing; a controlled character of view
    // flag 0x10: only the call.
    EXPECT_EQ(Menu(CONTROLLED), std::vector<u32>{3});
    // Here the flag is on the controlled character, which also removes 25; on the target, as in
    // the table, 25 stays.
    State().charFlags[CONTROLLED] = 0x10;
    EXPECT_EQ(Menu(TARGET), std::vector<u32>{3});
    State().charFlags[CONTROLLED] = 0;
    State().observer = 1;
    EXPECT_EQ(Menu(TARGET), std::vector<u32>{});
    State().observer = 0;
    EXPECT_EQ(Menu(12), std::vector<u32>{}); // not a live agent
}

TEST_F(GmCoreActionTest, PerformThroughTheClient) {
    State().kinds[TARGET] = AGENT_KIND_CHARACTER;
    State().autoTarget = TARGET;
    // The walk row expects these numbers: action 1 on a target with flag 0x10 becomes a walk to 40
    // 50.
    State().position[0] = 40;
    State().position[1] = 50;
    State().playerAgents[3] = CONTROLLED;
    GmWalkSetAgent(3);
    struct Case {
        u32 action, doubleClick;
        bool callKey, busy;
        u32 map, flags;
        std::vector<std::string> calls;
    };
    const u32 G = MISSION_MAP_GAME, O = MISSION_MAP_OUTPOST;
    // The held call key acts differently by action. For 0 and 2 it turns the last argument into 1,
    // and a double click puts it back to 0 for action 0; for 1 the argument stays 0 and a separate
    // target call follows. In an outpost action 0 only selects the target, while 5 is still sent.
    const Case cases[] = {
        {0, 0, false, false, G, 0, {"CharCliSendCoreAction36 9 0", "AvSelectAgent 9"}},
        {0, 0, true, false, G, 0, {"CharCliSendCoreAction36 9 1", "AvSelectAgent 9"}},
        {0, 1, true, false, G, 0, {"CharCliSendCoreAction36 9 0", "AvSelectAgent 9"}},
        {0, 0, false, false, O, 0, {"AvSelectAgent 9"}},
        {1, 0, false, false, G, 0, {"CharCliSendCoreAction49 9 0"}},
        {1, 0, true, false, G, 0, {"CharCliSendCoreAction49 9 0", "CharCliSendTargetCall 3 9"}},
        {1, 0, false, true, G, 0, {}},
        {1, 0, false, false, G, 0x10, {"CharCliControlledWalkTo 40 50 0"}},
        {2, 0, true, false, G, 0, {"CharCliSendCoreAction55 9 1"}},
        {3, 0, false, false, G, 0, {"CharCliSendCoreAction61 9 0"}},
        {3, 0, false, true, G, 0, {}},
        {5, 0, false, false, O, 0, {"CharCliSendCoreAction79 9 0"}},
    };
    for (const Case &c : cases) {
        // Set on each row, released as well as pressed, because a held key would last into the
        // next row.
        CallKey(c.callKey);
        State().busy = c.busy;
        State().mapKind = c.map;
        State().charFlags[TARGET] = c.flags;
        GmCoreActionPerform(c.action, TARGET, c.doubleClick);
        EXPECT_EQ(Calls(), c.calls) << c.action << " " << c.callKey << " " << c.busy;
    }
    // Action 4 shows the target: the game view hears it.
    const u32 listener = FrameCreate(m_host.View(), 0, 160, Listener, nullptr, nullptr);
    FrameRegisterMessage(listener, UI_MSG_CORE_ACTION);
    // Cleared so that only the message from this call can make the check pass.
    s_shown = 0;
    GmCoreActionPerform(4, TARGET, 0);
    EXPECT_EQ(s_shown, TARGET);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

} // namespace gmcoreaction_test
