// The party client's records: queries with no party, the derived member index, target calls, minions,
// visible battles and the reset.
#include "base/core/heap.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/party/cli/pycliint.h"
#include "game/party/cli/pycliparty.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace pycliparty_test {

// Recorder stores copies of the payloads, so a test can still check an earlier call after later
// ones were sent.
inline std::vector<UiMsgPartyTargetCall> s_calls;
inline std::vector<std::pair<u32, u32>> s_minions; // {message, party id}

// The message id decides which struct the payload is read as, so each id must stay paired with its
// own type. Adds and removes of minions go into one list, which keeps their order and lets a test
// count both together.
i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_PARTY_TARGET_CALL) s_calls.push_back(*(const UiMsgPartyTargetCall *)data);
    if (hdr.msgId == UI_MSG_MINION_ADDED)
        s_minions.push_back({hdr.msgId, ((const UiMsgMinionAdded *)data)->partyId});
    if (hdr.msgId == UI_MSG_MINION_REMOVED)
        s_minions.push_back({hdr.msgId, ((const UiMsgMinionRemoved *)data)->partyId});
    return 0;
}

// Gives each test its own property context and frame core. The context is current before the frame
// core starts and stays current until it has shut down, so TearDown undoes the steps of SetUp in
// reverse order.
class PartyCliTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : {UI_MSG_PARTY_TARGET_CALL, UI_MSG_MINION_ADDED, UI_MSG_MINION_REMOVED})
            FrameRegisterMessage(recorder, msg);
        // Both lists are globals that outlive a test, so what the previous test recorded has to
        // go.
        s_calls.clear();
        s_minions.clear();
    }
    void TearDown() override {
        FrameCoreShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Makes the new party the client's own by storing it in m_partyClient. The players enter with
    // status 0, which is not ready.
    static PartyCliParty *OwnParty(u32 id, std::vector<u32> players) {
        PartyCliParty *party = PartyCliPartyCreate(id);
        for (u32 p : players) party->players.Add({p, 0, 0});
        // The players went straight into the array, so the derived member index has to be marked
        // stale by hand; the next query then builds it from the new rows.
        party->membersDirty = 1;
        PartyCliGetContext()->client.m_partyClient = party;
        return party;
    }
    PropContext *m_context = nullptr;
};

TEST_F(PartyCliTest, WithoutAPartyEveryQueryAnswersNothing) {
    EXPECT_EQ(PartyCliGetMyPartyId(), 0u);
    for (u32 id : {0u, 1u, 70000u}) {
        EXPECT_EQ(PartyCliGetPlayerCount(id), 0u);
        EXPECT_EQ(PartyCliGetPlayer(id, 0), nullptr);
        EXPECT_EQ(PartyCliGetMember(id, 0), nullptr);
        EXPECT_EQ(PartyCliFindMemberByAgent(id, 5), nullptr);
        // With no party at all a player counts as ready, whereas a player missing from an existing
        // party does not, as the next test shows.
        EXPECT_TRUE(PartyCliIsPlayerReady(id, 5));
        // Starts at 9 so that the check for 0 proves a failed search still writes its output.
        u32 owner = 9;
        EXPECT_FALSE(PartyCliFindHero(id, 5, &owner));
        EXPECT_EQ(owner, 0u);
    }
    EXPECT_EQ(PartyCliGetTargetCaller(0), nullptr);
    PartyCliSetTargetCall(4, 10);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(PartyCliBattleGet(3), nullptr);
    u32 cursor = 0;
    EXPECT_EQ(PartyCliBattleGetNext(&cursor), nullptr);
}

TEST_F(PartyCliTest, HeroesFollowTheirOwnerInTheMemberIndex) {
    PartyCliParty *party = OwnParty(7, {});
    // The hero comes before its owner; one hero's owner is not in the party.
    party->heroes.Add({50, 2, 1, {0, 0}, 0});
    // Owner 9 never joins, so this hero gets no row and cannot be found by its agent id.
    party->heroes.Add({51, 9, 2, {0, 0}, 0});
    party->heroes.Add({52, 1, 3, {0, 0}, 0});
    party->players.Add({1, 0, PARTY_PLAYER_STATUS_READY});
    party->players.Add({2, 0, 0});
    PartyHenchman henchman = {};
    henchman.agentId = 60;
    party->henchmen.Add(henchman);
    party->minions.Add(70);
    party->membersDirty = 1;
    struct Row {
        u32 kind, id;
    };
    // Players come in their own order, each followed by its heroes: player 1, hero 52, player 2,
    // hero 50. Henchman 60 and minion 70 close the list. Kind 0 rows hold a player id, kind 1 rows
    // an agent id.
    const Row expected[] = {{0, 1}, {1, 52}, {0, 2}, {1, 50}, {1, 60}, {1, 70}};
    for (u32 i = 0; i < 6; ++i) {
        const PartyMember *m = PartyCliGetMember(0, i);
        ASSERT_NE(m, nullptr) << i;
        EXPECT_EQ(m->row, i);
        EXPECT_EQ(m->kind, expected[i].kind) << i;
        EXPECT_EQ(m->id, expected[i].id) << i;
    }
    // Rows 0 to 5 exist, so 6 is the first index past the end. Ids 0 and 7 both reach the own
    // party here.
    EXPECT_EQ(PartyCliGetMember(7, 6), nullptr);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 51), nullptr);
    ASSERT_NE(PartyCliFindMemberByAgent(7, 50), nullptr);
    EXPECT_EQ(PartyCliFindMemberByAgent(7, 50)->row, 3u);
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 2)->row, 2u);
    EXPECT_EQ(PartyCliFindMemberByPlayer(0, 3), nullptr);
    EXPECT_TRUE(PartyCliIsPlayerReady(0, 1));
    EXPECT_FALSE(PartyCliIsPlayerReady(0, 2));
    EXPECT_FALSE(PartyCliIsPlayerReady(0, 3));
    EXPECT_EQ(PartyCliGetMyPartyId(), 7u);
}

TEST_F(PartyCliTest, TargetCallsKeepTheNewestCaller) {
    PartyCliParty *party = OwnParty(3, {11, 12, 13});
    PartyCliSetTargetCall(11, 100);
    PartyCliSetTargetCall(12, 200);
    PartyCliSetTargetCall(99, 300); // not in the party
    // Only the calls of 11 and 12 were announced; the one of player 99 changed nothing and sent
    // nothing.
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[1].playerId, 12u);
    EXPECT_EQ(s_calls[1].target, 200u);
    // Index 0 is the newest caller and higher indexes go back in time.
    EXPECT_EQ(PartyCliGetTargetCaller(0)->playerId, 12u);
    EXPECT_EQ(PartyCliGetTargetCaller(1)->playerId, 11u);
    EXPECT_EQ(PartyCliGetTargetCaller(2), nullptr);
    // The newest call ends: the message names the next newest caller and its target.
    PartyCliSetTargetCall(12, 0);
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[2].playerId, 11u);
    EXPECT_EQ(s_calls[2].target, 100u);
    EXPECT_EQ(s_calls[2].endedPlayerId, 12u);
    // An older call ending names no caller.
    PartyCliSetTargetCall(13, 300);
    PartyCliSetTargetCall(11, 0);
    // Message 3 was the new call of player 13 and message 4 is the end of player 11's. Since 13 is
    // still the newest caller, nobody takes over and playerId is 0.
    EXPECT_EQ(s_calls[4].playerId, 0u);
    EXPECT_EQ(s_calls[4].endedPlayerId, 11u);
    // The party shrinks: a stored index past its players answers nothing.
    party->players.Truncate(1);
    // The newest caller, 13, was the third player, and only the first is left.
    EXPECT_EQ(PartyCliGetTargetCaller(0), nullptr);
}

TEST_F(PartyCliTest, MinionsMakeTheirPartyAndAreNamedByIt) {
    OwnParty(2, {5});
    PartyCliMinionAdd(4, 80); // a party nobody named yet
    PartyCliMinionAdd(4, 80);
    PartyCliMinionAdd(2, 81);
    PartyCliMinionAdd(PARTY_TABLE_ID_LIMIT, 82);
    // Four adds give two messages: the repeated agent 80 and the party id at the table limit are
    // both dropped.
    ASSERT_EQ(s_minions.size(), 2u);
    EXPECT_EQ(s_minions[0].second, 4u);
    EXPECT_EQ(s_minions[1].second, 0u); // the own party goes as 0
    EXPECT_EQ(PartyCliGetMinionCount(4), 1u);
    // Player 5 takes row 0, so the minion follows in row 1.
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 81)->row, 1u);
    PartyCliMinionRemove(2, 81);
    PartyCliMinionRemove(2, 81);
    // Two adds and one remove; removing agent 81 a second time sends nothing.
    EXPECT_EQ(s_minions.size(), 3u);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 81), nullptr);
    PartyCliReset();
    EXPECT_EQ(PartyCliGetMinionCount(4), 0u);
    EXPECT_EQ(PartyCliGetMyPartyId(), 0u);
}

TEST_F(PartyCliTest, BattlesOfUnknownTournamentsAreHidden) {
    TArray<PartyCliBattle *> &battles = PartyCliGetContext()->client.battles;
    auto add = [&](u32 id, u32 kind, u32 tournament) {
        // The battle id is the array index, so the array grows to id + 1 and the new slots are
        // zeroed. After battle 1 the count is 2; adding 3 makes it 4 and clears slots 2 and 3, so
        // the skipped id 2 reads as null.
        u32 count = battles.Count();
        if (id >= count) {
            battles.SetCount(id + 1);
            battles.ZeroRange(count, id + 1 - count);
        }
        auto *battle = (PartyCliBattle *)ALLOCZERO(sizeof(PartyCliBattle));
        *battle = {id, kind, {}, 0, 0, tournament};
        battles[id] = battle;
    };
    add(1, 6, 0); // kind 6 without tournament: hidden
    add(3, 2, 0); // plain: shown
    add(4, 6, 5); // known tournament, entry type 0: shown once the tournaments know it
    add(6, 7, 5); // entry type 0: hidden
    add(7, 2, 9); // unknown tournament: hidden
    // Walks the battles from cursor 0 until the null that ends the list; the call itself moves the
    // cursor on.
    auto visible = [] {
        std::vector<u32> ids;
        u32 cursor = 0;
        while (const PartyCliBattle *b = PartyCliBattleGetNext(&cursor)) ids.push_back(b->battleId);
        return ids;
    };
    // No tournament is known here (the tournament tests list the battles of known ones).
    EXPECT_EQ(visible(), std::vector<u32>({3}));
    // Hiding applies to the walk only: battle 6 is not listed but can still be fetched by its id.
    EXPECT_EQ(PartyCliBattleGet(6)->kind, 7u);
}

} // namespace pycliparty_test
