// The help guide's memory: maps visited and skills met, newest first, bounded, broadcasting once per change.
#include "game/ui/game/hud/gmhelpguide.h"
#include "base/services/url.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/controls/uictlurl.h"
#include "game/ui/game/gmfloat.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmhelpguide_test {

// Feeds maps and skills into the help guide's memory and checks what it keeps, what it broadcasts
// and how its window lists it. A listener frame counts the two broadcasts, one for maps and one
// for skills, so a call that changes nothing shows as an unchanged count. The window tests build
// on the same fixture: they fill the memory or the fake state, open the window, and read groups
// and links from its page. An open window is also expected to follow later changes without being
// opened again.
u32 s_broadcasts194, s_broadcasts195;

// Registers for both messages when it is created, so it must exist before the first entry is noted
// or that broadcast would be missed.
i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameRegisterMessage(hdr.frameId, UI_MSG_HELP_GUIDE_194);
        FrameRegisterMessage(hdr.frameId, UI_MSG_HELP_GUIDE_195);
        return 0;
    case UI_MSG_HELP_GUIDE_194: ++s_broadcasts194; return 0;
    case UI_MSG_HELP_GUIDE_195: ++s_broadcasts195; return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class HelpGuideTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        // The counters are globals, since a frame procedure has no access to the fixture, and
        // would otherwise carry over from the test before.
        s_broadcasts194 = s_broadcasts195 = 0;
        FrameCreate(m_host.View(), 0, 150, ListenerProc, nullptr, nullptr);
    }
    // The buffer has room for 8 while the guide keeps 5, so a shorter result shows the guide's own
    // bound and not the buffer's.
    static std::vector<std::pair<u32, u32>> Maps() {
        HelpGuideMission maps[8];
        const u32 n = HelpGuideGetMissions(maps, 8);
        std::vector<std::pair<u32, u32>> out;
        for (u32 i = 0; i < n; ++i) out.push_back({maps[i].missionId, maps[i].missionMap});
        return out;
    }
    static std::vector<u32> Skills() {
        u32 skills[32];
        // The call that fills the buffer is an argument, so it is finished before the vector's
        // constructor starts copying. With room for 32 the buffer does not hide the guide's limit
        // of 18.
        return std::vector<u32>(skills, skills + HelpGuideGetSkills(skills, 32));
    }
};

TEST_F(HelpGuideTest, MapsAreNotedNewestFirstAndOnlyChangesBroadcast) {
    // The second value is part of the key: 10 with 1 and 10 with 0 are two entries. Of the five
    // calls up to the first list check, the repeated one is silent, which gives 4 broadcasts.
    HelpGuideFindEntry(10, 1);
    HelpGuideFindEntry(10, 1); // the newest already: nothing
    EXPECT_EQ(s_broadcasts194, 1u);
    HelpGuideFindEntry(10, 0); // the same map as an outpost is another node
    HelpGuideFindEntry(11, 1);
    HelpGuideFindEntry(10, 1); // moves to the front
    EXPECT_EQ(Maps(), (std::vector<std::pair<u32, u32>>{{10, 1}, {11, 1}, {10, 0}}));
    EXPECT_EQ(s_broadcasts194, 4u);
    // Six new maps go into five places: 20 is pushed out again, along with the entries noted
    // earlier.
    for (u32 map = 20; map < 26; ++map) HelpGuideFindEntry(map, 1);
    EXPECT_EQ(Maps(), (std::vector<std::pair<u32, u32>>{{25, 1}, {24, 1}, {23, 1}, {22, 1}, {21, 1}}));
    EXPECT_EQ(s_broadcasts195, 0u);
}

TEST_F(HelpGuideTest, SkillsKeepEighteenAndIdsFromOutsideAreIgnored) {
    // Twenty skills go into 18 places, so 1 and 2 drop off the end and 3 is the oldest left. Each
    // was new when noted, so there are 20 broadcasts even though the list stopped growing.
    for (u32 skill = 1; skill <= 20; ++skill) HelpGuideFindSkillEntry(skill);
    const std::vector<u32> skills = Skills();
    ASSERT_EQ(skills.size(), 18u);
    EXPECT_EQ(skills.front(), 20u);
    EXPECT_EQ(skills.back(), 3u);
    EXPECT_EQ(s_broadcasts195, 20u);
    // Ids out of range, and a second value other than 0 or 1, must neither be stored nor
    // broadcast, so both counts stay as they were.
    HelpGuideFindSkillEntry(3433);
    HelpGuideFindSkillEntry(0xFFFFFFFF);
    HelpGuideFindEntry(877, 1);
    HelpGuideFindEntry(5, 2);
    EXPECT_EQ(s_broadcasts195, 20u);
    EXPECT_EQ(s_broadcasts194, 0u);
    // One reset empties both lists.
    HelpGuideContextReset();
    EXPECT_TRUE(Skills().empty());
    EXPECT_TRUE(Maps().empty());
}

// The window: its groups as the page shows them, their links, the shared open state and the search.
class HelpGuideWindowTest : public HelpGuideTest {
protected:
    // Closes the window of an earlier call first, so a test can reopen it to see what is
    // remembered. Ids taken from the old page are stale afterwards; m_page is renewed here for the
    // lookups below.
    u32 OpenWindow() {
        if (m_window) FrameDestroy(m_window);
        m_window = m_host.OpenDialog(DLG_HELP_GUIDE, GmHelpGuideProc, u"HelpGuide", nullptr);
        FrameSetPosition(m_window, {50, 50}, {400, 500});
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, HELP_GUIDE_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        m_page = page;
        return page;
    }
    // The topics are in a frame list of their own, apart from the other groups, so the list
    // depends on the type.
    u32 List(u32 type) const {
        return FrameGetChild(m_page, type == HELP_GROUP_TOPICS ? HELP_PAGE_CHILD_TOPICS : HELP_PAGE_CHILD_GROUPS);
    }
    u32 Group(u32 type) const { return CtlFrameListGetItemFrameId(List(type), type); }
    bool GroupShown(u32 type) const { return CtlFrameListIsItemShown(List(type), type) != 0; }
    // The captions of a group's shown links, in order.
    std::vector<std::string> Links(u32 type) const {
        std::vector<std::string> out;
        const u32 entries = FrameGetChild(Group(type), HELP_GROUP_CHILD_ENTRIES);
        u32 frame = 0, code = 0;
        // The list is walked by code: each step asks for the item after the last one. next starts
        // at 0, so the loop ends when the list has no further item to give.
        CtlFrameListGetItem(entries, CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            TArray<wchar> text;
            FrameSendMessage(frame, UI_WEBLINK_MSG_GET_TEXT, nullptr, &text);
            // Adds the terminator that Narrow() needs to find the end of the text.
            text.Add(0);
            if (FrameIsShown(frame)) out.push_back(Narrow(text.Ptr()));
            u32 next = 0, nextCode = 0;
            CtlFrameListGetItem(entries, CTL_FRAMELIST_AFTER, code, &next, &nextCode);
            frame = next;
            code = nextCode;
        }
        return out;
    }
    u32 m_window = 0, m_page = 0;
};

TEST_F(HelpGuideWindowTest, GroupsWithoutLinksHideAndBarSkillsAreNotListedTwice) {
    State().controlled = 7;
    // Skill 5 sits on the controlled agent's bar, so its link belongs to the character group. That
    // leaves skill 6 as the one link among the skills met, although the memory holds both.
    HudFake::Hotkey(7, 0).skillId = 5;
    HelpGuideFindSkillEntry(5); // on the bar: noted, not listed among the skills met
    HelpGuideFindSkillEntry(6);
    OpenWindow();
    ASSERT_TRUE(m_page);
    EXPECT_TRUE(GroupShown(HELP_GROUP_TOPICS));
    EXPECT_EQ(Links(HELP_GROUP_TOPICS).size(), 5u);
    for (u32 type : {HELP_GROUP_QUESTS, HELP_GROUP_GUILDS, HELP_GROUP_MAPS})
        EXPECT_FALSE(GroupShown(type)) << type;
    EXPECT_TRUE(GroupShown(HELP_GROUP_SKILLS));
    EXPECT_EQ(Links(HELP_GROUP_SKILLS).size(), 1u);
    EXPECT_EQ(Links(HELP_GROUP_CHARACTER).size(), 1u); // the bar's skill
    EXPECT_EQ(Skills(), (std::vector<u32>{6, 5}));

    // A map entered shows the maps group; a guild name known twice is listed once, sorted by name.
    HelpGuideFindEntry(10, 1);
    EXPECT_TRUE(GroupShown(HELP_GROUP_MAPS));
    EXPECT_EQ(Links(HELP_GROUP_MAPS).size(), 1u);
    // Four names go in, two from guilds and two from alliances. Zeta 10 is in both, so three links
    // remain. The fake state does not announce its changes, so the broadcast is what makes the
    // window read them.
    State().guilds = {{1, u"Zeta 10"}, {2, u"Zeta 9"}};
    State().allianceNames = {u"Zeta 10", u"Alpha"};
    FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr);
    EXPECT_TRUE(GroupShown(HELP_GROUP_GUILDS));
    EXPECT_EQ(Links(HELP_GROUP_GUILDS).size(), 3u);
    State().guilds.clear();
    State().allianceNames.clear();
    FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr);
    EXPECT_FALSE(GroupShown(HELP_GROUP_GUILDS));
}

TEST_F(HelpGuideWindowTest, ACollapsedGroupStaysCollapsedInLaterWindows) {
    OpenWindow();
    const u32 header = FrameGetChild(Group(HELP_GROUP_SKILLS), HELP_GROUP_CHILD_HEADER);
    ASSERT_TRUE(header);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(HELP_GROUP_SKILLS), HELP_GROUP_CHILD_ENTRIES)));
    // The header's notification toggles its group, as a click would.
    FrameNotifyParent(header, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(HELP_GROUP_SKILLS), HELP_GROUP_CHILD_ENTRIES)));
    OpenWindow();
    // Starts at 1 so that the header has to write the 0; an unanswered message would fail the
    // test.
    u32 open = 1;
    FrameSendMessage(FrameGetChild(Group(HELP_GROUP_SKILLS), HELP_GROUP_CHILD_HEADER), UI_GROUP_HEADER_MSG_IS_OPEN,
                     nullptr, &open);
    EXPECT_EQ(open, 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Group(HELP_GROUP_SKILLS), HELP_GROUP_CHILD_ENTRIES)));
    // The remembered state is kept per group: closing the skills leaves the quests' entries open.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(HELP_GROUP_QUESTS), HELP_GROUP_CHILD_ENTRIES)));
}

TEST_F(HelpGuideWindowTest, TheSearchOpensTheWiki) {
    struct Case {
        const wchar *typed;
        std::string url;
    };
    char url[256];
    UrlFormat(HELP_GUIDE_EMPTY_SEARCH_URL, sizeof(url), url);
    // Copied out at once, because the same buffer is overwritten by the next format call.
    const std::string empty = url;
    UrlFormatWikiSearch(u"Healing Breeze", sizeof(url), url);
    const Case cases[] = {{u"", empty}, {u"Healing Breeze", url}};
    for (const Case &c : cases) {
        // Opened anew for each case, so the text of one search does not reach the next. Heard()
        // then clears the record, and the check requires exactly one address to be opened.
        OpenWindow();
        Heard();
        FrameSetKeyFocus(FrameGetChild(m_window, HELP_GUIDE_CHILD_EDIT));
        Type(c.typed);
        FrameNotifyParent(FrameGetChild(m_window, HELP_GUIDE_CHILD_EDIT), CTL_EDIT_NOTIFY_ENTER, 0, 0);
        EXPECT_EQ(Heard(), std::vector<std::string>{"url " + c.url});
    }
}

TEST(HelpGuideMapKind, TheKindCaptionByMapType) {
    struct Case {
        u32 mapType, missionMap, text;
    };
    // A text of 0 means no caption. The second value can change the result for the same type: type
    // 0 has a caption either way, type 20 just with 1. An unknown type such as 99 gives 0 and does
    // not fail.
    const Case cases[] = {{0, 1, 70143}, {0, 0, 70144}, {12, 0, 70151}, {7, 1, 70148}, {4, 1, 0},
                          {16, 1, 70140}, {20, 1, 3},   {20, 0, 0},     {14, 1, 0},    {99, 0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(HelpGuideMapKindText(c.mapType, c.missionMap), c.text) << c.mapType << " " << c.missionMap;
}

} // namespace gmhelpguide_test
