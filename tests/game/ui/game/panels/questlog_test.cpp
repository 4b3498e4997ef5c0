// The quest log on the HUD bench's stand-in of the game view: the objectives parser, entries added,
// selected, made active and removed with their groups, group collapse kept across openings, the initial
// selection, the guide and group order, the abandon button's rules and its request, and the details page.
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/cli/chcliquest.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/panels/quest.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace questlog_test {

// One row of the parser's table: the text to cut, and for each expected line its characters and
// its completed value, 0 or 1, in the order they stand in the text.
struct ParseCase {
    const char16_t *text;
    std::vector<std::pair<std::u16string, u32>> lines;
};

// A mark opens a line and gives its completed value, {s} for 0 and {sc} for 1; text ahead of the
// first mark counts as 0. Marks with nothing behind them give no line, so "{s}{s}x" yields only x.
// A brace that is no mark stays in the text but still starts a new line: "a{b" becomes "a" and
// "{b".
TEST(QuestObjectivesTest, MarksCutTheTextIntoLines) {
    const ParseCase cases[] = {
        {u"{s}a{sc}b", {{u"a", 0}, {u"b", 1}}},
        {u"x", {{u"x", 0}}},
        {u"{s}{s}x", {{u"x", 0}}},
        {u"a{b", {{u"a", 0}, {u"{b", 0}}},
        {u"a{s}", {{u"a", 0}}},
        {u"{sc}done{s}", {{u"done", 1}}},
        {u"", {}},
        {u"lead{s}next", {{u"lead", 0}, {u"next", 0}}},
    };
    for (const ParseCase &c : cases) {
        TArray<QuestObjective> objectives;
        QuestParseObjectives(c.text, &objectives);
        // Fatal on a mismatch, because the loop below indexes c.lines with the parser's count and
        // would otherwise read past its end.
        ASSERT_EQ(objectives.Count(), c.lines.size())
            << (const char *)std::string(c.text, c.text + StrLen(c.text)).c_str();
        for (u32 i = 0; i < objectives.Count(); ++i) {
            // An objective is an offset and a length into the source text, so it means something
            // only together with that text.
            EXPECT_EQ(std::u16string(c.text + objectives[i].first, objectives[i].chars), c.lines[i].first);
            EXPECT_EQ(objectives[i].completed, c.lines[i].second);
        }
    }
}

// Copies the encoded text up to its terminator, so the state can keep it without depending on how
// long the encoder's own result lives.
std::u16string CodedLiteral(const wchar *plain) {
    const TextCoded *coded = TextEncode(8, {TextParamText(7, plain)});
    return std::u16string(coded, coded + StrLen(coded));
}

class QuestLogTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here before State() is touched.
        if (HasFatalFailure()) return;
        // The default map kind is the one in which an ordinary quest can be abandoned; the abandon
        // test changes it to see the button disabled.
        State().mapKind = MISSION_MAP_OUTPOST;
    }
    void TearDown() override {
        // The log goes before the base fixture is torn down. m_log is 0 if the test never opened a
        // log or closed it itself.
        if (m_log && FrameIsValid(m_log)) FrameDestroy(m_log);
        HudTest::TearDown();
    }

    // Changes the state only. A log that is already open learns of the quest from a
    // UI_MSG_QUEST_ADDED broadcast, which has to come after this call. A null group is stored as
    // an empty name.
    void AddQuest(u32 id, const wchar *name, const wchar *group, u32 flags = 0) {
        State().quests.push_back({id, CodedLiteral(name)});
        State().questInfo[id].group = group ? CodedLiteral(group) : std::u16string();
        State().questInfo[id].flags = flags;
    }

    // What the log selects at first depends on the state at this moment, so quests, the active
    // quest and mission objectives are set beforehand. Call CloseLog before opening again: m_log
    // is overwritten, and TearDown destroys only the frame it holds.
    u32 OpenLog() {
        m_log = FrameCreate(m_host.View(), 0, 200, QuestLogProc, nullptr, u"Quest");
        FrameSetPosition(m_log, {10, 10}, {380, 280});
        FrameUpdatePositions();
        return m_log;
    }
    void CloseLog() {
        FrameDestroy(m_log);
        m_log = 0;
    }

    u32 ListView() const { return FrameGetChild(m_log, QUEST_LOG_CHILD_LIST); }
    // Looked up afresh on every call, since the frames below the log are replaced when it is
    // closed and reopened.
    u32 Groups() const { return FrameGetChild(CtlViewGetPage(ListView()), 0); }
    u32 GroupCount() const {
        u32 n = 0;
        // Relation 1 yields the first child and 5 the next sibling; a result of 0 ends the walk.
        for (u32 g = FrameGetRelative(Groups(), 1, 0); g; g = FrameGetRelative(Groups(), 5, g)) ++n;
        return n;
    }
    // The groups' kinds in list order.
    std::vector<u32> Kinds() const {
        std::vector<u32> kinds;
        for (u32 g = FrameGetRelative(Groups(), 1, 0); g; g = FrameGetRelative(Groups(), 5, g)) {
            u32 kind = 0;
            FrameSendMessage(g, QUEST_GROUP_MSG_GET_KIND, nullptr, &kind);
            kinds.push_back(kind);
        }
        return kinds;
    }
    QuestTag Selected() const {
        // Stays at this value if the list writes no tag, which then reads as nothing selected.
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMessage(ListView(), QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        return tag;
    }
    QuestTag Shown() const {
        QuestTag tag = QUEST_TAG_NONE;
        const u32 details = FrameGetChild(m_log, QUEST_LOG_CHILD_DETAILS);
        // The details view is asked only while it has a page; without one the result is
        // QUEST_TAG_NONE.
        if (CtlViewGetPage(details)) FrameSendMessage(details, QUEST_PAGE_MSG_GET_TAG, nullptr, &tag);
        return tag;
    }
    // Both indices count from 0 in list order, so EntryOf(3, 1) is the second entry of the fourth
    // group. An index past the end gives 0. In a group, child 0 is the header and child 1 the list
    // of entries.
    u32 EntryOf(u32 groupIndex, u32 entryIndex) const {
        u32 g = FrameGetRelative(Groups(), 1, 0);
        for (u32 i = 0; g && i < groupIndex; ++i) g = FrameGetRelative(Groups(), 5, g);
        if (!g) return 0;
        const u32 list = FrameGetChild(g, 1);
        u32 e = FrameGetRelative(list, 1, 0);
        for (u32 i = 0; e && i < entryIndex; ++i) e = FrameGetRelative(list, 5, e);
        return e;
    }
    static QuestTag TagOfEntry(u32 entry) {
        QuestTag tag = QUEST_TAG_NONE;
        FrameSendMessage(entry, QUEST_ENTRY_MSG_GET_TAG, nullptr, &tag);
        return tag;
    }
    // For messages whose payload is a single id. The pointer sent is to this function's parameter,
    // so it is good only during the broadcast. Mission messages carry a struct and are broadcast
    // directly.
    static void Broadcast(u32 msg, u32 value) { FrameBroadcastMessage(msg, &value, nullptr); }

    u32 m_log = 0;
};

TEST_F(QuestLogTest, AnAddedQuestIsSelectedActiveAndAskedForItsDetails) {
    AddQuest(5, u"Alpha", u"Ascalon");
    OpenLog();
    // Reading the calls also empties the record, so what opening the log caused is dropped here
    // and only the effects of the added quest are checked.
    Calls();
    AddQuest(9, u"Beta", u"Kryta");
    Broadcast(UI_MSG_QUEST_ADDED, 9);
    EXPECT_EQ(Selected(), (QuestTag{QUEST_TYPE_CHALLENGE, 9}));
    EXPECT_EQ(Shown(), (QuestTag{QUEST_TYPE_CHALLENGE, 9}));
    const std::vector<std::string> calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CharCliQuestSetActive 9"), calls.end());
    // Its details are not known yet: the page asks for them once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CharCliQuestSendChallengeAction 9"), 1);
    // Kryta had no group when the log opened; the new quest brought its own.
    EXPECT_EQ(GroupCount(), 2u);
}

// Quests 5 and 6 share a group and 9 has its own, so the count goes 2, then 1 without 9, still 1
// without 5, and 0 once 6 is gone.
TEST_F(QuestLogTest, RemovingAGroupsLastQuestRemovesTheGroup) {
    AddQuest(5, u"Alpha", u"Ascalon");
    AddQuest(6, u"Gamma", u"Ascalon");
    AddQuest(9, u"Beta", u"Kryta");
    OpenLog();
    ASSERT_EQ(GroupCount(), 2u);
    Broadcast(UI_MSG_QUEST_REMOVED, 9);
    EXPECT_EQ(GroupCount(), 1u);
    Broadcast(UI_MSG_QUEST_REMOVED, 5);
    EXPECT_EQ(GroupCount(), 1u);
    Broadcast(UI_MSG_QUEST_REMOVED, 6);
    EXPECT_EQ(GroupCount(), 0u);
    // An id past the item codes is never listed, nor can it be removed.
    Broadcast(UI_MSG_QUEST_REMOVED, 0x7FFFFFFF);
    AddQuest(0x7FFFFFFF, u"Far", u"Kryta");
    // The state does hold this quest, so a count of 0 means the log itself left it out.
    Broadcast(UI_MSG_QUEST_ADDED, 0x7FFFFFFF);
    EXPECT_EQ(GroupCount(), 0u);
}

// The collapse outlives the log's frames. The group name is used by no other test here, so the
// remembered state cannot disturb their groups.
TEST_F(QuestLogTest, ACollapsedGroupStaysCollapsedWhenTheLogOpensAgain) {
    AddQuest(5, u"Alpha", u"Collapse me");
    OpenLog();
    u32 group = FrameGetRelative(Groups(), 1, 0);
    ASSERT_NE(group, 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(group, 1)));
    FrameNotifyParent(FrameGetChild(group, 0), 6, 0, 0); // the header closed by the user
    EXPECT_FALSE(FrameIsShown(FrameGetChild(group, 1)));
    CloseLog();
    // Reopened on its active quest, the group stays collapsed.
    State().hasActiveQuest = true;
    State().activeQuest = 5;
    // A finite marker position lets the active quest be selected on opening.
    State().activeQuestPosition[0] = 1;
    OpenLog();
    // The old group frame went with the first log, so its id must be fetched again.
    group = FrameGetRelative(Groups(), 1, 0);
    ASSERT_NE(group, 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(group, 1)));
    EXPECT_EQ(Selected(), (QuestTag{QUEST_TYPE_CHALLENGE, 5}));
    // The same header notification with 1 instead of 0 opens the group.
    FrameNotifyParent(FrameGetChild(group, 0), 6, 1, 0);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(group, 1)));
}

// Three openings in order of preference: an active quest with a marker, then a mission, then the
// active quest even without a marker.
TEST_F(QuestLogTest, TheInitialSelection) {
    AddQuest(5, u"Alpha", u"Ascalon");
    State().hasActiveQuest = true;
    State().activeQuest = 5;
    State().activeQuestPosition[0] = 10;
    State().activeQuestPosition[1] = 20;
    OpenLog();
    EXPECT_EQ(Selected(), (QuestTag{QUEST_TYPE_CHALLENGE, 5}));
    CloseLog();
    // Without a marker position, a mission in progress wins.
    State().activeQuestPosition[0] = State().activeQuestPosition[1] = INFINITY;
    State().missionObjectives[3] = {CodedLiteral(u"Hold the gate"), 1};
    OpenLog();
    EXPECT_EQ(Selected().questType, (u32)QUEST_TYPE_MISSION);
    EXPECT_EQ(Shown().questType, (u32)QUEST_TYPE_MISSION);
    CloseLog();
    // Without a mission, the quest (the mission entry's selection cleared the active quest).
    State().missionObjectives.clear();
    EXPECT_FALSE(State().hasActiveQuest);
    // Set again because selecting the mission cleared it. The position is still infinite, so this
    // opening shows that the quest is chosen when no mission competes.
    State().hasActiveQuest = true;
    OpenLog();
    EXPECT_EQ(Selected(), (QuestTag{QUEST_TYPE_CHALLENGE, 5}));
}

// Zebra comes after Apple both by name and by order of adding, so only its guide flag can put it
// first.
TEST_F(QuestLogTest, GuideQuestsLeadTheirGroupAndGroupsFollowTheirKind) {
    AddQuest(5, u"Apple", u"Ascalon");
    AddQuest(6, u"Zebra", u"Ascalon", QUEST_FLAG_GUIDE);
    AddQuest(7, u"Mine", nullptr, QUEST_FLAG_MAP_GROUP);
    AddQuest(8, u"Prime", nullptr, QUEST_FLAG_PRIMARY_GROUP);
    AddQuest(9, u"Titled", u"Kryta", QUEST_FLAG_TITLED_GROUP);
    OpenLog();
    Step(0.1f);
    // The Ascalon group was added first but has kind 3 and so comes last, which is why its entries
    // are read at group index 3 below.
    EXPECT_EQ(Kinds(), (std::vector<u32>{0, 1, 2, 3}));
    EXPECT_EQ(TagOfEntry(EntryOf(3, 0)), (QuestTag{QUEST_TYPE_CHALLENGE, 6}));
    EXPECT_EQ(TagOfEntry(EntryOf(3, 1)), (QuestTag{QUEST_TYPE_CHALLENGE, 5}));
}

TEST_F(QuestLogTest, TheAbandonButtonsRulesAndRequest) {
    AddQuest(5, u"Alpha", u"Ascalon");
    AddQuest(6, u"Bound", u"Ascalon", QUEST_FLAG_NO_ABANDON);
    AddQuest(7, u"Here", nullptr, QUEST_FLAG_MAP_GROUP);
    OpenLog();
    const u32 button = FrameGetChild(m_log, QUEST_LOG_CHILD_ABANDON);
    // Nothing selected: hidden.
    EXPECT_FALSE(FrameIsShown(button));
    // The last two members are the expected button state; enabled is checked only where the button
    // is shown.
    struct Case {
        u32 quest, mapKind;
        bool shown, enabled;
    } cases[] = {{5, MISSION_MAP_OUTPOST, true, true},
                 {6, MISSION_MAP_OUTPOST, true, false},
                 {7, MISSION_MAP_OUTPOST, false, false},
                 {5, 1, true, false}};
    for (const Case &c : cases) {
        // Set before the broadcast, as the button is brought up to date when the message arrives.
        // The message also selects the quest: nothing was selected before the loop.
        State().mapKind = c.mapKind;
        Broadcast(UI_MSG_QUEST_CHANGED, c.quest);
        EXPECT_EQ(FrameIsShown(button), c.shown) << c.quest;
        if (c.shown) EXPECT_EQ(FrameIsEnabled(button), c.enabled) << c.quest;
    }
    // The last case left a map kind that disables the button.
    State().mapKind = MISSION_MAP_OUTPOST;
    Broadcast(UI_MSG_QUEST_CHANGED, 5);
    Calls();
    FrameNotifyParent(button, 6, 0, 0);
    const u32 confirm = FrameGetChild(m_log, QUEST_LOG_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BTN_5, 0, 0);
    // The whole record is compared: confirming sends exactly one request, and nothing else was
    // called since the record was emptied.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CharCliQuestSendLogAction 5"}));
    // A confirmation about a quest that goes away closes.
    FrameNotifyParent(button, 6, 0, 0);
    ASSERT_NE(FrameGetChild(m_log, QUEST_LOG_CHILD_CONFIRM), 0u);
    // The quest is still in the state; the message alone closes the confirmation.
    Broadcast(UI_MSG_QUEST_REMOVED, 5);
    EXPECT_EQ(FrameGetChild(m_log, QUEST_LOG_CHILD_CONFIRM), 0u);
}

TEST_F(QuestLogTest, TheDetailsPageFillsWhenTheDetailsArrive) {
    AddQuest(5, u"Alpha", u"Ascalon");
    State().hasActiveQuest = true;
    State().activeQuest = 5;
    State().activeQuestPosition[0] = 1;
    OpenLog();
    const u32 page = CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_CHILD_DETAILS));
    ASSERT_NE(page, 0u);
    const u32 objectives = FrameGetChild(page, QUEST_PAGE_CHILD_OBJECTIVES);
    EXPECT_TRUE(CtlFrameListIsEmpty(objectives));
    // Told of details the client does not hold yet: the page stays empty.
    Broadcast(UI_MSG_CHALLENGE_DESC_CHANGED, 5);
    // Nothing must appear, so all the steps are run; the later loop, which waits for lines, stops
    // as soon as there are some.
    for (int i = 0; i < 4; ++i) Step(0.05f);
    EXPECT_TRUE(CtlFrameListIsEmpty(objectives));
    State().questInfo[5].details = true;
    State().questInfo[5].description = CodedLiteral(u"Find the sword.");
    // Parses into two lines, items 0 and 1, so item 2 must not exist.
    State().questInfo[5].objectives = CodedLiteral(u"{s}Find it{sc}Bring it back");
    Broadcast(UI_MSG_CHALLENGE_DESC_CHANGED, 5);
    for (int i = 0; i < 4 && CtlFrameListIsEmpty(objectives); ++i) Step(0.05f);
    const u32 first = CtlFrameListGetItemFrameId(objectives, 0),
              second = CtlFrameListGetItemFrameId(objectives, 1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(objectives, 2), 0u);
    // The location line stays hidden without a location or a map.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, QUEST_PAGE_CHILD_LOCATION)));
}

TEST_F(QuestLogTest, TheMissionPageFollowsItsObjectives) {
    State().missionObjectives[3] = {CodedLiteral(u"Hold the gate"), 1};
    OpenLog();
    ASSERT_EQ(Shown().questType, (u32)QUEST_TYPE_MISSION);
    const u32 page = CtlViewGetPage(FrameGetChild(m_log, QUEST_LOG_CHILD_DETAILS));
    const u32 lines = CtlViewGetPage(FrameGetChild(page, 0));
    // Items are keyed by the objective's id, not by position: the only line so far is item 3.
    ASSERT_NE(CtlFrameListGetItemFrameId(lines, 3), 0u);
    // Kept in a local because the message holds only a pointer to the characters.
    const std::u16string text = CodedLiteral(u"Escort the caravan");
    GameMsgQuestMission added{4, 0, text.c_str()};
    FrameBroadcastMessage(UI_MSG_QUEST_MISSION_ADDED, &added, nullptr);
    const u32 line = CtlFrameListGetItemFrameId(lines, 4);
    ASSERT_NE(line, 0u);
    // No bullet without flag 0x1.
    EXPECT_EQ(FrameGetChild(line, QUEST_TASK_CHILD_BULLET), 0u);
    EXPECT_NE(FrameGetChild(CtlFrameListGetItemFrameId(lines, 3), QUEST_TASK_CHILD_BULLET), 0u);
    // An objective without text is not listed.
    GameMsgQuestMission empty{5, 1, u""};
    FrameBroadcastMessage(UI_MSG_QUEST_MISSION_ADDED, &empty, nullptr);
    EXPECT_EQ(CtlFrameListGetItemFrameId(lines, 5), 0u);
}

TEST_F(QuestLogTest, APictureOfTheLogWithItsSelectedEntry) {
    AddQuest(5, u"Alpha", u"Ascalon");
    AddQuest(6, u"Beta", u"Ascalon");
    State().hasActiveQuest = true;
    State().activeQuest = 6;
    State().activeQuestPosition[0] = 1;
    OpenLog();
    // Several frames are run and drawn before the pixels are read.
    for (int i = 0; i < 3; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "quest_log");
    // Found by tag, so the test does not depend on how the two entries are sorted.
    u32 selected = 0;
    for (u32 i = 0; i < 2; ++i)
        if (TagOfEntry(EntryOf(0, i)) == (QuestTag{QUEST_TYPE_CHALLENGE, 6})) selected = EntryOf(0, i);
    ASSERT_NE(selected, 0u);
    // The selected entry wears the selection frame: its left edge part at the entry's middle.
    const FrameRect r = FrameGetFrameRect(selected);
    // Samples one pixel in from the left edge, halfway between y0 and y1.
    EXPECT_TRUE(Near(PixelAt(px, (u32)r.x0 + 1, (u32)((r.y0 + r.y1) / 2)), GridColor(122681, 0, 1)));
}

} // namespace questlog_test
