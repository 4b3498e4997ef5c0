// The agent and pet commanders: titles, behaviour buttons, the target button's states and clicks, and the
// pet's lock and release.
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/hud/gmagentcmd.h"
#include "game/ui/game/hud/gmherocmd.h"
#include "game/ui/game/hud/gmpetcmd.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmagentcmd_test {

// Hero 7 and agent 107 are the same hero under two numbers: the party data holds both, while
// activations, bundles, names and sent requests go by the agent. The expected request strings
// spell 107, 300 and 500 out, so a new value here must be carried into them.
constexpr u32 PLAYER = 1, PLAYER_AGENT = 50, HERO = 7, HERO_AGENT = 107, FOE = 300, STRANGER = 400, PET = 500;

// Kept outside the fixture because a frame procedure has no fixture object to reach. SetUp clears
// it, so a test sees only its own openings.
std::vector<u32> s_opened;
// Records the agent of each opening in order and consumes that message; the rest gets default
// handling.
i32 Listener(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_AGENT_COMMANDER_OPENED) {
        s_opened.push_back(*(const u32 *)data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class CommanderTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        GmContextCreate();
        s_opened.clear();
        State().party.playerId = PLAYER;
        State().controlled = PLAYER_AGENT;
        State().mapKind = MISSION_MAP_GAME;
        State().party.heroes[0] = {PartyHero{HERO_AGENT, PLAYER, HERO, {0, 0}, 0}};
        CharHeroData data{};
        data.hero = HERO;
        data.agent = HERO_AGENT;
        State().party.heroData = {data};
        // Runs once the party's hero and its data are in place, and before a commander is opened.
        GmHeroCommanderRefresh();
        CharHeroActivation hero{};
        hero.hero = HERO;
        hero.agent = HERO_AGENT;
        // Behaviour 1 is the active one, which is why the first test finds button 1 lit and button
        // 0 unlit.
        hero.aiMode = 1;
        State().heroActivations[HERO_AGENT] = hero;
        State().agentNames = {{HERO_AGENT, u"Koss"}, {FOE, u"Grawl"}, {STRANGER, u"Ann"}};
        for (u32 agent : {HERO_AGENT, FOE, STRANGER, PLAYER_AGENT}) {
            State().kinds[agent] = 219;
            State().liveAgents.insert(agent);
        }
        State().allegiances[FOE] = 3;
        // The listener exists before the first commander opens, so even the announcement made
        // while Commander() runs is caught.
        m_listener = FrameCreate(m_host.View(), 0, 900, Listener, nullptr, nullptr);
        FrameRegisterMessage(m_listener, UI_MSG_AGENT_COMMANDER_OPENED);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the context goes while the host it was created on still stands.
        GmContextDestroy();
        HudTest::TearDown();
    }
    // Opens the dialog without an agent and names the agent afterwards by message. The agent
    // number travels in the pointer value itself, so there is no storage to keep alive.
    u32 Commander(u32 agent) {
        const u32 id = m_host.OpenDialog(0, GmAgentCommanderProc, u"AgentCommander0", nullptr);
        FrameSubclass(id, UiCtlDlgProc, 0x63); // the game view's dialog class, which keeps the title
        FrameSetPosition(id, {40, 150}, {320, 120});
        FrameSendMessage(id, AGENT_COMMANDER_MSG_SET_AGENT, (void *)(unsigned_ptr)agent, nullptr);
        FrameUpdatePositions();
        return id;
    }
    static u32 Image(u32 button) {
        // No test expects 99, so a button that leaves the message unanswered fails the comparison
        // instead of passing as image 0.
        u32 image = 99;
        FrameSendMessage(button, AGENT_COMMANDER_MSG_GET_IMAGE, nullptr, &image);
        return image;
    }
    // A left press and release at the middle of a frame, as the mouse brings them.
    static void Click(u32 frameId) {
        // Positions must be current before the rectangle is read, or the click could land where
        // the button used to be.
        FrameUpdatePositions();
        const FrameRect rect = FrameGetClientRect(frameId);
        const FrameVec2 point =
            FrameMapPoint(frameId, {(rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}, FrameGetRootId());
        const FrameVec2 screen = FrameGetScreenSize();
        // Mouse events carry fractions of the screen: a point at 200 on a screen 800 wide is sent
        // as 0.25. The move and its update precede the press so that the pointer is already over
        // the frame.
        FrameMouseEvent evt{5, 0, point.x / screen.x, point.y / screen.y, 0, 0};
        FrameMouseOnMove(evt);
        FrameMouseOnUpdate();
        evt.button = 0;
        evt.buttonState = 1;
        FrameMouseOnDown(evt);
        evt.buttonState = 0;
        FrameMouseOnUp(evt);
    }
    u32 m_listener = 0;
};

TEST_F(CommanderTest, TheAgentIsSetOnce) {
    const u32 commander = Commander(HERO_AGENT);
    EXPECT_EQ(s_opened, (std::vector<u32>{HERO_AGENT}));
    Tick(0);                                                        // the title decodes
    EXPECT_EQ(Narrow(FrameGetTitle(commander)), "1: Level 0 Koss"); // text 50497: the commander number first
    // Naming the same agent again must not announce a second opening; the count stays at 1.
    FrameSendMessage(commander, AGENT_COMMANDER_MSG_SET_AGENT, (void *)(unsigned_ptr)HERO_AGENT, nullptr);
    EXPECT_EQ(s_opened.size(), 1u);
    // The answer comes back through the pointer inside the query. Starting at 0 means the 1 can
    // only have been written by a commander that recognised the agent.
    u32 open = 0;
    UiMsgCommanderQuery query{HERO_AGENT, &open};
    FrameBroadcastMessage(UI_MSG_AGENT_COMMANDER_QUERY_OPEN, &query, nullptr);
    EXPECT_EQ(open, 1u);
    // The active behaviour shows lit.
    EXPECT_EQ(Image(FrameGetChild(commander, 1)), 3u);
    EXPECT_EQ(Image(FrameGetChild(commander, 0)), 0u);
}

TEST_F(CommanderTest, ANonHeroHasNoTargetTipAndIgnoresClicks) {
    const u32 commander = Commander(STRANGER);
    Tick(0);
    EXPECT_EQ(Narrow(FrameGetTitle(commander)), "Level 0 Ann"); // text 44155: no number
    EXPECT_FALSE(FrameHasTip(FrameGetChild(commander, AGENT_COMMANDER_CHILD_TARGET)));
    // Calls() hands over the requests logged so far and empties the log, so what follows sees only
    // the click's own requests.
    Calls();
    Click(FrameGetChild(commander, 2));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CommanderTest, TargetButtonStates) {
    struct Case {
        u32 mapKind, target, locked, bundle, image;
        const char *click; // the request a click sends
    };
    // A free target is locked by sending it (107 300), and a locked one is released by sending 0
    // (107 0). Without a target, a carried bundle turns the click into a clear request; in an
    // outpost the button stays disabled even with a target.
    const Case cases[] = {
        {MISSION_MAP_OUTPOST, FOE, 0, 0, TARGET_IMAGE_DISABLED, ""},
        {MISSION_MAP_GAME, FOE, 0, 0, TARGET_IMAGE_FREE, "CharCliSendCommanderTarget 107 300"},
        {MISSION_MAP_GAME, FOE, FOE, 0, TARGET_IMAGE_LOCKED, "CharCliSendCommanderTarget 107 0"},
        {MISSION_MAP_GAME, 0, 0, 0, TARGET_IMAGE_DISABLED, ""},
        {MISSION_MAP_GAME, 0, 0, 4000, TARGET_IMAGE_BUNDLE, "CharCliSendCommanderClear 107"},
    };
    for (const Case &c : cases) {
        // The state is set before the commander opens and the commander is destroyed after each
        // row, so no row depends on updates or leftovers from the one before.
        State().mapKind = c.mapKind;
        State().manualTarget = c.target;
        State().heroActivations[HERO_AGENT].targetAgent = c.locked;
        State().heroBundles[HERO_AGENT] = c.bundle;
        const u32 commander = Commander(HERO_AGENT);
        const u32 button = FrameGetChild(commander, AGENT_COMMANDER_CHILD_TARGET);
        EXPECT_EQ(Image(button), c.image) << c.mapKind << " " << c.target;
        if (c.mapKind == MISSION_MAP_OUTPOST) EXPECT_TRUE(FrameHasTip(button));
        Calls();
        Click(button);
        const std::vector<std::string> calls = Calls();
        // Only the first request is compared; an empty string stands for a click that sends
        // nothing.
        EXPECT_EQ(calls.empty() ? "" : calls[0], std::string(c.click)) << c.image;
        FrameDestroy(commander);
    }
}

// ---- The pet commander.

class PetCommanderTest : public CommanderTest {
protected:
    // The pet's agent is given at creation, unlike the hero commander, which gets its agent by a
    // later message.
    u32 Pet() {
        State().party.pets = {PET};
        u32 pet = PET;
        const u32 id = m_host.OpenDialog(30, PetCommanderProc, u"PetCommanderPlayer", &pet);
        FrameSetPosition(id, {40, 150}, {200, 60});
        FrameUpdatePositions();
        return id;
    }
    // Goes straight to the button by message, so neither the layout nor the mouse position matters
    // here.
    static void Press(u32 dialog, u32 mode) {
        FrameSendMessage(FrameGetChild(dialog, mode), PET_MODE_MSG_PRESS, nullptr, nullptr);
    }
    // The images expected below come in pairs, twice the mode plus 1 when active: mode 2 shows 4
    // or 5, and mode 0 active shows 1.
    static u32 ButtonImage(u32 dialog, u32 mode) {
        u32 image = 99;
        FrameSendMessage(FrameGetChild(dialog, mode), PET_MODE_MSG_GET_IMAGE, nullptr, &image);
        return image;
    }
};

TEST_F(PetCommanderTest, TheFirstButtonLocksThenReleases) {
    const u32 dialog = Pet();
    u32 shown = 0;
    FrameSendMessage(dialog, PET_COMMANDER_MSG_GET_PET, nullptr, &shown);
    EXPECT_EQ(shown, PET);
    // Gives the pet stored behaviour 2, which the release at the end has to bring back.
    GameMsgPair mode{PET, 2};
    FrameBroadcastMessage(UI_MSG_PET_MODE_CHANGED, &mode, nullptr);
    EXPECT_EQ(ButtonImage(dialog, 2), 5u);
    State().manualTarget = FOE;
    Calls();
    Press(dialog, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendCommanderTarget 500 300",
                                                 "CharCliSendCommanderMode 500 0"}));
    // With a target locked, the first button shows active whatever the stored behaviour.
    EXPECT_EQ(ButtonImage(dialog, 0), 1u);
    EXPECT_EQ(ButtonImage(dialog, 2), 4u);
    // The manual target is still set, yet this press releases because a lock is held: target 0
    // goes out first, then the stored behaviour 2 rather than 0.
    Press(dialog, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendCommanderTarget 500 0",
                                                 "CharCliSendCommanderMode 500 2"}));
}

TEST_F(PetCommanderTest, ThePetGoingClosesIt) {
    const u32 dialog = Pet();
    // Removal of another pet must leave the dialog open, so the message's agent has to be compared
    // with the one shown.
    u32 other = PET + 1;
    FrameBroadcastMessage(UI_MSG_PET_REMOVED, &other, nullptr);
    EXPECT_TRUE(FrameIsValid(dialog));
    u32 pet = PET;
    FrameBroadcastMessage(UI_MSG_PET_REMOVED, &pet, nullptr);
    // Destruction may still be under way when the broadcast returns, so a frame that is valid but
    // being destroyed counts as closed.
    EXPECT_FALSE(FrameIsValid(dialog) && !FrameIsDestroying(dialog));
}

} // namespace gmagentcmd_test
