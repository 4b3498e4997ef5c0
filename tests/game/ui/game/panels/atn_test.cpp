// The automated tournament window on the HUD bench's stand-in of the game view with the recording mission
// client: the instance chosen and remembered, the poll of the shown instance, the list's order and marks,
// the detail's lines, the tournament page's instance list and sort menu, the party list's pairs, categories,
// columns and colours; a picture of the page with two pair bands.
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/pref/prapi.h"
#include "game/pref/prconst.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmmissionstatus.h"
#include "game/ui/game/panels/atn.h"
#include "game/ui/game/panels/feat.h"
#include "game/ui/game/panels/panels.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace atn_test {

// 2020-03-15 12:00 UTC and 2020-07-10 in seconds since 2001-01-01.
constexpr u32 MARCH = 605966400, JULY = 615988800;

MissionCliTournament Tournament(u32 id, u32 start, u32 instances = 3) {
    MissionCliTournament t{};
    t.tournamentId = id;
    t.nameTextId = 59773;
    t.descTextId = 59773;
    t.startTime = start;
    t.endTime = start + 3600;
    t.periodTime = start + 7200;
    t.instanceCount = instances;
    t.roundCount = 4;
    t.period = 2;
    return t;
}

MissionCliTournMatch Party(const std::u16string &name, i32 opponent, u32 state = 1, u32 active = 1) {
    MissionCliTournMatch m{};
    StrCopy(m.name, name.c_str(), MISSION_TOURNAMENT_NAME_CHARS);
    m.opponent = opponent;
    m.state = state;
    m.active = active;
    return m;
}

// A label's text as shown (decoded).
std::u16string Shown(u32 frame) {
    for (int i = 0; i < 20; ++i) TextCacheUpdate(1000);
    TArray<wchar> text;
    CtlTextGetDecodedText(frame, &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
}
std::u16string CodedMl(u32 frame) {
    TArray<wchar> text;
    CtlTextMlGetCodedText(frame, &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
}
std::u16string Of(const TextCoded *coded) {
    return coded ? std::u16string(coded) : std::u16string();
}
std::u16string Plain(const TextCoded *coded) {
    std::vector<TextCoded> words(coded, coded + StrLen(coded) + 1);
    std::u16string text = u"<pending>";
    TextDecode(
        words.data(), [](void *param, const wchar *plain) { *(std::u16string *)param = plain; }, &text);
    for (int i = 0; i < 50 && text == u"<pending>"; ++i) TextCacheUpdate(1000);
    return text;
}
void Settle() {
    for (int i = 0; i < 20; ++i) TextCacheUpdate(1000);
    FrameUpdatePositions();
}

class AtnTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        AtnContextCreate();
    }
    void TearDown() override {
        if (m_window && FrameIsValid(m_window)) FrameDestroy(m_window);
        AtnContextDestroy();
        HudTest::TearDown();
    }
    HudFakeState::Tourn &T() { return State().tourn; }
    u32 OpenWindow() {
        m_window = m_host.OpenDialog(9, AtnMainProc, u"AutoTourn", nullptr);
        FrameSetPosition(m_window, {10, 10}, {600, 500});
        FrameUpdatePositions();
        return m_window;
    }
    u32 Page() const { return FrameGetChild(m_window, ATN_CHILD_TOURNAMENT_PAGE); }
    u32 ListPage() const { return FrameGetChild(m_window, ATN_CHILD_LIST_PAGE); }
    u32 TList() const { return FrameGetChild(ListPage(), ATN_LIST_PAGE_LIST); }
    u32 Items() const { return CtlViewGetPage(FrameGetChild(TList(), ATN_TLIST_ITEMS)); }
    u32 Parties() const { return FrameGetChild(Page(), ATN_PAGE_PARTIES); }
    u32 Categories() const { return CtlViewGetPage(FrameGetChild(Parties(), ATN_PARTIES_VIEW)); }
    void View(u32 id) { FrameNotifyParent(ListPage(), 7, id, 0); }
    AtnWindowState St() const { return AtnMainGetState(m_window); }
    std::vector<u32> ItemOrder() const {
        std::vector<u32> codes;
        u32 item = 0, code = 0;
        CtlFrameListGetItem(Items(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            CtlFrameListGetItem(Items(), CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return codes;
    }
    // The rows of a category: {slot, party name}.
    std::vector<std::pair<u32, std::u16string>> Rows(u32 category) const {
        std::vector<std::pair<u32, std::u16string>> rows;
        const u32 cat = CtlFrameListGetItemFrameId(Categories(), category);
        if (!cat) return rows;
        const u32 list = FrameGetChild(cat, ATN_CATEGORY_ROWS);
        u32 item = 0, code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            std::u16string name = Shown(FrameGetChild(item, ATN_ROW_NAME));
            if (name.compare(0, 2, u"- ") == 0) name = name.substr(2); // the unnumbered mark
            rows.push_back({FrameGetUserData(item), name});
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return rows;
    }
    u32 m_window = 0;
};

TEST_F(AtnTest, OpeningChoosesTheRegisteredOrFirstInstanceAndRemembersTheLastShown) {
    T().tournaments[5] = Tournament(5, MARCH, 3);
    T().tournaments[6] = Tournament(6, MARCH, 3);
    T().entryTypes[6] = 2;
    OpenWindow();
    EXPECT_EQ(St().mode, ATN_MODE_LIST);
    // The title without an agent, and the status broadcast the mission status panel follows.
    Settle();
    EXPECT_EQ(Of(FrameGetTitle(m_window)), Plain(TextEncodeId(ATN_TEXT_TITLE)));
    u32 shown = 0;
    FrameBroadcastMessage(UI_MSG_MISSION_STATUS_TOURN, nullptr, &shown);
    EXPECT_EQ(shown, 1u);
    Calls();

    struct Case {
        u32 tournament, remembered, count, expected;
    };
    // Not registered: 1; registered: its instance; remembered within the count: kept (the count itself
    // too); remembered above it: the registered instance, else 1.
    const Case cases[] = {{5, 0, 3, 1}, {6, 0, 3, 2}, {5, 3, 3, 3}, {5, 3, 2, 1}, {6, 3, 2, 2}};
    for (const Case &c : cases) {
        AtnContextReset();
        if (c.remembered) AtnContextSetInstance(c.tournament, c.remembered);
        T().tournaments[c.tournament].instanceCount = c.count;
        View(c.tournament);
        EXPECT_EQ(St().mode, ATN_MODE_TOURNAMENT);
        EXPECT_EQ(St().instanceId, c.expected) << c.tournament << " " << c.remembered;
        EXPECT_EQ(AtnContextGetInstance(c.tournament), c.expected);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"MissionCliTournamentRequestStage " +
                                                     std::to_string(c.tournament) + " " +
                                                     std::to_string(c.expected)}));
        FrameNotifyParent(Page(), 6, 0, 0); // back to the list: it asks nothing
        EXPECT_EQ(St().mode, ATN_MODE_LIST);
        EXPECT_TRUE(Calls().empty());
    }
    // Another instance chosen on the page is shown and remembered.
    T().tournaments[5].instanceCount = 3;
    View(5);
    Calls();
    FrameNotifyParent(Page(), 8, 2, 0);
    EXPECT_EQ(St().instanceId, 2u);
    EXPECT_EQ(AtnContextGetInstance(5), 2u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MissionCliTournamentRequestStage 5 2"}));
}

TEST_F(AtnTest, ThePollAsksForTheShownInstanceOnlyAndWaitsAfterEveryUpdate) {
    T().tournaments[5] = Tournament(5, MARCH, 3);
    OpenWindow();
    Calls();
    // The list page: the timer runs but asks nothing.
    for (int i = 0; i < 12; ++i) Step(1.0f);
    EXPECT_TRUE(Calls().empty());
    View(5);
    EXPECT_EQ(Calls().size(), 1u);
    for (int i = 0; i < 4; ++i) Step(1.0f);
    EXPECT_TRUE(Calls().empty());
    // An answer for the shown instance postpones the poll; one for another instance does not.
    UiMsgTournamentList other{5, 2};
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_LIST, &other, nullptr);
    Step(1.5f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MissionCliTournamentRequestStage 5 1"}));
    for (int i = 0; i < 3; ++i) Step(1.0f);
    UiMsgTournamentList same{5, 1};
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_LIST, &same, nullptr);
    for (int i = 0; i < 4; ++i) Step(1.0f);
    EXPECT_TRUE(Calls().empty());
    Step(1.5f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MissionCliTournamentRequestStage 5 1"}));
    // The battle message shows a tournament without the back button; a tournament gone then closes it.
    const u32 id = 5;
    FrameSendMessage(m_window, ATN_MSG_SHOW_BATTLE, const_cast<u32 *>(&id), nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Page(), ATN_PAGE_BACK)));
    UiMsgValue on{9};
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_STATUS, &on, nullptr);
    T().tournaments.clear();
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_CHANGED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(AtnTest, TheListRunsByStartTimeThenIdAndMarksRegistrations) {
    T().tournaments[9] = Tournament(9, JULY);
    T().tournaments[7] = Tournament(7, MARCH);
    T().tournaments[3] = Tournament(3, MARCH);
    T().entryTypes[7] = 1;
    OpenWindow();
    EXPECT_EQ(ItemOrder(), (std::vector<u32>{3, 7, 9}));
    // The first rebuild selects the first item and enables the view button.
    u32 selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(Items(), &selected));
    EXPECT_EQ(selected, 3u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(ListPage(), ATN_LIST_PAGE_VIEW)));
    EXPECT_NE(FrameGetChild(CtlFrameListGetItemFrameId(Items(), 7), ATN_ITEM_MARK), 0u);
    EXPECT_EQ(FrameGetChild(CtlFrameListGetItemFrameId(Items(), 3), ATN_ITEM_MARK), 0u);
    // A registration ends: the mark goes with the party's battle change.
    T().entryTypes.clear();
    FrameBroadcastMessage(UI_MSG_PARTY_BATTLE_CHANGED, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(CtlFrameListGetItemFrameId(Items(), 7), ATN_ITEM_MARK), 0u);
    // A tournament gone leaves the list; the selection stays.
    T().tournaments.erase(9);
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_CHANGED, nullptr, nullptr);
    EXPECT_EQ(ItemOrder(), (std::vector<u32>{3, 7}));
    EXPECT_TRUE(CtlFrameListGetSelection(Items(), &selected));
    EXPECT_EQ(selected, 3u);
    // None left: the list empties, the detail keeps its text.
    const u32 detail = FrameGetChild(TList(), ATN_TLIST_DETAIL);
    const std::u16string title = Shown(FrameGetChild(detail, ATN_DETAIL_TITLE));
    T().tournaments.clear();
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_CHANGED, nullptr, nullptr);
    EXPECT_TRUE(ItemOrder().empty());
    EXPECT_EQ(Shown(FrameGetChild(detail, ATN_DETAIL_TITLE)), title);
}

TEST_F(AtnTest, TheDetailShowsItsLinesByTheRecord) {
    T().tournaments[4] = Tournament(4, MARCH);
    OpenWindow();
    const u32 detail = FrameGetChild(TList(), ATN_TLIST_DETAIL);
    auto line = [&](u32 code) { return FrameGetChild(detail, code); };
    struct Case {
        u32 period, type, desc, extra, ticketType;
        bool status, typed, described, extraShown;
    };
    // Periods 0-5 show a status, 6 none; types 0 and 1 a type line, 2 none; text 100298 no description; an
    // extra value its line; a ticket type beyond the table still a ticket line.
    const Case cases[] = {{0, 0, 59773, 0, 0, true, true, true, false},
                          {1, 1, 59773, 5, 1, true, true, true, true},
                          {3, 1, 100298, 0, 31, true, true, false, false},
                          {5, 0, 59773, 0, 0, true, true, true, false},
                          {6, 2, 59773, 0, 40, false, false, true, false}};
    for (const Case &c : cases) {
        MissionCliTournament &t = T().tournaments[4];
        t.period = c.period;
        t.type = c.type;
        t.descTextId = c.desc;
        t.extraValue = c.extra;
        t.ticketType = c.ticketType;
        FrameSendMessage(detail, ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        EXPECT_EQ(FrameIsShown(line(ATN_DETAIL_STATUS)), c.status) << c.period;
        EXPECT_EQ(FrameIsShown(line(ATN_DETAIL_TYPE)), c.typed) << c.type;
        EXPECT_EQ(FrameIsShown(line(ATN_DETAIL_DESCRIPTION)), c.described) << c.desc;
        EXPECT_EQ(FrameIsShown(line(ATN_DETAIL_EXTRA)), c.extraShown) << c.extra;
        EXPECT_FALSE(CodedMl(line(ATN_DETAIL_TICKET)).empty());
    }
    // A type-1 tournament ending in March takes its description from the March row.
    MissionCliTournament march = Tournament(4, MARCH);
    march.type = 1;
    march.endTime = MARCH;
    const TextCoded *set =
        TextEncode(88057, {TextParamCoded(10, TextEncodeId(10666)), TextParamCoded(11, TextEncodeId(41564)),
                           TextParamCoded(12, TextEncodeId(39732))});
    const std::u16string expected =
        Of(TextEncode(59773, {TextParamCoded(10, TextEncodeId(10660)), TextParamCoded(11, set),
                              TextParamCoded(12, TextEncodeId(10690))}));
    EXPECT_EQ(Of(AtnDescribeTournament(march)), expected);
    // A detail taller than half the list is hidden.
    Settle();
    EXPECT_TRUE(FrameIsShown(detail));
    FrameSetPosition(m_window, {10, 10}, {600, 160});
    Settle();
    EXPECT_FALSE(FrameIsShown(detail));
}

TEST_F(AtnTest, ThePageListsInstancesBySateAndSortsByTheMenu) {
    MissionCliTournament t = Tournament(5, MARCH, 3);
    t.period = 2;
    t.round = 1;
    T().tournaments[5] = t;
    T().entryTypes[5] = 2;
    OpenWindow();
    View(5);
    const u32 list = FrameGetChild(Page(), ATN_PAGE_INSTANCES), menu = FrameGetChild(Page(), ATN_PAGE_SORT);
    auto entryText = [&](u32 index) {
        for (int i = 0; i < 50; ++i) TextCacheUpdate(1000);
        wchar buffer[128] = {};
        CtlDropListGetItemText(list, index, 128, buffer);
        return std::u16string(buffer);
    };
    auto decoded = [](u32 id, u32 n) { return Plain(TextEncode(id, {TextParamNumber(1, n)})); };
    ASSERT_EQ(CtlDropListGetCount(list), 3u);
    EXPECT_EQ(entryText(0), decoded(63059, 1));
    EXPECT_EQ(entryText(1), decoded(63060, 2));
    EXPECT_TRUE(FrameIsShown(menu));
    // During registration: text 63454 and no sort menu.
    T().tournaments[5].period = 1;
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_CHANGED, nullptr, nullptr);
    EXPECT_EQ(entryText(1), decoded(63454, 2));
    EXPECT_FALSE(FrameIsShown(menu));
    // No instances: neither list nor menu.
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, 0, 0);
    T().tournaments[5].period = 2;
    T().tournaments[5].instanceCount = 0;
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_CHANGED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(list));
    EXPECT_FALSE(FrameIsShown(menu));
    // Choosing the second instance in the list shows it.
    T().tournaments[5].instanceCount = 3;
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_CHANGED, nullptr, nullptr);
    Calls();
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, 1, 0);
    EXPECT_EQ(St().instanceId, 2u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MissionCliTournamentRequestStage 5 2"}));
    // The sort chosen is kept in the preference (a mode outside its table is not) and gives the menu's
    // button its tooltip.
    u32 button = 0;
    FrameSendMessage(menu, UI_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_NE(button, 0u);
    for (u32 mode : {0u, 1u, 2u}) {
        FrameNotifyParent(Page(), 9, mode, 0);
        EXPECT_EQ(PrefGetValue(PrefValue::AutoTournPartySort), mode < 2 ? mode : 1u);
        EXPECT_TRUE(FrameHasTip(button));
    }
    // The preference's value table.
    const PrefMapping *table = nullptr;
    u32 count = 0;
    AtnGetImageList(PrefValue::AutoTournPartySort, &table, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(table[0].internal, 1u);
    EXPECT_EQ(table[0].stored, 0u);
    const PrefMapping *untouched = nullptr;
    u32 none = 7;
    AtnGetImageList(PrefValue::AutoTournPartySort + 1, &untouched, &none);
    EXPECT_EQ(none, 7u);
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(AtnTest, PairsAreMutualOpponentsAndTheRestFollowAlone) {
    MissionCliTournament t = Tournament(5, MARCH, 1);
    t.round = 1; // running: active parties in category 1, everyone in grey in category 2
    T().tournaments[5] = t;
    T().parties[{5, 1}] = {
        Party(u"A", 1),        // 0 and 1: a pair
        Party(u"B", 0),        //
        Party(u"C", 3, 5),     // 2 and 3: both done, listed alone
        Party(u"D", 2, 5),     //
        Party(u"E", 2),        // 4: its opponent names another, alone
        Party(u"F", 6),        // 6 and 5: a pair at the lower index 5
        Party(u"G", 5, 1, 0),  //    G inactive, still listed as F's opponent
        Party(u"H", 7),        // 7: names itself, alone
        Party(u"I", -1, 1, 0), // 8: inactive, alone: not in the active category
    };
    OpenWindow();
    PrefSetValue(PrefValue::AutoTournPartySort, 0);
    View(5);
    using Rows_ = std::vector<std::pair<u32, std::u16string>>;
    EXPECT_EQ(
        Rows(1),
        (Rows_{{0, u"A"}, {1, u"B"}, {2, u"F"}, {3, u"G"}, {4, u"C"}, {4, u"D"}, {4, u"E"}, {4, u"H"}}));
    // Category 2 in view state 2 is the plain list, in grey; category 1 in the normal colour.
    const Rows_ all = Rows(2);
    ASSERT_EQ(all.size(), 9u);
    for (u32 i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].first, ATN_SLOT_ALONE);
    auto color = [&](u32 category) {
        const u32 cat = CtlFrameListGetItemFrameId(Categories(), category);
        u32 item = 0, code = 0, c = 0;
        CtlFrameListGetItem(FrameGetChild(cat, ATN_CATEGORY_ROWS), CTL_FRAMELIST_FIRST, 0, &item, &code);
        FrameSendMessage(FrameGetChild(item, ATN_ROW_STATE), CTLTEXT_MSG_GET_COLOR, nullptr, &c);
        return c;
    };
    EXPECT_EQ(color(1), 0xFFF0F0F0u);
    EXPECT_EQ(color(2), 0xFFA0A0A0u);
    // The plain sort lists the active ones in arrival order.
    FrameNotifyParent(Page(), 9, 1, 0);
    const Rows_ plain = Rows(1);
    ASSERT_EQ(plain.size(), 7u);
    EXPECT_EQ(plain[5].second, u"F");
    EXPECT_EQ(plain[6].second, u"H");
}

TEST_F(AtnTest, RowColumnsFollowTheRecord) {
    MissionCliTournament t = Tournament(5, MARCH, 1);
    t.round = 4; // finished: category 2 only, first score set
    T().tournaments[5] = t;
    MissionCliTournMatch a = Party(u"Wardens", -1, 13);
    StrCopy(a.tag, u"TW", MISSION_TOURNAMENT_TAG_CHARS);
    a.sequence = 0;
    a.m4 = 2, a.m5 = 3, a.m6 = 4, a.m7 = 5, a.m9 = 7, a.m8 = 9;
    MissionCliTournMatch b = Party(u"Keepers", -1, 11);
    b.sequence = 12;
    b.number = 3;
    b.m9 = 1234;
    T().parties[{5, 1}] = {a, b};
    OpenWindow();
    PrefSetValue(PrefValue::AutoTournPartySort, 1);
    View(5);
    const u32 cat = CtlFrameListGetItemFrameId(Categories(), 2);
    ASSERT_NE(cat, 0u);
    u32 first = 0, code = 0, second = 0;
    const u32 rows = FrameGetChild(cat, ATN_CATEGORY_ROWS);
    CtlFrameListGetItem(rows, CTL_FRAMELIST_FIRST, 0, &first, &code);
    CtlFrameListGetItem(rows, CTL_FRAMELIST_AFTER, code, &second, &code);
    ASSERT_TRUE(first && second);
    const std::u16string name = Of(TextEncode(2654, {TextParamText(7, u"Wardens"), TextParamText(8, u"TW")}));
    EXPECT_EQ(Shown(FrameGetChild(first, ATN_ROW_NAME)),
              Plain(TextEncode(64873, {TextParamCoded(10, name.c_str())})));
    EXPECT_EQ(Shown(FrameGetChild(first, ATN_ROW_SEQUENCE)), Plain(TextEncodeId(63455)));
    EXPECT_EQ(
        Shown(FrameGetChild(first, ATN_ROW_RECORD)),
        Plain(TextEncode(59857, {TextParamNumber(1, 7), TextParamNumber(2, 3), TextParamNumber(3, 4)})));
    EXPECT_EQ(Shown(FrameGetChild(first, ATN_ROW_SCORE)),
              Plain(TextEncode(59855, {TextParamNumber(1, 9), TextParamText(7, u"007")})));
    EXPECT_EQ(Shown(FrameGetChild(first, ATN_ROW_STATE)), Plain(TextEncodeId(63247)));
    // A score past 999 prints whole; a state outside the table has no text of its own; the number names it.
    EXPECT_EQ(Shown(FrameGetChild(second, ATN_ROW_SCORE)),
              Plain(TextEncode(59855, {TextParamNumber(1, 0), TextParamText(7, u"1234")})));
    EXPECT_EQ(Shown(FrameGetChild(second, ATN_ROW_STATE)), Plain(TextEncodeId(100298)));
    EXPECT_EQ(Shown(FrameGetChild(second, ATN_ROW_SEQUENCE)), Plain(TextEncode(4, {TextParamNumber(1, 12)})));
    const std::u16string plain = Of(TextEncode(8, {TextParamText(7, u"Keepers")}));
    EXPECT_EQ(Shown(FrameGetChild(second, ATN_ROW_NAME)),
              Plain(TextEncode(61757, {TextParamCoded(10, plain.c_str()), TextParamNumber(1, 3)})));
    // Collapsing the category keeps it in its preference.
    FrameNotifyParent(FrameGetChild(cat, ATN_CATEGORY_HEADER), 6, 0, 0);
    EXPECT_EQ(PrefGetFlag(ATN_PREF_ALL_COLLAPSED), 1u);
    EXPECT_FALSE(FrameIsShown(rows));
    // The header names the name column by the tournament's type.
    const u32 header = CtlViewGetHeader(FrameGetChild(Parties(), ATN_PARTIES_VIEW));
    EXPECT_EQ(Shown(FrameGetChild(header, 2)), Plain(TextEncodeId(59850)));
    T().tournaments[5].type = 1;
    FrameNotifyParent(Page(), 8, 1, 0); // the instance shown again takes the type anew
    EXPECT_EQ(Shown(FrameGetChild(header, 2)), Plain(TextEncodeId(59849)));
    // No parties: the empty view says why.
    T().parties.clear();
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_CHANGED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_VIEW)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Parties(), ATN_PARTIES_EMPTY)));
    PrefSetFlag(ATN_PREF_ALL_COLLAPSED, 0);
}

TEST_F(AtnTest, PictureOfThePageWithAPairBand) {
    MissionCliTournament t = Tournament(5, MARCH, 1);
    t.round = 1;
    t.descTextId = 100298;
    T().tournaments[5] = t;
    T().parties[{5, 1}] = {Party(u"A", 1), Party(u"B", 0), Party(u"C", -1)};
    OpenWindow();
    FrameSetPosition(m_window, {0, 0}, {WIDTH, HEIGHT}); // the test screen
    PrefSetValue(PrefValue::AutoTournPartySort, 0);
    PrefSetFlag(ATN_PREF_ACTIVE_COLLAPSED, 0);
    View(5);
    Settle();
    for (int i = 0; i < 3; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "tourn_page");
    const u32 cat = CtlFrameListGetItemFrameId(Categories(), 1);
    ASSERT_NE(cat, 0u);
    const u32 rows = FrameGetChild(cat, ATN_CATEGORY_ROWS);
    // The band's art at the left edge of the pair's first row reaches down across its opponent's row; the
    // party listed alone has none.
    auto left = [&](u32 code) {
        const FrameRect r = FrameGetFrameRect(CtlFrameListGetItemFrameId(rows, code));
        EXPECT_GE(r.y0, 0.0f);
        EXPECT_LE(r.y1, (float)HEIGHT);
        if (r.y0 < 0 || r.y1 > HEIGHT) return 0u;
        return PixelAt(px, (u32)(r.x0 + 11 + 8), (u32)((r.y0 + r.y1) / 2)) & 0xFFFFFF; // past the inset of 11
    };
    EXPECT_NE(left(0), 0u);
    EXPECT_NE(left(1), 0u);
    EXPECT_EQ(left(2), 0u);
    // The band's translucent white behind the name column, the same over both rows of the pair.
    auto name = [&](u32 code) {
        const FrameRect r = FrameGetFrameRect(CtlFrameListGetItemFrameId(rows, code));
        if (r.y0 < 0 || r.y1 > HEIGHT) return 0u;
        return PixelAt(px, (u32)(r.x0 + (r.x1 - r.x0) * 0.4f), (u32)((r.y0 + r.y1) / 2)) & 0xFFFFFF;
    };
    const u32 band = name(0);
    EXPECT_GT(band & 0xFF, 0x20u);
    EXPECT_LT(band & 0xFF, 0xC0u); // blended, not opaque
    EXPECT_EQ(name(1), band);
    EXPECT_EQ(name(2), 0u);
}

TEST_F(AtnTest, RegisteringPutsTheWindowsAndTheRememberedInstancesIntoTheGameView) {
    AtnContextDestroy();
    PanelsRegister();
    EXPECT_EQ(g_gmViewDialogSeam.Get()->atnMainProc, AtnMainProc);
    EXPECT_EQ(g_gmViewDialogSeam.Get()->featBoardProc, FeatBoardProc);
    // The game UI context's sub-contexts make, forget and free the remembered instances.
    g_gmViewPanelSeam.Get()->subContextsCreate();
    AtnContextSetInstance(70000, 4); // any id the server sends
    EXPECT_EQ(AtnContextGetInstance(70000), 4u);
    g_gmViewPanelSeam.Get()->subContextsReset();
    EXPECT_EQ(AtnContextGetInstance(70000), 0u);
    g_gmViewPanelSeam.Get()->subContextsDestroy();
    g_gmScoreBoxSeam.Register(nullptr);
    g_gmViewDialogSeam.Register(nullptr);
    g_gmViewPanelSeam.Register(nullptr);
    AtnContextCreate();
}

} // namespace atn_test
