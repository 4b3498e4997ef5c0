// The party channel into the party client: the own party made by a transfer, the ready cycle and the
// mission state sharing the membership lock, battles, invitations, notices, and the panel's requests with
// their leader and pending checks; then the party search. Out-of-order server messages are logged and change
// nothing.
#include "game/party/cli/pycliint.h"
#include "game/party/cli/pyclimsg.h"
#include "game/party/cli/pycliseam.h"
#include "tests/game/mission/mstestutil.h"

#include <string>
#include <vector>

namespace pyclimsg_test {

using namespace mstest;

// One recorded interface message: its id and the numbers PartyRecorder took from its record. The
// words stay empty for messages whose content no test reads.
struct Seen {
    u32 msg;
    std::vector<u32> words;
};
inline std::vector<Seen> s_seen;
// The first word of each entry is the message id, which SentIds relies on.
inline std::vector<std::vector<u32>> s_sent; // each as its words (ids and integers; texts as word pairs)
// Filled from two sides, the interface's chat message and the chat seam, so a test sees a line on
// a channel whichever way it was sent.
inline std::vector<u32> s_chatChannels;

// The recorder is registered for these messages and no others. A test that expects s_seen to be
// empty says nothing about a message missing from this list, so a new one belongs here and, if it
// carries data, in PartyRecorder.
constexpr u32 kPartyMessages[] = {
    UI_MSG_PARTY_CLIENT_STARTED,
    UI_MSG_PARTY_BATTLE_CHANGED,
    UI_MSG_PARTY_115,
    UI_MSG_PARTY_READY_STATE_CHANGED,
    UI_MSG_PARTY_MESSAGE_TEXT,
    UI_MSG_PARTY_MEMBER_ADDED,
    UI_MSG_PARTY_HERO_ADDED,
    UI_MSG_PARTY_INVITE_ADDED,
    UI_MSG_PARTY_INVITE_SENT,
    UI_MSG_PARTY_CHANGED,
    UI_MSG_PARTY_PLAYER_JOINED,
    UI_MSG_PARTY_PLAYER_LEFT,
    UI_MSG_PARTY_READY_STATE,
    UI_MSG_PARTY_LOCK_CHANGED,
    UI_MSG_PARTY_12A,
    UI_MSG_PARTY_MISSION_STATE,
    UI_MSG_PARTY_MAP_STATE,
    UI_MSG_PARTY_LIST_CHANGED,
    UI_MSG_TOURNAMENT_PARTY_NOTICE,
    UI_MSG_PARTY_TEXT,
    UI_MSG_PARTY_SEARCH_ADDED,
    UI_MSG_PARTY_SEARCH_STARTED,
    UI_MSG_PARTY_SEARCH_ENTRY_REMOVED,
    UI_MSG_PARTY_SEARCH_ENTRY_CHANGED,
    UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED,
    UI_MSG_PARTY_SEARCH_REQUEST_ENDED,
    UI_MSG_PARTY_SEARCH_REQUEST_SENT,
    UI_MSG_CHAT_MESSAGE,
};

// Copies the numbers out at delivery instead of keeping the record's pointer. The message id
// decides which record type the data is cast to, so a case must stand in the group of its own
// type.
i32 PartyRecorder(const FrameMsgHdr &hdr, void *data, void *) {
    Seen seen{hdr.msgId, {}};
    switch (hdr.msgId) {
    // Leaves before the push below, so chat lines do not appear in s_seen.
    case UI_MSG_CHAT_MESSAGE: s_chatChannels.push_back(((const UiMsgChatMessage *)data)->channel); return 0;
    case UI_MSG_PARTY_CLIENT_STARTED:
    case UI_MSG_PARTY_INVITE_ADDED:
    case UI_MSG_PARTY_INVITE_SENT:
    case UI_MSG_PARTY_PLAYER_LEFT:
    case UI_MSG_PARTY_LIST_CHANGED:
    case UI_MSG_TOURNAMENT_PARTY_NOTICE: {
        const auto *v = (const UiMsgPartyValue *)data;
        seen.words = {v->partyId, v->value};
        break;
    }
    // The first field carries the lock's state here: 1 when it is taken, 0 when it is given back.
    case UI_MSG_PARTY_LOCK_CHANGED: seen.words = {((const UiMsgPartyValue *)data)->partyId}; break;
    case UI_MSG_PARTY_READY_STATE_CHANGED:
    case UI_MSG_PARTY_MAP_STATE:
    case UI_MSG_PARTY_SEARCH_STARTED:
    case UI_MSG_PARTY_SEARCH_ENTRY_REMOVED:
    case UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED:
    case UI_MSG_PARTY_SEARCH_REQUEST_ENDED:
    case UI_MSG_PARTY_SEARCH_REQUEST_SENT: seen.words = {((const UiMsgValue *)data)->value}; break;
    case UI_MSG_PARTY_115:
    case UI_MSG_PARTY_12A:
    case UI_MSG_PARTY_MESSAGE_TEXT: {
        const auto *n = (const UiMsgPartyNotice *)data;
        // The text itself is reduced to whether there is one, so {47, 1} is notice 47 with a text.
        seen.words = {n->code, n->text != nullptr};
        break;
    }
    case UI_MSG_PARTY_TEXT: {
        const auto *t = (const UiMsgPartyText *)data;
        seen.words = {t->notice, t->kind};
        break;
    }
    case UI_MSG_PARTY_PLAYER_JOINED:
    case UI_MSG_PARTY_READY_STATE: {
        const auto *p = (const UiMsgPartyPlayer *)data;
        seen.words = {p->partyId, p->player->playerId, p->player->status};
        break;
    }
    case UI_MSG_PARTY_SEARCH_ADDED:
    case UI_MSG_PARTY_SEARCH_ENTRY_CHANGED: {
        const auto *e = (const UiMsgPartySearchEntry *)data;
        seen.words = {e->entry->searchId, e->mask};
        break;
    }
    default: break;
    }
    s_seen.push_back(seen);
    return 0;
}

// Keeps the order of arrival. Callers that take element 0 or the last one rely on the message
// having come.
std::vector<Seen> SeenOf(u32 msg) {
    std::vector<Seen> out;
    for (const Seen &s : s_seen)
        if (s.msg == msg) out.push_back(s);
    return out;
}

std::vector<u32> SentIds() {
    std::vector<u32> ids;
    for (const auto &words : s_sent) ids.push_back(words[0]);
    return ids;
}

// The byte count is rounded up to whole words: 6 bytes give (6 + 3) / 4 = 2 words, and the unused
// end of the last one is zero because the vector starts zeroed.
const PartyCliGcProcs s_gc = {[](u32 bytes, const void *record) {
    std::vector<u32> words((bytes + 3) / 4);
    memcpy(words.data(), record, bytes);
    s_sent.push_back(words);
}};

const PartyCommCliProcs s_comm = {[](u32 channel, const wchar *) { s_chatChannels.push_back(channel); }};

// Plays the server's side by calling the party client's receive handlers directly, and catches
// what the client answers in the three lists above: interface messages, requests to the server and
// chat lines.
class PartyChannelTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        const u32 recorder = FrameCreate(0, 0, 1, PartyRecorder, nullptr, nullptr);
        for (u32 msg : kPartyMessages) FrameRegisterMessage(recorder, msg);
        g_partyCliGcSeam.Register(&s_gc);
        g_partyCommCliSeam.Register(&s_comm);
        PartyCliRegister();
        // The lists outlive a test, and registering may already have produced messages, so they
        // are emptied as the last step.
        s_seen.clear();
        s_sent.clear();
        s_chatChannels.clear();
    }
    void TearDown() override {
        InContext([] { PartyCliReset(); }); // the clients' context outlives the test
        g_partyCliGcSeam.Register(nullptr);
        g_partyCommCliSeam.Register(nullptr);
        g_pyCliPartyRecvSeam.Register(nullptr);
        g_partyCliRecvSeam.Register(nullptr);
        g_pyCliSearchRecvSeam.Register(nullptr);
        g_missionPartyCliSeam.Register(nullptr);
        ClientTest::TearDown();
    }
    // Maps a message id to its handler, which is named by the same number in hexadecimal: 433 is
    // 0x1b1. The ids from 473 on are spread over three tables, so the table has to be chosen for
    // each one. An id not listed gives null, which Receive reports as a failure.
    static MsgHandler PartyHandler(u32 id) {
        const PyCliPartyRecvProcs *p = g_pyCliPartyRecvSeam.Get();
        const PartyCliRecvProcs *c = g_partyCliRecvSeam.Get();
        const PyCliSearchRecvProcs *s = g_pyCliSearchRecvSeam.Get();
        switch (id) {
        case 433: return p->msg0x1b1;
        case 434: return p->msg0x1b2;
        case 437: return p->msg0x1b5;
        case 439: return p->msg0x1b7;
        case 440: return p->msg0x1b8;
        case 441: return p->msg0x1b9;
        case 443: return p->msg0x1bb;
        case 446: return p->msg0x1be;
        case 449: return p->msg0x1c1;
        case 451: return p->msg0x1c3;
        case 452: return p->msg0x1c4;
        case 453: return p->msg0x1c5;
        case 454: return p->msg0x1c6;
        case 457: return p->msg0x1c9;
        case 458: return p->msg0x1ca;
        case 459: return p->msg0x1cb;
        case 463: return p->msg0x1cf;
        case 464: return p->msg0x1d0;
        case 465: return p->msg0x1d1;
        case 466: return p->msg0x1d2;
        case 471: return p->msg0x1d7;
        case 472: return p->msg0x1d8;
        case 473: return c->msg0x1d9;
        case 474: return c->msg0x1da;
        case 475: return c->msg0x1db;
        case 476: return s->msg0x1dc;
        case 477: return c->msg0x1dd;
        case 478: return s->msg0x1de;
        case 479: return c->msg0x1df;
        case 480: return c->msg0x1e0;
        case 481: return p->msg0x1e1;
        default: return nullptr;
        }
    }
    // The id is the record's first word. A handler must return 1 even for a message the client
    // turns down; that shows in the log and in the unchanged state, not in the result.
    static void Receive(const Rec &rec) {
        InContext([&] {
            u32 id;
            memcpy(&id, rec.Data(), 4);
            MsgHandler handler = PartyHandler(id);
            ASSERT_NE(handler, nullptr) << id;
            EXPECT_EQ(handler(rec.Data(), nullptr), 1u);
        });
    }
    // For messages made of words alone: Simple(458, {3, 10, 0}) is the id followed by party 3,
    // player 10 and status 0.
    static void Simple(u32 id, std::vector<u32> values = {}) {
        Rec rec(id);
        for (u32 v : values) rec.U32(v);
        Receive(rec);
    }
    // Party 3 with the given players made by a transfer, selected as the own party.
    static void OwnParty(std::vector<u32> players, bool leader) {
        // 465 opens the transfer, 458 adds a player, 466 closes it, and 433 then names the party
        // as the own one together with the leader flag. What these steps recorded is dropped at
        // the end, except for chat lines.
        Simple(465, {3});
        for (u32 p : players) Simple(458, {3, p, 0});
        Simple(466, {3});
        Simple(433, {3, leader});
        s_seen.clear();
        s_sent.clear();
    }
    static void Battle(u32 id, u32 kind, u32 tournament = 0) {
        Receive(Rec(434).U32(id).U32(kind).Str(32, u"Arena").U32(0).U32(0).U32(tournament));
    }
    static void MissionState(u32 state, u32 value) { Receive(Rec(472).U32(state).U32(value).Str(122, u"")); }
    // The type and value2 given here are the two fields that message 480 changes later, so a test
    // can repeat them to send an update without a change.
    static void SearchEntry(u32 id, u32 type = 1, u32 value2 = 0) {
        Receive(Rec(476)
                    .U32(id)
                    .U32(2)
                    .U32(0)
                    .U32(5)
                    .U32(6)
                    .U32(type)
                    .U32(value2)
                    .Str(32, u"looking for group")
                    .Str(20, u"Leader")
                    .U32(20)
                    .U32(1)
                    .U32(2)
                    .U32(1000));
    }
    // InContext takes a function without a result, so the value leaves through a captured
    // variable. The result's type must therefore be default constructible.
    template <typename F> static auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
};

// The third row is neither pending-free nor a leader and answers pending, so the pending check
// comes before the one for leadership. Setting needs a party that is not ready yet and clearing
// one that is; otherwise the answer is "not now".
TEST_F(PartyChannelTest, ReadyRequestsAreRefusedByPendingReadinessAndLeadership) {
    struct Case {
        bool leader, ready, pending;
        void (*request)();
        u32 code; // 80: sent
    };
    const Case cases[] = {
        {true, false, false, PartyCliSetReady, PARTY_NOTICE_ACCEPTED},
        {true, true, false, PartyCliSetReady, PARTY_NOTICE_NOT_NOW},
        {false, false, true, PartyCliSetReady, PARTY_NOTICE_PENDING},
        {false, false, false, PartyCliSetReady, PARTY_NOTICE_NOT_LEADER},
        {true, true, false, PartyCliClearReady, PARTY_NOTICE_ACCEPTED},
        {true, false, false, PartyCliClearReady, PARTY_NOTICE_NOT_NOW},
        {false, true, false, PartyCliClearReady, PARTY_NOTICE_NOT_LEADER},
    };
    for (const Case &c : cases) {
        // The client's state is kept between rows, so each starts from a reset and a new party.
        InContext([] { PartyCliReset(); });
        OwnParty({10, 11}, c.leader);
        InContext([&] {
            PartyCliState &client = PartyCliGetContext()->client;
            // The flags are written straight into the state, which reaches these combinations
            // without a message sequence for each.
            if (c.ready) client.flags |= PARTY_FLAG_READY;
            if (c.pending) client.flags |= PARTY_FLAG_TRAVEL_PENDING;
            c.request();
        });
        if (c.code == PARTY_NOTICE_ACCEPTED) {
            EXPECT_EQ(SentIds().size(), 1u);
            // An accepted request sends one message and marks readiness as pending; no chat line
            // goes with it.
            EXPECT_TRUE(In([] { return PartyCliGetContext()->client.flags & PARTY_FLAG_READY_PENDING; }));
            EXPECT_TRUE(s_chatChannels.empty());
        } else {
            EXPECT_TRUE(s_sent.empty()) << c.code;
            // A refusal sends nothing to the server. It shows as a notice with a text and as one
            // line on the party's chat channel.
            EXPECT_EQ(SeenOf(UI_MSG_PARTY_MESSAGE_TEXT)[0].words, (std::vector<u32>{c.code, 1}));
            EXPECT_EQ(s_chatChannels, std::vector<u32>{PARTY_CHAT_CHANNEL});
        }
        // OwnParty does not empty this list, so a refused row would otherwise leave its line for
        // the next one.
        s_chatChannels.clear();
    }
}

// The lock is a count with two kinds of holders. 440 raises it and 441 lowers it, and the
// interface hears of it when the count leaves zero or returns to it, not at the steps between.
TEST_F(PartyChannelTest, ReadinessAndTheMissionStateShareTheMembershipLock) {
    OwnParty({10}, true);
    Simple(440);
    Simple(440); // twice: the count goes up, the lock says nothing more
    EXPECT_EQ(SeenOf(UI_MSG_PARTY_LOCK_CHANGED).size(), 1u);
    EXPECT_EQ(In([] { return PartyCliGetContext()->client.m_membershipLockRefCount; }), 2u);
    Simple(441);
    Simple(441);
    s_log.clear();
    // The count is already 0 here: the message is logged and the count stays at 0 instead of going
    // below.
    Simple(441); // nobody holds the lock
    EXPECT_EQ(s_log.size(), 1u);
    EXPECT_EQ(In([] { return PartyCliGetContext()->client.m_membershipLockRefCount; }), 0u);
    s_seen.clear();
    // States 1 then 2 hold the lock once; 0 gives it back.
    MissionState(1, 0);
    // Going from state 1 to state 2 takes no second hold, so a single return to 0 is enough to
    // unlock. Neither the lock nor the map state is announced for this step, which leaves {1, 0}
    // for both.
    MissionState(2, 5);
    MissionState(0, 0);
    std::vector<u32> locks, maps;
    for (const Seen &s : SeenOf(UI_MSG_PARTY_LOCK_CHANGED)) locks.push_back(s.words[0]);
    for (const Seen &s : SeenOf(UI_MSG_PARTY_MAP_STATE)) maps.push_back(s.words[0]);
    EXPECT_EQ(locks, (std::vector<u32>{1, 0}));
    EXPECT_EQ(maps, (std::vector<u32>{1, 0}));
    EXPECT_FALSE(In([] { return PartyCliIsMembershipLocked(); }));
}

// Kind 6 can be looked up like another battle but causes no change message; battle 3 of kind 1 is
// the comparison that does.
TEST_F(PartyChannelTest, BattlesOfKindSixAreStoredSilently) {
    OwnParty({10}, true);
    Battle(2, 6);
    EXPECT_TRUE(SeenOf(UI_MSG_PARTY_BATTLE_CHANGED).empty());
    Battle(3, 1);
    EXPECT_EQ(SeenOf(UI_MSG_PARTY_BATTLE_CHANGED).size(), 1u);
    EXPECT_NE(In([] { return PartyCliBattleGet(2); }), nullptr);
    Battle(25, 1); // past the battle slots
    EXPECT_EQ(In([] { return PartyCliBattleGet(25); }), nullptr);
}

// The first row meets all conditions: leader, ready, mission state 0 and an existing battle. Each
// later row breaks one of them and must give its own code, send nothing and leave no request
// pending.
TEST_F(PartyChannelTest, BattleAndMissionRequestsAnswerTheirCodeOrSend) {
    struct Case {
        bool leader, ready;
        u32 missionState, battleId;
        u32 code; // 80: sent
    };
    const Case cases[] = {
        {true, true, 0, 3, PARTY_NOTICE_ACCEPTED}, {true, true, 0, 9, PARTY_NOTICE_NOT_NOW},
        {true, true, 0, 0, PARTY_NOTICE_NOT_NOW},  {false, true, 0, 3, PARTY_NOTICE_NOT_LEADER},
        {true, false, 0, 3, PARTY_NOTICE_NOT_NOW}, {true, true, 1, 3, PARTY_NOTICE_NOT_NOW},
    };
    for (const Case &c : cases) {
        InContext([] { PartyCliReset(); });
        OwnParty({10, 11}, c.leader);
        // Battle 3 is the one that exists, so the rows asking for 9 and for 0 name none.
        Battle(3, 1);
        InContext([&] {
            PartyCliState &client = PartyCliGetContext()->client;
            if (c.ready) client.flags |= PARTY_FLAG_READY;
            client.missionState = c.missionState;
        });
        s_seen.clear();
        InContext([&] { PartyCliJoinBattle(c.battleId, u"go"); });
        const bool pending =
            In([] { return (PartyCliGetContext()->client.flags & PARTY_FLAG_TRAVEL_PENDING) != 0; });
        if (c.code == PARTY_NOTICE_ACCEPTED) {
            // The sent request leaves the travel flag set, and that flag is what refuses the
            // mission request below. Message 481, the server's answer, clears it.
            EXPECT_EQ(SentIds(), std::vector<u32>{162});
            EXPECT_TRUE(pending);
            // A second request while the first is pending.
            InContext([] { PartyCliRequestMission(100, 0, 1); });
            EXPECT_EQ(SeenOf(UI_MSG_PARTY_TEXT).back().words, (std::vector<u32>{PARTY_NOTICE_PENDING, 8}));
            Simple(481, {PARTY_NOTICE_ACCEPTED});
            EXPECT_FALSE(In([] { return PartyCliGetContext()->client.flags & PARTY_FLAG_TRAVEL_PENDING; }));
        } else {
            EXPECT_TRUE(s_sent.empty());
            EXPECT_FALSE(pending);
            // The second word is 8 for a refused battle and for a refused mission alike.
            EXPECT_EQ(SeenOf(UI_MSG_PARTY_TEXT)[0].words, (std::vector<u32>{c.code, 8}));
        }
    }
    // The map that stands for none goes as its own message.
    struct Map {
        u32 mapId, sent;
    };
    // MISSIONS goes out as message 163, the ordinary map 12 as 164.
    for (Map m : {Map{MISSIONS, 163}, Map{12, 164}}) {
        InContext([] { PartyCliReset(); });
        OwnParty({10}, true);
        InContext([&] { PartyCliRequestMission(m.mapId, 0, 1); });
        EXPECT_EQ(SentIds(), std::vector<u32>{m.sent});
    }
}

// A leader alone in the party has nobody to leave, so the first call sends nothing. A henchman is
// company enough for the second one to send 160.
TEST_F(PartyChannelTest, LeavingNeedsSomeoneElseAndLeaderRequestsSayNothingToMembers) {
    OwnParty({10}, true);
    InContext([] { PartyCliLeave(); });
    EXPECT_TRUE(s_sent.empty());
    Receive(Rec(446).U32(3).U32(70).Str(20, u"Henchman").U32(0).U32(0));
    InContext([] { PartyCliLeave(); });
    EXPECT_EQ(SentIds(), std::vector<u32>{160});
    Simple(457, {0}); // no longer leading
    s_sent.clear();
    s_seen.clear();
    // Unlike the ready requests, these three give a member no notice: nothing is sent and nothing
    // is shown.
    InContext([] {
        PartyCliInvitePlayer(12);
        PartyCliInviteName(u"Ann");
        PartyCliSendLeaderValue2(10);
    });
    EXPECT_TRUE(s_sent.empty());
    EXPECT_TRUE(s_seen.empty());
}

// A second transfer of party 3 replaces players, heroes and henchmen by what arrives between its
// start and end. The minion of agent 50 and the value 9 are not part of a transfer and must
// survive it.
TEST_F(PartyChannelTest, TransferIntoAnExistingPartyKeepsItsMinionsAndValue) {
    OwnParty({10, 11}, true);
    Receive(Rec(449).U32(3).U32(10).U32(40).U32(1).U32(0));
    Simple(473, {3, 9});
    InContext([] { PartyCliMinionAdd(0, 50); });
    s_seen.clear();
    Simple(465, {3});
    // The last word is the player's status, and 2 is the one read as ready below.
    Simple(458, {3, 12, 2}); // into the party under construction: silent
    Receive(Rec(446).U32(3).U32(71).Str(20, u"Henchman").U32(0).U32(0));
    EXPECT_TRUE(s_seen.empty());
    Simple(466, {3});
    InContext([] {
        // Party 0 in these calls means the own party, here party 3.
        EXPECT_EQ(PartyCliGetPlayerCount(0), 1u);
        EXPECT_EQ(PartyCliGetPlayer(0, 0)->playerId, 12u);
        EXPECT_TRUE(PartyCliIsPlayerReady(0, 12));
        EXPECT_EQ(PartyCliGetHeroCount(0), 0u);
        EXPECT_EQ(PartyCliGetHenchmanCount(0), 1u);
        EXPECT_EQ(PartyCliGetMinionCount(0), 1u);
        EXPECT_EQ(PartyCliGetPartyValue(0), 9u);
        EXPECT_NE(PartyCliFindMemberByAgent(0, 50), nullptr);
    });
    // A start inside a transfer, an end of another party and player messages for nobody are logged.
    s_log.clear();
    // Seven messages give five log lines. The start and end of party 4 are in order; the start of
    // 5 inside that transfer, the end of 6, the two messages for unknown player 99 and the one for
    // unknown party 8 are not. Party 4 exists afterwards although it got no players.
    Simple(465, {4});
    Simple(465, {5});
    Simple(466, {6});
    Simple(466, {4});
    Simple(459, {3, 99});
    Simple(458, {8, 1, 0});
    Simple(463, {3, 99});
    EXPECT_EQ(s_log.size(), 5u);
    EXPECT_NE(In([] { return PartyCliFind(4); }), nullptr);
}

// There are two lists: 452 enters a party among the invitations received and 451 among those sent.
// 454 and 453 end them in the same order. An invitation stands in one list at a time, so a second
// entry is logged and ignored.
TEST_F(PartyChannelTest, InvitationsMoveThroughTheirListsOnce) {
    OwnParty({10}, true);
    for (u32 id : {5u, 6u}) {
        Simple(465, {id});
        // The player's id is ten times the party's, so player 60 below belongs to party 6, the one
        // invited.
        Simple(458, {id, id * 10, 0});
        Simple(466, {id});
    }
    Simple(452, {5});
    Simple(451, {6});
    s_log.clear();
    Simple(451, {5}); // already listed
    Simple(453, {5}); // not among those sent
    EXPECT_EQ(s_log.size(), 2u);
    InContext([] {
        EXPECT_TRUE(PartyCliIsPlayerInvited(60));
        PartyCliAcceptInvite(5);
        PartyCliCancelInvite(6);
    });
    EXPECT_EQ(SentIds(), (std::vector<u32>{154, 155}));
    Simple(454, {5});
    Simple(453, {6});
    std::vector<std::vector<u32>> ends;
    for (const Seen &s : SeenOf(UI_MSG_PARTY_LIST_CHANGED)) ends.push_back(s.words);
    // The second word tells the lists apart: 0 for the invitation received from party 5, 1 for the
    // one sent to party 6.
    EXPECT_EQ(ends, (std::vector<std::vector<u32>>{{5, 0}, {6, 1}}));
    InContext([] {
        TArray<u32> ids;
        PartyCliGetInvitesReceived(&ids);
        EXPECT_EQ(ids.Count(), 0u);
        EXPECT_EQ(PartyCliGetContext()->client.invitesSentCount, 0u);
    });
}

TEST_F(PartyChannelTest, NoticesArePostedUnlessAcceptedAndRedirectIsTakenOnce) {
    OwnParty({10}, true);
    Simple(443, {47});
    // The accepted code still reaches the interface, but without a text and without a chat line,
    // so the chat count below stays at the one from notice 47.
    Simple(439, {PARTY_NOTICE_ACCEPTED});
    EXPECT_EQ(SeenOf(UI_MSG_PARTY_MESSAGE_TEXT)[0].words, (std::vector<u32>{47, 1}));
    EXPECT_EQ(SeenOf(UI_MSG_PARTY_115)[0].words, (std::vector<u32>{PARTY_NOTICE_ACCEPTED, 0}));
    EXPECT_EQ(s_chatChannels.size(), 1u);
    InContext([] { PartyCliAcceptRedirect(); });
    EXPECT_TRUE(s_sent.empty());
    // 471 is the offer the client may accept. The first call uses it up and sends 165; the call
    // before it and the one after it send nothing.
    Simple(471);
    InContext([] {
        PartyCliAcceptRedirect();
        PartyCliAcceptRedirect();
    });
    EXPECT_EQ(SentIds(), std::vector<u32>{165});
}

// Message 474 carries a pair, from and to. It matters when one side is the own entry, set to 1 by
// message 477: {1, 2} is then an outgoing request to 2 and {3, 1} an incoming one from 3.
TEST_F(PartyChannelTest, SearchRequestsBetweenEntries) {
    OwnParty({10}, true);
    for (u32 id : {1u, 2u, 3u}) SearchEntry(id);
    Simple(477, {1});
    s_seen.clear();
    Simple(474, {2, 3}); // neither is the own entry
    EXPECT_TRUE(s_seen.empty());
    Simple(474, {1, 2});
    Simple(474, {3, 1});
    // The target has no entry, so no request is kept for it, as the check for 9 shows.
    Simple(474, {1, 9}); // no such entry
    InContext([] {
        EXPECT_TRUE(PartyCliSearchHasOutgoing(2));
        EXPECT_TRUE(PartyCliSearchHasIncoming(3));
        EXPECT_FALSE(PartyCliSearchHasOutgoing(9));
        EXPECT_FALSE(PartyCliSearchHasIncoming(4000)); // past the bits
    });
    EXPECT_EQ(SeenOf(UI_MSG_PARTY_SEARCH_REQUEST_SENT)[0].words, std::vector<u32>{2});
    EXPECT_EQ(SeenOf(UI_MSG_PARTY_SEARCH_REQUEST_RECEIVED)[0].words, std::vector<u32>{3});
    // Removing an entry with a request outstanding ends the request first.
    s_seen.clear();
    Simple(478, {3});
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_PARTY_SEARCH_REQUEST_ENDED);
    EXPECT_EQ(s_seen[1].msg, UI_MSG_PARTY_SEARCH_ENTRY_REMOVED);
    EXPECT_FALSE(In([] { return PartyCliSearchHasIncoming(3); }));
    s_log.clear();
    Simple(478, {3});        // already gone
    Simple(479, {70, 1, 1}); // past the entries
    EXPECT_EQ(s_log.size(), 2u);
}

// The mask's bits name the changed fields: 4 for the type, 2 for value2 and 1 for the pair sent by
// message 479. Changing type and value2 together gives 4 + 2 = 6, and an update without a change
// gives no message, so six messages produce five records.
TEST_F(PartyChannelTest, SearchEntryChangesAnnounceOnlyWhatChanged) {
    OwnParty({10}, true);
    SearchEntry(4, 1, 0);
    SearchEntry(4, 1, 0);   // rewritten in place
    Simple(480, {4, 1, 0}); // unchanged
    Simple(480, {4, 2, 0});
    Simple(480, {4, 3, 7});
    Simple(479, {4, 8, 9});
    std::vector<std::vector<u32>> changes;
    for (const Seen &s : s_seen) changes.push_back(s.words);
    EXPECT_EQ(changes, (std::vector<std::vector<u32>>{{4, 0}, {4, 0}, {4, 4}, {4, 6}, {4, 1}}));
    EXPECT_EQ(s_seen[0].msg, UI_MSG_PARTY_SEARCH_ADDED);
    const PartySearchEntry *entry = In([] { return PartyCliSearchGetParty(4); });
    EXPECT_EQ(entry->value5, 8u);
    EXPECT_EQ(std::u16string(entry->name), u"Leader");
}

// Requests that depend on an entry are dropped when it does not exist, which leaves three messages
// from five calls. A text is different: addressed to the unknown entry 9 it still goes out, with 0
// as its search id.
TEST_F(PartyChannelTest, SearchSendsNeedTheirEntries) {
    OwnParty({10}, true);
    SearchEntry(4);
    Simple(477, {0}); // the own party has no entry
    InContext([] {
        PartyCliSearchSendOwnValue(3);
        PartyCliSearchRequest(9);
        PartyCliSearchRequest(4);
        PartyCliSearchSendText(1, u"join us", 9);
        PartyCliSearchSendText(1, u"join us", 4);
    });
    EXPECT_EQ(SentIds(), (std::vector<u32>{170, 168, 168}));
    // 168: id, value, 32 characters (16 words), search id
    EXPECT_EQ(s_sent[1][18], 0u);
    // The search id follows the message id, the value and 16 words of text, 1 + 1 + 16, so its
    // index is 18.
    EXPECT_EQ(s_sent[2][18], 4u);
    // The reset also empties the party search, not just the parties.
    InContext([] { PartyCliReset(); });
    EXPECT_EQ(In([] { return PartyCliSearchGetParty(4); }), nullptr);
}

} // namespace pyclimsg_test
