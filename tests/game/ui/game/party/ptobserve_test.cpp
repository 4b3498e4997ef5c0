// The observer's party panels on the HUD bench's stand-in of the game view: the party window's observer body
// (its team buttons, the chosen side's roster, the open button), the minion roster's groups, and the
// observed-parties HUD's columns, focus rule and corner.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "game/const/programmer/constguild.h"
#include "game/gamemsg.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/party/ptparty.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace ptobserve_test {

// ParentProc writes both variables and the tests read them. They sit at namespace scope and
// outlive a single test, so SetUp empties them before it creates the parent. Each note is the
// notification's id and its first value as text: id 6 with value 4 becomes "6 4".
std::vector<std::string> s_heardNotes;
PtObserveOpenRecord s_open;

// Stands in for the window that hosts the panels. It ends every notification here with 0, so
// FrameDefProc sees only the other messages.
i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The record is copied, so the test can read it after the notification has returned. A
        // null value2 leaves the earlier record in place, while the note is still added below.
        if (n.notifyId == 7 && n.value2) s_open = *(const PtObserveOpenRecord *)n.value2;
        // Ids below 6 and the id 0x7fffffff are swallowed without a note, so the tests can compare
        // the whole list exactly.
        if (n.notifyId >= 6 && n.notifyId != 0x7fffffff) s_heardNotes.push_back(std::to_string(n.notifyId) + " " + std::to_string(n.value1));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Puts the game state in place first, then a panel under m_parent, and watches the panel from two
// sides: its child frames and messages, and the notes its parent hears. Party state has to be set
// before the panel is made, because the observer body already picks its side on creation.
class ObserverPartyTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the frames below would be made on a bench that is not ready.
        if (HasFatalFailure()) return;
        s_heardNotes.clear();
        s_open = {};
        State().mapKind = 1;
        State().observer = 1;
        m_parent = FrameCreate(m_host.View(), 0, 150, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {800, 600});
    }
    void TearDown() override {
        // The parent lives under the host's view, so it goes before the base takes the bench down.
        // It is still 0 if SetUp stopped early.
        if (m_parent) FrameDestroy(m_parent);
        HudTest::TearDown();
    }
    // Teams by token, each with its party.
    static void Teams(std::initializer_list<std::pair<u32, u32>> teams) {
        auto &o = State().observe;
        o.tokens.clear();
        o.tokenParties.clear();
        for (auto [token, party] : teams) {
            o.tokens.push_back(token);
            // A party of 0 leaves the token listed but without an entry in the map: {5, 0} is a
            // team that has no party.
            if (party) o.tokenParties[token] = party;
        }
    }
    // Each panel gets child code 1 under m_parent, so a test that makes several in turn destroys
    // one before making the next. The layout is updated before returning, so rectangles can be
    // read at once.
    u32 Make(FrameProc proc, u32 styles = 0, void *param = nullptr, FrameVec2 size = {300, 400}) {
        const u32 id = FrameCreate(m_parent, styles, 1, proc, param, nullptr);
        FrameSetPosition(id, {0, 0}, size);
        FrameUpdatePositions();
        return id;
    }
    // Swapping hands over the notes and empties the list, so each call returns only what was heard
    // since the last one. A bare call discards them.
    static std::vector<std::string> Notes() {
        std::vector<std::string> notes;
        notes.swap(s_heardNotes);
        return notes;
    }
    // Asks the switch, child 0 of the body. The result stays 0 if nothing is written to it, which
    // the tests read as no side chosen.
    static u32 Chosen(u32 body) {
        u32 party = 0;
        FrameSendMessage(FrameGetChild(body, 0), PT_OBSERVE_SWITCH_MSG_GET_PARTY, nullptr, &party);
        return party;
    }
    static u32 IsChecked(u32 button) {
        u32 on = 0;
        FrameSendMessage(button, CTL_BTN_MSG_IS_CHECKED, nullptr, &on);
        return on;
    }
    // The party a roster view shows: its content's create parameter is read back through its title.
    static u32 RosterShown(u32 body) { return FrameGetChild(body, 1) ? 1 : 0; }
    static void Send(u32 msg, const void *data) { FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr); }
    u32 m_parent = 0;
};

TEST_F(ObserverPartyTest, OneButtonPerSideAndTheOpenButtonTheFirstSideChosen) {
    struct Case {
        const char *what;
        std::vector<std::pair<u32, u32>> teams;
        std::vector<u32> buttons; // party ids with a button
        u32 chosen;
    };
    const Case cases[] = {
        {"one side", {{0x11, 3}}, {3}, 3},
        {"two sides", {{0x11, 3}, {0x12, 4}}, {3, 4}, 3},
        {"a team without a party gets no button", {{0x10, 0}, {0x12, 4}}, {4}, 4},
        {"no side at all", {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Filled by hand because Teams takes an initializer_list, which the case's vector does not
        // convert to. Both containers are cleared so that no side of the previous case remains.
        auto &o = State().observe;
        o.tokens.clear();
        o.tokenParties.clear();
        for (auto [token, party] : c.teams) {
            o.tokens.push_back(token);
            if (party) o.tokenParties[token] = party;
        }
        const u32 body = Make(PtObserveProc);
        const u32 sw = FrameGetChild(body, 0);
        ASSERT_NE(sw, 0u);
        u32 buttons = 0;
        // Counts the switch's children by walking the siblings. The open button is one of them,
        // hence the 1 added below: two sides give three buttons, no side gives one.
        for (u32 child = FrameGetRelative(sw, PT_REL_FIRST_CHILD, 0); child; child = FrameGetRelative(sw, PT_REL_NEXT_CHILD, child))
            ++buttons;
        EXPECT_EQ(buttons, c.buttons.size() + 1);
        EXPECT_NE(FrameGetChild(sw, 0), 0u) << "the open button";
        // Code 0 is the open button, so a side's button has its party id plus 1: party 3 is child
        // 4.
        for (u32 party : c.buttons) EXPECT_NE(FrameGetChild(sw, party + 1), 0u) << party;
        EXPECT_EQ(Chosen(body), c.chosen);
        if (c.chosen) {
            EXPECT_EQ(IsChecked(FrameGetChild(sw, c.chosen + 1)), 1u);
            // This tells only that the body has a child 1. Which party was picked is checked
            // through Chosen and the note.
            EXPECT_EQ(RosterShown(body), 1u);
            // No message was sent to the body: creating it chooses the first side with a party and
            // tells the parent once. Reading the notes also empties them for the next case.
            EXPECT_EQ(Notes(), std::vector<std::string>{"6 " + std::to_string(c.chosen)});
        } else {
            EXPECT_EQ(RosterShown(body), 0u);
            EXPECT_TRUE(Notes().empty());
        }
        FrameDestroy(body);
    }
}

TEST_F(ObserverPartyTest, ChoosingASideShowsItsRosterAndTheOpenButtonNamesIt) {
    Teams({{0x11, 3}, {0x12, 4}});
    const u32 body = Make(PtObserveProc);
    const u32 sw = FrameGetChild(body, 0);
    // Drops the "6 3" heard when the body was created, so that only the press is compared below.
    Notes();
    // Parties 3 and 4 have their buttons at codes 4 and 5.
    const u32 first = FrameGetChild(sw, 4), second = FrameGetChild(sw, 5);
    FrameSendMessage(second, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Chosen(body), 4u);
    EXPECT_EQ(IsChecked(first), 0u);
    EXPECT_EQ(IsChecked(second), 1u);
    EXPECT_EQ(Notes(), std::vector<std::string>{"6 4"});
    // The chosen side again: nothing changes.
    const u32 roster = FrameGetChild(body, 1);
    // The party travels in the fifth word of the record. The temporary array lives until the end
    // of this full expression, so its pointer is valid during the send.
    FrameSendMessage(FrameGetChild(body, 0), PT_OBSERVE_SWITCH_MSG_CHOOSE, std::array<u32, 5>{0, 0, 0, 0, 4}.data(), nullptr);
    EXPECT_EQ(Chosen(body), 4u);
    // The game view's record picks the side in its fifth word.
    FrameSendMessage(body, PT_OBSERVE_MSG_SHOW_PARTY, std::array<u32, 5>{0, 0, 0, 0, 3}.data(), nullptr);
    EXPECT_EQ(Chosen(body), 3u);
    // The roster id was taken while party 4 was shown; another side must bring another frame as
    // child 1.
    EXPECT_NE(FrameGetChild(body, 1), roster);
    Notes();
    FrameSendMessage(FrameGetChild(sw, 0), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    // The note's own value is 0. The party to open comes in the record behind value2, which
    // ParentProc copied to s_open.
    EXPECT_EQ(Notes(), std::vector<std::string>{"7 0"});
    EXPECT_EQ(s_open.partyId, 3u);
    // SetUp zeroed the record, so these strict comparisons fail if the button left the rectangle
    // unfilled.
    EXPECT_LT(s_open.x0, s_open.x1);
    EXPECT_LT(s_open.y0, s_open.y1);
    FrameDestroy(body);
}

TEST_F(ObserverPartyTest, TeamPictureColourAndGuildEmblem) {
    struct Case {
        const char *what;
        u32 color;
        bool tabard;
        u32 emblemIndex;
        u32 lookColor;
        bool emblem;
    };
    const Case cases[] = {
        {"a coloured side", 2, false, 0, 2, false},
        {"a side without colour takes colour 7", 0, false, 0, 7, false},
        {"a guild side adds its emblem", 3, true, 5, 3, true},
        {"an emblem beyond the table is left out", 3, true, 100000, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases use party 9. Its colour is overwritten and the tabards are cleared, so the
        // guild of one case cannot show up in the next.
        State().party.colors[9] = c.color;
        State().observe.tabards.clear();
        if (c.tabard) {
            MissionTeamTabard t{};
            // The sixth word of the tabard holds the emblem's index; the others stay 0.
            t.words[5] = c.emblemIndex;
            State().observe.tabards[9] = t;
        }
        const PtTeamLook look = PtObserveTeamLook(9);
        EXPECT_EQ(look.colorIndex, c.lookColor);
        // File 0 means no emblem. The table is asked only where an emblem is expected, so the
        // index 100000 is never looked up here.
        EXPECT_EQ(look.emblemFile, c.emblem ? ConstGuildGetEmblem(c.emblemIndex) : 0u);
    }
}

TEST_F(ObserverPartyTest, MinionGroupsByMonsterFlags) {
    struct Case {
        const char *what;
        u32 flags;
        u32 list; // 0: unlisted
    };
    // 0x4000 decides before 0x100: 0x4100 carries both bits and belongs to list 2 alone.
    const Case cases[] = {
        {"neither 0x100 nor 0x4000", 0x400, 0},
        {"a minion", 0x100, 1},
        {"a spirit", 0x4000, 2},
        {"both", 0x4100, 2},
    };
    const u32 roster = Make(PtMinionRosterProc);
    // The view's page holds the two lists as children 1 and 2, and their headers three codes
    // higher, as 4 and 5.
    const u32 view = FrameGetChild(roster, 0);
    u32 lists = 0;
    FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &lists);
    ASSERT_NE(lists, 0u);
    // The number rises before each use, so the cases are agents 101 to 104. The roster is kept
    // across them: at the end of the loop list 1 holds 102 and list 2 holds 103 and 104, which the
    // removals below rely on.
    u32 agent = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++agent;
        State().party.monsterFlags[agent] = c.flags;
        UiMsgMinionAdded added{0, &agent};
        Send(UI_MSG_MINION_ADDED, &added);
        // Both lists are checked for each agent, so one that lands in the right list and also in
        // the other fails.
        for (u32 list : {1u, 2u}) {
            EXPECT_EQ(CtlFrameListGetItemFrameId(FrameGetChild(lists, list), agent) != 0, list == c.list) << list;
            if (list == c.list) EXPECT_TRUE(FrameIsShown(FrameGetChild(lists, list + 3)));
        }
    }
    // Another party's minion is not listed.
    ++agent;
    // The same flags put agent 102 into list 1, so only the party, 7 instead of 0, can keep this
    // one out.
    State().party.monsterFlags[agent] = 0x100;
    UiMsgMinionAdded other{7, &agent};
    Send(UI_MSG_MINION_ADDED, &other);
    EXPECT_EQ(CtlFrameListGetItemFrameId(FrameGetChild(lists, 1), agent), 0u);
    // Removing the group's last minion hides its header; the other group keeps its own.
    UiMsgMinionRemoved removed{0, 102};
    Send(UI_MSG_MINION_REMOVED, &removed);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(lists, 4)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(lists, 5)));
    UiMsgMinionRemoved spirit{0, 103};
    Send(UI_MSG_MINION_REMOVED, &spirit);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(lists, 5))) << "one spirit is left";
    UiMsgMinionRemoved last{0, 104};
    Send(UI_MSG_MINION_REMOVED, &last);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(lists, 5)));
    // The dialog keeps the party window's minimum size.
    FrameUpdatePositions();
    const FrameRect r = FrameGetClientRect(roster);
    EXPECT_GE(r.x1 - r.x0, 200.f);
    FrameDestroy(roster);
}

// Drives the HUD by messages: Teams sets which token has which party, MakeHud creates the HUD,
// Rank sends tokens in rank order, and Shown reads back party ids from the layout. Rankings speak
// in tokens and rosters in parties, so expected values differ from what was sent: tokens {3, 1}
// show as {13, 11}.
class ObservedHudTest : public ObserverPartyTest {
protected:
    // Returns the bar, child 0 of the HUD, and keeps the HUD itself in m_hud so that tests can
    // move and resize it. Teams has to be called before.
    u32 MakeHud(FrameVec2 size) {
        m_hud = FrameCreate(m_parent, 0, 1, PtObservedPartiesHudProc, nullptr, nullptr);
        FrameSetPosition(m_hud, {0, 0}, size);
        FrameUpdatePositions();
        Send(UI_MSG_PARTY_OBSERVED_CHANGED, nullptr);
        FrameUpdatePositions();
        return FrameGetChild(m_hud, 0);
    }
    void Rank(std::vector<u32> tokens) {
        // The message carries only a pointer to the tokens; the by-value parameter keeps them
        // alive through the broadcast.
        GameMsgObserverParty msg{(u32)tokens.size(), tokens.data()};
        Send(UI_MSG_OBSERVER_PARTY_CHANGED, &msg);
        FrameUpdatePositions();
    }
    // The parties whose rosters show, left to right.
    std::vector<u32> Shown(u32 bar) {
        std::vector<std::pair<float, u32>> shown;
        for (u32 child = FrameGetRelative(bar, PT_REL_FIRST_CHILD, 0); child; child = FrameGetRelative(bar, PT_REL_NEXT_CHILD, child))
            if (FrameIsShown(child)) shown.push_back({FrameGetFrameRect(child).x0, FrameGetChildCode(child) - 0x1000000});
        // Pairs compare by their first member, so the order is that of the left edges on screen
        // and not of child creation. A roster's child code is its party plus 0x1000000: 0x100000B
        // is party 11.
        std::sort(shown.begin(), shown.end());
        std::vector<u32> parties;
        for (auto &s : shown) parties.push_back(s.second);
        return parties;
    }
    u32 m_hud = 0;
};

TEST_F(ObservedHudTest, AsManyRostersAsFitInRankOrder) {
    Teams({{1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 0}});
    const u32 bar = MakeHud({500, 300});
    ASSERT_NE(bar, 0u);
    // Making the HUD asks for the observer data exactly once; the bar stays hidden until a ranking
    // arrives.
    EXPECT_EQ(Calls(), std::vector<std::string>{"CharCliObserverRefresh"});
    EXPECT_FALSE(FrameIsShown(bar));
    struct Case {
        float width;
        std::vector<u32> tokens;
        std::vector<u32> shown;
    };
    // The columns are the width over 220, rounded up: 430 gives 2, 460 gives 3 and 1000 gives 5,
    // of which four are filled because only four teams have a party.
    const Case cases[] = {
        {500, {3, 1, 2, 4}, {13, 11, 12}},     // ceil(500 / 220) = 3
        {430, {3, 1, 2, 4}, {13, 11}},         // two columns
        {460, {2, 4, 1, 3}, {12, 14, 11}},     // the ranking changed; just over two columns
        {1000, {2, 4, 1, 3}, {12, 14, 11, 13}}, // wider: the next ones come in
        {1000, {5, 1}, {11}},                  // a team without a party is skipped
    };
    // One HUD runs through all cases, so each ranking meets the rosters left by the case before,
    // both when the bar grows and when it shrinks to a single party.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        FrameSetPosition(m_hud, {0, 0}, {c.width, 300});
        FrameUpdatePositions();
        Rank(c.tokens);
        FrameUpdatePositions();
        EXPECT_TRUE(FrameIsShown(bar));
        EXPECT_EQ(Shown(bar), c.shown);
    }
    // Ranking without its token array is ignored.
    GameMsgObserverParty broken{3, nullptr};
    Send(UI_MSG_OBSERVER_PARTY_CHANGED, &broken);
    FrameUpdatePositions();
    // Party 11 is what the last case left; the count of 3 with a null array must neither clear nor
    // change it.
    EXPECT_EQ(Shown(bar), std::vector<u32>{11});
}

TEST_F(ObservedHudTest, ARankingDuringGamepadFocusChangesNothing) {
    Teams({{1, 11}, {2, 12}});
    const u32 bar = MakeHud({600, 300});
    Rank({1, 2});
    EXPECT_EQ(Shown(bar), (std::vector<u32>{11, 12}));
    // The focus is put on a roster inside the bar, the one of party 11.
    const u32 roster = FrameGetChild(bar, 11 + 0x1000000);
    FrameGamepadFocusMsg focus{roster, 0};
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_FOCUS, &focus, nullptr);
    Rank({2, 1});
    EXPECT_EQ(Shown(bar), (std::vector<u32>{11, 12}));
    FrameGamepadFocusMsg away{m_parent, roster};
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_FOCUS, &away, nullptr);
    // The ranking is sent again once the focus has moved to the parent. The test does not tell
    // whether the one sent during the focus would have been applied by itself.
    Rank({2, 1});
    EXPECT_EQ(Shown(bar), (std::vector<u32>{12, 11}));
}

TEST_F(ObservedHudTest, TheBarAnchorsToTheHudsNearerCorner) {
    Teams({{1, 11}});
    const u32 bar = MakeHud({300, 200});
    Rank({1});
    FrameUpdatePositions();
    // The bar's rectangle against the HUD's: which of its edges it shares.
    auto place = [&](FrameVec2 at) {
        // The HUD is 300 by 200 in a parent of 800 by 600, so the four places used below put it
        // exactly into the parent's corners. Heights count upwards: y0 is the lower edge.
        FrameSetPosition(m_hud, at, {300, 200});
        FrameUpdatePositions();
        FrameUpdatePositions();
        const FrameRect b = FrameGetFrameRect(bar), h = FrameGetFrameRect(m_hud), c = FrameGetClientRect(bar);
        EXPECT_LE(c.x1 - c.x0, 280.f) << "one party: 280 wide at most";
        // Edges are compared exactly, left and lower first. A bar as wide as the HUD would share
        // both sides and always answer "left", so the "right" cases also need it to be narrower.
        return std::string(b.x0 == h.x0 ? "left" : b.x1 == h.x1 ? "right" : "?") + " " +
               (b.y0 == h.y0 ? "lower" : b.y1 == h.y1 ? "upper" : "?");
    };
    EXPECT_EQ(place({0, 0}), "left lower");
    EXPECT_EQ(place({500, 400}), "right upper");
    EXPECT_EQ(place({500, 0}), "right lower");
    EXPECT_EQ(place({0, 400}), "left upper");
}

// The observer body on the software device with the kit's art: the chosen side's button framed by the
// checked ring over its team colour, the other side in another colour. TN_UI_PICTURES=folder keeps it.
TEST_F(ObserverPartyTest, PictureShowsTheTintedTeamButtons) {
    Teams({{0x11, 3}, {0x12, 4}});
    State().party.colors[3] = 1;
    State().party.colors[4] = 2;
    MissionTeamTabard guild{};
    guild.words[5] = 1;
    State().observe.tabards[4] = guild;
    const u32 body = Make(PtObserveProc, 0, nullptr, {200, 280});
    FrameSetPosition(body, {20, 0}, {200, 280});
    FrameUpdatePositions();
    for (int i = 0; i < 3; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "observer_body");
    const u32 sw = FrameGetChild(body, 0);
    const FrameRect chosen = FrameGetFrameRect(FrameGetChild(sw, 4)), other = FrameGetFrameRect(FrameGetChild(sw, 5));
    // Keeps the samples inside the picture; a left edge below 3 would wrap around in the unsigned
    // subtraction. The ring's top left corner lies at (x0 - 4, y1 + 4), so pixel (x0 - 3, y1 + 2)
    // is one column in and one row down: texel (1, 1) of image 1, at (33, 1) in the art.
    for (const FrameRect &r : {chosen, other})
        ASSERT_TRUE(r.x0 >= 4 && r.x1 + 4 < WIDTH && r.y0 >= 4 && r.y1 + 4 < HEIGHT) << r.x0 << " " << r.y0;
    // The checked ring (image 1) covers the button grown by 4 on every side, one texel a unit.
    EXPECT_TRUE(Near(PixelAt(px, (u32)chosen.x0 - 3, (u32)chosen.y1 + 2), ArtColor(151340, 33, 1)));
    const u32 centre1 = PixelAt(px, (u32)((chosen.x0 + chosen.x1) / 2), (u32)((chosen.y0 + chosen.y1) / 2));
    const u32 centre2 = PixelAt(px, (u32)((other.x0 + other.x1) / 2), (u32)((other.y0 + other.y1) / 2));
    // The kit's team shifts darken colour 1 to black; colour 2 with its emblem shows.
    EXPECT_NE(centre2, 0xFF000000u);
    EXPECT_FALSE(Near(centre1, centre2)) << std::hex << centre1 << " " << centre2;
    FrameDestroy(body);
}

// The HUD on the software device: of three parties, the two the test screen's width holds, side by side in
// rank order, each with its party's name as its title. TN_UI_PICTURES=folder keeps it.
TEST_F(ObservedHudTest, PictureShowsTheRostersThatFitInRankOrder) {
    Teams({{1, 11}, {2, 12}, {3, 13}});
    // Parties 11, 12 and 13 are named "Team A", "Team B" and "Team C", before any roster is made.
    for (u32 party : {11u, 12u, 13u})
        State().party.names[party] = TextEncode(8, {TextParamText(7, (u"Team " + std::u16string(1, u'A' + party - 11)).c_str())});
    const u32 bar = MakeHud({WIDTH, 120});
    // Moves the HUD to the top of the screen, as heights count from the bottom. Rank updates the
    // positions, so the move takes effect there.
    FrameSetPosition(m_hud, {0, HEIGHT - 120}, {WIDTH, 120});
    Rank({3, 1, 2});
    for (int i = 0; i < 4; ++i) {
        Step(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "observed_parties");
    // Tokens {3, 1, 2} stand for parties 13, 11 and 12; the third finds no room.
    EXPECT_EQ(Shown(bar), (std::vector<u32>{13, 11}));
    // Each roster shows its title: some lit pixels in its upper part, none in the gaps between them.
    float lastRight = -1;
    for (u32 party : {13u, 11u}) {
        const FrameRect r = FrameGetFrameRect(FrameGetChild(bar, party + 0x1000000));
        ASSERT_TRUE(r.x0 >= 0 && r.x1 <= WIDTH && r.y0 >= 0 && r.y1 <= HEIGHT) << party;
        // Strictly greater, so the second roster must start beyond the first one's right edge. The
        // start value of -1 lets the first begin at 0.
        EXPECT_GT(r.x0, lastRight) << party;
        lastRight = r.x1;
        u32 lit = 0;
        // Looks at the top 14 rows of the roster, below y1, where the title is. The mask drops the
        // alpha byte, so opaque black does not count as lit.
        for (u32 y = (u32)r.y1 - 14; y < (u32)r.y1; ++y)
            for (u32 x = (u32)r.x0; x < (u32)r.x1; ++x)
                if ((PixelAt(px, x, y) & 0xFFFFFF) != 0) ++lit;
        EXPECT_GT(lit, 10u) << party;
    }
}

} // namespace ptobserve_test
