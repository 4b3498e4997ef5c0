// The party and guild clients against tnpeer_game: party.tgs builds the own party and answers its requests,
// search.tgs fills the party search, guild.tgs the own guild with its roster, alliance and territories.
// Requests the client refuses itself never reach the peer; every wait is for something to arrive.
#include "engine/frame/frame.h"
#include "game/mission/cli/mscliseam.h"
#include "game/party/cli/pyclimsg.h"
#include "game/party/cli/pycliparty.h"
#include "game/world/guild/gucliapi.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"

#include <string>
#include <vector>

namespace partyguild_peer_test {

using namespace gctest;

// The tests share one course: join a peer running a script, pump until the state they need has
// arrived, check it and send requests inside the client's context, then wait for the answers.
// Message counts are taken last, when the answers already show that the peer has handled the
// requests. The client modules register on top of the frame core, and TearDown undoes this in
// reverse.
class PartyGuildPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        FrameCoreStartup(800, 600, 1);
        PartyCliRegister();
        GuildCliRegister();
    }
    // The seams are globals that outlive the fixture, so all eight are set to null here; otherwise
    // a registration made for one test would still be in place for the next.
    void TearDown() override {
        g_pyCliPartyRecvSeam.Register(nullptr);
        g_partyCliRecvSeam.Register(nullptr);
        g_pyCliSearchRecvSeam.Register(nullptr);
        g_guildCliRecvSeam.Register(nullptr);
        g_guCliAllianceRecvSeam.Register(nullptr);
        g_guCliApiRecvSeam.Register(nullptr);
        g_missionPartyCliSeam.Register(nullptr);
        g_missionGuildCliSeam.Register(nullptr);
        FrameCoreShutdown();
        GcGamePeerTest::TearDown();
    }
    // Carries a value out of InContext, whose callback returns nothing here. The result is
    // value-initialised first, so f must return a default-constructible, assignable type, not void
    // or a reference.
    template <typename F> auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
    // Takes a plain function pointer, so only lambdas without captures fit. The condition is asked
    // again while pumping, each time inside the client's context, and must therefore cope with
    // state that has only partly arrived.
    bool Until(bool (*done)()) {
        return Pump([&] { return In(done); });
    }
};

TEST_F(PartyGuildPeerTest, PartyScriptAnswersTheRequestsTheClientLetsThrough) {
    JoinWith("party.tgs");
    // Both conditions must hold at once: with the count alone the checks below could run before
    // the party id has become 3.
    ASSERT_TRUE(Until([] { return PartyCliGetPlayerCount(0) == 3 && PartyCliGetMyPartyId() == 3; }));
    InContext([] {
        EXPECT_TRUE(PartyCliIsLeader());
        EXPECT_EQ(PartyCliGetHeroCount(0), 1u);
        EXPECT_EQ(PartyCliGetHenchmanCount(0), 1u);
        EXPECT_EQ(PartyCliGetPartyValue(0), 2u); // the transfer kept it
        EXPECT_NE(PartyCliBattleGet(1), nullptr);
        TArray<u32> invites;
        PartyCliGetInvitesReceived(&invites);
        ASSERT_EQ(invites.Count(), 1u);
        EXPECT_EQ(invites[0], 5u);
        PartyCliSetReady();
    });
    ASSERT_TRUE(Until([] { return PartyCliIsReady(); }));
    InContext([] {
        EXPECT_TRUE(PartyCliIsMembershipLocked());
        PartyCliSetReady(); // already ready: refused here
        PartyCliClearReady();
    });
    ASSERT_TRUE(Until([] { return !PartyCliIsReady() && !PartyCliIsMembershipLocked(); }));
    InContext([] { PartyCliAcceptInvite(5); });
    ASSERT_TRUE(Until([] { return PartyCliGetPlayerCount(0) == 4; }));
    InContext([] { PartyCliRequestMission(12, 0, 1); });
    ASSERT_TRUE(Until([] { return PartyCliIsInMissionState(); }));
    InContext([] {
        PartyCliRequestMission(12, 0, 1); // in the mission state: refused here
        PartyCliLeave();
    });
    // This waits for an absence, so it relies on the script having put player 9 into party 0;
    // without that it would be met at once.
    ASSERT_TRUE(Until([] { return !PartyCliFindPlayer(0, 9, nullptr); }));
    // Ready and the mission request were each called twice, the second time in a state that
    // refuses them. A refused call that still went out would show as a second message.
    EXPECT_EQ(GameMessages(150).size(), 1u);
    EXPECT_EQ(GameMessages(151).size(), 1u);
    EXPECT_EQ(GameMessages(164).size(), 1u);
    EXPECT_EQ(GameMessages(154).size(), 1u);
}

TEST_F(PartyGuildPeerTest, SearchScriptFillsTheEntriesAndAnswersARequest) {
    JoinWith("search.tgs");
    ASSERT_TRUE(Until([] {
        // The entry may not exist yet while pumping, hence the null check. Once this wait has
        // passed, the checks below may dereference entry 3 directly.
        const PartySearchEntry *third = PartyCliSearchGetParty(3);
        return third && third->value2 == 9;
    }));
    InContext([] {
        EXPECT_EQ(PartyCliSearchGetOwnId(), 1u);
        EXPECT_TRUE(PartyCliSearchHasIncoming(2));
        EXPECT_TRUE(PartyCliSearchHasOutgoing(3));
        EXPECT_EQ(PartyCliSearchGetParty(4), nullptr);
        EXPECT_FALSE(PartyCliSearchHasIncoming(4));
        EXPECT_EQ(PartyCliSearchGetParty(3)->value5, 7u);
        EXPECT_EQ(PartyCliSearchGetParty(3)->searchType, 1u);
        PartyCliSearchRequest(9); // no such entry: refused here
        PartyCliSearchRequest(2);
    });
    ASSERT_TRUE(Until([] { return PartyCliSearchHasOutgoing(2); }));
    InContext([] { PartyCliSearchCancelRequest(2); });
    // Waiting for false means something only because the wait before it has seen the same request
    // as true.
    ASSERT_TRUE(Until([] { return !PartyCliSearchHasOutgoing(2); }));
    EXPECT_EQ(GameMessages(170).size(), 1u);
}

TEST_F(PartyGuildPeerTest, GuildScriptFillsTheGuildAndAnswersTheOfficersRequests) {
    JoinWith("guild.tgs");
    // Territory 30 stands for the whole script: everything checked below must have arrived before
    // it, so a script change has to keep it behind the rest.
    ASSERT_TRUE(Until([] { return GuildCliTerritoryFind(30) != nullptr; }));
    InContext([] {
        EXPECT_EQ(GuildCliGetMyGuildId(), 4u);
        EXPECT_EQ(GuildCliGetMyRank(), 4u);
        EXPECT_EQ(GuildCliGetHallMapId(), 120u);
        EXPECT_EQ(GuildCliGetMemberCount(), 3u);
        EXPECT_EQ(std::u16string(GuildCliFindMember(u"Bob")->name2), u"Bo");
        EXPECT_EQ(GuildCliFindMember(u"Bob")->rank, 3u);
        EXPECT_EQ(GuildCliGetOfficerCount(), 2u);
        EXPECT_EQ(GuildCliInviteGetCount(0), 1u);
        EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), u"Ann");
        EXPECT_EQ(GuildCliGetAllianceLeaderId(), 5u);
        u32 faction, points;
        GuildCliGetAllianceFaction(&faction, &points);
        EXPECT_EQ(points, 1000u); // the leader's 700 and the rank-2 guild's 300
        EXPECT_EQ(GuildCliTerritoryGetValue(), 3u);
        GuildCliRequestPlayer177(u"Dax", 1); // a leader's request from an officer: refused here
        GuildCliSetMotd(u"Gate at noon", 2);
    });
    // The message of the day is sent after the refused request. Once its answer is here, a 177
    // that had gone out would have reached the peer too, so the empty list below is real evidence.
    ASSERT_TRUE(Until([] { return std::u16string(GuildCliGetMotd()) == u"Gate at noon"; }));
    EXPECT_TRUE(GameMessages(177).empty());
    EXPECT_EQ(GameMessages(188).size(), 1u);
}

} // namespace partyguild_peer_test
