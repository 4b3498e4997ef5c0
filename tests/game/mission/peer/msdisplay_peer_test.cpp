// The mission channel's displays end to end against tnpeer_game: mission.tgs's clock, objectives, scores,
// labels and notices reach a recording receiver in the order the server sent them; feats.tgs and
// observe.tgs answer the client's requests, which go out once per throttle window; tourn.tgs's batch lands
// whole and a stage request is answered into its stage.
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "tests/game/mission/mstestutil.h"
#include "tests/game/net/cli/gctest.h"

#include <algorithm>

namespace msdisplay_peer_test {

using namespace gctest;

class DisplayPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        PrefTestReset();
        InContext([] { PrefInit(); });
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, mstest::RecorderProc, nullptr, nullptr);
        for (u32 msg : mstest::kRecordedMessages) FrameRegisterMessage(recorder, msg);
        mstest::s_broadcasts.clear();
        MissionCliRegister();
    }
    void TearDown() override {
        InContext([] { MissionCliDisconnect(); });
        g_msCliApiRecvSeam.Register(nullptr);
        g_missionCliRecvSeam.Register(nullptr);
        g_msnScoreRecvSeam.Register(nullptr);
        g_msnTeamRecvSeam.Register(nullptr);
        g_accountCliRecvSeam.Register(nullptr);
        g_missionCliSeam.Register(nullptr);
        FrameCoreShutdown();
        PrefTestReset();
        GcGamePeerTest::TearDown();
    }
    static bool Has(u32 msg) { return !mstest::Broadcasts(msg).empty(); }
};

TEST_F(DisplayPeerTest, ClockObjectivesAndScoresArriveInOrder) {
    JoinWith("mission.tgs");
    ASSERT_TRUE(Pump([] { return Has(UI_MSG_MISSION_DISCONNECT); }));
    // The displays' messages in the order the script sent them.
    const std::vector<u32> expected = {
        UI_MSG_MISSION_CLOCK_CHANGED,   // 383
        UI_MSG_MISSION_CLOCK_CHANGED,   // 382: 5 s run is a later start
        UI_MSG_MISSION_CLOCK_CHANGED,   // 385
        UI_MSG_MISSION_CLOCK_REMOVED,   // 381 (384 is silent)
        UI_MSG_MISSION_CLOCK_CHANGED,   // 383
        UI_MSG_MISSION_OBJECTIVE_ADDED, // 415
        UI_MSG_MISSION_OBJECTIVE_ADDED, // 415
        UI_MSG_OBJECTIVE_UPDATED,       // 417
        UI_MSG_OBJECTIVE_UPDATED,       // 418
        UI_MSG_OBJECTIVE_REMOVED,       // 416
        UI_MSG_SCORE_CHANGED,           // 421
        UI_MSG_SCORE_CHANGED,           // 421
        UI_MSG_SCORE_CHANGED,           // 421 (424 and 423 are silent)
        UI_MSG_SCORE_REMOVED,           // 422
        UI_MSG_SHOW_LABEL,              // 430, 377
        UI_MSG_SHOW_BANNER_TEXT,        // 430, 378
        UI_MSG_OPEN_CREDITS,            // 395
        UI_MSG_MISSION_DISCONNECT,      // 432
    };
    std::vector<u32> order;
    for (const mstest::Broadcast &b : mstest::s_broadcasts)
        if (std::find(expected.begin(), expected.end(), b.msg) != expected.end()) order.push_back(b.msg);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(mstest::Broadcasts(UI_MSG_SHOW_LABEL)[0].words[0], 0xFF00FF00u);
    InContext([] {
        u32 ms = 0;
        EXPECT_TRUE(MissionCliClockGetTime(&ms));
        MissionCliProgress progress;
        ASSERT_TRUE(MissionCliProgressGet(0, &progress));
        EXPECT_EQ(progress.value, 2u);
        EXPECT_EQ(progress.position, 0.5f);
        EXPECT_FALSE(MissionCliProgressGet(3, &progress));
        EXPECT_EQ(MissionCliScoreGet(0)->value, 12u);
        EXPECT_EQ(MissionCliScoreGet(1), nullptr);
        // Stopped at 30 s and running again: at most 60 s of its 90 are left.
        EXPECT_LE(MissionCliScoreGetTime(2), 60000u);
        EXPECT_GT(MissionCliScoreGetTime(2), 0u);
    });
}

TEST_F(DisplayPeerTest, FeatSetsAreAskedForOncePerMinute) {
    JoinWith("feats.tgs");
    InContext([] { MissionCliFeatRequest(7, 2); });
    ASSERT_TRUE(Pump([] { return Has(UI_MSG_FEAT_CHANGED); }));
    InContext([] {
        const MissionCliFeat *second = MissionCliFeatGet(7, 2, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->extraCount, 2u);
        EXPECT_EQ(std::u16string(second->extra[1]), u"Bob");
        MissionCliFeatRequest(7, 2); // answered from the table
    });
    EXPECT_EQ(mstest::Broadcasts(UI_MSG_FEAT_CHANGED).size(), 2u);
    // A request of another set goes out; once it is answered the first went out exactly once.
    InContext([] { MissionCliFeatRequest(8, 1); });
    ASSERT_TRUE(Pump([] { return mstest::Broadcasts(UI_MSG_FEAT_CHANGED).size() == 3; }));
    std::vector<tnpeer::Message> requests = GameMessages(139);
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(DisplayPeerTest, ObservableGamesAreAskedForOnceIn15Seconds) {
    JoinWith("observe.tgs");
    InContext([] { MissionCliObserveRefresh(); });
    ASSERT_TRUE(Pump([] { return Has(UI_MSG_OBSERVE_MATCHES_CHANGED); }));
    InContext([] {
        ASSERT_EQ(MissionCliObserveGetCount(), 2u);
        EXPECT_EQ(std::u16string(MissionCliObserveFindGame(500)->teams[1].name), u"Gold");
        EXPECT_EQ(MissionCliObserveFindGame(400)->teamCount, 1u);
        MissionCliObserveRefresh(); // within the window: only announced again
        MissionCliObserveRequest(400);
    });
    EXPECT_EQ(mstest::Broadcasts(UI_MSG_OBSERVE_MATCHES_CHANGED).size(), 2u);
    ASSERT_TRUE(Pump([&] {
        bool observing = false;
        InContext([&] { observing = MissionCliIsObserver(); });
        return observing;
    }));
    EXPECT_EQ(GameMessages(141).size(), 1u);
    EXPECT_EQ(GameMessages(140).size(), 1u);
}

TEST_F(DisplayPeerTest, TournamentsLandWholeAndStagesAreAnswered) {
    JoinWith("tourn.tgs");
    ASSERT_TRUE(Pump([] { return mstest::Broadcasts(UI_MSG_TOURNAMENT_CHANGED).size() >= 3; }));
    // Two entries, the batch's end and the change of an entry.
    ASSERT_TRUE(Pump([] { return mstest::Broadcasts(UI_MSG_PARTY_BATTLE_CHANGED).size() >= 4; }));
    InContext([] {
        EXPECT_EQ(MissionCliTournamentGetCount(), 2u);
        EXPECT_EQ(MissionCliTournamentGet(6), nullptr);
        EXPECT_EQ(MissionCliTournamentGet(5)->type, 1u);
        EXPECT_EQ(MissionCliTournamentGetEntryType(3), 1u);
        EXPECT_EQ(MissionCliTournamentGetEntryType(5), 2u);
        EXPECT_EQ(MissionCliTournamentRequestStage(5, 2), 0u);
    });
    ASSERT_TRUE(Pump([] { return Has(UI_MSG_TOURNAMENT_LIST); }));
    EXPECT_EQ(mstest::Broadcasts(UI_MSG_TOURNAMENT_LIST)[0].words, (std::vector<u32>{5, 2}));
    InContext([] {
        EXPECT_EQ(MissionCliTournamentGetStageValue(5, 2), 7u);
        const MissionCliTournMatch *second = MissionCliTournamentGetMatch(5, 2, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(std::u16string(second->name), u"Gate Keepers");
        EXPECT_EQ(second->sequence, 2u);
    });
    EXPECT_EQ(GameMessages(148).size(), 1u);
}

} // namespace msdisplay_peer_test
