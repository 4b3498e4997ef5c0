// The party panels on the HUD bench's stand-in of the game view: the window's body, dialog style and title by
// map; the roster's counts and other parties; heroes in their slots; the party buttons' rules and requests;
// the formation's invite throttle, warnings and boxes, ready toggle and lock; the battle guide; the redirect.
#include "base/core/assert.h"
#include "base/core/seam.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frint.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptparty.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace ptparty_test {

std::vector<std::string> s_heardNotes;
std::vector<std::string> s_heardMsgs;
ConstMissionClientData s_row;

const ConstMissionClientData *Row(u32) {
    return &s_row;
}

// A parent that records its children's notifications ("code value1").
i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId >= 6 && n.notifyId != 0x7fffffff)
            s_heardNotes.push_back(std::to_string(n.notifyId) + " " + std::to_string(n.value1));
        return 0;
    }
    if (hdr.msgId == UI_MSG_SHOW_PARTY_BATTLE || hdr.msgId == UI_MSG_TOGGLE_PARTY_SEARCH ||
        hdr.msgId == UI_MSG_CLOSE_AGENT_COMMANDER || hdr.msgId == UI_MSG_OPEN_AGENT_COMMANDER) {
        s_heardMsgs.push_back(std::to_string(hdr.msgId & 0xFFF) +
                              (data ? " " + std::to_string(*(u32 *)data) : ""));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

GmContext s_context;

class PartyTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        s_heardNotes.clear();
        s_heardMsgs.clear();
        s_row = ConstMissionClientData{};
        s_row.partyMin = 1;
        s_row.partyMax = 8;
        s_row.playerMax = 8;
        s_row.nameText = 500;
        PtSetMissionRowSource(Row);
        s_context.partySearchTab = 0;
        s_context.partyBattleType = 11;
        for (TArray<wchar> &name : s_context.partyBattleNames) name.Clear();
        m_view = g_gmViewPanelSeam.Defaults();
        m_view.gmContextGet = [] { return &s_context; };
        g_gmViewPanelSeam.Register(&m_view);
        m_parent = FrameCreate(m_host.View(), 0, 150, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {600, 500});
        for (u32 msg : {UI_MSG_SHOW_PARTY_BATTLE, UI_MSG_TOGGLE_PARTY_SEARCH, UI_MSG_CLOSE_AGENT_COMMANDER,
                        UI_MSG_OPEN_AGENT_COMMANDER})
            FrameRegisterMessage(m_parent, msg);
        State().mapKind = MISSION_MAP_OUTPOST;
        State().partyId = 5;
        State().partyLeader = 1;
        State().party.playerId = 1;
    }
    void TearDown() override {
        if (m_parent) FrameDestroy(m_parent);
        g_gmViewPanelSeam.Register(nullptr);
        PtSetMissionRowSource(nullptr);
        HudTest::TearDown();
    }
    static HudFakeState::Party &Party() { return State().party; }
    static void Players(std::initializer_list<u32> ids, u32 party = 0) {
        auto &list = Party().players[party];
        list.clear();
        for (u32 id : ids) list.push_back(PartyPlayer{id, 0, 1});
    }
    u32 Make(FrameProc proc, u32 styles = 0, void *param = nullptr, u32 code = 1) {
        const u32 id = FrameCreate(m_parent, styles, code, proc, param, nullptr);
        FrameSetPosition(id, {0, 0}, {400, 400});
        FrameUpdatePositions();
        return id;
    }
    static std::vector<std::string> Notes() {
        std::vector<std::string> notes;
        notes.swap(s_heardNotes);
        return notes;
    }
    static std::vector<std::string> HeardMsgs() {
        std::vector<std::string> heard;
        heard.swap(s_heardMsgs);
        return heard;
    }
    // A window's title once decoded.
    static std::string Title(u32 window) {
        Step(0.1f);
        return Narrow(FrameGetTitle(window));
    }
    static std::string Shown(u32 text) {
        Step(0.1f);
        TArray<wchar> decoded;
        CtlTextGetDecodedText(text, &decoded);
        return Narrow(decoded.Ptr());
    }
    static u32 DialogStyle(u32 frame) {
        const FrameRecord *record = FrameFromId(frame);
        for (u32 i = 0; record && i < record->m_msg.m_classes.Count(); ++i)
            if (record->m_msg.m_classes[i].proc == UiCtlDlgProc)
                return record->m_msg.m_classes[i].flags & 0xFF;
        return 0;
    }
    static void Send(u32 msg, const void *data) {
        FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
    }
    GmViewPanelProcs m_view;
    u32 m_parent = 0;
};

TEST_F(PartyTest, WindowBodyStyleAndTitleFollowTheMap) {
    struct Case {
        u32 kind, observer, flags;
        u32 body, style;
        const char *title;
    };
    const Case cases[] = {
        {MISSION_MAP_GAME, 0, 0, PT_FRAME_CHILD_ROSTER, 91, "Party"},
        {MISSION_MAP_OUTPOST, 0, 0, PT_FRAME_CHILD_FORMATION, 88, "Party (2/8)"},
        {MISSION_MAP_OUTPOST, 0, 0x80000, PT_FRAME_CHILD_FORMATION, 64, "Party"},
        {MISSION_MAPS, 0, 0, PT_FRAME_CHILD_FORMATION, 88, "Party (2/8)"},
        {MISSION_MAP_GAME, 1, 0, PT_FRAME_CHILD_OBSERVER, 91, "Party"},
    };
    Players({1, 2});
    for (const Case &c : cases) {
        State().mapKind = c.kind;
        State().observer = c.observer;
        Party().mapFlags = c.flags;
        const u32 window = FrameCreate(m_host.View(), 32, 89, PtFrameProc, nullptr, u"Party");
        FrameUpdatePositions();
        for (u32 code : {PT_FRAME_CHILD_ROSTER, PT_FRAME_CHILD_FORMATION, PT_FRAME_CHILD_OBSERVER})
            EXPECT_EQ(FrameGetChild(window, code) != 0, code == c.body) << c.kind << " " << code;
        EXPECT_EQ(DialogStyle(window), c.style) << c.kind << " " << c.flags;
        EXPECT_EQ(Title(window), c.title) << c.kind << " " << c.flags;
        // Class message 70 answers the placement: the formation's, else 1 for an observer and 0 otherwise.
        u32 placement = 9;
        FrameSendMessage(window, PT_FRAME_MSG_PLACEMENT, nullptr, &placement);
        EXPECT_EQ(placement, c.body == PT_FRAME_CHILD_FORMATION  ? (c.flags ? 3u : 2u)
                             : c.body == PT_FRAME_CHILD_OBSERVER ? 1u
                                                                 : 0u);
        FrameDestroy(window);
    }
}

// In a game map the window's hotkey names the first key bound to the party window's key action; elsewhere,
// or with no key bound, it has none.
TEST_F(PartyTest, HotkeyNamesTheKeyBoundToTheWindowInGames) {
    u32 saved[FRAME_KEY_COUNT];
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, saved);
    Players({1});
    struct Case {
        const char *what;
        u32 mapKind;
        bool bound;
        bool hotkey;
    };
    const Case cases[] = {
        {"a game map, key 40 bound", MISSION_MAP_GAME, true, true},
        {"a game map, no key bound", MISSION_MAP_GAME, false, false},
        {"an outpost, key 40 bound", MISSION_MAP_OUTPOST, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        u32 table[FRAME_KEY_COUNT];
        memcpy(table, saved, sizeof(table));
        for (u32 &key : table)
            if (key == 191) key = 116; // no key
        if (c.bound) table[40] = 191;
        FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
        State().mapKind = c.mapKind;
        const u32 window = FrameCreate(m_host.View(), 32, 89, PtFrameProc, nullptr, u"Party");
        Step(0.1f);
        EXPECT_EQ(Narrow(FrameGetHotkey(window)).empty(), !c.hotkey) << Narrow(FrameGetHotkey(window));
        FrameDestroy(window);
    }
    FrameKeySetRemapTable(FRAME_KEY_COUNT, saved);
}

TEST_F(PartyTest, TitleFollowsTheOwnPartyOnly) {
    Players({1});
    const u32 window = FrameCreate(m_host.View(), 32, 89, PtFrameProc, nullptr, u"Party");
    EXPECT_EQ(Title(window), "Party (1/8)");
    Players({1, 2, 3});
    const UiMsgPartyValue other{7, 4};
    Send(UI_MSG_PARTY_PLAYER_LEFT, &other);
    EXPECT_EQ(Title(window), "Party (1/8)");
    const UiMsgPartyValue own{0, 2};
    Send(UI_MSG_TOURNAMENT_PARTY_NOTICE, &own);
    EXPECT_EQ(Title(window), "Party (3/8)");
    FrameDestroy(window);
}

TEST_F(PartyTest, RosterCountsItsOwnPartyAndTellsEmptiness) {
    State().mapKind = MISSION_MAP_GAME;
    const u32 roster = Make(PtRosterProc);
    EXPECT_TRUE(Notes().empty());
    const PartyPlayer ann{11, 0, 1}, bob{12, 0, 1};
    const UiMsgPartyPlayer joinAnn{0, &ann}, joinBob{0, &bob}, otherParty{3, &bob};
    Send(UI_MSG_PARTY_PLAYER_JOINED, &otherParty);
    EXPECT_TRUE(Notes().empty());
    Send(UI_MSG_PARTY_PLAYER_JOINED, &joinAnn);
    Send(UI_MSG_PARTY_PLAYER_JOINED, &joinAnn); // listed again: no second entry, no count
    Send(UI_MSG_PARTY_PLAYER_JOINED, &joinBob);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"6 1"}));
    const PartyHenchman h1{21, {}, 0, 0}, h2{22, {}, 0, 0};
    const UiMsgPartyHenchman add1{0, &h1}, add2{0, &h2};
    Send(UI_MSG_PARTY_MEMBER_ADDED, &add1);
    Send(UI_MSG_PARTY_MEMBER_ADDED, &add2);
    const UiMsgPartyValue leaveAnn{0, 11}, leaveBob{0, 12}, cleared{0, 0};
    Send(UI_MSG_PARTY_PLAYER_LEFT, &leaveAnn);
    Send(UI_MSG_PARTY_PLAYER_LEFT, &leaveBob);
    EXPECT_TRUE(Notes().empty());
    // Both henchmen leave in one step: the roster is empty once.
    Send(UI_MSG_PARTY_MEMBER_CHANGED, &cleared);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"6 0"}));
    Send(UI_MSG_PARTY_MEMBER_CHANGED, &cleared);
    EXPECT_TRUE(Notes().empty());
    // No invitation list in a game map.
    EXPECT_FALSE(FrameGetChild(roster, 2));
    EXPECT_FALSE(FrameGetChild(roster, 5));
}

TEST_F(PartyTest, RosterOfAnotherPartyIgnoresTheOwn) {
    State().mapKind = MISSION_MAP_GAME;
    Players({40}, 9);
    Make(PtRosterProc, 0, (void *)(unsigned_ptr)9);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"6 1"}));
    const UiMsgPartyValue own{0, 40}, its{9, 40};
    Send(UI_MSG_PARTY_PLAYER_LEFT, &own);
    EXPECT_TRUE(Notes().empty());
    Send(UI_MSG_PARTY_PLAYER_LEFT, &its);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"6 0"}));
}

TEST_F(PartyTest, SevenHeroesFillTheSlotsAndCloseUpWhenOneLeaves) {
    State().mapKind = MISSION_MAP_GAME;
    Players({1});
    auto &heroes = Party().heroes[0];
    for (u32 agent = 31; agent <= 38; ++agent) heroes.push_back(PartyHero{agent, 1, agent - 30, {}, 0});
    heroes.push_back(PartyHero{0xFFFF, 1, 9, {}, 0}); // no key for this agent
    const u32 roster = Make(PtRosterProc);
    const u32 player = FrameGetChild(FrameGetChild(roster, 0), 1);
    ASSERT_TRUE(player);
    const auto listed = [&] {
        std::vector<u32> agents;
        for (u32 agent = 31; agent <= 38; ++agent)
            if (FrameGetChild(player, agent + 4)) agents.push_back(agent);
        return agents;
    };
    EXPECT_EQ(listed(), (std::vector<u32>{31, 32, 33, 34, 35, 36, 37}));
    EXPECT_FALSE(FrameGetChild(player, 0xFFFF + 4));
    const UiMsgPartyHeroRemoved second{0, 32, 1, 1};
    Send(UI_MSG_PARTY_HERO_REMOVED, &second);
    EXPECT_EQ(listed(), (std::vector<u32>{31, 33, 34, 35, 36, 37}));
    // The slots close up in order: each later hero sits below the one before it.
    FrameUpdatePositions();
    float above = 1e9f;
    for (u32 agent : {31u, 33u, 34u, 35u, 36u, 37u}) {
        const float y = FrameGetFrameRect(FrameGetChild(player, agent + 4)).y0;
        EXPECT_LT(y, above) << agent;
        above = y;
    }
}

TEST_F(PartyTest, SelectionButtonActsOnWhatTheRosterSelected) {
    struct Case {
        PtSelection selection;
        u32 leader;
        bool enabled;
        std::vector<std::string> calls;
    };
    Party().heroIds[51] = 17;
    const Case cases[] = {
        {{MEMBER_TYPE_HENCHMAN, 1, 33}, 1, true, {"PartyCliSendLeaderValue1 33"}},
        {{MEMBER_TYPE_HERO, 1, (1u << 16) | 51}, 0, true, {"CharCliSendHeroKick 17"}},
        {{MEMBER_TYPE_HERO, 1, (2u << 16) | 51}, 1, false, {}},
        {{MEMBER_TYPE_PLAYER, 1, 2}, 1, true, {"PartyCliSendLeaderValue2 2"}},
        {{MEMBER_TYPE_PLAYER, 1, 1}, 1, false, {}},
        {{MEMBER_TYPE_PLAYER, 1, 2}, 0, false, {}},
        {{MEMBER_TYPE_INVITE_OUT, 1, 70}, 1, true, {"PartyCliCancelInvite 70"}},
        {{MEMBER_TYPE_INVITE_IN, 1, 70}, 1, true, {}},
    };
    for (const Case &c : cases) {
        State().partyLeader = c.leader;
        const u32 button = Make(PtPartyButtonProc, 0, (void *)(unsigned_ptr)PARTY_BUTTON_SELECTION);
        FrameSendMessage(button, PT_BUTTON_MSG_SELECTION, const_cast<PtSelection *>(&c.selection), nullptr);
        EXPECT_EQ(FrameIsEnabled(button), c.enabled) << c.selection.memberType << " " << c.selection.id;
        Calls();
        if (c.enabled) FrameSendMessage(button, PT_BUTTON_MSG_PRESS, nullptr, nullptr);
        EXPECT_EQ(Calls(), c.calls) << c.selection.memberType << " " << c.selection.id;
        FrameDestroy(button);
    }
}

TEST_F(PartyTest, LeaveShowsForTwoAndTakesEveryHero) {
    Players({1});
    const u32 leave = Make(PtPartyButtonProc, 0, (void *)(unsigned_ptr)PARTY_BUTTON_LEAVE);
    EXPECT_FALSE(FrameIsShown(leave));
    Party().henchmen[0].push_back(PartyHenchman{21, {}, 0, 0});
    const UiMsgPartyHenchman added{0, &Party().henchmen[0][0]};
    Send(UI_MSG_PARTY_MEMBER_ADDED, &added);
    EXPECT_TRUE(FrameIsShown(leave));
    Party().locked = 1;
    const UiMsgPartyValue lock{1, 0};
    Send(UI_MSG_PARTY_LOCK_CHANGED, &lock);
    EXPECT_FALSE(FrameIsShown(leave));
    Calls();
    FrameSendMessage(leave, PT_BUTTON_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliLeave", "CharCliSendHeroKick 38"}));
}

TEST_F(PartyTest, InvitesWithinASecondSendOnce) {
    Players({1});
    const u32 formation = Make(PtFormationProc);
    const u32 invite = FrameGetChild(formation, PT_FORMATION_INVITE);
    ASSERT_TRUE(invite);
    const u32 edit = FrameGetChild(invite, 2);
    CtlEditSetText(edit, u"Ann");
    Calls();
    for (float wait : {0.0f, 0.5f, 0.6f}) {
        Tick(wait);
        FrameSendMessage(FrameGetChild(invite, 1), PT_BUTTON_MSG_PRESS, nullptr, nullptr);
    }
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliInviteName Ann", "PartyCliInviteName Ann"}));
}

// The join panel shows while invitations wait, those that came before the window included.
TEST_F(PartyTest, JoinPanelShowsWhileInvitationsWait) {
    Players({1});
    for (const bool before : {false, true}) {
        Party().invitesIn.clear();
        if (before) Party().invitesIn.push_back(7);
        const u32 formation = Make(PtFormationProc);
        const u32 join = FrameGetChild(formation, PT_FORMATION_JOIN);
        ASSERT_TRUE(join);
        EXPECT_EQ(FrameIsShown(join), before) << before;
        EXPECT_EQ(FrameIsShown(FrameGetChild(formation, PT_FORMATION_SEPARATOR)), before) << before;
        if (!before) {
            Party().invitesIn.push_back(7);
            const UiMsgPartyValue added{7, 0};
            Send(UI_MSG_PARTY_INVITE_ADDED, &added);
            EXPECT_TRUE(FrameIsShown(join));
        }
        u32 placement = 0;
        FrameSendMessage(formation, PT_FORMATION_MSG_PLACEMENT, nullptr, &placement);
        EXPECT_EQ(placement, 4u);
        FrameDestroy(formation);
    }
}

// Entries are made with their class's questions asked before the frame exists: none of them reads a frame
// then (the frame system would report a call on frame 0).
TEST_F(PartyTest, EntriesReadNoFrameBeforeTheyExist) {
    static std::vector<std::string> s_checks;
    s_checks.clear();
    ErrReportProcs recorder = *g_errReportSeam.Get();
    recorder.check = [](const char *expression, const char *, s32) { s_checks.push_back(expression); };
    const ErrReportProcs *previous = g_errReportSeam.Get();
    g_errReportSeam.Register(&recorder);
    const u32 agent = 31;
    const UiMsgMinionAdded minion{0, &agent};
    const u32 invitation = Make(PtPartyEntryProc, 0, (void *)(unsigned_ptr)7, 1);
    const u32 pet = Make(PtTeamAgentProc, 0, (void *)&minion, 2);
    g_errReportSeam.Register(previous);
    EXPECT_NE(invitation, 0u);
    EXPECT_NE(pet, 0u);
    EXPECT_TRUE(s_checks.empty()) << s_checks.front();
    FrameDestroy(invitation);
    FrameDestroy(pet);
}

// The local player's entry carries the ready menu in outposts when not observing, and the add-hero list once
// the account has a hero (also when the hero's data comes after the entry); other players carry neither.
TEST_F(PartyTest, LocalEntryCarriesTheReadyMenuAndTheAddHeroList) {
    struct Case {
        const char *what;
        u32 player, mapKind, observer, mapFlags;
        bool ready, heroAdd;
    };
    const Case cases[] = {
        {"local in an outpost", 1, MISSION_MAP_OUTPOST, 0, 0, true, true},
        {"another player", 2, MISSION_MAP_OUTPOST, 0, 0, false, false},
        {"local in a game", 1, MISSION_MAP_GAME, 0, 0, false, false},
        {"local observing", 1, MISSION_MAP_OUTPOST, 1, 0, false, true},
        {"local, a map without heroes", 1, MISSION_MAP_OUTPOST, 0, 0x4000000, true, false},
    };
    State().controlled = 11;
    State().playerAgents = {{1, 11}, {2, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        State().mapKind = c.mapKind;
        State().observer = c.observer;
        Party().mapFlags = c.mapFlags;
        Party().heroData.clear();
        const PartyPlayer player{c.player, 0, 1};
        const UiMsgPartyPlayer create{0, &player};
        const u32 entry = Make(PtPlayerProc, 0, (void *)&create);
        EXPECT_EQ(FrameGetChild(entry, PT_PLAYER_CHILD_READY) != 0, c.ready);
        EXPECT_EQ(FrameGetChild(entry, PT_PLAYER_CHILD_HERO_ADD), 0u) << "no hero yet";
        CharHeroData hero{};
        hero.hero = 3;
        hero.profPrimary = 1;
        Party().heroData.push_back(hero);
        const u32 heroId = 3;
        Send(UI_MSG_HERO_DATA_ADDED, &heroId);
        EXPECT_EQ(FrameGetChild(entry, PT_PLAYER_CHILD_HERO_ADD) != 0, c.heroAdd);
        FrameDestroy(entry);
    }
}

// The ready menu's button shows the local player's state on the software device: face 20 of the kit's face
// art when ready, 21 when not, and repaints when the party client tells of the player's state.
TEST_F(PartyTest, ReadyButtonShowsTheLocalPlayersState) {
    State().controlled = 11;
    State().playerAgents = {{1, 11}};
    const PartyPlayer player{1, 0, 1};
    const UiMsgPartyPlayer create{0, &player};
    const u32 entry = Make(PtPlayerProc, 0, (void *)&create);
    FrameSetPosition(entry, {60, 200}, {200, 40});
    FrameUpdatePositions();
    const u32 menu = FrameGetChild(entry, PT_PLAYER_CHILD_READY);
    ASSERT_NE(menu, 0u);
    // The face drawn at the button's middle: 22 x 22 faces, eleven a row of the 256 x 64 art.
    const auto face = [&]() -> int {
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        const std::vector<u32> px = ReadPixels();
        Keep(px, "ready_button");
        const FrameRect r = FrameGetFrameRect(menu);
        const u32 at = PixelAt(px, (u32)((r.x0 + r.x1) / 2), (u32)((r.y0 + r.y1) / 2));
        for (u32 k : {20u, 21u})
            if (Near(at, ArtColor(151356, (k % 11) * 22 + 11, (k / 11) * 22 + 11))) return (int)k;
        return -1;
    };
    EXPECT_EQ(face(), 21);
    Party().readyPlayers.insert(1);
    const UiMsgPartyPlayer changed{0, &player};
    Send(UI_MSG_PARTY_READY_STATE, &changed);
    EXPECT_EQ(face(), 20);
    FrameDestroy(entry);
}

// The window on the software device with the kit's art. The formation's hard-mode buttons show their faces:
// the chosen mode's, the other open to the leader and closed to a member; the invite icon button its up face.
// The roster window of a game map takes its party's team colour over its dialog skin. TN_UI_PICTURES=folder
// keeps the pictures.
TEST_F(PartyTest, PictureShowsTheModeButtonsAndTheTintedRoster) {
    Players({1, 2});
    Party().readyValue = 1; // hard mode is open to the party
    const auto render = [this] {
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        return ReadPixels();
    };
    const auto centre = [](const std::vector<u32> &px, u32 frame) {
        const FrameRect r = FrameGetFrameRect(frame);
        return PixelAt(px, (u32)((r.x0 + r.x1) / 2), (u32)((r.y0 + r.y1) / 2));
    };
    // Faces of the 128 x 64 mode art, five 22 x 22 faces a row.
    const auto modeFace = [](u32 k) { return ArtColor(151358, (k % 5) * 22 + 11, (k / 5) * 22 + 11); };
    struct Case {
        const char *what;
        u32 leader, hardMode;
        u32 normalFace, hardFace;
    };
    const Case cases[] = {
        {"the leader in normal mode", 1, 0, 1, 3},
        {"the leader in hard mode", 1, 1, 0, 4},
        {"a member in normal mode", 0, 0, 1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        State().partyLeader = c.leader;
        Party().hardMode = c.hardMode;
        const u32 window = FrameCreate(m_host.View(), 32, 89, PtFrameProc, nullptr, u"Party");
        FrameSetPosition(window, {40, 40}, {260, 400});
        FrameUpdatePositions();
        const u32 hard =
            FrameGetChild(FrameGetChild(window, PT_FRAME_CHILD_FORMATION), PT_FORMATION_HARD_MODE);
        ASSERT_NE(hard, 0u);
        const std::vector<u32> px = render();
        Keep(px, "party_formation");
        EXPECT_TRUE(Near(centre(px, FrameGetChild(hard, 1)), modeFace(c.normalFace)));
        EXPECT_TRUE(Near(centre(px, FrameGetChild(hard, 0)), modeFace(c.hardFace)));
        FrameDestroy(window);
    }
    // The roster window of a game map, without and with its party's colour: the skin's middle changes.
    State().mapKind = MISSION_MAP_GAME;
    u32 middle[2] = {};
    for (u32 tinted : {0u, 1u}) {
        Party().colors[5] = tinted ? 2 : 0;
        const u32 window = FrameCreate(m_host.View(), 32, 89, PtFrameProc, nullptr, u"Party");
        FrameSetPosition(window, {40, 40}, {260, 300});
        FrameUpdatePositions();
        const std::vector<u32> px = render();
        if (tinted) Keep(px, "party_roster_tinted");
        middle[tinted] = PixelAt(px, 170, 60); // low in the window, below the roster's entries
        FrameDestroy(window);
    }
    EXPECT_FALSE(Near(middle[0], middle[1])) << std::hex << middle[0] << " " << middle[1];
}

// The assist button follows the party's target calls: shown with the latest call while its player calls, the
// latest look gone when another player calls, hidden when the call ends or the player leaves the instance; a
// click selects the called target only while the agent lives. Its look is read on the software device: the
// images of the kit's icon art (left or right of the entry, plain or the latest call).
TEST_F(PartyTest, AssistButtonFollowsTheTargetCalls) {
    const PartyPlayer player{2, 0, 1};
    const UiMsgPartyPlayer create{0, &player};
    const u32 entry = Make(PtPlayerProc, 0, (void *)&create);
    FrameSetPosition(entry, {60, 200}, {200, 40});
    FrameUpdatePositions();
    const u32 assist = FrameGetChild(entry, PT_PLAYER_CHILD_ASSIST);
    ASSERT_NE(assist, 0u);
    EXPECT_FALSE(FrameIsShown(assist));
    // The image drawn at the button's middle, by the kit art's four 32 x 16 images.
    const auto image = [&]() -> int {
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        const std::vector<u32> px = ReadPixels();
        const FrameRect r = FrameGetFrameRect(assist);
        const u32 at = PixelAt(px, (u32)((r.x0 + r.x1) / 2), (u32)((r.y0 + r.y1) / 2) - 4);
        for (u32 k = 0; k < 4; ++k)
            if (Near(at, ArtColor(151338, (k % 2) * 32 + 16, (k / 2) * 16 + 4))) return (int)k;
        return -1;
    };
    struct Step {
        const char *what;
        UiMsgPartyTargetCall call;
        bool shown;
        int image; // -1: not checked
    };
    const Step steps[] = {
        {"the player calls", {2, 30, 0}, true, 3},
        {"another player calls", {5, 31, 0}, true, 1},
        {"the player calls again", {2, 32, 0}, true, 3},
        {"the call ends", {0, 0, 2}, false, -1},
    };
    u32 right = 0;
    FrameSendMessage(assist, PT_ASSIST_MSG_IS_RIGHT, nullptr, &right);
    EXPECT_EQ(right, 1u) << "an entry in the screen's left half has the button on its right";
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        Send(UI_MSG_PARTY_TARGET_CALL, &step.call);
        EXPECT_EQ(FrameIsShown(assist) != 0, step.shown);
        if (step.image >= 0) EXPECT_EQ(image(), step.image);
    }
    const UiMsgPartyTargetCall call{2, 40, 0};
    Send(UI_MSG_PARTY_TARGET_CALL, &call);
    Calls();
    FrameNotifyParent(assist, 6, 0, 0);
    EXPECT_TRUE(Calls().empty()) << "the target does not live";
    State().liveAgents.insert(40);
    FrameNotifyParent(assist, 6, 0, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"AvSelectAgent 40"});
    const UiMsgPartyPlayer departed{0, &player};
    Send(UI_MSG_PARTY_PLAYER_UPDATED, &departed);
    EXPECT_FALSE(FrameIsShown(assist));
    FrameDestroy(entry);
}

TEST_F(PartyTest, EnterWarnsBelowTheMinimumAndBoxesChooseTheFlag) {
    Players({1});
    s_row.partyMin = 4;
    Party().mapFlags = 0x100;
    const u32 formation = Make(PtFormationProc);
    const u32 enter = FrameGetChild(formation, PT_FORMATION_ENTER);
    ASSERT_TRUE(enter);
    Calls();
    FrameSendMessage(enter, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_TRUE(Calls().empty());
    const u32 warning = FrameGetChild(formation, PT_FORMATION_WARNING_BOX);
    ASSERT_TRUE(warning);
    FrameNotifyParent(warning, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliRequestMissionDefault 1"}));
    // A party text: boxed for the leader unless it is of kind 8 or empty; confirming enters with flag 0.
    struct Case {
        u32 kind;
        const wchar *text;
        bool boxed;
    };
    const Case cases[] = {{1, TextEncodeId(700), true}, {8, TextEncodeId(700), false}, {1, u"", false}};
    for (const Case &c : cases) {
        if (const u32 old = FrameGetChild(formation, PT_FORMATION_TEXT_BOX)) FrameDestroy(old);
        std::u16string copy = c.text;
        const UiMsgPartyText text{5, c.kind, copy.c_str()};
        Send(UI_MSG_PARTY_TEXT, &text);
        const u32 box = FrameGetChild(formation, PT_FORMATION_TEXT_BOX);
        EXPECT_EQ(box != 0, c.boxed) << c.kind;
        if (!box) continue;
        FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_6, 0, 0);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliRequestMissionDefault 0"}));
    }
}

TEST_F(PartyTest, ReadyToggleMapReadiesAndShowsTheGuide) {
    Players({1, 2});
    State().mapType = 4;
    const u32 formation = Make(PtFormationProc);
    const u32 enter = FrameGetChild(formation, PT_FORMATION_ENTER);
    ASSERT_TRUE(enter);
    Calls();
    FrameSendMessage(enter, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliSetReady"}));
    EXPECT_FALSE(FrameIsEnabled(enter)); // pending
    // The party became ready and locked: the guide opens, the enter button goes.
    Party().locked = 1;
    const UiMsgPartyValue lock{1, 0};
    Send(UI_MSG_PARTY_LOCK_CHANGED, &lock);
    const u32 ready = 1;
    Send(UI_MSG_PARTY_READY_STATE_CHANGED, &ready);
    EXPECT_EQ(HeardMsgs(), (std::vector<std::string>{"419 1"}));
    EXPECT_FALSE(FrameIsShown(enter));
    Party().locked = 0;
    Send(UI_MSG_PARTY_LOCK_CHANGED, &lock);
    EXPECT_TRUE(FrameIsShown(enter));
    EXPECT_TRUE(FrameIsEnabled(enter));
    // A tournament key remembered from the formation message enters that tournament instead.
    const u32 key = 61;
    Send(UI_MSG_FORMATION_1A2, &key);
    Calls();
    Send(UI_MSG_PARTY_READY_STATE_CHANGED, &ready);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliJoinBattleByTournament 61"}));
    EXPECT_TRUE(HeardMsgs().empty());
}

TEST_F(PartyTest, BattleGuideEnterFollowsTheBattleType) {
    State().mapType = 4;
    auto battle = [](u32 id, u32 kind) {
        PartyCliBattle b{};
        b.battleId = id;
        b.kind = kind;
        return b;
    };
    Party().battles = {battle(1, 3), battle(2, 10), battle(3, 0), battle(4, 8)};
    const u32 guide = Make(PtBattleGuideProc);
    const u32 list = FrameGetChild(guide, 5);
    const u32 enter = FrameGetChild(guide, 0), edit = FrameGetChild(guide, 4);
    u32 item = 0;
    FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)(unsigned_ptr)4, &item);
    EXPECT_FALSE(item); // type 8 is never listed
    EXPECT_FALSE(FrameIsEnabled(enter));
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)1, nullptr);
    EXPECT_FALSE(FrameIsEnabled(enter)); // named battle without a name
    EXPECT_TRUE(FrameIsShown(edit));
    FrameSetKeyFocus(edit);
    Type(u"Bold");
    EXPECT_TRUE(FrameIsEnabled(enter));
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)2, nullptr);
    EXPECT_FALSE(FrameIsEnabled(enter)); // type 10: listed, not entered
    EXPECT_FALSE(FrameIsShown(edit));
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)1, nullptr);
    Calls();
    FrameSendMessage(enter, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliJoinBattle 1 \"Bold\""}));
    EXPECT_FALSE(FrameIsValid(guide));
    // The name and the battle type survive on this map kind.
    const u32 again = Make(PtBattleGuideProc);
    EXPECT_EQ(Narrow(EditText(FrameGetChild(again, 4)).c_str()), "Bold");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(again, 0)));
    // Closing ends the ready state.
    Calls();
    FrameClose(again);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliClearReady"}));
}

TEST_F(PartyTest, RedirectOffersTheButtonToTheLeaderOnly) {
    State().partyLeader = 0;
    const u32 dialog = Make(PtRedirectProc);
    const u32 button = FrameGetChild(dialog, 0), text = FrameGetChild(dialog, 1);
    EXPECT_EQ(Shown(text), "Your leader may redirect the party.");
    EXPECT_FALSE(FrameIsShown(button));
    State().partyLeader = 1;
    Send(UI_MSG_PARTY_CHANGED, nullptr);
    EXPECT_EQ(Shown(text), "Your party may be redirected.");
    EXPECT_TRUE(FrameIsShown(button));
    Calls();
    FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliAcceptRedirect"}));
}

} // namespace ptparty_test
