// The guild window on the HUD bench's stand-in of the game view: transactions and their result texts, the
// roster's order, counts and menus, invitations and the invite box, the alliance buttons, the message of the
// day and the history.
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "game/gamemsg.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/game/panels/guildalliance.h"
#include "game/ui/game/panels/guildroster.h"
#include "game/world/guild/gucliapi.h"
#include "tests/game/ui/game/hud/hudtestutil.h"
#include "tests/game/ui/game/panels/guildtestutil.h"

#include <gtest/gtest.h>

namespace guild_test {

using paneltest::Describe;

// Drives the guild panels from outside: a test fills the fake guild state, opens the window or
// creates one panel by its procedure, then presses buttons and broadcasts the messages a client
// would send. What comes back is read from the frames and from the log of recorded client calls.
// State must be changed before its message is broadcast, because the panels read it again on the
// message. Requests need the window open, since the transaction manager comes with it, and their
// ids tie an answer to its request. Sorting, menus, tooltips, countdowns and alliance buttons are
// checked by calling their functions directly, without a window.
constexpr u32 DLG_GUILD = 14;
// Serves both as the player's guild id and as the key into the fake guild table.
constexpr u32 OWN = 7;

// The struct is zeroed first, so the note stays empty unless a test fills it. The name goes into
// both name fields, and a test that must tell them apart overwrites the second. The minutes
// offline count from arrivalMs, so a member built with 180 minutes has been away 181 once a minute
// has passed since then.
GuildMember Member(u32 slot, const char16_t *name, u32 rank, u32 status, u32 minutes, u32 arrivalMs) {
    GuildMember m{};
    StrCopy(m.name, name, GUILD_MEMBER_NAME_CHARS);
    StrCopy(m.name2, name, GUILD_MEMBER_NAME_CHARS);
    m.rank = rank;
    m.memberValue3 = status;
    m.memberValue1 = minutes;
    m.changeTime = arrivalMs;
    m.slot = slot;
    return m;
}

// Makes the player Ann, of rank 5, in a guild that leads its alliance; tests lower the rank or
// clear the guild from there. The window is opened by the tests that need it, after they have set
// up their members and events.
class GuildTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // checked here before the bench is used.
        if (HasFatalFailure()) return;
        GuildContextCreate();
        HudFakeState::Guild &g = State().guild;
        g.infoReceived = 1;
        g.myGuildId = OWN;
        g.myRank = 5;
        g.myName = u"Ann";
        g.guilds[OWN].name = u"Hollow Wardens";
        g.guilds[OWN].tag = u"HW";
        // 40 is the lowest status tried that shows the travel button; 39 hides it.
        g.guilds[OWN].status = 40;
        // Leading the alliance is what makes a leave request fail at once and what disables the
        // leave button.
        g.allianceLeaderId = OWN;
    }
    void TearDown() override {
        // The window goes before the context it was opened on, the reverse of the set-up order. A
        // zero handle means the test never opened one.
        if (m_window) FrameDestroy(m_window);
        GuildContextDestroy();
        HudTest::TearDown();
    }
    // Also brings up the transaction manager, so tests that begin a request call this even when
    // they look at another panel. Positions are updated at once so that rectangles can be read
    // afterwards.
    u32 OpenWindow() {
        m_window = m_host.OpenDialog(DLG_GUILD, GuildPanelProc, u"Guild", nullptr);
        FrameSetPosition(m_window, {100, 100}, {500, 500});
        FrameUpdatePositions();
        return m_window;
    }
    // Plays the answer to a request: id is the one the request was sent with, and result 0 means
    // success. An id that is no longer pending is ignored.
    static void Done(u32 id, u32 result) {
        UiMsgGuildValues msg{id, result};
        FrameBroadcastMessage(UI_MSG_GUILD_TRANSACTION_DONE, &msg, nullptr);
    }
    u32 m_window = 0;
};

// The text depends on type and code together: code 11 gives 641 for type 3 but 71292 for types 6
// and 12. The unlisted-looking code 99 gives 641 for type 3 and 617 for type 6. In these rows the
// successes go to the chat and the failures do not.
TEST_F(GuildTest, ResultTextsByTypeAndCode) {
    struct Case {
        u32 type, result, text;
        bool chat;
    };
    const Case cases[] = {
        {1, 0, 1836, true},     {5, 0, 1845, true},  {18, 0, 27939, true},   {1, 25, 619, false},
        {3, 10, 1852, false},   {3, 11, 641, false}, {3, 99, 641, false},    {6, 11, 71292, false},
        {12, 11, 71292, false}, {6, 99, 617, false}, {14, 20, 28240, false}, {9, 26, 633, false},
        {13, 19, 643, false},
    };
    for (const Case &c : cases) {
        // Starts false for each case, so a true from the row before cannot carry over.
        bool chat = false;
        EXPECT_EQ(GuildTransactionResultText(c.type, c.result, &chat), c.text) << c.type << " " << c.result;
        EXPECT_EQ(chat, c.chat) << c.type << " " << c.result;
    }
    EXPECT_EQ(GuildTransactionTypeName(17), 27532u);
}

TEST_F(GuildTest, RequestsCompleteIntoTheChatOrAnErrorBoxOnce) {
    OpenWindow();
    ASSERT_TRUE(GuildTransactionExists());
    // Reading the log also empties it; this drops what opening the window recorded, so the next
    // comparison sees the request alone.
    Calls();
    // Sent and answered: the success line goes to the guild channel.
    const u32 id = GuildTransactionBegin(TRANSACTION_KICK_OFFICER, 0, u"Bo");
    EXPECT_NE(id, 0u);
    // The id ends the recorded request and must equal the returned one, since the answer is
    // matched by it.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GuildCliRequestPlayer177 \"Bo\" " + std::to_string(id)}));
    Done(id, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CommCliWriteChannel 10 1836"}));
    Done(id, 0); // no longer pending: nothing
    EXPECT_TRUE(Calls().empty());
    // Refused at once by the client: id 0, and the error box shows once.
    State().guild.refuse[u"Cy"] = 25;
    // An id of 0 tells the caller that no answer is to be awaited, so the pending count must be
    // back at zero too.
    EXPECT_EQ(GuildTransactionBegin(TRANSACTION_KICK_MEMBER, 0, u"Cy"), 0u);
    EXPECT_NE(FrameGetChild(m_window, 10), 0u);
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
    // The client drops 186 while the own guild leads the alliance: completed here with 20.
    Calls();
    EXPECT_EQ(GuildTransactionBegin(TRANSACTION_LEAVE_ALLIANCE, 0, u"Hollow Wardens"), 0u);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);
}

TEST_F(GuildTest, OnlyAJoinedMembershipPlaysTheJoinSound) {
    OpenWindow();
    // The trailing space ends the number, so a sound id that merely begins with the same digits
    // does not match.
    const std::string sound = "SndPlay " + std::to_string(GUILD_SOUND_JOIN) + " ";
    struct Case {
        u32 type, result;
        bool sounds;
    };
    const Case cases[] = {
        {TRANSACTION_ACCEPT_MEMBERSHIP, 0, true},
        {TRANSACTION_ACCEPT_MEMBERSHIP, 17, false},
        {TRANSACTION_ACCEPT_INVITE, 0, false},
        {TRANSACTION_DECLINE_MEMBERSHIP, 0, false},
    };
    for (const Case &c : cases) {
        const u32 id = GuildTransactionBegin(c.type, 2, u"Wardens");
        ASSERT_NE(id, 0u);
        // Drops the calls made by the request itself, leaving those caused by the answer.
        Calls();
        Done(id, c.result);
        u32 played = 0;
        // Matches at position 0 only and counts the matches, so a sound played twice fails as well
        // as one not played.
        for (const std::string &call : Calls()) played += call.rfind(sound, 0) == 0;
        EXPECT_EQ(played, c.sounds ? 1u : 0u) << c.type << " " << c.result;
    }
}

// Every form the guild pages and the attribute rows apply is in the sample forms, naming the controls the
// pages create under those names.
TEST_F(GuildTest, TheSampleFormsNameEveryControl) {
    struct Case {
        const char16_t *form;
        std::vector<const char16_t *> controls;
    };
    const Case cases[] = {
        {u"GuildNav", {u"TxtGuild", u"TxtStatus", u"BtnTravel", u"Pages"}},
        {u"GuildRoster", {u"Members", u"Tabard"}},
        {u"GuildStatus", {u"MOTD", u"History"}},
        {u"GuildMotd", {u"TxtTitle", u"TxtAuthor", u"EditMessage", u"BtnEdit", u"BtnCancel", u"BtnSubmit"}},
        {u"GuildHistory", {u"TxtTitle", u"ListEvents"}},
        {u"GuildAlliance", {u"Tabard"}},
        {u"GuildAlliance-IncomingInvites", {u"InviteList", u"Tabard"}},
        {u"GuildAllianceMember", {u"Selection", u"Tabard", u"TxtFaction", u"TxtTitle", u"TxtJoinDate"}},
        {u"GuildInviteIncoming-Guilded", {u"InviteGuest"}},
        {u"GuildInviteIncoming-Unguilded",
         {u"TxtCreateTitle", u"TxtCreate", u"InviteMember", u"InviteGuest"}},
        {u"GuildInvitationList", {u"TxtHeader", u"ListInvites"}},
        {u"GuildInvitationList-Accept", {u"TxtHeader", u"ListInvites", u"BtnAccept"}},
        {u"GuildInvitationList-AcceptDecline", {u"TxtHeader", u"ListInvites", u"BtnAccept", u"BtnDecline"}},
        {u"GuildInvitation", {u"Select", u"TxtGuild", u"TxtInviter", u"TxtTime"}},
        {u"GuildInviteEdit", {u"EditInvite", u"Gold", u"BtnInvite"}},
        {u"GuildInviteEdit-NoGold", {u"EditInvite", u"BtnInvite"}},
        {u"Attributes-ListItem", {u"BtnDec", u"BtnInc", u"Level", u"Name"}},
    };
    for (const Case &c : cases) {
        const std::string form(c.form, c.form + StrLen(c.form));
        const i32 index = FrameFormFind(StrHashI(c.form));
        // Stops the test on a missing form, because a negative index cast to unsigned would
        // address a form far out of range.
        ASSERT_GE(index, 0) << form;
        const FrameFormInfo info = FrameFormAt((u32)index);
        // Together with the name search below, the count rules out extra controls: with the four
        // names of GuildNav all found, a fifth control would still fail here.
        EXPECT_EQ(info.controlCount, c.controls.size()) << form;
        for (const char16_t *control : c.controls) {
            bool found = false;
            // A form's controls lie in one run of the shared control table, starting at
            // firstControl.
            for (u32 i = 0; i < info.controlCount; ++i)
                found |= FrameCtlSpecAt(info.firstControl + i).key == StrHashI(control);
            EXPECT_TRUE(found) << form << " " << std::string(control, control + StrLen(control));
        }
    }
    // The roster's form spreads the member list over the whole page.
    OpenWindow();
    u32 roster = 0;
    // The page is asked for by index, passed in the data pointer; null is index 0, the roster.
    FrameSendMessage(FrameGetChild(FrameGetChild(m_window, GUILD_CHILD_CONTENT), GUILD_NAV_PAGES),
                     CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &roster);
    ASSERT_NE(roster, 0u);
    FrameUpdatePositions();
    const FrameRect page = FrameGetClientRect(roster), members = FrameGetFrameRect(FrameGetChild(roster, 0));
    // Without a real width, a page and a list that were both never laid out would pass the edge
    // comparisons.
    EXPECT_GT(page.x1 - page.x0, 0.0f);
    EXPECT_EQ(members.x0, page.x0);
    EXPECT_EQ(members.x1, page.x1);
    EXPECT_EQ(members.y0, page.y0);
    EXPECT_EQ(members.y1, page.y1);
}

TEST_F(GuildTest, TheWindowShowsTheGuildPageOrTheInvitations) {
    // Must be cleared before the window opens, so that it starts with no content and builds it
    // when the data message arrives.
    State().guild.infoReceived = 0;
    OpenWindow();
    EXPECT_EQ(FrameGetChild(m_window, GUILD_CHILD_CONTENT), 0u);
    State().guild.infoReceived = 1;
    FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr);
    const u32 nav = FrameGetChild(m_window, GUILD_CHILD_CONTENT);
    ASSERT_NE(nav, 0u);
    EXPECT_NE(FrameGetChild(nav, GUILD_NAV_PAGES), 0u);
    // Status 39: no travel button.
    State().guild.guilds[OWN].status = 39;
    FrameBroadcastMessage(UI_MSG_GUILD_TABARD_CHANGED, nullptr, nullptr);
    // The button is hidden rather than removed, so its frame can still be looked up and shown
    // again.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(nav, GUILD_NAV_TRAVEL)));
    State().guild.guilds[OWN].status = 40;
    FrameBroadcastMessage(UI_MSG_GUILD_TABARD_CHANGED, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(nav, GUILD_NAV_TRAVEL)));
    // Without a guild the invitations page is the whole window.
    State().guild.myGuildId = 0;
    FrameBroadcastMessage(UI_MSG_GUILD_CHANGED, nullptr, nullptr);
    // Looked up again because the navigation frame found earlier has been replaced under the same
    // child id.
    const u32 page = FrameGetChild(m_window, GUILD_CHILD_CONTENT);
    ASSERT_NE(page, 0u);
    EXPECT_NE(FrameGetChild(page, 3), 0u); // the guest invitations
    EXPECT_NE(FrameGetChild(page, 2), 0u); // the membership list
}

// The rule is checked pair by pair, with names chosen to pull the other way where a stronger key
// should win. Zed is online and does not sort after Bea, and Bea at 3 hours does not sort after
// Abe at 5.
TEST_F(GuildTest, OfflineMembersSortByUnitThenCountThenName) {
    // A fixed time, equal to the members' arrival time, makes the offline time exactly the given
    // minutes.
    const u32 now = 10'000'000;
    const GuildMember online = Member(1, u"Zed", 2, 1, 0, now);
    const GuildMember hours3 = Member(2, u"Bea", 2, 0, 180, now);
    const GuildMember hours5 = Member(3, u"Abe", 2, 0, 300, now);
    // Two days have a smaller count than three hours and an earlier name, so only the unit can put
    // this member after the hours.
    const GuildMember days2 = Member(4, u"Aaa", 2, 0, 2 * 24 * 60, now);
    // Offline with zero minutes means the time is unknown, which sorts behind known times instead
    // of counting as just left.
    const GuildMember unknown = Member(5, u"Aab", 2, 0, 0, now);
    const GuildMember hours3b = Member(6, u"Cid", 2, 0, 180, now);
    EXPECT_FALSE(GuildMemberSortsAfter(online, hours3, now));
    EXPECT_TRUE(GuildMemberSortsAfter(days2, hours3, now));
    EXPECT_FALSE(GuildMemberSortsAfter(hours3, hours5, now));
    EXPECT_TRUE(GuildMemberSortsAfter(unknown, days2, now));
    EXPECT_TRUE(GuildMemberSortsAfter(hours3b, hours3, now)); // same unit and count: by name
    // Minutes far beyond 32 bits of seconds stay ordered (years), and the arrival time counts.
    const GuildMember ancient = Member(7, u"Old", 2, 0, 0xFFFFFFFF, now);
    // 4294967295 minutes are 257698037700 seconds, and the 5000 ms since arrival add 5. The ull
    // suffix keeps the expected value from wrapping at 32 bits.
    EXPECT_EQ(GuildMemberOfflineSeconds(ancient, now + 5000), 0xFFFFFFFFull * 60 + 5);
    EXPECT_TRUE(GuildMemberSortsAfter(ancient, days2, now));
}

TEST_F(GuildTest, MenusFollowTheRanks) {
    // Writes the menu as its action numbers in order, with an x after a disabled entry: "3x" is
    // action 3 shown but disabled.
    auto actions = [](const GuildMember &m) {
        GuildMenuEntry entries[8];
        const u32 count = GuildMemberMenuBuild(m, entries);
        std::string out;
        for (u32 i = 0; i < count; ++i)
            out += (out.empty() ? "" : " ") + std::to_string(entries[i].action) +
                   (entries[i].enabled ? "" : "x");
        return out;
    };
    HudFakeState::Guild &g = State().guild;
    const GuildMember me = Member(1, u"Ann", 5, 1, 0, 0);
    g.members = {me};
    EXPECT_EQ(actions(me), "3");
    // Bo is offline, so the block on leaving depends on his rank and not on his presence.
    g.members.push_back(Member(2, u"Bo", 3, 0, 10, 0));
    EXPECT_EQ(actions(me), "3x"); // a second member of rank 3-5 blocks the leader's leave
    const GuildMember officer = Member(3, u"Cy", 4, 1, 0, 0);
    // The officer is not in the fake member list; his menu follows from the entry passed in and
    // the player's own rank.
    EXPECT_EQ(actions(officer), "19 13 2 1");
    EXPECT_EQ(actions(Member(4, u"Di", 1, 0, 0, 0)), "18");
    EXPECT_EQ(actions(Member(5, u"Ed", 2, 1, 0, 0)), "19 11");
    g.myRank = 4; // an officer sees only whisper for another officer
    EXPECT_EQ(actions(officer), "19");
    // Fa is offline, so whisper, action 19, is missing here.
    EXPECT_EQ(actions(Member(6, u"Fa", 3, 0, 5, 0)), "16 13");
    g.myRank = 2;
    // The two calls differ only in the status: for a player of rank 2 the menu is enabled for an
    // online member and not for an offline one.
    EXPECT_FALSE(GuildMemberMenuEnabled(Member(6, u"Fa", 3, 0, 5, 0)));
    EXPECT_TRUE(GuildMemberMenuEnabled(Member(6, u"Fa", 3, 1, 5, 0)));
}

TEST_F(GuildTest, RosterGroupsCountAndMove) {
    HudFakeState::Guild &g = State().guild;
    // The real clock is used for the arrival times, so the offline times start from the moment of
    // the test.
    const u32 now = TimeGetMs();
    g.members = {Member(1, u"Ann", 5, 1, 0, now), Member(2, u"Bo", 2, 1, 0, now),
                 Member(3, u"Cy", 2, 0, 90, now), Member(4, u"Di", 9, 0, 0, now)};
    OpenWindow();
    const u32 nav = FrameGetChild(m_window, GUILD_CHILD_CONTENT);
    const u32 pages = FrameGetChild(nav, GUILD_NAV_PAGES);
    u32 roster = 0;
    FrameSendMessage(pages, CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &roster); // the roster page's frame
    ASSERT_NE(roster, 0u);
    u32 total = 0, online = 0;
    // Bo and Cy have rank 2, and of them only Bo is online, hence 2 and 1.
    GuildRosterGroupCounts(roster, 2, &total, &online);
    EXPECT_EQ(total, 2u);
    EXPECT_EQ(online, 1u);
    EXPECT_EQ(GuildRosterFindRow(roster, 4), 0u); // rank 9 has no group
    // The invite groups stand ready for a leader.
    EXPECT_NE(GuildRosterGroupCounts(roster, 1, &total, &online), 0u);
    // Bo becomes an officer: his row moves.
    g.members[1].rank = 4;
    // The message points at the entry in the fake state, so the rank is changed there first.
    UiMsgGuildMemberUpdated update{&g.members[1], 0, 1};
    FrameBroadcastMessage(UI_MSG_GUILD_ROSTER_MEMBER_UPDATED, &update, nullptr);
    // Cy alone is left, offline. Bo's online count must leave with him and turn up in group 4
    // below.
    GuildRosterGroupCounts(roster, 2, &total, &online);
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(online, 0u);
    GuildRosterGroupCounts(roster, 4, &total, &online);
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(online, 1u);
    // Removed by slot.
    UiMsgValue removed{3};
    // A removal names the member by slot, here Cy's 3, and his row must no longer be found.
    FrameBroadcastMessage(UI_MSG_GUILD_ROSTER_MEMBER_REMOVED, &removed, nullptr);
    EXPECT_EQ(GuildRosterFindRow(roster, 3), 0u);
    // Demoted below 4: the empty invite groups go.
    g.myRank = 3;
    // The message carries no rank; the roster reads the new one from the state.
    FrameBroadcastMessage(UI_MSG_GUILD_MY_RANK_CHANGED, nullptr, nullptr);
    EXPECT_EQ(GuildRosterGroupCounts(roster, 1, &total, &online), 0u);
}

TEST_F(GuildTest, MemberTooltips) {
    HudFakeState::Guild &g = State().guild;
    g.members = {Member(1, u"Bo", 4, 0, 90, 0), Member(2, u"Cy", 1, 0, 0, 0), Member(3, u"Di", 3, 2, 0, 0)};
    // Made different from the first name so the tooltip shows which field each part was taken
    // from.
    StrCopy(g.members[0].name2, u"Bo Second", GUILD_MEMBER_NAME_CHARS);
    StrCopy(g.members[0].note, u"tank", GUILD_NOTE_CHARS);
    const std::string bo = Describe(GuildMemberTipText(1, 0));
    // Only the beginning is compared, because the text stops being fixed where the last-online
    // time starts.
    EXPECT_EQ(bo.rfind("8(7:'Bo')|2|559(7:'Bo Second')|2|554(10:<", 0), 0u) << bo;
    EXPECT_NE(bo.find("|2|8(7:'tank')|2|38395(10:<493>,11:<"), std::string::npos) << bo;
    // Invited members show no note and no status; no last-online time: text 557.
    EXPECT_EQ(Describe(GuildMemberTipText(2, 0)).find("38395"), std::string::npos);
    // Di has zero offline minutes, so text 557 stands where Bo, with 90, has 554.
    EXPECT_NE(Describe(GuildMemberTipText(3, 0)).find("557(10:<492>)"), std::string::npos);
}

TEST_F(GuildTest, GuestInvitationsCountDown) {
    GuildInvite invite{};
    invite.kind = 1;
    invite.receivedTime = 1000;
    struct Case {
        u32 storedMinutes, elapsedMs, hours, minutes;
    };
    // An invitation lasts 480 minutes, less the stored minutes and the time since it was received.
    // Stored 419 leaves 61, which rounds up to 2 hours; stored 421 leaves 59, shown as 0 hours and
    // 59 minutes. A stored 600 exceeds the whole span and must give 0, not wrap around.
    const Case cases[] = {
        {480 - 61, 0, 2, 61}, {480 - 59, 0, 0, 59}, {0, 480 * 60000, 0, 0}, {600, 0, 0, 0}, {0, 0, 8, 480}};
    for (const Case &c : cases) {
        invite.inviteValue2 = c.storedMinutes;
        // Starting at 99 proves that a zero was written and not just left over.
        u32 hours = 99, minutes = 99;
        GuildInviteRemaining(invite, 1000 + c.elapsedMs, &hours, &minutes);
        EXPECT_EQ(hours, c.hours) << c.storedMinutes;
        // Minutes matter only once the hours are 0, so they are not compared in the other rows.
        if (!hours) EXPECT_EQ(minutes, c.minutes) << c.storedMinutes;
    }
}

// The guild keys the panels asked to travel to.
std::vector<std::vector<u8>> s_travel;
// Registers for the travel message when its frame is created, then records the key of each one
// received. The bytes are copied, so they can be compared after the broadcast has ended.
i32 TravelListener(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) FrameRegisterMessage(hdr.frameId, UI_MSG_GUILD_SELECTED);
    if (hdr.msgId == UI_MSG_GUILD_SELECTED && data) {
        const UiMsgGuildSelected &msg = *(const UiMsgGuildSelected *)data;
        s_travel.emplace_back(msg.key, msg.key + sizeof(msg.key));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

TEST_F(GuildTest, AnAcceptedGuestInvitationOffersTravel) {
    // The accept's answer decides: after a success the invitation (still listed) travels to the inviting
    // guild's hall and sends nothing; after a refusal it asks again.
    struct Case {
        u32 result;
        bool travels;
    };
    const Case cases[] = {{0, true}, {7, false}};
    OpenWindow(); // the transaction manager
    const u32 listener = FrameCreate(m_host.View(), 0, 190, TravelListener, nullptr, nullptr);
    for (const Case &c : cases) {
        GuildInvite invite{};
        StrCopy(invite.guildName, u"Far Keep", GUILD_NAME_CHARS);
        invite.slot = 3;
        invite.kind = 1;
        // Sixteen different bytes, A0 to AF, so a shortened or shifted key would not compare
        // equal.
        for (u32 i = 0; i < 16; ++i) invite.guildGuid[i] = (u8)(0xA0 + i);
        // Set before the list is created, so that the list finds the invitation when it fills
        // itself.
        State().guild.invites = {invite};
        u32 kind = 1;
        const u32 list = FrameCreate(m_host.View(), 0, 172, GuildInviteListProc, &kind, nullptr);
        FrameSetPosition(list, {10, 10}, {400, 160});
        FrameUpdatePositions();
        const u32 items = FrameGetChild(list, 1), accept = FrameGetChild(list, 2);
        // A click on the entry selects it.
        FrameNotifyParent(CtlFrameListGetItemFrameId(items, 3), 7, 0, 0);
        ASSERT_TRUE(FrameIsEnabled(accept)) << c.result;
        Calls();
        s_travel.clear();
        FrameSendMessage(accept, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        std::vector<std::string> calls = Calls();
        ASSERT_EQ(calls.size(), 1u) << c.result;
        EXPECT_EQ(calls[0].rfind("GuildCliAcceptInvite 3 ", 0), 0u) << calls[0];
        // The id is the last word of the recorded call; the size check above guarantees there is a
        // call to read.
        const u32 id = (u32)std::stoul(calls[0].substr(calls[0].rfind(' ') + 1));
        // Pending: accept waits for the answer.
        EXPECT_FALSE(FrameIsEnabled(accept));
        Done(id, c.result);
        // Either answer frees the button, since a second press is meaningful in both cases: travel
        // after success, a new request after refusal.
        EXPECT_TRUE(FrameIsEnabled(accept)) << c.result;
        Calls(); // the answer's chat line
        FrameSendMessage(accept, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        calls = Calls();
        if (c.travels) {
            EXPECT_TRUE(calls.empty()) << calls.size();
            ASSERT_EQ(s_travel.size(), 1u);
            EXPECT_EQ(s_travel[0], std::vector<u8>(invite.guildGuid, invite.guildGuid + 16));
        } else {
            EXPECT_EQ(calls.size(), 1u);
            EXPECT_TRUE(s_travel.empty());
        }
        // Removed and sent again, an invitation in the same slot is a new one: accepting it asks.
        UiMsgValue removed{3};
        FrameBroadcastMessage(UI_MSG_GUILD_INVITE_REMOVED, &removed, nullptr);
        // The fake state still holds the invitation, so the same data is announced again under the
        // same slot.
        UiMsgGuildInvite added{&State().guild.invites[0]};
        FrameBroadcastMessage(UI_MSG_GUILD_INVITE_ADDED, &added, nullptr);
        // Only the successful case had an accepted invitation to forget, so only there does a new
        // request prove that the removal cleared it.
        if (c.travels) {
            // The entry was removed and added anew, so it has to be selected again before
            // accepting.
            FrameNotifyParent(CtlFrameListGetItemFrameId(items, 3), 7, 0, 0);
            s_travel.clear();
            FrameSendMessage(accept, CTL_BTN_MSG_PRESS, nullptr, nullptr);
            EXPECT_EQ(Calls().size(), 1u);
            EXPECT_TRUE(s_travel.empty());
        }
        // Each case gets a fresh list, so nothing remembered from the first answer reaches the
        // second.
        FrameDestroy(list);
    }
    FrameDestroy(listener);
}

TEST_F(GuildTest, TheInviteBoxChecksTheGoldAndConfirms) {
    u32 type = 0; // a guild into the alliance: 1000 gold
    const u32 box = FrameCreate(m_host.View(), 0, 170, GuildInviteEditProc, &type, nullptr);
    FrameSetPosition(box, {10, 10}, {400, 28});
    OpenWindow(); // the transaction manager
    // One short of the price, so the comparison is tested right at its edge together with the 1000
    // below.
    State().gold = 999;
    const u32 edit = FrameGetChild(box, 1), button = FrameGetChild(box, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
    CtlEditSetText(edit, u"Rivals");
    // The change notice is sent by hand after setting the text, as the edit would on typing, so
    // that the box checks its text and enables the button.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(button));
    Calls();
    FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_NE(FrameGetChild(box, 3), 0u); // the error box
    // The missing gold is caught in the panel, before any request reaches the client.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Describe(GuildGoldText(1000 - 999)), "4(1:1)");
    // Enough gold: confirmation first, then the request.
    State().gold = 1000;
    FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    const u32 confirm = FrameGetChild(box, 4);
    ASSERT_NE(confirm, 0u);
    // The error box from the first press must be gone once the second press succeeds.
    EXPECT_EQ(FrameGetChild(box, 3), 0u);
    // Notification 11 from the confirmation box is the yes; until it arrives no request is sent.
    FrameNotifyParent(confirm, 11, 0, 0);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    // Just the beginning is compared, because the transaction id that follows varies.
    EXPECT_EQ(calls[0].rfind("GuildCliRequestGuild179Kind0 \"Rivals\"", 0), 0u);
    // Sending empties the box, and the empty text disables the button again, so a second press
    // cannot repeat the request.
    EXPECT_EQ(EditText(edit), u"");
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameDestroy(box);
}

TEST_F(GuildTest, AllianceButtons) {
    HudFakeState::Guild &g = State().guild;
    g.guilds[8].name = u"Rivals";
    g.guilds[8].status = 50;
    // The third value tells the two entries apart: 3 for the leading guild, 1 for the one asking
    // to join.
    GuildAllianceEntry own{OWN, 0, 3, {}}, other{8, 0, 1, {}};
    g.alliance = {own, other};
    // The leading guild selected by its own leader: leave shown but disabled.
    GuildAllianceButtons b = GuildAllianceButtonsGet(OWN, false);
    EXPECT_TRUE(b.shown[1]);
    EXPECT_FALSE(b.enabled[1]);
    // A guild asking to join: only accept for the alliance leader, visit disabled.
    b = GuildAllianceButtonsGet(8, false);
    EXPECT_FALSE(b.shown[0]);
    EXPECT_FALSE(b.shown[1]);
    EXPECT_TRUE(b.shown[3] && b.enabled[3]);
    EXPECT_TRUE(b.shown[4]);
    EXPECT_FALSE(b.enabled[4]);
    // A pending transaction disables everything; nothing selected too.
    b = GuildAllianceButtonsGet(8, true);
    EXPECT_FALSE(b.enabled[3]);
    b = GuildAllianceButtonsGet(0, false);
    for (bool e : b.enabled) EXPECT_FALSE(e);
}

TEST_F(GuildTest, MessageOfTheDayAndHistory) {
    HudFakeState::Guild &g = State().guild;
    g.motd = u"Raid at eight";
    g.motdAuthor = u"Ann";
    GuildEvent e1{}, e2{};
    e1.index = 0;
    StrCopy(e1.eventText, u"first", GUILD_EVENT_TEXT_CHARS);
    e2.index = 1;
    StrCopy(e2.eventText, u"second", GUILD_EVENT_TEXT_CHARS);
    // Stored oldest first, so the newest-first order seen below has to come from the list.
    g.events = {e1, e2};
    OpenWindow();
    const u32 pages = FrameGetChild(FrameGetChild(m_window, GUILD_CHILD_CONTENT), GUILD_NAV_PAGES);
    u32 status = 0;
    // Index 1, the status page, passed as the value of the pointer itself and not as an address.
    FrameSendMessage(pages, CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)1, &status);
    ASSERT_NE(status, 0u);
    const u32 motd = FrameGetChild(status, 0), history = FrameGetChild(status, 1);
    const u32 edit = FrameGetChild(motd, 2);
    EXPECT_EQ(EditText(edit), u"Raid at eight");
    // Newest first.
    u32 first = 0, code = 0;
    CtlFrameListGetItem(FrameGetChild(history, 1), CTL_FRAMELIST_FIRST, 0, &first, &code);
    // The event with index 1 is listed under code 2, so the first item is the later event.
    EXPECT_EQ(code, 2u);
    // Editing: a new message arriving keeps the officer's text.
    FrameSendMessage(FrameGetChild(motd, 3), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    CtlEditSetText(edit, u"My draft");
    UiMsgGuildMotd arrived{u"Other", u"Bo"};
    // While the officer is editing, the new message must not be written into the edit, or the
    // draft would be lost.
    FrameBroadcastMessage(UI_MSG_GUILD_MOTD_SET, &arrived, nullptr);
    EXPECT_EQ(EditText(edit), u"My draft");
    Calls();
    FrameSendMessage(FrameGetChild(motd, 5), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    // What is sent is the draft, not the message that arrived in between.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GuildCliSetMotd \"My draft\""}));
    // Demoted while editing: the edit is cancelled and the buttons go.
    FrameSendMessage(FrameGetChild(motd, 3), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    g.myRank = 3;
    FrameBroadcastMessage(UI_MSG_GUILD_MY_RANK_CHANGED, nullptr, nullptr);
    // Cancel is usable only during an edit, so its being disabled shows that the edit has ended.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(motd, 4)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(motd, 3)));
}

} // namespace guild_test
