// The observer panels on the HUD bench's stand-in of the game view: the auto switch's rotation, the match
// list's groups, icons, selection and card, the browser's rebuilds, observing and countdown, and the HUD
// toggles.
#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/observe/observe.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace obgame_test {

// Notifications heard by ParentProc, each as the id, a space and value1. Notes() empties it, and
// the fixture's SetUp clears what an earlier test left behind.
std::vector<std::string> s_heardNotes;

// Parent of the panels under test. A notification with id 8 and value1 20 is kept as "8 20"; ids
// below 6 and 0x7fffffff are swallowed without a record, so tests comparing the whole list don't
// see them. Messages other than notifications go on to FrameDefProc.
i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId >= 6 && n.notifyId != 0x7fffffff) s_heardNotes.push_back(std::to_string(n.notifyId) + " " + std::to_string(n.value1));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

std::vector<u32> Keys(const TArray<u32> &keys) {
    return std::vector<u32>(keys.Ptr(), keys.Ptr() + keys.Count());
}

// ---- The rotation

class RotationTest : public ::testing::Test {
protected:
    // Pick draws on the shared random generator, so a fixed seed gives these tests the same picks
    // in each run.
    void SetUp() override { RandSeed(7, 11); }
    ObAutoRotation r;
};

TEST_F(RotationTest, NewKeysComeFirstThenThePoolNeverTheLastTwiceInARow) {
    const u32 keys[] = {5, 6, 7};
    r.Merge(keys, 3);
    std::set<u32> first;
    // The order among new keys is left to chance, so the picks go into a set. A key picked twice
    // would leave the set short of three and fail the comparison.
    for (int i = 0; i < 3; ++i) first.insert(r.Pick());
    EXPECT_EQ(first, (std::set<u32>{5, 6, 7}));
    EXPECT_TRUE(r.Fresh().Count() == 0);
    // Starting from the rotation's own last pick also covers the step from the last new key to the
    // first one taken from the pool.
    u32 last = r.LastPicked();
    for (int i = 0; i < 20; ++i) {
        const u32 key = r.Pick();
        ASSERT_NE(key, 0u);
        EXPECT_NE(key, last);
        last = key;
    }
    // A key new to the rotation is picked before any of the pool.
    const u32 more[] = {5, 6, 7, 9};
    // Merge takes the whole current list. 5, 6 and 7 are already known and stay in the pool, so 9
    // is the one fresh key.
    r.Merge(more, 4);
    EXPECT_EQ(r.Pick(), 9u);
}

TEST_F(RotationTest, OneKeyPoolYieldsNothingAndExcludedKeysNeverCome) {
    const u32 one[] = {4};
    r.Merge(one, 1);
    EXPECT_EQ(r.Pick(), 4u);
    // 0 is Pick's answer for "nothing eligible", which is why 0 can't serve as a game key.
    EXPECT_EQ(r.Pick(), 0u) << "the only key was picked last";
    const u32 two[] = {4, 8};
    r.Merge(two, 2);
    // The pointer is moved on by one with a count of 1, so just key 8 is excluded.
    r.SetExcluded(two + 1, 1);
    EXPECT_EQ(r.Pick(), 0u) << "8 is new but excluded, 4 was picked last";
    // Exclusion hides a key without taking it out of the fresh keys, so lifting it is enough for 8
    // to be picked next.
    r.SetExcluded(nullptr, 0);
    EXPECT_EQ(r.Pick(), 8u) << "expanded again: eligible without a merge";
    // Unlisted keys leave the fresh keys and the pool; the cursor follows removals below it.
    const u32 only8[] = {8};
    // 4 is no longer listed and leaves. 8 has been picked once, so it is found in the pool and not
    // among the fresh keys.
    r.Merge(only8, 1);
    EXPECT_EQ(Keys(r.Pool()), std::vector<u32>{8});
    // The cursor may equal the count, which puts it just past the last key, but it may not lie
    // beyond that.
    EXPECT_LE(r.Cursor(), r.Pool().Count());
    r.Merge(nullptr, 0);
    EXPECT_EQ(r.Pool().Count() + r.Fresh().Count(), 0u);
    EXPECT_EQ(r.Pick(), 0u);
}

TEST_F(RotationTest, SeededPicksRepeat) {
    // Each run seeds the generator and uses a rotation of its own, so the seed is the one thing
    // that differs. The keys are 3, 6, up to 36; with 40 picks from 12 keys the run covers the
    // fresh keys and then several rounds of the pool.
    auto run = [](u32 seed) {
        RandSeed(seed, seed + 1);
        ObAutoRotation rot;
        std::vector<u32> keys;
        for (u32 k = 1; k <= 12; ++k) keys.push_back(k * 3);
        rot.Merge(keys.data(), (u32)keys.size());
        std::vector<u32> picks;
        for (int i = 0; i < 40; ++i) picks.push_back(rot.Pick());
        return picks;
    };
    EXPECT_EQ(run(3), run(3));
    // Guards against a rotation that ignores the generator, which would pass the line above as
    // well.
    EXPECT_NE(run(3), run(4));
}

// ---- Groups and icons

TEST(ObGameRules, GroupsByCategoryAndType) {
    struct Case {
        u32 category, type, group;
    };
    // In category 0 the type decides: 1 and 24 are the edges of group 0, while 0 goes to group 10
    // and 25 to group 12. The rows with 10 and 255 pin the catch-all group 13 for categories from
    // 10 up.
    const Case cases[] = {{0, 1, 0},  {0, 24, 0}, {0, 0, 10}, {0, 25, 12}, {0, 100, 12}, {1, 0, 7}, {2, 5, 3},
                          {3, 0, 4},  {4, 0, 5},  {5, 0, 8},  {6, 0, 9},   {7, 0, 6},    {8, 0, 2}, {9, 0, 1},
                          {10, 0, 13}, {255, 3, 13}};
    for (const Case &c : cases) EXPECT_EQ(ObGameGroup(c.category, c.type), c.group) << c.category << " " << c.type;
}

TEST(ObGameRules, IconsByTypeThenByMap) {
    struct Case {
        u32 type, map;
        bool icon;
        u32 index;
    };
    // A type with an icon of its own wins over the map. Type 0 has none, so the map decides: 75
    // gives icon 3, and 900 gives no icon at all.
    const Case cases[] = {{1, 0, true, 22}, {2, 0, true, 23}, {3, 0, true, 24}, {4, 0, true, 4},  {12, 0, true, 12},
                          {13, 0, true, 29}, {14, 0, true, 28}, {0, 75, true, 3}, {0, 900, false, 0}};
    for (const Case &c : cases) {
        MissionCliObserveGame g{};
        g.value4 = c.type;
        g.value1 = c.map;
        // No row expects 99, so an index that was never written fails the comparison below.
        u32 index = 99;
        EXPECT_EQ(ObGameIcon(g, &index), c.icon) << c.type << " " << c.map;
        if (c.icon) EXPECT_EQ(index, c.index) << c.type << " " << c.map;
    }
}

// ---- The panels

class ObserveTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal assertion leaves just the function it stands in, so without this check the setup
        // would go on with a bench that didn't start.
        if (HasFatalFailure()) return;
        s_heardNotes.clear();
        RandSeed(5, 9);
        // The rotation is shared and outlives a test. Keys or a last pick left in it would change
        // which game the next test's countdown chooses, so it is cleared here and again in
        // TearDown.
        ObRotation().Clear();
        // Both ends are included, so twelve flags are cleared and a toggle or collapsed group set
        // by one test doesn't reach the next.
        for (u32 pref = 24; pref <= 35; ++pref) PrefSetFlag(pref, 0);
        m_parent = FrameCreate(m_host.View(), 0, 150, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {800, 600});
    }
    void TearDown() override {
        // m_parent is still 0 when SetUp returned early. The panels are created under this frame,
        // so it goes before the bench itself is taken down.
        if (m_parent) FrameDestroy(m_parent);
        ObRotation().Clear();
        HudTest::TearDown();
    }
    static MissionCliObserveGame &AddGame(u32 key, u32 category, u32 type = 0, u32 minutes = 5, u32 teams = 2) {
        MissionCliObserveGame g{};
        g.key = key;
        g.value1 = 75;
        g.value2 = minutes;
        g.value3 = category;
        g.value4 = type;
        g.teamCount = teams;
        // Static, so that the characters outlive this call for as long as a record may point at
        // them.
        static const std::u16string s_red = Coded(u"Red"), s_blue = Coded(u"Blue");
        g.teams[0].value1 = 1;
        g.teams[0].name = s_red.c_str();
        g.teams[1].value1 = 2;
        g.teams[1].name = s_blue.c_str();
        State().observe.games.push_back(g);
        return State().observe.games.back();
    }
    // A name as the server sends it: a coded text holding the plain name.
    static std::u16string Coded(const wchar *plain) { return TextEncode(8, {TextParamText(7, plain)}); }
    // Changes the table alone, as AddGame does; a key that isn't there leaves it as it was.
    static void RemoveGame(u32 key) {
        auto &games = State().observe.games;
        games.erase(std::remove_if(games.begin(), games.end(), [&](auto &g) { return g.key == key; }), games.end());
    }
    // Creates a panel under the listening parent and runs a layout pass, so that a test can ask
    // for shown states and rectangles straight away.
    u32 Make(FrameProc proc, FrameVec2 size = {400, 500}) {
        const u32 id = FrameCreate(m_parent, 0, 1, proc, nullptr, nullptr);
        FrameSetPosition(id, {0, 0}, size);
        FrameUpdatePositions();
        return id;
    }
    // Announces table changes to the panels. Several adds and removes may go before one call,
    // which then covers them together.
    static void Changed() {
        FrameBroadcastMessage(UI_MSG_OBSERVE_MATCHES_CHANGED, nullptr, nullptr);
        FrameUpdatePositions();
    }
    // Gives 0 if the view doesn't answer, because page is set before the message is sent.
    static u32 Page(u32 view) {
        u32 page = 0;
        FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page;
    }
    static u32 Groups(u32 list) { return Page(FrameGetChild(list, OB_LIST_VIEW)); }
    // Walks the groups in the order shown: the first item, then the one after each code, until the
    // item comes back as 0.
    static std::vector<u32> GroupCodes(u32 list) {
        std::vector<u32> codes;
        const u32 groups = Groups(list);
        u32 item = 0, code = 0;
        CtlFrameListGetItem(groups, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            CtlFrameListGetItem(groups, CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return codes;
    }
    // The name is asked for twice with a tenth of a second between, because the text may not be
    // decoded yet at the first request. The result is read after the second.
    static std::string GroupName(u32 list, u32 code) {
        TArray<wchar> name;
        FrameSendMessage(CtlFrameListGetItemFrameId(Groups(list), code), OB_GROUP_MSG_GET_NAME, nullptr, &name);
        Step(0.1f);
        FrameSendMessage(CtlFrameListGetItemFrameId(Groups(list), code), OB_GROUP_MSG_GET_NAME, nullptr, &name);
        return Narrow(name.Count() ? name.Ptr() : u"");
    }
    // Finds a game's entry frame through its group, or gives 0 if the list has no such group. Game
    // 20 of category 1, for example, is Entry(list, 7, 20).
    static u32 Entry(u32 list, u32 group, u32 key) {
        const u32 g = CtlFrameListGetItemFrameId(Groups(list), group);
        return g ? CtlFrameListGetItemFrameId(FrameGetChild(g, OB_GROUP_ENTRIES), key) : 0;
    }
    // Sends the mouse press straight to the entry's frame, so neither the pointer's position on
    // the screen nor a covering frame matters. The second field tells a double click from a single
    // one.
    static void Click(u32 entry, bool twice = false) {
        FrameMouseMsg mouse{0, twice ? 1u : 0u, 5, 5, 1, 1, 0};
        FrameMsgSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // Hands over the notes and leaves the record empty, so each call reports what came since the
    // one before. A bare Notes() throws away earlier ones.
    static std::vector<std::string> Notes() {
        std::vector<std::string> notes;
        notes.swap(s_heardNotes);
        return notes;
    }
    // Reading a label moves time on by 0.05 s to let its text decode. Tests that count seconds
    // have to allow for each read.
    static std::string Text(u32 frame) {
        Step(0.05f);
        TArray<wchar> decoded;
        CtlTextGetDecodedText(frame, &decoded);
        return Narrow(decoded.Count() ? decoded.Ptr() : u"");
    }
    u32 m_parent = 0;
};

TEST_F(ObserveTest, GroupsNamesAndOrder) {
    AddGame(1, 0, 0);   // group 10, named by text 2670 with the number 0
    AddGame(2, 12, 0);  // category 10 or more: group 13
    AddGame(3, 9, 0);   // group 1
    AddGame(4, 0, 2);   // a special event: group 0
    const u32 list = Make(ObGameListProc);
    for (auto &g : State().observe.games) FrameSendMessage(list, OB_LIST_MSG_ADD, &g, nullptr);
    // The games were added in the order of groups 10, 13, 1 and 0, so the sorted result shows that
    // the group's number sets the order, not arrival.
    EXPECT_EQ(GroupCodes(list), (std::vector<u32>{0, 1, 10, 13}));
    EXPECT_EQ(GroupName(list, 10), "Game type 0");
    EXPECT_EQ(GroupName(list, 0), "Special Events");
    EXPECT_NE(Entry(list, 10, 1), 0u);
    EXPECT_NE(Entry(list, 13, 2), 0u);
    // The last game of a group takes the group with it.
    FrameSendMessage(list, OB_LIST_MSG_REMOVE, (void *)(unsigned_ptr)2, nullptr);
    EXPECT_EQ(GroupCodes(list), (std::vector<u32>{0, 1, 10}));
}

TEST_F(ObserveTest, SelectionAcrossGroupsAndTheFirstOfACollapsedGroup) {
    PrefSetFlag(OB_GROUP_PREF_FIRST + 1, 1); // group 1 starts collapsed
    // Category 9 puts games 10 and 11 in group 1, category 1 puts game 20 in group 7. Game 10 is
    // added first but has run 30 minutes against 10, so sorting by minutes puts 11 ahead.
    AddGame(10, 9, 0, 30);
    AddGame(11, 9, 0, 10);
    AddGame(20, 1, 0, 5);
    const u32 list = Make(ObGameListProc);
    for (auto &g : State().observe.games) FrameSendMessage(list, OB_LIST_MSG_ADD, &g, nullptr);
    // 74 takes the first group even collapsed, and its first entry by minutes.
    u32 key = 0;
    FrameSendMessage(list, OB_LIST_MSG_SELECT_FIRST, nullptr, &key);
    EXPECT_EQ(key, 11u);
    const u32 group1 = CtlFrameListGetItemFrameId(Groups(list), 1);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(group1, OB_GROUP_ENTRIES)));
    TArray<u32> collapsed;
    ObKeyQuery query{OB_KEYS_COLLAPSED, &collapsed};
    FrameSendMessage(list, OB_LIST_MSG_COLLECT, &query, nullptr);
    // The keys come in entry order. Game 20 is missing because its group is expanded.
    EXPECT_EQ(Keys(collapsed), (std::vector<u32>{11, 10}));
    // Drops the note from selecting the first game, so that the next comparison holds the click's
    // note alone.
    Notes();
    // Selecting in another group clears the previous group's selection.
    Click(Entry(list, 7, 20));
    EXPECT_EQ(Notes(), std::vector<std::string>{"8 20"});
    // Starts at 99 so that the 0 expected below has to be the group's own answer.
    u32 selected = 99;
    FrameSendMessage(group1, OB_GROUP_MSG_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 0u);
    // A double click asks the browser to observe.
    Click(Entry(list, 7, 20), true);
    auto notes = Notes();
    // Searched for instead of compared whole, because the second click may also report a
    // selection.
    EXPECT_NE(std::find(notes.begin(), notes.end(), "7 0"), notes.end());
    // Removing the selected game clears the selection and tells the parent.
    FrameSendMessage(list, OB_LIST_MSG_REMOVE, (void *)(unsigned_ptr)20, nullptr);
    // Key 0 in the selection note means that nothing is selected any more.
    EXPECT_EQ(Notes(), std::vector<std::string>{"8 0"});
}

TEST_F(ObserveTest, TheCardsTimeStepsInWholeMinutesAtMostEveryThirtySeconds) {
    AddGame(1, 2, 0, 7);
    const u32 list = Make(ObGameListProc);
    FrameSendMessage(list, OB_LIST_MSG_ADD, &State().observe.games[0], nullptr);
    u32 key = 0;
    FrameSendMessage(list, OB_LIST_MSG_SELECT_FIRST, nullptr, &key);
    const u32 card = FrameGetChild(list, OB_LIST_CARD);
    const u32 time = FrameGetChildByName(card, u"TxtTime");
    ASSERT_NE(time, 0u);
    EXPECT_EQ(Text(time), "Running for 7 minutes");
    // The ticks end at about 29, 31 and 61 seconds, plus 0.05 s for each Text. The timer's first
    // round at 30 s finds half a minute gone and keeps 7; the second finds a whole minute and
    // shows 8.
    Tick(29);
    EXPECT_EQ(Text(time), "Running for 7 minutes");
    Tick(2); // the 30 s timer: not a minute yet
    EXPECT_EQ(Text(time), "Running for 7 minutes");
    Tick(30); // the next one: a minute passed
    EXPECT_EQ(Text(time), "Running for 8 minutes");
    // A card taller than half the list is hidden.
    FrameSetPosition(list, {0, 0}, {400, 150});
    FrameUpdatePositions();
    // Half the list is 75 high here and 250 after it grows back, and the card's height lies
    // between the two.
    EXPECT_FALSE(FrameIsShown(card));
    FrameSetPosition(list, {0, 0}, {400, 500});
    FrameUpdatePositions();
    EXPECT_TRUE(FrameIsShown(card));
}

// Browser() has to come first in a test, since Child() and ObserveEnabled() look inside the frame
// it stores in m_browser.
class BrowserTest : public ObserveTest {
protected:
    u32 Browser() {
        m_browser = Make(ObGameSelectProc);
        return m_browser;
    }
    u32 Child(u32 code) const { return FrameGetChild(m_browser, code); }
    bool ObserveEnabled() const { return FrameIsEnabled(Child(OB_SELECT_OBSERVE)); }
    // The observe requests among the calls (the refresh timer's requests left out).
    static std::vector<std::string> Requests() {
        std::vector<std::string> requests;
        // Reading the calls also empties their record, so the refreshes skipped here are gone for
        // later checks. Searching backwards from position 0 can match just at the start, which
        // makes this a prefix test.
        for (const std::string &call : Calls())
            if (call.rfind("MissionCliObserveRequest", 0) == 0) requests.push_back(call);
        return requests;
    }
    u32 m_browser = 0;
};

TEST_F(BrowserTest, NoGamesShowsTheTextAndNothingToObserve) {
    Browser();
    // Creating the browser sends one refresh at once, before the timer's first round.
    EXPECT_EQ(Calls(), std::vector<std::string>{"MissionCliObserveRefresh"});
    Changed();
    EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_LIST)));
    EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_EMPTY)));
    EXPECT_FALSE(ObserveEnabled());
    // The press goes to the button as a message although it is disabled, and still no request may
    // follow.
    FrameSendMessage(Child(OB_SELECT_OBSERVE), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_TRUE(Calls().empty());
    // The refresh timer asks again every 15 s.
    Tick(15.1f);
    EXPECT_EQ(Calls(), std::vector<std::string>{"MissionCliObserveRefresh"});
}

TEST_F(BrowserTest, TheSelectionFollowsTheTableAndObservingWaitsForTheAnswer) {
    AddGame(30, 2, 0, 4);
    AddGame(40, 9, 0, 6);
    Browser();
    Changed();
    EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_LIST)));
    EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_EMPTY)));
    // 40 is selected although it was added second: category 9 is group 1 and category 2 is group
    // 3.
    EXPECT_TRUE(ObserveEnabled());
    Calls();
    // The selected game (the first of the lowest group) leaves: the first game is selected at once.
    RemoveGame(40);
    AddGame(50, 9, 0, 1);
    Changed();
    FrameSendMessage(Child(OB_SELECT_OBSERVE), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    // The request names the selected game, which proves that the selection moved from 40 to 50,
    // now the first of group 1, and not to 30.
    EXPECT_EQ(Calls(), std::vector<std::string>{"MissionCliObserveRequest 50"});
    EXPECT_FALSE(ObserveEnabled()) << "pending";
    // Selecting another game while pending leaves the button off; the answer ends the wait.
    const u32 list = Child(OB_SELECT_LIST);
    Click(Entry(list, 3, 30));
    EXPECT_FALSE(ObserveEnabled());
    FrameBroadcastMessage(UI_MSG_OBSERVE_10B, nullptr, nullptr);
    EXPECT_TRUE(ObserveEnabled());
    // A double click observes.
    Click(Entry(list, 3, 30), true);
    EXPECT_EQ(Calls(), std::vector<std::string>{"MissionCliObserveRequest 30"});
}

TEST_F(BrowserTest, TheCountdownShowsFifteenToOneAndSwitchesAtZero) {
    AddGame(30, 2);
    Browser();
    Changed();
    const u32 panel = Child(OB_SELECT_AUTO);
    FrameSendMessage(FrameGetChild(panel, OB_AUTO_CHECK), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(PrefGetFlag(OB_PREF_AUTO_SWITCH), 1u);
    const u32 label = FrameGetChild(panel, OB_AUTO_COUNTDOWN);
    ASSERT_NE(label, 0u);
    // Text after << is evaluated just on failure, so a passing check reads the label once and
    // costs 0.05 s, not twice that.
    EXPECT_NE(Text(label).find("15"), std::string::npos) << Text(label);
    Calls();
    // Text() lets a twentieth of a second pass each time it reads the label.
    for (int i = 0; i < 14; ++i) Step(1);
    // About 14.1 s have passed. The 0.9 s left are rounded up to 1, so the label doesn't show zero
    // before the switch happens.
    EXPECT_NE(Text(label).find(":01"), std::string::npos) << Text(label);
    // Requests() and not Calls(), because the browser's 15 s refresh falls into this stretch and
    // would be counted too.
    EXPECT_TRUE(Requests().empty());
    Step(1);
    EXPECT_EQ(Requests(), std::vector<std::string>{"MissionCliObserveRequest 30"});
    // The only game was picked last: the next countdown finds nothing and starts again.
    FrameBroadcastMessage(UI_MSG_OBSERVE_10B, nullptr, nullptr);
    FrameSendMessage(panel, OB_AUTO_MSG_RESTART, nullptr, nullptr);
    // 16 s carry the new countdown past zero. The rotation holds 30 alone and picked it last, so
    // Pick gives 0 and no request goes out.
    for (int i = 0; i < 16; ++i) Step(1);
    EXPECT_TRUE(Requests().empty());
    EXPECT_NE(FrameGetChild(panel, OB_AUTO_COUNTDOWN), 0u);
    // Cleared: the label goes and the preference with it.
    FrameSendMessage(FrameGetChild(panel, OB_AUTO_CHECK), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(panel, OB_AUTO_COUNTDOWN), 0u);
    EXPECT_EQ(PrefGetFlag(OB_PREF_AUTO_SWITCH), 0u);
}

// The camera toggle counts as on when its preference is set and the camera mode has been
// requested; either one alone leaves it off.
TEST_F(ObserveTest, HudTogglesFollowThePreferencesAndTheCamera) {
    struct Case {
        const char *what;
        u32 pref;
        bool modeRequested;
        u32 checked;
    };
    const Case cases[] = {
        {"preference 24 without mode 8", 1, false, 0},
        {"mode 8 without preference 24", 0, true, 0},
        {"both", 1, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Preference and mode are put in place before the panel is made, so the check reads the
        // state the panel starts with.
        PrefSetFlag(OB_PREF_AUTO_CAMERA, c.pref);
        State().observe.cameraModes.clear();
        if (c.modeRequested) State().observe.cameraModes.insert(OB_CAMERA_MODE);
        const u32 toggles = Make(ObObserveAutoProc, {130, 60});
        // 9 is neither state of the toggle, so a message left unanswered can't pass for either.
        u32 on = 9;
        FrameSendMessage(FrameGetChild(toggles, OB_TOGGLE_CAMERA), CTL_BTN_MSG_IS_CHECKED, nullptr, &on);
        EXPECT_EQ(on, c.checked);
        FrameDestroy(toggles);
    }
    // Both conditions start off, so the first press below turns the toggle on and the second turns
    // it off again.
    PrefSetFlag(OB_PREF_AUTO_CAMERA, 0);
    State().observe.cameraModes.clear();
    const u32 toggles = Make(ObObserveAutoProc, {130, 60});
    // Forgets the calls made so far, so that the comparisons below hold what each press causes, in
    // its order.
    Calls();
    FrameSendMessage(FrameGetChild(toggles, OB_TOGGLE_CAMERA), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendOut30 1", "GmCamSetMode 8 1"}));
    EXPECT_EQ(PrefGetFlag(OB_PREF_AUTO_CAMERA), 1u);
    FrameSendMessage(FrameGetChild(toggles, OB_TOGGLE_CAMERA), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliSendOut30 0", "GmCamSetMode 8 0"}));
    FrameSendMessage(FrameGetChild(toggles, OB_TOGGLE_HIDE_UI), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(PrefGetFlag(OB_PREF_HIDE_UI), 1u);
    // 130 wide inside the highlight's insets.
    const FrameVec2 size = FrameMeasure(toggles, {500, 500});
    const FrameInsets insets = FrameGetInsets(toggles);
    // FrameMeasure gives the outer size, so the insets on both sides come off before the width is
    // compared.
    EXPECT_EQ(size.x - insets.x0 - insets.x1, 130.f);
}

// The browser on the software device with the kit's art: two groups of games, each entry with its map's
// icon, and the card of the selected game. TN_UI_PICTURES=folder keeps it.
TEST_F(BrowserTest, PictureShowsTwoGroupsAndTheCard) {
    AddGame(30, 2, 0, 4);
    AddGame(31, 2, 0, 9);
    AddGame(40, 9, 0, 6);
    Browser();
    // The browser fills the whole test screen so that the entries lie inside the pixels read back
    // below.
    FrameSetPosition(m_browser, {0, 0}, {WIDTH, HEIGHT});
    FrameUpdatePositions();
    Changed();
    // Several short frames give text and art that aren't ready in the first one time to appear
    // before the pixels are read.
    for (int i = 0; i < 4; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "observe_select");
    const u32 list = Child(OB_SELECT_LIST);
    EXPECT_EQ(GroupCodes(list), (std::vector<u32>{1, 3}));
    for (auto [group, key] : {std::pair<u32, u32>{1, 40}, {3, 30}, {3, 31}}) {
        const u32 icon = FrameGetChildByName(Entry(list, group, key), u"Icon");
        ASSERT_NE(icon, 0u) << key;
        const FrameRect r = FrameGetFrameRect(icon);
        // Has to hold before sampling: a negative coordinate cast to u32 would become a huge index
        // into the pixels.
        ASSERT_TRUE(r.x0 >= 0 && r.x1 < WIDTH && r.y0 >= 0 && r.y1 < HEIGHT) << key << ": " << r.x0 << " " << r.y0;
        // Map 75 shows icon 3: the fourth 24 x 24 cell of the art's first row.
        const u32 seen = PixelAt(px, (u32)((r.x0 + r.x1) / 2), (u32)((r.y0 + r.y1) / 2));
        // Both samples are cell centres: column 3 * 24 + 12 = 84 and row 12 in the art, against
        // the middle of the icon on the screen.
        EXPECT_TRUE(Near(seen, ArtColor(158156, 3 * 24 + 12, 12)))
            << key << std::hex << " " << seen << " " << ArtColor(158156, 3 * 24 + 12, 12) << " " << ArtColor(158156, 3 * 24 + 12, 128 - 12);
    }
    const u32 card = FrameGetChild(list, OB_LIST_CARD);
    EXPECT_TRUE(FrameIsShown(card));
    EXPECT_TRUE(FrameIsShown(FrameGetChildByName(card, u"TxtTeam1")));
}

// Whether a context exists is shared by the whole program. The test expects none at the start and
// leaves none behind.
TEST(ObContext, OneContextAtATime) {
    EXPECT_FALSE(ObContextExists());
    ObContextCreate();
    EXPECT_TRUE(ObContextExists());
    ObContextReset();
    ObContextDestroy();
    EXPECT_FALSE(ObContextExists());
    ObContextDestroy(); // no context: nothing
}

} // namespace obgame_test
