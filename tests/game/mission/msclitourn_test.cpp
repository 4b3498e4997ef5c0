#include "tests/game/mission/mstestutil.h"

#include "base/core/heap.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/programmer/consttournament.h"
#include "game/party/cli/pycliint.h"
#include "game/party/cli/pycliparty.h"

namespace msclitourn_test {

using namespace mstest;

// The party client's answers for the notice.
inline bool s_inMission, s_missionState, s_leader;
inline const MissionPartyCliProcs s_party = {[] {}, [] { return 0u; }, [] { return s_inMission; },
                                             [] { return s_missionState; }, [] { return s_leader; }};

class TournamentTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        g_missionPartyCliSeam.Register(&s_party);
        s_inMission = s_missionState = s_leader = false;
    }
    void TearDown() override {
        g_missionPartyCliSeam.Register(nullptr);
        ClientTest::TearDown();
    }
    static void Advance(u32 ms) {
        InContext([&] { TimeAdvance(ms); });
    }
    // A tournament record: id, kind, elapsed and delay seconds, state; bytes 1 to 5, name text 9000 + id.
    static Rec Tournament(u32 msg, u32 id, u32 kind = 0, u32 elapsed = 0, u32 delay = 0, u32 state = 0) {
        Rec rec(msg);
        rec.U32(id).U32(kind).U32(9000 + id).U32(3).U32(elapsed).U32(5).U32(6).U32(delay);
        for (u32 b = 1; b <= 5; ++b) rec.U32(b);
        for (u32 s = 0; s < 5; ++s) rec.U32(100 + s);
        rec.U32(18).U32(0xA).U32(0xB).U32(21).U32(state);
        return rec;
    }
    static Rec Entry(u32 msg, u32 key, u32 type, u32 value, const std::u16string &name = u"Team") {
        Rec rec(msg);
        rec.U32(key).U32(type).U32(value).Str(64, name);
        return rec;
    }
    static Rec Match(u32 value0, const std::u16string &name, u32 m3 = 0) {
        Rec rec(375);
        rec.U32(value0).Str(64, name).Str(6, u"TAG").U32(m3);
        for (u32 i = 4; i <= 18; ++i) rec.U32(i);
        rec.U32(19);
        return rec;
    }
    static u32 Count() {
        u32 n = 0;
        InContext([&] { n = MissionCliTournamentGetCount(); });
        return n;
    }
    static bool Known(u32 id) {
        bool known = false;
        InContext([&] { known = MissionCliTournamentGet(id) != nullptr; });
        return known;
    }
    static u32 RequestStage(u32 tournament, u32 stage) {
        u32 ms = 0;
        InContext([&] { ms = MissionCliTournamentRequestStage(tournament, stage); });
        return ms;
    }
    // A map of the given type in the mission table, entered as a game.
    static void EnterMapOfType(u32 type) {
        u32 map = MISSIONS;
        InContext([&] {
            for (u32 id = 0; id < MISSIONS && map == MISSIONS; ++id)
                if (ConstMissionGetClientData(id)->kind == type) map = id;
        });
        ASSERT_LT(map, MISSIONS) << type;
        Receive(Instance(408, 1, map, MISSION_MAP_OUTPOST, 0));
    }
    static std::vector<Broadcast> Notices() { return Broadcasts(UI_MSG_MISSION_PROGRESS_TEXT); }
};

TEST_F(TournamentTest, ABatchSwapsTheWholeTableAtItsEnd) {
    Receive(Tournament(368, 4));
    Receive(Tournament(368, 9));
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(Broadcasts(UI_MSG_TOURNAMENT_CHANGED).size(), 2u);
    Receive(Entry(372, 4, 2, 0));

    Clear();
    Receive(Rec(366));
    Receive(Tournament(368, 7));
    Receive(Tournament(368, 7)); // the same id again replaces it, the count stays
    // During the batch the old table answers.
    EXPECT_EQ(Count(), 2u);
    EXPECT_TRUE(Known(4));
    EXPECT_FALSE(Known(7));
    EXPECT_TRUE(Broadcasts(UI_MSG_TOURNAMENT_CHANGED).empty());
    // The own entries went with the batch's start.
    InContext([] { EXPECT_EQ(MissionCliTournamentGetEntryType(4), 0u); });
    Receive(Rec(367));
    EXPECT_EQ(Count(), 1u);
    EXPECT_FALSE(Known(4));
    ASSERT_TRUE(Known(7));
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(s_broadcasts[0].msg, UI_MSG_PARTY_BATTLE_CHANGED);
    EXPECT_EQ(s_broadcasts[1].msg, UI_MSG_TOURNAMENT_CHANGED);

    InContext([] {
        const MissionCliTournament *t = MissionCliTournamentGet(7);
        EXPECT_EQ(t->nameTextId, 9007u);
        EXPECT_EQ(t->roundCount, 3u);
        EXPECT_EQ(t->shorts[2], 104u);
        EXPECT_EQ(t->ticketCount, 0xBu);
        EXPECT_EQ(t->ticketType, 0xAu);
        EXPECT_EQ(t->period, 0u);
        u32 index = 0;
        EXPECT_EQ(MissionCliTournamentNext(&index), t);
        EXPECT_EQ(index, 8u);
        EXPECT_EQ(MissionCliTournamentNext(&index), nullptr);
    });
}

TEST_F(TournamentTest, MessagesBreakingTheBatchRulesLeaveBothTables) {
    Receive(Tournament(368, 1));
    Receive(Tournament(368, 2));
    Clear();
    const Rec broken[] = {
        Rec(367),                    // an end without a start
        Rec(369).U32(5),             // removal of a missing tournament
        Rec(370).U32(6),             // clear of a missing one
        Tournament(371, 8),          // replacement of a missing one
        Tournament(368, 65536),      // an id past the table's cap
        Tournament(371, 0xFFFFFFFF), // far past
    };
    for (const Rec &rec : broken) Receive(rec);
    EXPECT_EQ(s_log.size(), std::size(broken));
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Count(), 2u);

    // A nested start changes nothing: the batch already open goes on and ends once.
    Receive(Rec(366));
    Receive(Tournament(368, 3));
    Receive(Rec(366));
    EXPECT_TRUE(Known(1));
    Receive(Rec(367));
    EXPECT_EQ(Count(), 1u);
    EXPECT_TRUE(Known(3));
    Receive(Rec(367));
    EXPECT_TRUE(Known(3));
    EXPECT_EQ(s_log.size(), std::size(broken) + 2);
}

TEST_F(TournamentTest, RemovalReplacementAndStageClears) {
    Receive(Tournament(368, 1));
    Receive(Tournament(368, 2));
    Receive(Entry(372, 1, 3, 0, u"Mine"));
    Receive(Entry(372, 2, 5, 0));
    Receive(Match(1, u"Alpha"));
    Receive(Rec(376).U32(2).U32(0).U32(9));
    Clear();
    Receive(Tournament(371, 2, 1));
    EXPECT_EQ(Count(), 2u);
    InContext([] {
        EXPECT_EQ(MissionCliTournamentGet(2)->type, 1u);
        EXPECT_EQ(MissionCliTournamentGetMatch(2, 0, 0), nullptr); // its stages went with it
    });
    // The removal takes the first own entry of the key along.
    Receive(Rec(369).U32(1));
    EXPECT_EQ(Count(), 1u);
    InContext([] { EXPECT_EQ(MissionCliTournamentGetEntryType(1), 0u); });
    EXPECT_EQ(Broadcasts(UI_MSG_PARTY_BATTLE_CHANGED).size(), 1u);
    EXPECT_EQ(Broadcasts(UI_MSG_TOURNAMENT_CHANGED).size(), 2u);
    Receive(Match(1, u"Beta"));
    Receive(Rec(376).U32(2).U32(1).U32(4));
    Receive(Rec(370).U32(2));
    InContext([] {
        EXPECT_EQ(MissionCliTournamentGetMatch(2, 1, 0), nullptr);
        EXPECT_EQ(MissionCliTournamentGetStageValue(2, 1), 0u);
        EXPECT_EQ(MissionCliTournamentGetEntryType(2), 0u);
        EXPECT_NE(MissionCliTournamentGet(2), nullptr);
    });
}

TEST_F(TournamentTest, MatchesAreCommittedIntoTheirStage) {
    Receive(Tournament(368, 3));
    Receive(Match(11, u"A name longer than thirty-two characters in all", 0xFFFF));
    Receive(Match(12, u"Second"));
    Receive(Rec(376).U32(3).U32(2).U32(77));
    ASSERT_EQ(Broadcasts(UI_MSG_TOURNAMENT_LIST).size(), 1u);
    EXPECT_EQ(Broadcasts(UI_MSG_TOURNAMENT_LIST)[0].words, (std::vector<u32>{3, 2}));
    InContext([] {
        EXPECT_EQ(MissionCliTournamentGetStageValue(3, 2), 77u);
        EXPECT_EQ(MissionCliTournamentGetStageValue(3, 1), 0u);
        const MissionCliTournMatch *first = MissionCliTournamentGetMatch(3, 2, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->sequence, 1u);
        EXPECT_EQ(first->opponent, -1);
        EXPECT_EQ(StrLen(first->name), 31u);
        EXPECT_EQ(std::u16string(first->tag), u"TAG");
        EXPECT_EQ(first->m8, 8u);
        EXPECT_EQ(first->m9, 9u);
        EXPECT_EQ(first->state, 19u);
        EXPECT_EQ(MissionCliTournamentGetMatch(3, 2, 1)->sequence, 2u);
        EXPECT_EQ(MissionCliTournamentGetMatch(3, 2, 2), nullptr);
    });
    // A commit for a missing tournament drops what was queued.
    Receive(Match(13, u"Lost"));
    Receive(Rec(376).U32(99).U32(0).U32(1));
    Receive(Rec(376).U32(3).U32(0).U32(1));
    InContext([] { EXPECT_EQ(MissionCliTournamentGetMatch(3, 0, 0), nullptr); });
}

TEST_F(TournamentTest, StageRequestsWaitTwoSecondsAndGoStaleAfterAMinute) {
    Receive(Tournament(368, 3));
    // Unknown tournaments are not asked for; a stage not held yet is asked with value 0.
    EXPECT_EQ(RequestStage(4, 0), 0u);
    EXPECT_TRUE(Sends(148).empty());
    Receive(Rec(376).U32(3).U32(1).U32(42));
    Advance(2000);
    EXPECT_EQ(RequestStage(3, 1), 0u);
    Advance(1500);
    EXPECT_EQ(RequestStage(3, 1), 1500u);
    Advance(61000);
    EXPECT_EQ(RequestStage(3, 1), 0u);
    EXPECT_EQ(RequestStage(3, 5), 0u);
    EXPECT_EQ(Sends(148), (std::vector<std::vector<u32>>{{3, 1, 42}, {3, 1, 0}, {3, 5, 0}}));
}

TEST_F(TournamentTest, OwnEntriesAddChangeAndRemove) {
    Receive(Entry(372, 10, 1, 0, u"A"));
    Receive(Entry(372, 10, 2, 0, u"B"));
    Receive(Entry(372, 11, 4, 0));
    InContext([] { EXPECT_EQ(MissionCliTournamentGetEntryType(10), 1u); });
    Receive(Entry(373, 10, 2, 0)); // the first entry of key 10 whose type is 2
    InContext([] { EXPECT_EQ(MissionCliTournamentGetEntryType(10), 1u); });
    Receive(Entry(374, 10, 6, 0, u"C"));
    InContext([] { EXPECT_EQ(MissionCliTournamentGetEntryType(10), 6u); });
    Receive(Entry(373, 10, 0, 0)); // type 0 matches any
    InContext([] {
        EXPECT_EQ(MissionCliTournamentGetEntryType(10), 0u);
        EXPECT_EQ(MissionCliTournamentGetEntryType(11), 4u);
    });
    EXPECT_EQ(Broadcasts(UI_MSG_PARTY_BATTLE_CHANGED).size(), 6u);
    // Nothing happens for keys without an entry.
    Clear();
    Receive(Entry(373, 50, 0, 0));
    Receive(Entry(374, 50, 1, 1));
    EXPECT_TRUE(s_broadcasts.empty());
}

TEST_F(TournamentTest, TheNoticeNamesTheNearestEventThatConcernsThePlayer) {
    EnterMapOfType(15);
    // Kind 0 tournaments concern this map type; state 1 starts in 300 s, state 3 in 100 s.
    Receive(Tournament(368, 1, 0, 0, 300, 1));
    Receive(Tournament(368, 2, 0, 50, 150, 3));
    Receive(Tournament(368, 3, 1, 0, 10, 1)); // kind 1: guild halls only
    EXPECT_TRUE(Notices().empty());
    Receive(Entry(372, 1, 1, 4));
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].words, (std::vector<u32>{4, 1, 300}));
    std::u16string stateOne;
    InContext([&] {
        stateOne =
            (const char16_t *)TextEncode(59884, {TextParamCoded(TEXT_PARAM_CODED1, TextEncodeId(9001))});
    });
    EXPECT_EQ(Notices()[0].text, stateOne);
    Receive(Entry(372, 3, 1, 4));
    EXPECT_EQ(Notices().back().words, (std::vector<u32>{4, 1, 300}));
    // An entry of value 2 never gives a notice; the nearer tournament wins once its entry counts.
    Receive(Entry(372, 2, 1, 2));
    EXPECT_EQ(Notices().back().words, (std::vector<u32>{4, 1, 300}));
    Receive(Entry(374, 2, 1, 7));
    EXPECT_EQ(Notices().back().words, (std::vector<u32>{4, 2, 100}));

    // State 2: by the entry's value and the party.
    struct Case {
        u32 value;
        bool inMission, missionState, leader;
        u32 text, kindCode;
    };
    const Case cases[] = {
        {1, false, false, false, 63053, 4}, {8, true, true, true, 59885, 6},
        {8, true, true, false, 59885, 4},   {8, true, false, true, 59885, 4},
        {8, false, false, false, 61782, 5},
    };
    Receive(Rec(373).U32(2).U32(0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        s_inMission = c.inMission;
        s_missionState = c.missionState;
        s_leader = c.leader;
        Receive(Tournament(371, 1, 0, 0, 300, 2));
        Receive(Entry(374, 1, 1, c.value, u"Us"));
        EXPECT_EQ(Notices().back().words, (std::vector<u32>{c.kindCode, 1, 300}));
        std::u16string expected;
        InContext([&] {
            const TextCoded *name = TextEncodeId(9001);
            ConstTournamentEntry entry = {4, {3, 5}};
            const TextCoded *entryText = ConstTournamentFormatEntryText(entry);
            expected = (const char16_t *)TextEncode(
                c.text, {TextParamNumber(TEXT_PARAM_NUM1, 3), TextParamNumber(2, 5),
                         TextParamCoded(TEXT_PARAM_CODED1, name), TextParamText(TEXT_PARAM_STR1 + 1, u"Us"),
                         TextParamCoded(TEXT_PARAM_CODED3, entryText)});
        });
        EXPECT_EQ(Notices().back().text, expected);
    }

    // When nothing concerns the player any more, the notice is taken down once.
    Clear();
    Receive(Rec(373).U32(1).U32(0));
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].words, (std::vector<u32>{0, 0, 0}));
    EXPECT_TRUE(Notices()[0].text.empty());
    Receive(Tournament(368, 4));
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(TournamentTest, InAnotherMapTypeTheNoticeStaysAsItWas) {
    EnterMapOfType(4);
    Receive(Tournament(368, 1, 1, 0, 60, 1));
    Receive(Entry(372, 1, 1, 4));
    ASSERT_EQ(Notices().size(), 1u);
    EnterMapOfType(0);
    Clear();
    Receive(Rec(373).U32(1).U32(0));
    Receive(Tournament(371, 1, 1, 0, 30, 1));
    Receive(Entry(372, 1, 1, 4));
    InContext([] { MissionCliTournamentUpdateNotice(); });
    EXPECT_TRUE(Notices().empty());
}

// The party client lists a tournament's battles only while this client knows the tournament, and the
// player's entry in it decides between the tournament itself and its entry battles.
TEST_F(TournamentTest, ThePartysBattleListFollowsTheKnownTournamentsAndEntries) {
    Receive(Tournament(368, 5));
    Receive(Tournament(368, 6));
    Receive(Entry(372, 6, 3, 0));
    InContext([] {
        TArray<PartyCliBattle *> &battles = PartyCliGetContext()->client.battles;
        auto add = [&](u32 id, u32 kind, u32 tournament) {
            u32 count = battles.Count();
            if (id >= count) {
                battles.SetCount(id + 1);
                battles.ZeroRange(count, id + 1 - count);
            }
            auto *battle = (PartyCliBattle *)ALLOCZERO(sizeof(PartyCliBattle));
            *battle = {id, kind, {}, 0, 0, tournament};
            battles[id] = battle;
        };
        add(1, PARTY_BATTLE_KIND_TOURNAMENT, 0);         // a tournament battle without a tournament
        add(2, 2, 0);                                    // a plain battle
        add(3, PARTY_BATTLE_KIND_TOURNAMENT, 5);         // known, no entry: the tournament is offered
        add(4, PARTY_BATTLE_KIND_TOURNAMENT_ENTRY_A, 5); // known, no entry: its entry battles are not
        add(5, PARTY_BATTLE_KIND_TOURNAMENT, 6);         // entered: the tournament is no longer offered
        add(6, PARTY_BATTLE_KIND_TOURNAMENT_ENTRY_B, 6); // entered: its entry battles are
        add(7, 2, 9);                                    // a battle of an unknown tournament
        std::vector<u32> ids;
        u32 cursor = 0;
        while (const PartyCliBattle *b = PartyCliBattleGetNext(&cursor)) ids.push_back(b->battleId);
        EXPECT_EQ(ids, std::vector<u32>({2, 3, 6}));
    });
    // Once the tournaments are gone, so are their battles.
    Receive(Rec(366));
    Receive(Rec(367));
    InContext([] {
        std::vector<u32> ids;
        u32 cursor = 0;
        while (const PartyCliBattle *b = PartyCliBattleGetNext(&cursor)) ids.push_back(b->battleId);
        EXPECT_EQ(ids, std::vector<u32>({2}));
    });
}

TEST_F(TournamentTest, TheResetEmptiesTablesEntriesAndQueues) {
    Receive(Rec(366));
    Receive(Tournament(368, 1));
    Receive(Entry(372, 1, 1, 1));
    Receive(Match(1, u"Q"));
    InContext([] { MissionCliContextReset(MissionCliGetContext()); });
    EXPECT_EQ(Count(), 0u);
    // No batch is open after the reset: a change is announced at once.
    Clear();
    Receive(Tournament(368, 2));
    EXPECT_EQ(Broadcasts(UI_MSG_TOURNAMENT_CHANGED).size(), 1u);
    Receive(Rec(376).U32(2).U32(0).U32(0));
    InContext([] { EXPECT_EQ(MissionCliTournamentGetMatch(2, 0, 0), nullptr); });
}

} // namespace msclitourn_test
