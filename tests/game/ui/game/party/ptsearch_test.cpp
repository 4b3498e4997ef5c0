// The party search window on the HUD bench's stand-in of the game view: its buttons by selection, leadership,
// requests and sizes; the pages by map and account; publishing the own listing; whisper, vote and closing;
// the party page's groups, filter, counts and requests; the hero and henchman pages' marks.
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/party/ptparty.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace ptsearch_test {

std::vector<std::string> s_heard;
ConstMissionClientData s_row;

const ConstMissionClientData *MissionRow(u32) {
    return &s_row;
}

// Listens to what the window tells the game view.
i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case UI_MSG_WHISPER_TO: {
        std::string name;
        for (const wchar *c = (const wchar *)data; c && *c; ++c) name += (char)*c;
        s_heard.push_back("whisper " + name);
        return 0;
    }
    case UI_MSG_PARTY_SEARCH_1A5: s_heard.push_back("1a5"); return 0;
    case UI_MSG_PARTY_BUTTONS_1A7: s_heard.push_back("1a7"); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

GmContext s_context;

const u32 BUTTONS[] = {PT_SEARCH_ACCEPT,  PT_SEARCH_ADD_HERO, PT_SEARCH_ADD_HENCHMAN, PT_SEARCH_DECLINE,
                       PT_SEARCH_REQUEST, PT_SEARCH_REMOVE,   PT_SEARCH_CANCEL,       PT_SEARCH_WHISPER,
                       PT_SEARCH_VOTE};

class SearchTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        s_heard.clear();
        s_row = ConstMissionClientData{};
        s_row.partyMin = 1;
        s_row.partyMax = 8;
        s_row.playerMax = 8;
        PtSetMissionRowSource(MissionRow);
        s_context.partySearchTab = 0;
        m_view = g_gmViewPanelSeam.Defaults();
        m_view.gmContextGet = [] { return &s_context; };
        g_gmViewPanelSeam.Register(&m_view);
        m_listener = FrameCreate(m_host.View(), 0, 151, ListenerProc, nullptr, nullptr);
        for (u32 msg : {UI_MSG_WHISPER_TO, UI_MSG_PARTY_SEARCH_1A5, UI_MSG_PARTY_BUTTONS_1A7})
            FrameRegisterMessage(m_listener, msg);
        State().mapKind = MISSION_MAP_OUTPOST;
        State().partyId = 5;
        State().partyLeader = 1;
        Party().playerId = 1;
        Party().players[0] = {PartyPlayer{1, 0, 1}};
        Party().district = 3;
        Party().districtLanguage = 0;
        GcSetTerritory(0);
        PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, 0);
    }
    void TearDown() override {
        if (m_window) FrameDestroy(m_window);
        if (m_listener) FrameDestroy(m_listener);
        g_gmViewPanelSeam.Register(nullptr);
        PtSetMissionRowSource(nullptr);
        GcSetTerritory(0);
        HudTest::TearDown();
    }
    static HudFakeState::Party &Party() { return State().party; }
    static PartySearchEntry &Listing(u32 id, u32 category, const char16_t *leader, u32 size = 1,
                                     const char16_t *description = u"", u32 language = 0) {
        PartySearchEntry e{};
        e.searchId = id;
        e.searchType = category;
        e.district = 3;
        e.districtLanguage = language;
        e.value5 = size;
        StrCopy(e.message, description, PARTY_SEARCH_MESSAGE_CHARS);
        StrCopy(e.name, leader, PARTY_SEARCH_NAME_CHARS);
        e.level = 20;
        e.primaryProfession = 1;
        e.sortValue = id;
        return Party().search[id] = e;
    }
    u32 OpenWindow() {
        m_window = FrameCreate(m_host.View(), 32, 91, PtSearchProc, nullptr, u"PartySearch");
        FrameSetPosition(m_window, {100, 50}, {800, 560});
        FrameUpdatePositions();
        return m_window;
    }
    u32 Child(u32 code) const { return FrameGetChild(m_window, code); }
    u32 Page(u32 list) const { return CtlPageGetPageFrame(Child(PT_SEARCH_PAGES), (i32)list); }
    static u32 ViewPage(u32 view) {
        u32 page = 0;
        FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page;
    }
    u32 Group(u32 category) const {
        return CtlFrameListGetItemFrameId(ViewPage(FrameGetChild(Page(PT_SEARCH_LIST_PARTIES), 1)), category);
    }
    bool GroupShown(u32 category) const {
        const u32 groups = ViewPage(FrameGetChild(Page(PT_SEARCH_LIST_PARTIES), 1));
        return CtlFrameListIsItemShown(groups, category) != 0;
    }
    std::string Caption(u32 category) const {
        Step(0.1f);
        TArray<wchar> name;
        FrameSendMessage(FrameGetChild(Group(category), 0), UI_GROUP_HEADER_MSG_GET_NAME, nullptr, &name);
        return name.Count() ? Narrow(name.Ptr()) : "";
    }
    u32 Row(u32 category, u32 id) const { return CtlFrameListGetItemFrameId(FrameGetChild(Group(category), 1), id); }
    bool RowShown(u32 category, u32 id) const {
        return CtlFrameListIsItemShown(FrameGetChild(Group(category), 1), id) != 0;
    }
    u32 MemberRow(u32 list, u32 id) const {
        return CtlFrameListGetItemFrameId(ViewPage(FrameGetChild(Page(list), 0)), id);
    }
    // The shown buttons, "+" for enabled and "-" for disabled, by child code.
    std::string Buttons() const {
        std::string out;
        for (u32 code : BUTTONS) {
            const u32 b = Child(code);
            if (!FrameIsShown(b)) continue;
            if (!out.empty()) out += " ";
            out += std::to_string(code) + (FrameIsEnabled(b) ? "+" : "-");
        }
        return out;
    }
    std::string Text(u32 frame) const {
        Step(0.1f);
        TArray<wchar> decoded;
        if (FrameHasClass(frame, CtlTextMlProc))
            CtlTextMlGetDecodedText(frame, &decoded);
        else
            CtlTextGetDecodedText(frame, &decoded);
        return Narrow(decoded.Ptr());
    }
    static std::string Narrow(const wchar *text) {
        std::string out;
        for (; text && *text; ++text) out += *text < 128 ? (char)*text : '?';
        return out;
    }
    void Press(u32 code) { FrameSendMessage(Child(code), CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    static void Send(u32 msg, const void *data) { FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr); }
    static void SendValue(u32 msg, u32 value) {
        UiMsgValue v{value};
        Send(msg, &v);
    }
    static std::vector<std::string> Heard() {
        std::vector<std::string> heard;
        heard.swap(s_heard);
        return heard;
    }
    GmViewPanelProcs m_view;
    u32 m_listener = 0, m_window = 0;
};

TEST_F(SearchTest, PartyButtonsFollowLeadershipRequestsAndSize) {
    struct Case {
        u32 leader, own, in, out, size, district;
        const char *buttons;
    };
    // Children: 0 accept, 3 decline, 5 request, 7 cancel, 8 whisper, 9 vote.
    const Case cases[] = {
        {1, 0, 0, 0, 2, 3, "5+ 8+ 9+"},       // a listed party: ask it to join up
        {1, 0, 0, 0, 7, 3, "5- 8+ 9+"},       // 1 + 7 > 6: too big to merge
        {1, 0, 1, 0, 2, 3, "0+ 3+ 8+ 9+"},    // it asked us: accept or decline
        {1, 0, 1, 0, 6, 3, "0- 3+ 8+ 9+"},    // 1 + 6 > 6: accept disabled
        {1, 0, 0, 1, 2, 3, "7+ 8+ 9+"},       // we asked it: cancel
        {1, 0, 1, 1, 2, 3, "8+ 9+"},          // both ways: nothing to ask
        {1, 0, 0, 0, 2, 4, "5+ 8+ 9-"},       // another district: no vote
        {0, 0, 0, 0, 2, 3, "8+ 9+"},          // not the leader: whisper and vote only
        {1, 1, 0, 0, 2, 3, "8-"},             // the own listing: the leader whispers no one
        {0, 1, 0, 0, 2, 3, "8+"},
    };
    s_row.partyMax = 6;
    for (const Case &c : cases) {
        State().partyLeader = c.leader;
        Party().search.clear();
        Party().searchIn.clear();
        Party().searchOut.clear();
        PartySearchEntry &e = Listing(7, 1, u"Ann", c.size);
        e.district = c.district;
        Party().ownSearchId = c.own ? 7 : 0;
        if (c.in) Party().searchIn.insert(7);
        if (c.out) Party().searchOut.insert(7);
        OpenWindow();
        EXPECT_EQ(Buttons(), c.buttons) << c.leader << c.own << c.in << c.out << " " << c.size;
        FrameDestroy(m_window);
        m_window = 0;
    }
}

TEST_F(SearchTest, ButtonsAskTheClientAndFollowRequests) {
    Listing(7, 1, u"Ann", 2);
    Party().ownSearchId = 0;
    OpenWindow();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"1a7"}));
    // Without an own listing the request publishes it, asking the selected party at once.
    Press(PT_SEARCH_REQUEST);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliSearchSendText 1 \"\" 7"}));
    // The party asked us: accept and decline, each with the selection.
    Party().searchIn.insert(7);
    SendValue(UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED, 7);
    EXPECT_EQ(Buttons(), "0+ 3+ 8+ 9+");
    Press(PT_SEARCH_ACCEPT);
    Press(PT_SEARCH_DECLINE);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliSearchRequest 7", "PartyCliSearchCancelRequest 7"}));
    // A request that ends takes the buttons back; a vanished listing leaves none.
    Party().searchIn.clear();
    SendValue(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, 7);
    EXPECT_EQ(Buttons(), "5+ 8+ 9+");
    Press(PT_SEARCH_WHISPER);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"whisper Ann"}));
    Press(PT_SEARCH_VOTE);
    EXPECT_EQ(m_host.Heard().back(), "vote 0 Ann");
    Party().search.clear();
    SendValue(UI_MSG_PARTY_SEARCH_REQUEST_ENDED, 7);
    EXPECT_EQ(Buttons(), "");
    Press(PT_SEARCH_CLOSE);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"1a5"}));
    m_window = 0;
}

TEST_F(SearchTest, PagesFollowTheMapAndTheAccount) {
    struct Case {
        u32 mapType, partyMax, heroes, henchmen, remembered;
        const char *enabled; // parties, heroes, henchmen
        u32 active;
    };
    const Case cases[] = {
        {0, 8, 1, 1, 0, "111", 0},
        {4, 8, 1, 1, 0, "011", 1}, // a guild hall: no parties, the hero page opens
        {0, 1, 0, 1, 0, "001", 2}, // a party of one, no heroes: the henchmen
        {0, 8, 1, 0, 2, "110", 0}, // the remembered henchman page is off: wrap to the parties
        {0, 8, 1, 1, 1, "111", 1},
    };
    for (const Case &c : cases) {
        State().mapType = c.mapType;
        s_row.partyMax = c.partyMax;
        Party().heroData.clear();
        if (c.heroes) {
            CharHeroData h{};
            h.hero = 3;
            h.profPrimary = 2;
            Party().heroData.push_back(h);
        }
        Party().knownHenchmen = c.henchmen ? std::vector<u32>{41} : std::vector<u32>{};
        s_context.partySearchTab = c.remembered;
        OpenWindow();
        std::string enabled;
        for (u32 list = 0; list < PT_SEARCH_LISTS; ++list)
            enabled += CtlPageIsPageEnabled(Child(PT_SEARCH_PAGES), (i32)list) ? "1" : "0";
        EXPECT_EQ(enabled, c.enabled) << c.mapType << " " << c.partyMax;
        EXPECT_EQ(CtlPageGetCurrent(Child(PT_SEARCH_PAGES)), (i32)c.active) << c.mapType;
        EXPECT_EQ(s_context.partySearchTab, c.active);
        // The listing row is the leader's where parties form.
        EXPECT_EQ(FrameIsShown(Child(PT_SEARCH_LIST_OWN)) != 0, c.mapType != 4 && c.partyMax != 1);
        FrameDestroy(m_window);
        m_window = 0;
    }
}

TEST_F(SearchTest, PublishingSendsOnlyWhatChanged) {
    struct Case {
        u32 own;
        const char16_t *typed;
        u32 categoryPosition; // in the list's order 1, 2, 0, 4, 3
        const char *call;
    };
    const Case cases[] = {
        {1, u"Hunt", 1, "PartyCliSearchSendOwnValue 2"},   // same description, new category
        {1, u"Hunt", 0, ""},                               // nothing changed
        {1, u"Farm", 0, "PartyCliSearchSendText 1 \"Farm\" 0"},
        {0, u"Hunt", 3, "PartyCliSearchSendText 4 \"Hunt\" 0"},
    };
    for (const Case &c : cases) {
        Party().search.clear();
        Listing(9, 1, u"Me", 1, u"Hunt");
        Party().ownSearchId = c.own ? 9 : 0;
        if (!c.own) Party().search.clear();
        OpenWindow();
        Calls();
        const u32 editor = Child(PT_SEARCH_DESCRIPTION);
        CtlEditSetText(FrameGetChild(editor, 0), c.typed);
        FrameSendMessage(FrameGetChild(editor, 1), CTL_DROPLIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)c.categoryPosition,
                         nullptr);
        // Listing the party (the check box turned on) publishes.
        FrameSendMessage(Child(PT_SEARCH_LIST_OWN), CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr);
        Press(PT_SEARCH_LIST_OWN);
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(calls.empty() ? "" : calls[0], c.call) << Narrow(c.typed);
        EXPECT_LE(calls.size(), 1u);
        // Turned off, it withdraws.
        Press(PT_SEARCH_LIST_OWN);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliSearchSendLeaderRequest"}));
        FrameDestroy(m_window);
        m_window = 0;
    }
}

TEST_F(SearchTest, GroupsCountFilterAndShowRequests) {
    GcSetTerritory(2);
    Party().districtLanguage = 1;
    Listing(4, 0, u"Ann", 1, u"", 1);
    Listing(5, 0, u"Bob", 1, u"", 2); // another language: filtered
    Listing(6, 3, u"Cid", 1, u"", 2);
    OpenWindow();
    EXPECT_TRUE(FrameIsShown(Child(PT_SEARCH_LANGUAGES)));
    EXPECT_TRUE(GroupShown(0));
    EXPECT_FALSE(GroupShown(3)); // all of its entries filtered out
    EXPECT_EQ(Caption(0), "Hunting (1 of 2)");
    EXPECT_FALSE(RowShown(0, 5));
    // A request from the other language shows it despite the filter.
    Party().searchIn.insert(6);
    SendValue(UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED, 6);
    EXPECT_TRUE(GroupShown(3));
    EXPECT_EQ(Caption(3), "Trade (1)");
    // Every language: nothing hidden.
    PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, 1);
    EXPECT_TRUE(RowShown(0, 5));
    EXPECT_EQ(Caption(0), "Hunting (2)");
    // Removing a search id no group holds changes no counts; removing a held one does.
    SendValue(UI_MSG_PARTY_SEARCH_ENTRY_REMOVED, 77);
    EXPECT_EQ(Caption(0), "Hunting (2)");
    Party().search.erase(4);
    SendValue(UI_MSG_PARTY_SEARCH_ENTRY_REMOVED, 4);
    EXPECT_EQ(Caption(0), "Hunting (1)");
    // A listing that changes its category moves to that group.
    PartySearchEntry &bob = Party().search[5];
    bob.searchType = 1;
    const UiMsgPartySearchEntry changed{&bob, 4};
    Send(UI_MSG_PARTY_SEARCH_ENTRY_CHANGED, &changed);
    EXPECT_FALSE(GroupShown(0));
    EXPECT_NE(Row(1, 5), 0u);
    // A listing of an unknown category is left out.
    PartySearchEntry odd = Listing(8, 5, u"Odd");
    const UiMsgPartySearchEntry added{&odd, 0};
    Send(UI_MSG_PARTY_SEARCH_ADDED, &added);
    for (u32 c = 0; c < PT_SEARCH_CATEGORIES; ++c) EXPECT_EQ(Row(c, 8), 0u);
}

TEST_F(SearchTest, ListingRowsSortByRequestsAndShowSizeAndOwnListing) {
    s_row.partyMax = 4;
    Listing(1, 2, u"Ann", 2);
    Listing(2, 2, u"Bob", 3);
    Listing(3, 2, u"Cid", 4);
    Listing(9, 2, u"Me", 1, u"Hunt");
    Party().ownSearchId = 9;
    OpenWindow();
    // Size: room, exactly full, over; the own listing never counts itself twice.
    EXPECT_EQ(Text(FrameGetChild(Row(2, 1), 3)), "2/4");
    EXPECT_EQ(Text(FrameGetChild(Row(2, 2), 3)), "3/4 full");
    EXPECT_EQ(Text(FrameGetChild(Row(2, 3), 3)), "4/4 over");
    EXPECT_EQ(Text(FrameGetChild(Row(2, 9), 3)), "1/4");
    EXPECT_EQ(Text(FrameGetChild(Row(2, 1), 1)), "W 20 Ann");
    // Order: by key, then requests both ways first, ours, theirs.
    auto Order = [&] {
        std::string order;
        const u32 list = FrameGetChild(Group(2), 1);
        u32 item = 0, code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            order += std::to_string(code);
            const u32 current = code;
            item = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, current, &item, &code);
        }
        return order;
    };
    EXPECT_EQ(Order(), "1239");
    Party().searchIn.insert(2);
    SendValue(UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED, 2);
    Party().searchOut.insert(3);
    SendValue(UI_MSG_PARTY_SEARCH_REQUEST_SENT, 3);
    EXPECT_EQ(Order(), "3219");
    Party().searchOut.insert(2);
    SendValue(UI_MSG_PARTY_SEARCH_REQUEST_SENT, 2);
    EXPECT_EQ(Order(), "2319");
    // The own listing is drawn grey, another one in the ordinary colour.
    auto LeaderColor = [&](u32 id) {
        u32 color = 0;
        FrameSendMessage(FrameGetChild(Row(2, id), 1), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    };
    EXPECT_EQ(LeaderColor(9), 0xffa0a0a0u);
    EXPECT_EQ(LeaderColor(3), 0xfff0f0f0u);
}

TEST_F(SearchTest, HeroAndHenchmanPagesMarkThePartyWithoutRelisting) {
    for (u32 hero : {5u, 3u}) {
        CharHeroData h{};
        h.hero = hero;
        h.profPrimary = hero == 5 ? 1 : 2;
        h.level = 10;
        Party().heroData.push_back(h);
    }
    Party().knownHenchmen = {41, 42};
    s_context.partySearchTab = PT_SEARCH_LIST_HENCHMEN;
    OpenWindow();
    ASSERT_NE(MemberRow(PT_SEARCH_LIST_HENCHMEN, 42), 0u);
    auto InParty = [](u32 row) { return FrameIsShown(FrameGetChild(row, 1)) != 0; };
    EXPECT_FALSE(InParty(MemberRow(PT_SEARCH_LIST_HENCHMEN, 42)));
    // The first henchman is selected: the leader may add it.
    EXPECT_EQ(Buttons(), "2+ 6-");
    Press(PT_SEARCH_ADD_HENCHMAN);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliInviteAgent 41"}));
    const PartyHenchman h41{41, {}, 0, 0};
    Party().henchmen[0].push_back(h41);
    const UiMsgPartyHenchman joined{0, &Party().henchmen[0][0]};
    Send(UI_MSG_PARTY_MEMBER_ADDED, &joined);
    EXPECT_TRUE(InParty(MemberRow(PT_SEARCH_LIST_HENCHMEN, 41)));
    EXPECT_EQ(Buttons(), "2- 6+");
    Press(PT_SEARCH_REMOVE);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliSendLeaderValue1 41"}));
    // A henchman that is no longer available loses its row; not the leader: no buttons.
    SendValue(UI_MSG_AGENT_KNOWN_REMOVED, 42);
    EXPECT_EQ(MemberRow(PT_SEARCH_LIST_HENCHMEN, 42), 0u);
    State().partyLeader = 0;
    Send(UI_MSG_PARTY_CLIENT_STARTED, nullptr);
    EXPECT_EQ(Buttons(), "");
    // The hero page lists by profession and marks the active heroes.
    CtlPageSelect(Child(PT_SEARCH_PAGES), PT_SEARCH_LIST_HEROES);
    FrameNotifyParent(Child(PT_SEARCH_PAGES), CTL_PAGE_NOTIFY_SELECT, PT_SEARCH_LIST_HEROES, 0);
    EXPECT_EQ(s_context.partySearchTab, (u32)PT_SEARCH_LIST_HEROES);
    const u32 list = ViewPage(FrameGetChild(Page(PT_SEARCH_LIST_HEROES), 0));
    u32 item = 0, first = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &first);
    EXPECT_EQ(first, 5u); // profession 1 before profession 2
    EXPECT_EQ(Buttons(), "1+ 6-");
    Press(PT_SEARCH_ADD_HERO);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendHeroAdd 5"}));
    const CharHeroActivation activated{5, 77, 0, 0, {}, 0};
    Send(UI_MSG_HERO_ACTIVATED, &activated);
    EXPECT_TRUE(InParty(MemberRow(PT_SEARCH_LIST_HEROES, 5)));
}

// The local player's entry in an outpost lists the account's heroes not in the party (disabled ones greyed)
// and adds the one chosen; the list goes while the party is locked or full.
TEST_F(SearchTest, TheLocalPlayersEntryOffersTheHeroesToAdd) {
    State().controlled = 70;
    State().playerAgents[1] = 70;
    for (u32 hero : {5u, 3u, 8u, 6u}) {
        CharHeroData h{};
        h.hero = hero;
        h.profPrimary = hero == 3 ? 2 : 1;
        h.flags = hero == 8 ? CHAR_HERO_FLAG_DISABLED : 0; // offered, greyed
        Party().heroData.push_back(h);
    }
    State().heroes = {90};
    Party().heroIds[90] = 6; // hero 6 is active: not offered
    const PartyPlayer me{1, 0, 1};
    const UiMsgPartyPlayer msg{0, &me};
    m_window = FrameCreate(m_host.View(), 0, 92, PtPlayerProc, const_cast<UiMsgPartyPlayer *>(&msg), nullptr);
    FrameSetPosition(m_window, {0, 0}, {300, 200});
    FrameUpdatePositions();
    const u32 add = FrameGetChild(m_window, PT_PLAYER_CHILD_HERO_ADD);
    ASSERT_NE(add, 0u);
    EXPECT_TRUE(FrameIsShown(add));
    const u32 drop = FrameGetChild(add, 0);
    std::vector<u32> values;
    for (u32 i = 0; i < CtlDropListGetCount(drop); ++i) values.push_back(CtlDropListGetItemValue(drop, i));
    EXPECT_EQ(values, (std::vector<u32>{0, 5, 8, 3})); // the prompt, then by profession
    Calls();
    FrameNotifyParent(drop, CTL_DROPLIST_NOTIFY_SELECT, 3, 0);
    FrameNotifyParent(drop, CTL_DROPLIST_NOTIFY_SELECT, 0, 0); // the prompt adds nothing
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendHeroAdd 3"}));
    Party().locked = 1;
    Send(UI_MSG_PARTY_LOCK_CHANGED, nullptr);
    EXPECT_FALSE(FrameIsShown(add));
    Party().locked = 0;
    Send(UI_MSG_PARTY_LOCK_CHANGED, nullptr);
    EXPECT_TRUE(FrameIsShown(add));
    s_row.partyMax = 1;
    const UiMsgPartyValue sized{0, 0};
    Send(UI_MSG_PARTY_MEMBER_CHANGED, &sized);
    EXPECT_FALSE(FrameIsShown(add));
    // Another player's entry has none.
    const PartyPlayer other{2, 0, 1};
    const UiMsgPartyPlayer otherMsg{0, &other};
    const u32 entry = FrameCreate(m_host.View(), 0, 93, PtPlayerProc, const_cast<UiMsgPartyPlayer *>(&otherMsg), nullptr);
    EXPECT_EQ(FrameGetChild(entry, PT_PLAYER_CHILD_HERO_ADD), 0u);
    FrameDestroy(entry);
}

// The local player's entry in an outpost carries the ready menu: its two entries set the ready state only
// when it changes. Every player's entry shows the assist button while the player calls a target; the
// newest call is marked, a click selects the target, and an ended call hides the button.
TEST_F(SearchTest, PlayerEntriesOfferReadinessAndTheCalledTarget) {
    State().controlled = 70;
    State().playerAgents[1] = 70;
    State().liveAgents.insert(33);
    const PartyPlayer me{1, 0, 1}, other{2, 33, 1};
    Party().callers = {other};
    const UiMsgPartyPlayer msg{0, &me}, otherMsg{0, &other};
    m_window = FrameCreate(m_host.View(), 0, 92, PtPlayerProc, const_cast<UiMsgPartyPlayer *>(&msg), nullptr);
    const u32 entry = FrameCreate(m_host.View(), 0, 93, PtPlayerProc, const_cast<UiMsgPartyPlayer *>(&otherMsg), nullptr);
    FrameSetPosition(m_window, {20, 300}, {300, 100});
    FrameSetPosition(entry, {20, 100}, {300, 100});
    FrameUpdatePositions();
    const u32 ready = FrameGetChild(m_window, PT_PLAYER_CHILD_READY);
    ASSERT_NE(ready, 0u);
    EXPECT_EQ(FrameGetChild(entry, PT_PLAYER_CHILD_READY), 0u); // another player's entry has none
    Calls();
    FrameNotifyParent(ready, UI_DROP_MENU_NOTIFY_CHOSEN, 2, 0); // not ready already: nothing
    FrameNotifyParent(ready, UI_DROP_MENU_NOTIFY_CHOSEN, 1, 0);
    Party().readyPlayers.insert(1);
    FrameNotifyParent(ready, UI_DROP_MENU_NOTIFY_CHOSEN, 1, 0); // ready already: nothing
    FrameNotifyParent(ready, UI_DROP_MENU_NOTIFY_CHOSEN, 2, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliSendOption 1", "PartyCliSendOption 0"}));
    // The other player called agent 33 before the entry was made, and the call is the newest.
    const u32 assist = FrameGetChild(entry, PT_PLAYER_CHILD_ASSIST);
    ASSERT_NE(assist, 0u);
    EXPECT_TRUE(FrameIsShown(assist));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_window, PT_PLAYER_CHILD_ASSIST)));
    u32 right = 0;
    FrameSendMessage(assist, PT_ASSIST_MSG_IS_RIGHT, nullptr, &right);
    EXPECT_EQ(right, 1u); // the entry lies in the screen's left half
    FrameNotifyParent(assist, 6, 0, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"AvSelectAgent 33"}));
    // The local player calls 44: its button shows; the other's call ends and its button goes.
    const UiMsgPartyTargetCall call{1, 44, 0}, ended{0, 0, 2};
    Send(UI_MSG_PARTY_TARGET_CALL, &call);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_window, PT_PLAYER_CHILD_ASSIST)));
    EXPECT_TRUE(FrameIsShown(assist));
    Send(UI_MSG_PARTY_TARGET_CALL, &ended);
    EXPECT_FALSE(FrameIsShown(assist));
    FrameNotifyParent(FrameGetChild(m_window, PT_PLAYER_CHILD_ASSIST), 6, 0, 0); // 44 is no live agent
    EXPECT_EQ(Calls(), (std::vector<std::string>{}));
    FrameDestroy(entry);
}

// The window on the software device with the kit's art: the request icons of two listings (the one that
// asked us and the one we asked), each its own image of the icon art. TN_UI_PICTURES=folder keeps it.
TEST_F(SearchTest, PictureShowsTheRequestIcons) {
    Listing(4, 1, u"Ann");
    Listing(5, 1, u"Bob");
    Party().searchIn.insert(4);
    Party().searchOut.insert(5);
    OpenWindow();
    for (int i = 0; i < 3; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "party_search");
    for (u32 id : {4u, 5u}) {
        const u32 icon = FrameGetChild(Row(1, id), 0);
        ASSERT_TRUE(FrameIsShown(icon)) << id;
        const FrameRect r = FrameGetFrameRect(icon);
        const u32 image = id == 4 ? 0 : 1; // they asked us: image 0; we asked them: image 1
        EXPECT_TRUE(Near(PixelAt(px, (u32)((r.x0 + r.x1) / 2), (u32)((r.y0 + r.y1) / 2)),
                         ArtColor(151344, image * 32 + 16, 8)))
            << id;
    }
}

} // namespace ptsearch_test
