// The mission status panel: the countdown and its flashing button, the buttons a progress notice asks for,
// the score box's rule, the clock item and the line that waits for the party's leader.
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmmissionstatus.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmmissionstatus_test {

// Drives the panel from outside: a test broadcasts the messages the game would send, moves time on
// where needed, then looks the items up by child code and checks their state, children or text.
// SetUp opens one panel for each test and the item lookups go through it. Items come and go with
// the messages, so an id is good only until the next message that may replace or remove the item,
// and 0 means there is none.
class MissionStatusTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this check keeps
        // Open from running on a half-built fixture.
        if (HasFatalFailure()) return;
        m_panel = Open("missionstatus", {100, 150, 300, 290});
        m_text = TextEncodeId(59866);
    }
    u32 Item(u32 code) const { return FrameGetChild(m_panel, code); }
    // The record is zeroed before the query, so a message left unanswered reads as all zeros.
    static GmMissionStatusItemState ItemState(u32 item) {
        GmMissionStatusItemState state{};
        FrameSendMessage(item, GM_MISSION_STATUS_ITEM_MSG_QUERY, nullptr, &state);
        return state;
    }
    // With text false the pointer is null, which takes the notice away instead of showing one. 77
    // is a marker that comes back as the item's extra value.
    void Progress(u32 flags, u32 seconds, bool text = true) {
        UiMsgMissionProgressText msg{text ? m_text.c_str() : nullptr, flags, 77, seconds};
        FrameBroadcastMessage(UI_MSG_MISSION_PROGRESS_TEXT, &msg, nullptr);
        FrameUpdatePositions();
    }
    static std::string Clock(u32 item) {
        TArray<wchar> text;
        CtlTextGetDecodedText(FrameGetChild(item, STATUS_ITEM_CHILD_CLOCK), &text);
        return Narrow(text.Ptr());
    }
    bool ScoreShown() const { return FrameIsShown(Item(MISSION_STATUS_CHILD_SCORE)); }
    u32 m_panel = 0;
    // The messages carry only a pointer into this string, so it has to outlive each broadcast.
    std::u16string m_text;
};

TEST_F(MissionStatusTest, ACountdownFlashesItsButtonFromThirtySecondsAndStopsAtZero) {
    Progress(1, 31);
    const u32 item = Item(MISSION_STATUS_CHILD_PROGRESS);
    ASSERT_NE(item, 0u);
    GmMissionStatusItemState s = ItemState(item);
    // 31 is one second above the flash limit: button and red are set at once, the flash is not.
    // The mask keeps other flags out of the comparison.
    EXPECT_EQ(s.flags & (STATUS_ITEM_BUTTON | STATUS_ITEM_FLASH | STATUS_ITEM_RED),
              (u32)(STATUS_ITEM_BUTTON | STATUS_ITEM_RED));
    const u32 rebuilds = s.buttonRebuilds;
    // Four steps of 0.25 make one second, 31 to 30, which turns the flash on and rebuilds the
    // button once.
    for (int i = 0; i < 4; ++i) Tick(0.25f);
    s = ItemState(item);
    EXPECT_NEAR(s.timeSec, 30, 1e-3);
    EXPECT_TRUE(s.flags & STATUS_ITEM_FLASH);
    EXPECT_EQ(s.buttonRebuilds, rebuilds + 1);
    Tick(40); // one timer step past the end
    s = ItemState(item);
    // 30 less 40 would be -10, so the time is held at 0. The flash was already on, so the button
    // is not rebuilt again.
    EXPECT_EQ(s.timeSec, 0);
    EXPECT_EQ(s.buttonRebuilds, rebuilds + 1);
    Tick(0.1f);
    EXPECT_EQ(Clock(item), "00:00");
}

TEST_F(MissionStatusTest, AProgressNoticeShowsTheButtonsItsFlagsAskForAndTheTournamentsState) {
    // 5 is bit 1 for the button plus bit 4 for the tournament button. Bit 2, cancel, is not set,
    // and zero seconds give no clock.
    Progress(5, 0);
    const u32 item = Item(MISSION_STATUS_CHILD_PROGRESS);
    ASSERT_NE(item, 0u);
    EXPECT_NE(FrameGetChild(item, STATUS_ITEM_CHILD_BUTTON), 0u);
    EXPECT_NE(FrameGetChild(item, STATUS_ITEM_CHILD_TOURNAMENT), 0u);
    EXPECT_EQ(FrameGetChild(item, STATUS_ITEM_CHILD_CANCEL), 0u);
    EXPECT_EQ(FrameGetChild(item, STATUS_ITEM_CHILD_CLOCK), 0u);
    EXPECT_EQ(ItemState(item).extra, 77u);
    const u32 tournament = FrameGetChild(item, STATUS_ITEM_CHILD_TOURNAMENT);
    EXPECT_TRUE(FrameIsEnabled(tournament));
    UiMsgValue status{1};
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_STATUS, &status, nullptr);
    EXPECT_FALSE(FrameIsEnabled(tournament));
    status.value = 0;
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_STATUS, &status, nullptr);
    EXPECT_TRUE(FrameIsEnabled(tournament));
    // Cancel asks the party client to leave the entry.
    Progress(2, 0);
    // The item is looked up again, since the second notice may have replaced the first one's
    // frame.
    const u32 cancel = FrameGetChild(Item(MISSION_STATUS_CHILD_PROGRESS), STATUS_ITEM_CHILD_CANCEL);
    ASSERT_NE(cancel, 0u);
    // Reading the call list also empties it, so the next read holds only what the cancel button
    // caused.
    Calls();
    FrameNotifyParent(cancel, 6, 0, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"PartyCliRequestEnterMission"}));
    EXPECT_FALSE(FrameIsEnabled(cancel));
}

TEST_F(MissionStatusTest, TheScoreBoxShowsWhileNeitherNoticeDoes) {
    EXPECT_TRUE(ScoreShown());
    UiMsgMissionClock clock{1, 1, m_text.c_str()};
    FrameBroadcastMessage(UI_MSG_MISSION_CLOCK_CHANGED, &clock, nullptr);
    const u32 clockItem = Item(MISSION_STATUS_CHILD_CLOCK);
    ASSERT_NE(clockItem, 0u);
    EXPECT_TRUE(ScoreShown());                                        // the clock alone leaves it
    EXPECT_EQ(FrameGetChild(clockItem, STATUS_ITEM_CHILD_CLOCK), 0u); // bit 1: no clock line
    EXPECT_NE(FrameGetChild(clockItem, STATUS_ITEM_CHILD_TEXT), 0u);
    Progress(0, 0);
    EXPECT_FALSE(ScoreShown());
    UiMsgPartyMissionState entry{m_text.c_str(), 1, 20};
    FrameBroadcastMessage(UI_MSG_PARTY_MISSION_STATE, &entry, nullptr);
    ASSERT_NE(Item(MISSION_STATUS_CHILD_REDIRECT), 0u);
    EXPECT_EQ(ItemState(Item(MISSION_STATUS_CHILD_REDIRECT)).timerType, (u32)TIMER_TYPE_COUNTDOWN);
    // The progress notice goes, but the party's entry line still stands, so the score box stays
    // hidden until that goes too.
    Progress(0, 0, false);
    EXPECT_FALSE(ScoreShown());
    entry.text = nullptr;
    FrameBroadcastMessage(UI_MSG_PARTY_MISSION_STATE, &entry, nullptr);
    EXPECT_EQ(Item(MISSION_STATUS_CHILD_REDIRECT), 0u);
    EXPECT_TRUE(ScoreShown());
    FrameBroadcastMessage(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
    EXPECT_EQ(Item(MISSION_STATUS_CHILD_CLOCK), 0u);
}

TEST_F(MissionStatusTest, OnlyMembersWhoDoNotLeadSeeTheLineThatWaitsForTheLeader) {
    State().partyId = 3;
    State().partyPlayers = {21, 22};
    State().players[21] = u"Ann";
    struct Case {
        u32 leader;
        bool shown;
    };
    // The leader is an index into partyPlayers: 0 is player 21, Ann, and 1 is player 22. The case
    // that shows the line runs last, because the checks below need its item.
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        State().partyLeader = c.leader;
        UiMsgValue ready{1};
        FrameBroadcastMessage(UI_MSG_PARTY_READY_STATE_CHANGED, &ready, nullptr);
        EXPECT_EQ(Item(MISSION_STATUS_CHILD_REDIRECT) != 0, c.shown) << c.leader;
    }
    const u32 item = Item(MISSION_STATUS_CHILD_REDIRECT);
    // The text needs a step of time before its decoded form is read.
    Tick(0.1f);
    TArray<wchar> text;
    CtlTextGetDecodedText(FrameGetChild(item, STATUS_ITEM_CHILD_TEXT), &text);
    EXPECT_EQ(Narrow(text.Ptr()), "Waiting for Ann to enter.");
    UiMsgValue notReady{0};
    FrameBroadcastMessage(UI_MSG_PARTY_READY_STATE_CHANGED, &notReady, nullptr);
    EXPECT_EQ(Item(MISSION_STATUS_CHILD_REDIRECT), 0u);
}

} // namespace gmmissionstatus_test
