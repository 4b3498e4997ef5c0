// The attribute tooltip, the attribute list and its point buttons, the attributes window's experience bar
// and remembered page, the faction rows and the title page's order, progress and check buttons.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constattrib.h"
#include "game/const/consttitletier.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/game/panels/attrib.h"
#include "tests/game/ui/game/hud/hudtestutil.h"
#include "tests/game/ui/game/panels/guildtestutil.h"

#include <gtest/gtest.h>

#include <map>

namespace attrib_test {

using paneltest::Describe;

// Checks the attribute panel code against a fake character client. The fixture swaps in a copy of
// the client's procedure table whose replaced entries read the containers below, and each raise,
// lower or title request is logged as a string instead of being sent. Tests fill the containers,
// create a list, page or window frame, and change its state through broadcast messages. They then
// inspect child frames, computed values and the log. Changing a container does not notify a frame,
// so a test that edits data after creation also broadcasts the matching message.
constexpr u32 AGENT = 11;

std::map<u32, CharAttrib> s_attribs;
std::vector<u32> s_order;
i32 s_points = 0;
std::map<u32, CharTitle> s_titles;
u32 s_displayedTier = 0;
std::map<u32, i32> s_stats;
// Requests in the order they were made, as "raise 4", "lower 4", "86 3" or "87". Tests compare the
// whole vector, so an extra or repeated request fails them too.
std::vector<std::string> s_requests;

// The table that was registered before Install; TearDown puts it back.
const GameCharCliProcs *s_before;
// Has static storage because its address is handed to the seam and must stay valid after Install
// returns.
GameCharCliProcs s_char;

// Copies the current table first and then overrides single entries, so calls that are not replaced
// still reach the previous procedures. The lambdas capture nothing, as conversion to plain
// function pointers requires, which is why their data lives at namespace scope.
void Install() {
    s_before = g_gameCharCliSeam.Get();
    s_char = *s_before;
    s_char.charCliAgentGetAttributeRecord = [](u32 agent, u32 attribute) -> const CharAttrib * {
        auto it = s_attribs.find(attribute);
        return agent == AGENT && it != s_attribs.end() ? &it->second : nullptr;
    };
    s_char.charCliAgentGetAttributePoints = [](u32 agent) -> i32 { return agent == AGENT ? s_points : 0; };
    s_char.charCliAgentEnumAttributes = [](u32 agent, u32 *cursor, u32 *attribute, u32 *rank) {
        // The cursor is an index into s_order, advanced once per returned attribute. The order
        // therefore comes from s_order and not from the sorted map, and a test must fill both.
        if (agent != AGENT || *cursor >= s_order.size()) return false;
        *attribute = s_order[(*cursor)++];
        *rank = 0;
        return true;
    };
    s_char.charCliAttribRaise = [](u32 agent, u32 a) { s_requests.push_back("raise " + std::to_string(a)); };
    s_char.charCliAttribLower = [](u32 agent, u32 a) { s_requests.push_back("lower " + std::to_string(a)); };
    s_char.charCliTitleEnum = [](u32 cursor) -> i32 {
        // Gives the first title id at or above the cursor, or -1 past the last. With titles 3 and
        // 5, cursor 0 gives 3, cursor 4 gives 5 and cursor 6 gives -1.
        auto it = s_titles.lower_bound(cursor);
        return it == s_titles.end() ? -1 : (i32)it->first;
    };
    s_char.charCliTitleGet = [](u32 t) -> const CharTitle * {
        auto it = s_titles.find(t);
        return it == s_titles.end() ? nullptr : &it->second;
    };
    // Ignores which value is asked for and answers the displayed tier every time.
    s_char.charCliPlayerGetValue = [](u32) { return s_displayedTier; };
    s_char.charCliSendTitleOut86 = [](u32 t) { s_requests.push_back("86 " + std::to_string(t)); };
    s_char.charCliSendTitleOut87 = [] { s_requests.push_back("87"); };
    // Looks before indexing, because operator[] on the map would insert an entry for every stat
    // that is merely read.
    s_char.charCliStatGet = [](u32 stat) -> i32 { return s_stats.count(stat) ? s_stats[stat] : 0; };
    g_gameCharCliSeam.Register(&s_char);
}

// Builds a title record with unnamed words left at zero. The next tier is simply tier + 1, even
// where next is 0xFFFFFFFF to mark the top tier.
CharTitle Title(u32 flags, u32 points, u32 tier, u32 start, u32 next, u32 lowest = 0) {
    CharTitle t{};
    t.data[TITLE_WORD_FLAGS] = flags;
    t.data[TITLE_WORD_POINTS] = points;
    t.data[TITLE_WORD_TIER] = tier;
    t.data[TITLE_WORD_TIER_START] = start;
    t.data[TITLE_WORD_NEXT_TIER] = tier + 1;
    t.data[TITLE_WORD_NEXT_POINTS] = next;
    t.data[TITLE_WORD_LOWEST_SHOWN] = lowest;
    return t;
}

// Resets the shared containers before each test, since they are static and would carry over.
// Install runs after the base SetUp so that it copies the table registered by then, and TearDown
// undoes this in reverse order.
class AttribTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be tested
        // for here before going on.
        if (HasFatalFailure()) return;
        s_attribs.clear();
        s_order.clear();
        s_titles.clear();
        s_stats.clear();
        s_requests.clear();
        s_points = 0;
        s_displayedTier = 0;
        Install();
    }
    void TearDown() override {
        g_gameCharCliSeam.Register(s_before);
        HudTest::TearDown();
    }
};

TEST_F(AttribTest, TooltipSections) {
    // The second and third values are the base and the current level, and the last is the cost of
    // the next rank, here 5.
    s_attribs[3] = {3, 3, 3, 2, 5};
    s_points = 3;
    State().mapKind = 1;
    // Built from the same constant table as the tooltip, so the expectation does not hard-code the
    // encoded name.
    const std::string name = "<" + Describe(TextEncodeId(ConstAttribGetNameText(3))) + ">";
    // Level and raise: separated by an empty line; 3 points against a cost of 5 miss 2.
    EXPECT_EQ(Describe(GmTipCharAttribText(AGENT, 3, ATTRIB_TIP_LEVEL | ATTRIB_TIP_RAISE)),
              "707(1:3,2:3,10:" + name + ")|2|2|711(1:5,2:3,3:4,10:" + name + ")|712(10:" + name + ",1:2)");
    // The points now equal the cost, so the 712 part about missing points must disappear while 711
    // stays.
    s_points = 5;
    EXPECT_EQ(Describe(GmTipCharAttribText(AGENT, 3, ATTRIB_TIP_RAISE)), "711(1:5,2:3,3:4,10:" + name + ")");
}

TEST_F(AttribTest, PointButtonsAndLevels) {
    s_attribs[1] = {1, 0, 0, 0, 1};   // base 0: no decrease
    s_attribs[2] = {2, 12, 12, 3, -1}; // highest rank: no increase
    s_attribs[4] = {4, 5, 3, 2, 6};    // lowered by a penalty
    s_order = {1, 2, 4};
    s_points = 5;
    const u32 list = FrameCreate(m_host.View(), 0, 171, AttribListProc, nullptr, nullptr);
    FrameSetPosition(list, {10, 10}, {300, 200});
    FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, (void *)(unsigned_ptr)AGENT, nullptr);
    FrameUpdatePositions();
    // Row ids are kept because later checks compare them and reach the buttons through them.
    const u32 row1 = AttribListGetRow(list, 1), row2 = AttribListGetRow(list, 2), row4 = AttribListGetRow(list, 4);
    ASSERT_TRUE(row1 && row2 && row4);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(row1, ATTRIB_ROW_DEC)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(row2, ATTRIB_ROW_INC)));
    // 5 points against a cost of 6: shown, disabled.
    const u32 inc4 = FrameGetChild(row4, ATTRIB_ROW_INC);
    EXPECT_TRUE(FrameIsShown(inc4));
    // Visibility belongs to the row's child, but the enabled state and the press belong to the
    // button inside it, child 0.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(inc4, 0)));
    // Outside an outpost without PvP rules the decrease button is disabled; in an outpost enabled.
    State().mapKind = 1;
    const u32 dec4 = FrameGetChild(row4, ATTRIB_ROW_DEC);
    GameMsgPair points{AGENT, 5};
    // Setting mapKind alone tells the list nothing; this message makes it evaluate the buttons
    // again. The points stay at 5, so only the map kind differs.
    FrameBroadcastMessage(UI_MSG_ATTRIB_POINTS_CHANGED, &points, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dec4, 0)));
    State().mapKind = 0;
    UiMsgAttribChanged changed{AGENT, 4};
    FrameBroadcastMessage(UI_MSG_ATTRIB_CHANGED, &changed, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dec4, 0)));
    FrameSendMessage(FrameGetChild(dec4, 0), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(s_requests, (std::vector<std::string>{"lower 4"}));
    // Level colours: below the base red, above blue, equal plain; negative levels show 0.
    EXPECT_EQ(AttribLevelColor(3, 5), 0xFFE65046u);
    EXPECT_EQ(AttribLevelColor(6, 5), 0xFF4BB3F6u);
    // The level must count as 0 before it is compared: -2 against base 0 is then equal and plain,
    // not red.
    EXPECT_EQ(AttribLevelColor(-2, 0), 0xFFF0F0F0u);
    // The same agent again does not rebuild; a removed attribute loses its row.
    AttribListSetAgent(list, AGENT);
    EXPECT_EQ(AttribListGetRow(list, 1), row1);
    GameMsgPair removed{AGENT, 1};
    FrameBroadcastMessage(UI_MSG_ATTRIB_REMOVED, &removed, nullptr);
    // The fake still holds and enumerates attribute 1, so the row can only have gone because of
    // the message.
    EXPECT_EQ(AttribListGetRow(list, 1), 0u);
    FrameDestroy(list);
}

// The bar is measured from the start of the current level: 150 between 100 and 300 gives 50 of
// 200. A next threshold of 0xFFFFFFFF means there is no further level and gives a full bar, 1 of
// 1. Experience below the start returns false.
TEST_F(AttribTest, ExperienceBar) {
    u32 maximum = 0, value = 0;
    EXPECT_TRUE(AttribExperienceBar(150, 100, 300, &maximum, &value));
    EXPECT_EQ(maximum, 200u);
    EXPECT_EQ(value, 50u);
    EXPECT_TRUE(AttribExperienceBar(5000, 4000, 0xFFFFFFFF, &maximum, &value));
    EXPECT_EQ(maximum, 1u);
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(AttribExperienceBar(50, 100, 300, &maximum, &value));
}

TEST_F(AttribTest, TitlesSortAndShowProgress) {
    const CharTitle top = Title(0, 5000, 4, 4000, 0xFFFFFFFF);
    const CharTitle ranked = Title(0, 150, 2, 100, 300);
    const CharTitle thousandths = Title(1, 1500, 2, 0, 2000);
    const CharTitle unranked = Title(0, 10, 0, 0, 50);
    const CharTitle atStart = Title(0, 100, 1, 100, 100); // next = start: counts as full
    // A true result means the first title belongs below the second. Higher tiers come first, so
    // tier 4 is not after tier 2.
    EXPECT_FALSE(AttribTitleSortsAfter(top, 4, ranked, 2));
    EXPECT_TRUE(AttribTitleSortsAfter(ranked, 2, top, 4));
    EXPECT_FALSE(AttribTitleSortsAfter(ranked, 2, thousandths, 2));
    EXPECT_TRUE(AttribTitleSortsAfter(unranked, 0, thousandths, 2));
    // Both are tier 1, so progress decides: a full title is not placed after one at 50 of 200. The
    // empty span of atStart, 100 to 100, must not be used as a divisor.
    EXPECT_FALSE(AttribTitleSortsAfter(atStart, 1, Title(0, 150, 1, 100, 300), 1));
    u32 maximum = 0, value = 0;
    AttribTitleProgress(thousandths, &maximum, &value);
    // With flag word 1 the bar is 1000 long instead of the 2000 between start and next, and 1500
    // points fill it.
    EXPECT_EQ(maximum, 1000u);
    EXPECT_EQ(value, 1000u);
    AttribTitleProgress(top, &maximum, &value);
    EXPECT_EQ(maximum, 1u);
    EXPECT_EQ(value, 1u);
    AttribTitleProgress(ranked, &maximum, &value);
    EXPECT_EQ(maximum, 200u);
    EXPECT_EQ(value, 50u);
    // Tiers come from the constant table; past its end there is none.
    EXPECT_NE(ConstTitleTierGet(TITLE_TIERS - 1), nullptr);
    EXPECT_EQ(ConstTitleTierGet(TITLE_TIERS), nullptr);
}

TEST_F(AttribTest, TitleCheckButtonsSendTheDisplayRequests) {
    // Both titles exist before the page is created and no title message follows, so their rows
    // must come from the page's own enumeration.
    s_titles[3] = Title(0, 150, 16, 100, 300);
    s_titles[5] = Title(0, 20, 26, 10, 50, 27); // below its lowest displayable tier
    // Equals the tier of title 3, which is what makes its check button start out checked.
    s_displayedTier = 16;
    const u32 page = FrameCreate(m_host.View(), 0, 172, AttribTitlePageProc, nullptr, nullptr);
    FrameSetPosition(page, {10, 10}, {300, 300});
    FrameUpdatePositions();
    const u32 list = FrameGetChild(page, 0);
    const u32 row3 = CtlFrameListGetItemFrameId(list, 3), row5 = CtlFrameListGetItemFrameId(list, 5);
    ASSERT_TRUE(row3 && row5);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(row5, 0)));
    const u32 check = FrameGetChild(row3, 0);
    u32 checked = 0;
    FrameSendMessage(check, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    FrameSendMessage(check, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    FrameSendMessage(check, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    // The first press clears the checked title and sends 87, which carries no title; the second
    // checks it again and sends 86 with title 3.
    EXPECT_EQ(s_requests, (std::vector<std::string>{"87", "86 3"}));
    // Titles of 48 and up have no row.
    u32 title = 48;
    // The record is present when the message arrives, so the missing row is due to the title's
    // number and not to missing data.
    s_titles[48] = Title(0, 1, 0, 0, 5);
    FrameBroadcastMessage(UI_MSG_TITLE_CHANGED, &title, nullptr);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 48), 0u);
    FrameDestroy(page);
}

TEST_F(AttribTest, FactionTwoAloneIsFirstAndLast) {
    const u32 page = FrameCreate(m_host.View(), 0, 173, AttribFactionPageProc, nullptr, nullptr);
    FrameSetPosition(page, {10, 10}, {300, 300});
    FrameUpdatePositions();
    const u32 list = FrameGetChild(page, 0);
    for (u32 f : {0u, 1u, 3u}) EXPECT_FALSE(CtlFrameListIsItemShown(list, f)) << f;
    const u32 row2 = CtlFrameListGetItemFrameId(list, 2);
    // User data holds position bits: 1 for first, 2 for last, so a lone row has 3.
    EXPECT_EQ(FrameGetUserData(row2), 3u); // first and last
    EXPECT_EQ(FrameGetChild(row2, 0), 0u); // no border
    // One non-zero stat is enough to bring in all three other rows. Row 2 keeps its frame and
    // stays first, but loses the last bit.
    s_stats[4] = 10;
    UiMsgValue stat{4};
    FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, &stat, nullptr);
    for (u32 f : {0u, 1u, 3u}) EXPECT_TRUE(CtlFrameListIsItemShown(list, f)) << f;
    EXPECT_EQ(FrameGetUserData(row2), 1u); // first only
    FrameDestroy(page);
}

TEST_F(AttribTest, TheWindowRemembersItsPage) {
    // Starts from a page other than the one selected below, so that finding 2 later proves it was
    // stored.
    AttributesSetRememberedPage(1);
    u32 window = FrameCreate(m_host.View(), 0, 174, AttributesProc, nullptr, nullptr);
    FrameSetPosition(window, {10, 10}, {400, 500});
    FrameUpdatePositions();
    FrameSendMessage(FrameGetChild(window, 2), CTL_PAGE_MSG_SELECT, (void *)(unsigned_ptr)2, nullptr);
    FrameDestroy(window);
    // Read after the window is destroyed, so the value has to outlive it.
    EXPECT_EQ(AttributesGetRememberedPage(), 2u);
    window = FrameCreate(m_host.View(), 0, 174, AttributesProc, nullptr, nullptr);
    i32 current = -1;
    FrameSendMessage(FrameGetChild(window, 2), CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(current, 2);
    FrameDestroy(window);
    // The remembered page is shared beyond this window, so it is set back to 1 for whatever runs
    // next.
    AttributesSetRememberedPage(1);
}

} // namespace attrib_test
