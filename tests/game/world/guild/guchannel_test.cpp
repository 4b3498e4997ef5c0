// The guild channel into the guild client: the roster with its pending updates, invitations, the history and
// the message of the day, the alliance and the territory list, and the guild panel's requests with the
// client's own rank and invitation checks. Out-of-order server messages are logged and change nothing.
#include "game/comm/commcli.h"
#include "game/world/guild/gucliint.h"
#include "tests/game/mission/mstestutil.h"

#include <string>
#include <vector>

namespace guchannel_test {

using namespace mstest;

// A guild broadcast: its message and the words that matter of its record.
struct Seen {
    // The message id and the words copied from its data, empty for a message that GuildRecorder
    // has no case for.
    u32 msg;
    std::vector<u32> words;
};
// The recorder fills this one and the chat list, and the send table below fills the list of sent
// records. SetUp empties all three, and tests clear them again midway so that index 0 means the
// first entry after that point.
inline std::vector<Seen> s_seen;
inline std::vector<std::vector<u8>> s_sent;
inline std::vector<std::u16string> s_chat;

// Copies plain numbers out while the message is being handled, so the checks never follow a
// pointer into the client's tables later. A message without a case is still recorded, with no
// words, which is enough for tests that only count it.
i32 GuildRecorder(const FrameMsgHdr &hdr, void *data, void *) {
    Seen seen{hdr.msgId, {}};
    switch (hdr.msgId) {
    case UI_MSG_ALLIANCE_GUILD_LEFT:
    case UI_MSG_GUILD_MY_RANK_CHANGED:
    case UI_MSG_GUILD_RECORD_STORED:
    case UI_MSG_GUILD_RECORD_SHORT_STORED:
    case UI_MSG_GUILD_STATISTIC3_CHANGED:
    case UI_MSG_GUILD_INVITE_REMOVED:
    case UI_MSG_GUILD_ROSTER_MEMBER_REMOVED:
    case UI_MSG_GUILD_HALL_CHANGED:
    case UI_MSG_GUILD_STANDING_CHANGED:
    case UI_MSG_GUILD_STATISTIC1_CHANGED: seen.words = {((const UiMsgValue *)data)->value}; break;
    // These carry two values. For a finished transaction they are the request id the caller passed
    // in and the result code, as in 1 and 25 for a request refused by rank.
    case UI_MSG_GUILD_FACTION_CHANGED:
    case UI_MSG_GUILD_STATUS_CHANGED:
    case UI_MSG_GUILD_TRANSACTION_DONE: {
        const auto *v = (const UiMsgGuildValues *)data;
        seen.words = {v->value, v->value2};
        break;
    }
    case UI_MSG_ALLIANCE_CHANGED: {
        const GuildAllianceEntry *e = ((const UiMsgGuildAllianceEntry *)data)->entry;
        seen.words = {e->guildId, e->allianceRank};
        break;
    }
    case UI_MSG_GUILD_ROSTER_MEMBER_ADDED:
        seen.words = {((const UiMsgGuildMember *)data)->member->slot};
        break;
    case UI_MSG_GUILD_ROSTER_MEMBER_UPDATED: {
        const auto *u = (const UiMsgGuildMemberUpdated *)data;
        // The message brings the member's former change time and third value beside the member
        // itself, whose fields already hold the new ones.
        seen.words = {u->member->slot, u->oldChangeTime, u->oldMemberValue3};
        break;
    }
    case UI_MSG_GUILD_INVITE_ADDED: seen.words = {((const UiMsgGuildInvite *)data)->invite->slot}; break;
    case UI_MSG_GUILD_HISTORY_CHANGED: seen.words = {((const UiMsgGuildEvent *)data)->event->index}; break;
    case UI_MSG_GUILD_CHANGED: seen.words = {((const UiMsgGuildChanged *)data)->tabard[0]}; break;
    // Returns before the common push, so chat lines never appear in s_seen and cannot upset its
    // size checks.
    case UI_MSG_CHAT_MESSAGE: s_chat.push_back(((const UiMsgChatMessage *)data)->text); return 0;
    default: break;
    }
    s_seen.push_back(seen);
    return 0;
}

// Returns the matches in order of arrival, so index 0 is the oldest since the last clear. The list
// is empty when nothing matched, so a caller that indexes it relies on the broadcast having come.
std::vector<Seen> SeenOf(u32 msg) {
    std::vector<Seen> out;
    for (const Seen &s : s_seen)
        if (s.msg == msg) out.push_back(s);
    return out;
}

// Stands in for the connection to the server: each record the client sends is copied byte for
// byte, and nothing goes out on a network.
const GuildCliGcProcs s_gc = {[](u32 bytes, const void *record) {
    s_sent.emplace_back((const u8 *)record, (const u8 *)record + bytes);
}};

// A sent record begins with its message id in four bytes. It is copied out because a byte buffer
// should not be read through a u32 pointer. The index must exist, so tests assert the size of
// s_sent first.
u32 SentId(size_t i) {
    u32 id;
    memcpy(&id, s_sent[i].data(), 4);
    return id;
}

// Sixteen bytes that differ only in the first, so Guid(4) and Guid(5) are two guilds and a test
// can recognise either by one byte.
std::vector<u8> Guid(u8 b) {
    std::vector<u8> guid(16, 0);
    guid[0] = b;
    return guid;
}

class GuildChannelTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        const u32 recorder = FrameCreate(0, 0, 1, GuildRecorder, nullptr, nullptr);
        // Registers every id between the two bounds, both included, which relies on the guild
        // messages being numbered in one run. A message outside the run needs its own
        // registration, like the chat message below.
        for (u32 msg = UI_MSG_ALLIANCE_CHANGED; msg <= UI_MSG_GUILD_TABARD_CHANGED; ++msg)
            FrameRegisterMessage(recorder, msg);
        FrameRegisterMessage(recorder, UI_MSG_CHAT_MESSAGE);
        g_guildCliGcSeam.Register(&s_gc);
        s_seen.clear();
        s_sent.clear();
        s_chat.clear();
    }
    void TearDown() override {
        InContext([] { GuildCliReset(); }); // the clients' context outlives the test
        // The seams are global, so a table left in one would still be there when the next test
        // starts.
        g_guildCliGcSeam.Register(nullptr);
        g_guildCliRecvSeam.Register(nullptr);
        g_guCliAllianceRecvSeam.Register(nullptr);
        g_guCliApiRecvSeam.Register(nullptr);
        ClientTest::TearDown();
    }
    // Finds the handler for a server message by its decimal id; the table fields carry the same
    // number in hex, so 277 is msg0x115. The handlers are spread over three tables, which must be
    // registered before a listed id is looked up. Ids without a case, such as 283 or 301, give
    // null, and Receive reports that as a failure.
    static MsgHandler GuildHandler(u32 id) {
        const GuildCliRecvProcs *g = g_guildCliRecvSeam.Get();
        const GuCliAllianceRecvProcs *al = g_guCliAllianceRecvSeam.Get();
        const GuCliApiRecvProcs *a = g_guCliApiRecvSeam.Get();
        switch (id) {
        case 277: return al->msg0x115;
        case 278: return al->msg0x116;
        case 279: return a->msg0x117;
        case 280: return a->msg0x118;
        case 281: return g->msg0x119;
        case 282: return g->msg0x11a;
        case 284: return g->msg0x11c;
        case 285: return a->msg0x11d;
        case 286: return a->msg0x11e;
        case 288: return a->msg0x120;
        case 289: return a->msg0x121;
        case 290: return a->msg0x122;
        case 291: return a->msg0x123;
        case 292: return a->msg0x124;
        case 293: return a->msg0x125;
        case 294: return a->msg0x126;
        case 295: return a->msg0x127;
        case 296: return a->msg0x128;
        case 297: return a->msg0x129;
        case 298: return a->msg0x12a;
        case 299: return a->msg0x12b;
        case 300: return a->msg0x12c;
        case 302: return g->msg0x12e;
        case 303: return a->msg0x12f;
        case 304: return a->msg0x130;
        case 306: return g->msg0x132;
        default: return nullptr;
        }
    }
    // Delivers a record straight to its handler inside the client's context, taking the id from
    // the first four bytes. The assertion leaves only the lambda, so after an unknown id the test
    // itself goes on.
    static void Receive(const Rec &rec) {
        InContext([&] {
            u32 id;
            memcpy(&id, rec.Data(), 4);
            MsgHandler handler = GuildHandler(id);
            ASSERT_NE(handler, nullptr) << id;
            // The result must be 1 even for messages the client logs and drops, since the tests
            // send those through here too.
            EXPECT_EQ(handler(rec.Data(), nullptr), 1u);
        });
    }
    // A full guild record (288): the GUID's first byte, a name, status, faction and points.
    static void Guild(u32 id, u8 guid, const std::u16string &name, u32 faction = 1, u32 points = 0,
                      u32 status = 20) {
        // The order of these calls is the layout of the record and has to match what the handler
        // reads. The tabard starts at 11, the value the recorder shows for a changed guild.
        Receive(Rec(288)
                    .U32(id)
                    .Bytes(Guid(guid))
                    .Str(32, name)
                    .Str(6, u"TG")
                    .U32(status)
                    .U32(2)
                    .U32(11)
                    .U32(12)
                    .U32(13)
                    .U32(14)
                    .U32(15)
                    .U32(16)
                    .U32(17)
                    .U32(faction)
                    .U32(points)
                    .U32(0)
                    .U32(0)
                    .U32(0)
                    .U32(0));
    }
    // Makes a guild the player's own, with the player's rank in it. The guild's full record has to
    // come first; without one the client logs the message and keeps the own guild it had.
    static void OwnGuild(u32 id, u8 guid, u32 rank) { Receive(Rec(279).U32(id).Bytes(Guid(guid)).U32(rank)); }
    // Adds a roster member. The fixed 7 and 8 come back as memberValue1 and memberValue2, value3
    // as memberValue3, and an empty second name is replaced by the first.
    static void Member(const std::u16string &name, u32 rank, const std::u16string &name2 = u"",
                       u32 value3 = 1) {
        Receive(Rec(294)
                    .Str(20, name)
                    .Str(20, name2)
                    .Str(20, u"third")
                    .Str(64, u"note")
                    .U32(0)
                    .U32(7)
                    .U32(8)
                    .U32(value3)
                    .U32(rank));
    }
    // The fixed 1 and 2 come back as inviteValue1 and inviteValue2. Kinds 0 to 2 are accepted in
    // these tests, and 3 is turned away.
    static void Invite(u8 guid, u32 kind) {
        Receive(Rec(290)
                    .Bytes(Guid(guid))
                    .Str(32, u"Inviting")
                    .Str(6, u"INV")
                    .Str(20, u"Inviter")
                    .U32(1)
                    .U32(2)
                    .U32(kind));
    }
    // Enters a guild into the alliance. Rank 3 marks the leading guild, and the guild's record
    // must already be known or the entry is refused with a log line.
    static void Alliance(u32 id, u8 guid, u32 rank) {
        Receive(Rec(277).U32(id).Bytes(Guid(guid)).U32(rank).U32(99));
    }
    // Carries a value out of InContext, whose callback returns nothing. The result type must be
    // default constructible, because the variable exists before the callback runs.
    template <typename F> static auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
};

// Ann gets slot 1 and Bob slot 2, so the repeated Ann below has to free slot 1 and take it again.
TEST_F(GuildChannelTest, ReAddedMemberIsAnnouncedGoneBeforeItsNewEntryAndTakesItsSlotBack) {
    Member(u"Ann", 2);
    Member(u"Bob", 4, u"Bobby");
    s_seen.clear();
    Member(u"Ann", 5);
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_GUILD_ROSTER_MEMBER_REMOVED);
    EXPECT_EQ(s_seen[0].words, std::vector<u32>{1});
    EXPECT_EQ(s_seen[1].msg, UI_MSG_GUILD_ROSTER_MEMBER_ADDED);
    EXPECT_EQ(s_seen[1].words, std::vector<u32>{1});
    InContext([] {
        EXPECT_EQ(GuildCliGetMember(0), nullptr); // slot 0 is never given
        EXPECT_EQ(GuildCliGetMemberCount(), 2u);
        EXPECT_EQ(GuildCliGetOfficerCount(), 2u); // ranks 4 and 5; the old rank 2 is gone
        EXPECT_EQ(std::u16string(GuildCliFindMember(u"Ann")->name2), u"Ann"); // empty second name
        EXPECT_EQ(std::u16string(GuildCliFindMember(u"Bob")->name2), u"Bobby");
        EXPECT_EQ(GuildCliFindMember(u"Ann")->memberValue1, 7u);
        EXPECT_EQ(GuildCliFindMember(u"Ann")->memberValue2, 8u);
    });
    // The last released slot is taken first; a removal of an unknown name says nothing.
    Receive(Rec(295).Str(20, u"Bob"));
    // The name is on no roster, so the total of removals at the end stays at two: Ann's when she
    // was replaced, and Bob's.
    Receive(Rec(295).Str(20, u"Nobody"));
    Member(u"Cid", 0);
    InContext([] { EXPECT_EQ(GuildCliFindMember(u"Cid")->slot, 2u); });
    EXPECT_EQ(SeenOf(UI_MSG_GUILD_ROSTER_MEMBER_REMOVED).size(), 2u);
}

// Messages 296, 298, 299 and 300 each add a part to one pending update, and 297 names the member
// it is for. Nothing reaches the roster or the listeners until that name is found, and then one
// broadcast covers all the parts.
TEST_F(GuildChannelTest, PendingUpdateWaitsForAKnownMemberAndMovesTheRankCounters) {
    Member(u"Ann", 1, u"", 30);
    // Read before the clock moves, as the update broadcast must report this former time and not
    // the new one.
    const u32 added = In([] { return GuildCliFindMember(u"Ann")->changeTime; });
    // Moves the clock on by 500 ms so that the time of the update differs from the time of
    // joining; with equal times the check on the old value would prove nothing.
    ExeTimeTestClockSet(START_MS + 500);
    Receive(Rec(296).Str(20, u"Annie"));
    Receive(Rec(298).U32(0).Str(64, u"new note"));
    // Two values travel together here, the first and the third: 41 replaces 7 and 43 replaces 30.
    Receive(Rec(299).U32(41).U32(43));
    Receive(Rec(300).U32(4));
    Receive(Rec(297).Str(20, u"Stranger")); // stays pending
    EXPECT_TRUE(SeenOf(UI_MSG_GUILD_ROSTER_MEMBER_UPDATED).empty());
    Receive(Rec(297).Str(20, u"Ann"));
    const std::vector<Seen> updated = SeenOf(UI_MSG_GUILD_ROSTER_MEMBER_UPDATED);
    ASSERT_EQ(updated.size(), 1u);
    // Slot 1, the time of joining and the third value from before the update, 30 and not 43.
    EXPECT_EQ(updated[0].words, (std::vector<u32>{1, added, 30}));
    InContext([] {
        const GuildMember *ann = GuildCliFindMember(u"Ann");
        EXPECT_EQ(std::u16string(ann->name2), u"Annie");
        EXPECT_EQ(std::u16string(ann->note), u"new note");
        EXPECT_EQ(ann->memberValue1, 41u);
        EXPECT_EQ(ann->memberValue3, 43u);
        EXPECT_EQ(ann->rank, 4u);
        // Ann moved from rank 1 to 4, so the officer count has to go from 0 to 1 along with her.
        EXPECT_EQ(GuildCliGetOfficerCount(), 1u);
        // Applying the update also discards it, so its parts cannot leak into the next member's
        // update.
        EXPECT_EQ(GuildClient::Ctx()->memberUpdate, nullptr);
    });
    // An apply with nothing pending, and ranks past the counters, are the server's slips.
    s_log.clear();
    Receive(Rec(297).Str(20, u"Ann"));
    // Rank 5 is accepted elsewhere in these tests and 6 is not, so Dan never enters the roster.
    Member(u"Dan", 6);
    Receive(Rec(300).U32(9));
    // One line for each slip: the apply with nothing pending, Dan's rank 6 and the pending rank 9.
    // The last must not leave a pending update behind either.
    EXPECT_EQ(s_log.size(), 3u);
    InContext([] {
        EXPECT_EQ(GuildCliFindMember(u"Dan"), nullptr);
        EXPECT_EQ(GuildClient::Ctx()->memberUpdate, nullptr);
    });
}

// The accepted invitations take slots 1, 2 and 3 in order of arrival, and slot 0 is never given.
TEST_F(GuildChannelTest, InvitationsKeepEveryArrivalAndTheOwnGuildDropsKindTwoSilently) {
    Invite(1, 0);
    Invite(1, 0); // the same guild and kind: another entry
    Invite(2, 2);
    Invite(3, 3); // no such kind
    InContext([] {
        EXPECT_EQ(GuildCliInviteGetCount(0), 2u);
        EXPECT_EQ(GuildCliInviteGetCount(2), 1u);
        EXPECT_EQ(GuildCliInviteGet(0), nullptr);
        EXPECT_EQ(GuildCliInviteGet(1)->inviteValue1, 1u);
        EXPECT_EQ(GuildCliInviteGet(1)->inviteValue2, 2u);
    });
    // Removal goes by GUID and kind but takes a single entry. Of guild 1's two equal invitations
    // the one in slot 1 goes and the one in slot 2 stays.
    Receive(Rec(291).Bytes(Guid(1)).U32(0));
    EXPECT_EQ(SeenOf(UI_MSG_GUILD_INVITE_REMOVED)[0].words, std::vector<u32>{1});
    Guild(4, 4, u"Own");
    s_seen.clear();
    // Setting the own guild to 4 drops the kind 2 invitation although it came from guild 2. No
    // removal is broadcast for it, so a listener cannot count on one message per lost invitation.
    OwnGuild(4, 4, 5);
    EXPECT_TRUE(SeenOf(UI_MSG_GUILD_INVITE_REMOVED).empty());
    EXPECT_EQ(SeenOf(UI_MSG_GUILD_CHANGED)[0].words, std::vector<u32>{11}); // the cape's first value
    InContext([] {
        EXPECT_EQ(GuildCliInviteGetCount(2), 0u);
        // A cursor of 0 starts the walk. Slots 1 and 3 are free by now, so it yields slot 2 and
        // then null.
        u32 cursor = 0;
        EXPECT_EQ(GuildCliInviteGetNext(&cursor)->slot, 2u);
        EXPECT_EQ(GuildCliInviteGetNext(&cursor), nullptr);
    });
}

TEST_F(GuildChannelTest, MessageOfTheDayWritesItsLineOnlyWithAText) {
    struct Case {
        std::u16string text, author;
        size_t lines;
        std::u16string shownAuthor;
    };
    // The second case runs on top of the first: the empty text must replace the old one, write no
    // chat line and blank the author, although Ann is sent again.
    const Case cases[] = {{u"Raid at eight", u"Ann", 1, u"Ann"}, {u"", u"Ann", 0, u""}};
    for (const Case &c : cases) {
        s_chat.clear();
        Receive(Rec(302).Str(256, c.text).Str(20, c.author));
        EXPECT_EQ(s_chat.size(), c.lines);
        InContext([&] {
            EXPECT_EQ(std::u16string(GuildCliGetMotd()), c.text);
            EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), c.shownAuthor);
        });
    }
}

// Everything tied to the guild goes with it, while invitations belong to the player and stay until
// message 304 clears them.
TEST_F(GuildChannelTest, HistoryAppendsAndLeavingTheGuildEmptiesRosterHistoryAndAlliance) {
    Guild(4, 4, u"Own");
    OwnGuild(4, 4, 5);
    Receive(Rec(286).U32(1).Str(64, u"founded"));
    Receive(Rec(286).U32(2).Str(64, u"grew"));
    // History indexes count from 0, so the second event is announced with index 1.
    EXPECT_EQ(SeenOf(UI_MSG_GUILD_HISTORY_CHANGED)[1].words, std::vector<u32>{1});
    Member(u"Ann", 1);
    Invite(1, 0);
    // Message 280 has no fields after its id; it always means the player's own guild.
    Receive(Rec(280));
    InContext([] {
        EXPECT_EQ(GuildCliHistoryGet(0), nullptr);
        EXPECT_EQ(GuildCliGetMemberCount(), 0u);
        EXPECT_EQ(GuildCliGetMyGuildId(), 0u);
        EXPECT_EQ(GuildCliGetAllianceLeaderId(), 0u);
        EXPECT_EQ(GuildCliInviteGetCount(0), 1u); // invitations survive leaving
    });
    EXPECT_EQ(SeenOf(UI_MSG_ALLIANCE_CLEARED).size(), 1u);
    Receive(Rec(304));
    InContext([] { EXPECT_EQ(GuildCliInviteGetCount(0), 0u); });
}

// No alliance entry is received here, so the client has to answer the alliance queries from the
// own guild's record, with its faction 2 and 300 points.
TEST_F(GuildChannelTest, WithoutAnAllianceTheOwnGuildLeadsAlone) {
    Guild(4, 4, u"Own", 2, 300);
    OwnGuild(4, 4, 5);
    InContext([] {
        EXPECT_EQ(GuildCliGetAllianceLeaderId(), 4u);
        EXPECT_TRUE(GuildCliIsAllianceLeader());
        const GuildAllianceEntry *first = GuildCliAllianceGetNext(nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->guildId, 4u);
        EXPECT_EQ(GuildCliAllianceGetNext(first), nullptr);
        u32 faction, points;
        GuildCliGetAllianceFaction(&faction, &points);
        EXPECT_EQ(faction, 2u);
        EXPECT_EQ(points, 300u);
        // The leading guild leaves nothing.
        GuildCliLeaveAlliance(77);
    });
    // Leaving as leader ends without a record to the server and without a result code for request
    // 77.
    EXPECT_TRUE(s_sent.empty());
    EXPECT_TRUE(SeenOf(UI_MSG_GUILD_TRANSACTION_DONE).empty());
}

// The records come first because an alliance entry is refused for a guild the client does not
// know. The differing points let the sum further down show which guilds were counted.
TEST_F(GuildChannelTest, AllianceEntriesReplaceTheirGuidAndCountPointsOfTheLeadersFaction) {
    Guild(4, 4, u"Own", 1, 10);
    Guild(5, 5, u"Lead", 1, 100);
    Guild(6, 6, u"Two", 1, 50);
    Guild(7, 7, u"One", 1, 30);
    Guild(8, 8, u"Other", 2, 70);
    OwnGuild(4, 4, 5);
    Alliance(6, 6, 1);
    s_seen.clear();
    Alliance(6, 6, 2); // the same GUID again: the old entry goes first
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_ALLIANCE_GUILD_LEFT);
    EXPECT_EQ(s_seen[0].words, std::vector<u32>{6});
    EXPECT_EQ(s_seen[1].msg, UI_MSG_ALLIANCE_CHANGED);
    EXPECT_EQ(s_seen[1].words, (std::vector<u32>{6, 2}));
    InContext([] {
        std::vector<u32> known;
        // The cursor starts at 0 and the returned id ends the loop, which works because 0 is never
        // a guild's id.
        for (u32 cursor = 0, id; (id = GuildCliEnum(&cursor));) known.push_back(id);
        EXPECT_EQ(known, (std::vector<u32>{4, 5, 6, 7, 8}));
    });
    Alliance(5, 5, 3);
    Alliance(7, 7, 1);
    Alliance(8, 8, 2);
    s_log.clear();
    Alliance(9, 9, 1); // no record of guild 9
    // Compares the whole log, so the four accepted or replaced entries must not have written a
    // line of their own.
    EXPECT_EQ(s_log, std::vector<std::string>{"Guild: 9 Rank: 1"});
    InContext([] {
        EXPECT_EQ(GuildCliGetAllianceLeaderId(), 5u);
        EXPECT_FALSE(GuildCliIsAllianceLeader());
        u32 faction, points;
        GuildCliGetAllianceFaction(&faction, &points);
        EXPECT_EQ(faction, 1u);
        // Guild 5 gives 100 at rank 3 and guild 6 gives 50 at rank 2. Guild 7 is left out for its
        // rank 1, guild 8 for its faction 2, and the own guild's 10 points are not added.
        EXPECT_EQ(points, 150u); // ranks 3 and 2 of faction 1
        EXPECT_EQ(GuildCliAllianceGetRank(7), 1u);
        EXPECT_TRUE(GuildCliIsInAlliance(8));
        // A member guild may leave.
        GuildCliLeaveAlliance(5);
    });
    ASSERT_EQ(s_sent.size(), 1u);
    // Unlike the leader above, a member's request does reach the server, as message 186.
    EXPECT_EQ(SentId(0), 186u);
    // The leading guild leaves: the own guild leads alone again.
    s_seen.clear();
    // The message names the leader by GUID only. After its departure the client announces the own
    // guild 4 with rank 3, which makes it the leader again.
    Receive(Rec(278).Bytes(Guid(5)));
    EXPECT_EQ(SeenOf(UI_MSG_ALLIANCE_GUILD_LEFT)[0].words, std::vector<u32>{5});
    EXPECT_EQ(SeenOf(UI_MSG_ALLIANCE_CHANGED)[0].words, (std::vector<u32>{4, 3}));
    EXPECT_EQ(In([] { return GuildCliGetAllianceLeaderId(); }), 4u);
    // A new server: the entries forget their ids and find them again with the records.
    InContext([] { GuildCliResetGuildTable(); });
    // The record behind id 6 is gone, so the entry cannot be reached by that id and the rank reads
    // 0.
    EXPECT_EQ(In([] { return GuildCliAllianceGetRank(6); }), 0u);
    // The same GUID returns under id 16. The entry is matched by GUID and takes the new id, still
    // with its rank 2, so ids must not be kept across a table reset.
    Guild(16, 6, u"Two");
    EXPECT_EQ(In([] { return GuildCliAllianceGetRank(16); }), 2u);
}

// Territories arrive one by one with 281, and 282 closes the list. Lookups by key work only after
// the close has put the entries in order.
TEST_F(GuildChannelTest, TerritoriesAreFoundByKeyOnceTheListIsClosed) {
    auto territory = [](u32 key, u32 side) {
        Receive(Rec(281)
                    .U32(key)
                    .U32(1)
                    .U32(side)
                    .U32(2)
                    .Str(32, u"Holder")
                    .Str(6, u"HLD")
                    .U32(1)
                    .U32(2)
                    .U32(3)
                    .U32(4)
                    .U32(5)
                    .U32(6)
                    .U32(7));
    };
    // The keys come out of order so that the lookup depends on the sort. Only key 20 is on side 1,
    // which gives that side its count of 1.
    for (u32 key : {30u, 10u, 20u}) territory(key, key == 20 ? 1 : 0);
    territory(40, 2);                                                          // no such side
    EXPECT_EQ(In([] { return GuildCliTerritoryFind(30) != nullptr; }), false); // unsorted yet
    // The second value, 6, is the one GuildCliTerritoryGetValue returns.
    Receive(Rec(282).U32(5).U32(6));
    EXPECT_EQ(SeenOf(UI_MSG_GUILD_TERRITORIES_READY).size(), 1u);
    InContext([] {
        for (u32 key : {10u, 20u, 30u}) EXPECT_NE(GuildCliTerritoryFind(key), nullptr) << key;
        EXPECT_EQ(GuildCliTerritoryFind(40), nullptr);
        EXPECT_EQ(GuildCliTerritoryGetValue(), 6u);
        EXPECT_EQ(GuildClient::Ctx()->territories.sideCounts[1], 1u);
    });
    // The first entry after a close empties the old list, so the count is 1 and not 4.
    territory(50, 0); // a new run starts afresh
    InContext([] { EXPECT_EQ(GuildClient::Ctx()->territories.territoryEntries.Count(), 1u); });
}

// The own guild is sent again with another rank for each case, and the client must decide by the
// latest one.
TEST_F(GuildChannelTest, RequestsAreCheckedAgainstTheRankBeforeTheySend) {
    struct Case {
        u32 rank;
        void (*request)();
        u32 sentId; // 0: refused with code 25
    };
    // Rank 4 is enough for 182, 189 and kind 1 of 179, but not for 177, 183 or kind 0 of 179.
    // Message 185 goes out even at rank 0.
    const Case cases[] = {
        {3, [] { GuildCliRequestPlayer182(u"Ann", 1); }, 0},
        {4, [] { GuildCliRequestPlayer182(u"Ann", 1); }, 182},
        {4, [] { GuildCliRequestPlayer177(u"Ann", 1); }, 0},
        {5, [] { GuildCliRequestPlayer178(u"Ann", 1); }, 178},
        {4, [] { GuildCliRequestGuild179Kind0(u"G", 1); }, 0},
        {4, [] { GuildCliRequestGuild179Kind1(u"G", 1); }, 179},
        {4, [] { GuildCliRequestValue183(3, 1); }, 0},
        {3, [] { GuildCliSetMotd(u"hello", 1); }, 0},
        {4, [] { GuildCliRequestGuild189Kind2(u"G", 1); }, 189},
        {0, [] { GuildCliRequestPlain185(1); }, 185},
    };
    Guild(4, 4, u"Own");
    for (const Case &c : cases) {
        OwnGuild(4, 4, c.rank);
        // Cleared after OwnGuild, whose own broadcasts would otherwise mix with those of the
        // request.
        s_sent.clear();
        s_seen.clear();
        InContext(c.request);
        if (c.sentId) {
            ASSERT_EQ(s_sent.size(), 1u) << c.sentId;
            EXPECT_EQ(SentId(0), c.sentId);
            EXPECT_TRUE(SeenOf(UI_MSG_GUILD_TRANSACTION_DONE).empty());
        } else {
            EXPECT_TRUE(s_sent.empty()) << c.rank;
            // The 1 is the request id each case passes as its last argument, so the panel can
            // match the refusal to its request.
            EXPECT_EQ(SeenOf(UI_MSG_GUILD_TRANSACTION_DONE)[0].words, (std::vector<u32>{1, 25}));
        }
    }
}

TEST_F(GuildChannelTest, InvitationAnswersNeedTheInvitationAndCarryItsGuidAndKind) {
    Invite(7, 1);
    // The server withdraws the invitation before the player answers, so slot 1 is empty when the
    // accept call looks there.
    Receive(Rec(291).Bytes(Guid(7)).U32(1));
    InContext([] { GuildCliAcceptInvite(1, 42); });
    EXPECT_TRUE(s_sent.empty());
    // Result code 17 reports the missing invitation under the caller's request id 42, and nothing
    // is sent.
    EXPECT_EQ(SeenOf(UI_MSG_GUILD_TRANSACTION_DONE)[0].words, (std::vector<u32>{42, 17}));
    // The same invitation takes the freed slot 1 again, which is why the decline can use 1 too.
    Invite(7, 1);
    InContext([] { GuildCliDeclineInvite(1, 43); });
    ASSERT_EQ(s_sent.size(), 1u);
    // id, request id, GUID, kind
    ASSERT_EQ(s_sent[0].size(), 4u + 4 + 16 + 4);
    EXPECT_EQ(SentId(0), 181u);
    // The GUID follows two four-byte words, so it starts at byte 8, and the kind follows its 16
    // bytes at 24. Reading one byte of the kind works because the low byte comes first.
    EXPECT_EQ(s_sent[0][8], 7);
    EXPECT_EQ(s_sent[0][24], 1);
}

TEST_F(GuildChannelTest, ServerValuesNeedTheirGuildAndTheTransferValueOnlyGrows) {
    Guild(4, 4, u"Own");
    OwnGuild(4, 4, 5);
    Guild(5, 5, u"Other");
    Receive(Rec(303).U32(4).U32(70));
    Receive(Rec(303).U32(5).U32(80)); // another guild's: not announced
    Receive(Rec(289).U32(4).U32(3).U32(900));
    Receive(Rec(293).U32(5).U32(41));
    // One broadcast for two messages: guild 5's value 80 is stored, as the query below shows, but
    // only the own guild's change is announced.
    EXPECT_EQ(SeenOf(UI_MSG_GUILD_STATISTIC1_CHANGED).size(), 1u);
    EXPECT_EQ(SeenOf(UI_MSG_GUILD_FACTION_CHANGED)[0].words, (std::vector<u32>{3, 900}));
    // Status differs from that: guild 5 is not the own guild, yet its change is broadcast with its
    // id.
    EXPECT_EQ(SeenOf(UI_MSG_GUILD_STATUS_CHANGED)[0].words, (std::vector<u32>{5, 41}));
    s_log.clear();
    // No record exists for guild 9, so these three, the two below and the attempt to make it the
    // own guild log one line each, six in all.
    for (u32 id : {285u, 292u, 303u}) Receive(Rec(id).U32(9).U32(1));
    Receive(Rec(289).U32(9).U32(1).U32(1));
    Receive(Rec(293).U32(9).U32(1));
    OwnGuild(9, 9, 5);
    EXPECT_EQ(s_log.size(), 6u);
    InContext([] {
        EXPECT_EQ(GuildCliGetStatistic1(5), 80u);
        EXPECT_EQ(GuildCliGetMyGuildId(), 4u);
    });
    struct Step {
        u32 value, kept;
    };
    // After 9, the lower 5 is ignored. A 0 is taken and resets the value, after which 3 counts as
    // growth again.
    for (Step s : {Step{9, 9}, Step{5, 9}, Step{0, 0}, Step{3, 3}}) {
        Receive(Rec(306).U32(s.value));
        EXPECT_EQ(In([] { return GuildCliGetTransferValue(); }), s.kept) << s.value;
    }
}

} // namespace guchannel_test
