// The game-server join end to end: a login and a play on tnpeer_auth, which names tnpeer_game in its play
// reply, then the join with its preamble, the key agreement, the command channel's messages, pings, the
// leave and its delayed close, and the join's failures.
#include "base/os/exe/exetime.h"
#include "engine/event/event.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/seam/agentseam.h"
#include "tests/game/net/cli/gctest.h"
#include "tools/peers/game/peergamesrv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace gcgame_peer_test {

using namespace gctest;
using tnpeer::Message;
using tnpeer::PeerAction;
using tnpeer::Value;

namespace {

std::vector<MsgConn *> s_agentConnections;
void RecordAgentConnection(MsgConn *conn) {
    s_agentConnections.push_back(conn);
}
const GameAgentProcs s_agentProcs = [] {
    GameAgentProcs procs = g_gameAgentSeam.Defaults();
    procs.agentSetConnection = RecordAgentConnection;
    return procs;
}();

class GcGameTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        s_agentConnections.clear();
        g_gameAgentSeam.Register(&s_agentProcs);
    }
    void TearDown() override {
        GcGamePeerTest::TearDown();
        g_gameAgentSeam.Register(nullptr);
        g_gcPerfSeam.Register(nullptr);
    }
};

TEST_F(GcGameTest, PlayHandsOverTheGameServerAndTheJoinConnectsToIt) {
    m_game->m_config.afterKey = {PeerAction::Send({12, {}})};
    GcPlayResult play = StartAndPlay();
    ASSERT_EQ(play.error, 0u);
    Join(play);
    GcJoinResult joined = Joined();
    EXPECT_EQ(joined.error, 0u);
    EXPECT_EQ(joined.a, 1u);
    EXPECT_EQ(joined.b, 2u);
    EXPECT_EQ(joined.c, 3u);
    EXPECT_EQ(joined.d, 4u);
    EXPECT_EQ(joined.e, 5u);
    EXPECT_EQ(0, memcmp(&joined.gameServer, &play.gameServer, sizeof(ExeAddr)));
    {
        std::lock_guard<std::mutex> lock(m_game->m_lock);
        ASSERT_EQ(m_game->m_preambles.size(), 1u);
        const tnpeer::GamePreamble &preamble = m_game->m_preambles[0];
        EXPECT_EQ(preamble.tag, 0x000C0500u);
        EXPECT_EQ(preamble.build, 37392u);
        EXPECT_EQ(preamble.programId, 1u);
        EXPECT_EQ(preamble.a + preamble.b + preamble.c + preamble.d + preamble.e, 15u);
        EXPECT_EQ(preamble.e, 5u);
        EXPECT_EQ(preamble.ticket.loginKey, m_account.loginKey);
        EXPECT_EQ(preamble.ticket.characterId, m_account.characters[1].id);
        EXPECT_EQ(m_game->m_refused, 0u);
    }
    // The game clients got the connection.
    ASSERT_FALSE(s_agentConnections.empty());
    InContext([] { EXPECT_EQ(GcGetGameConnection(), s_agentConnections.back()); });
    EXPECT_NE(s_agentConnections.back(), nullptr);
    // Message 12 is answered with 9: 40 frames a second while the renderer has no frame time.
    ASSERT_TRUE(Pump([&] { return !GameMessages(9).empty(); }));
    EXPECT_EQ(GameMessages(9)[0].fields[0].ints[0], 40u);
}

TEST_F(GcGameTest, PingsAreKeptUpTo5000MsAndEachPostsEvent162) {
    m_game->m_config.afterKey = {
        PeerAction::Send({13, {Value::Int(50)}}), PeerAction::Send({13, {Value::Int(30)}}),
        PeerAction::Send({13, {Value::Int(5001)}}),
        PeerAction::Send(
            {14, {Value::Int(6), Value::Int(7), Value::Text(u"first"), Value::Text(u"second")}})};
    Join(StartAndPlay());
    ASSERT_EQ(Joined().error, 0u);
    ASSERT_TRUE(WaitEvent(GC_EVENT_PING, 3));
    InContext([] {
        u32 latest = 0, average = 0;
        GcGetPing(&latest, &average);
        EXPECT_EQ(latest, 30u);
        EXPECT_EQ(average, 40u);
    });
    const PostedEvent *notice = WaitEvent(GC_EVENT_NOTICE_TEXT);
    ASSERT_TRUE(notice);
    ASSERT_EQ(notice->data.size(), sizeof(GcNoticeText));
    auto *text = (const GcNoticeText *)notice->data.data();
    EXPECT_EQ(text->a, 6u);
    EXPECT_EQ(text->b, 7u);
    EXPECT_EQ(std::u16string(text->text1), u"first");
    EXPECT_EQ(std::u16string(text->text2), u"second");
}

// How a join ends when the server refuses, drops or fails the key agreement: the join's event and, once
// connected, event 31 with the join state.
struct EndCase {
    const char *name;
    std::vector<PeerAction> afterKey;
    u32 keyError;
    bool badTicket;
    u32 joinError; // event 30
    u32 lostState; // event 31, or 0xFFFFFFFF for none
};

class GcGameEndTest : public GcGameTest, public testing::WithParamInterface<EndCase> {};

TEST_P(GcGameEndTest, TheJoinEndsWithItsError) {
    const EndCase &c = GetParam();
    m_game->m_config.afterKey = c.afterKey;
    m_game->m_config.keyError = c.keyError;
    if (c.badTicket) m_game->m_config.tickets.clear();
    Join(StartAndPlay());
    EXPECT_EQ(Joined().error, c.joinError);
    if (c.lostState == 0xFFFFFFFF) {
        // The connection is dropped and closed without event 31.
        ASSERT_TRUE(Pump([&] { return GameClosed(); }));
        InContext([] { GcProcessRequests(); });
        EXPECT_EQ(CountEvents(GC_EVENT_GAME_LOST), 0u);
    } else {
        const PostedEvent *lost = WaitEvent(GC_EVENT_GAME_LOST);
        ASSERT_TRUE(lost);
        EXPECT_EQ(lost->As<u32>(), c.lostState);
    }
    InContext([] { EXPECT_EQ(GcGetGameConnection(), nullptr); });
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GcGameEndTest,
    testing::Values(EndCase{"RefusalGivesItsCode",
                            {PeerAction::Send({11, {Value::Int(33)}}), PeerAction::Drop()},
                            0,
                            false,
                            0,
                            33},
                    EndCase{"DropAfterTheJoin", {PeerAction::Drop()}, 0, false, 0, GC_ERROR_CONNECTION_LOST},
                    EndCase{"FailedKeyAgreement", {}, 27, false, 27, 0xFFFFFFFF},
                    EndCase{"UnknownTicketIsRefused", {}, 0, true, 12, 0xFFFFFFFF}),
    [](const testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

TEST_F(GcGameTest, LeavingTwiceSendsOneLeaveAndClosesFourSecondsLater) {
    Join(StartAndPlay());
    ASSERT_EQ(Joined().error, 0u);
    u32 left = ExeTimeGetMs();
    InContext([] { GcGameLeave(); });
    PumpUntilClock(left, 2000);
    InContext([] { GcGameLeave(); });
    PumpUntilClock(left, 3900);
    EXPECT_FALSE(GameClosed());
    ASSERT_TRUE(Pump([&] { return GameClosed(); }));
    EXPECT_GE(ExeTimeGetMs() - left, 4000u);
    EXPECT_EQ(GameMessages(8).size(), 1u);
    // The game clients lose the connection when it closes.
    ASSERT_TRUE(Pump([] { return !s_agentConnections.empty() && !s_agentConnections.back(); }));
}

TEST_F(GcGameTest, LeavingWithoutAMessageConnectionClosesAtOnce) {
    GcPlayResult play = StartAndPlay();
    // The clock stands still from here on, so no close timer can run: what closes, closes at once.
    auto frozenPump = [&](const std::function<bool()> &pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred() && std::chrono::steady_clock::now() < deadline) {
            EventIdleProc(ExeTimeGetMs(), 1);
            InContext([] { GcSetMsgQueueFlushMs(0); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    };
    // Before the socket has connected: the attempt is ended, not retried, and the join ends with 1.
    InContext([&] {
        GcRequestJoinGame(1, 2, play.gameServer, 3, 4, 5);
        GcGameLeave();
    });
    ASSERT_TRUE(frozenPump([&] { return CountEvents(GC_EVENT_JOIN_GAME) == 1; }));
    EXPECT_EQ(WaitEvent(GC_EVENT_JOIN_GAME)->As<u32>(), GC_ERROR_CANCELLED);
    // A new join goes ahead: the first attempt is gone without the close timer.
    InContext([&] { GcRequestJoinGame(1, 2, play.gameServer, 3, 4, 5); });
    ASSERT_TRUE(frozenPump([&] { return CountEvents(GC_EVENT_JOIN_GAME) == 2; }));
    EXPECT_EQ(WaitEvent(GC_EVENT_JOIN_GAME, 2)->As<u32>(), 0u);
    EXPECT_TRUE(GameMessages(8).empty());
}

TEST_F(GcGameTest, ASecondJoinWaitsUntilTheFirstConnectionHasClosed) {
    GcPlayResult play = StartAndPlay();
    Join(play);
    ASSERT_EQ(Joined().error, 0u);
    u32 second = ExeTimeGetMs();
    // The new join leaves the game server first (cancel of the map and game-server group).
    Join(play);
    PumpUntilClock(second, 2000);
    InContext([] { EXPECT_EQ(GcGetPendingRequestCount(), 1u); });
    EXPECT_EQ(m_gameServer->AcceptedCount(), 1u);
    EXPECT_EQ(GameMessages(8).size(), 1u);
    EXPECT_EQ(Joined(2).error, 0u);
    EXPECT_GE(ExeTimeGetMs() - second, 4000u);
    EXPECT_EQ(m_gameServer->AcceptedCount(), 2u);
}

// A shut-down client keeps nothing of a join still in its key agreement: the next start joins at once.
TEST_F(GcGameTest, AShutdownDuringAJoinLeavesNothingForTheNextStart) {
    GcPlayResult play = StartAndPlay();
    ASSERT_EQ(play.error, 0u);
    // A server that takes the connection and never says a word.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(local);
    ASSERT_EQ(bind(listener, (sockaddr *)&local, sizeof(local)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, (sockaddr *)&local, &length), 0);
    ExeAddr silent = play.gameServer;
    silent.port = local.sin_port;
    InContext([&] { GcRequestJoinGame(1, 2, silent, 3, 4, 5); });
    int taken = -1;
    ASSERT_TRUE(Pump([&] { return (taken = accept(listener, nullptr, nullptr)) >= 0; }));
    const size_t joins = CountEvents(GC_EVENT_JOIN_GAME);
    InContext([] { GcShutdown(); });
    // As between two tests: what the stopped client left in the event queue goes before the next start.
    EventIdleProc(ExeTimeGetMs(), 1);
    close(taken);
    close(listener);
    // The next start: login, play and a join to the real game server.
    const u32 port = m_port;
    InContext([port] { ASSERT_EQ(GcInit(port), 1u); });
    Login(m_account, u"First Hero");
    ASSERT_TRUE(WaitEvent(GC_EVENT_LOGIN, 2));
    InContext([] { GcRequestPlayCharacter(u"Second Hero"); });
    const PostedEvent *again = WaitEvent(GC_EVENT_PLAY_CHARACTER, 2);
    ASSERT_TRUE(again);
    Join(again->As<GcPlayResult>());
    EXPECT_EQ(Joined(joins + 1).error, 0u);
}

TEST_F(GcGameTest, EveryMessageOfTheGameChannelIsTakenOnTheJoinedConnection) {
    // The game clients' tables beside the command channel's: the account client's start registers them.
    m_game->m_config.replayAll = true;
    m_game->m_config.afterKey = {PeerAction::Send({12, {}})};
    Join(StartAndPlay());
    ASSERT_EQ(Joined().error, 0u);
    // The frame-rate query behind the replay is answered: every message before it was taken.
    ASSERT_TRUE(Pump([&] { return !GameMessages(9).empty(); }));
    EXPECT_EQ(CountEvents(GC_EVENT_GAME_LOST), 0u);
    EXPECT_TRUE(m_game->m_log->Error().empty()) << m_game->m_log->Error();
}

TEST_F(GcGameTest, AResultOnTheGameChannelCompletesTheRequestWaitingForItsReply) {
    m_shared->m_config.replaceWith[21] = {}; // the authentication server never answers the content list
    Join(StartAndPlay());
    ASSERT_EQ(Joined().error, 0u);
    InContext([] {
        GcTestSetNextRequestId(500);
        GcRequestAccountContent();
    });
    ASSERT_TRUE(WaitPeerMessages(21, 1));
    // The game server names it: a result for another id first, then its own.
    m_gameServer->Post([this] {
        for (tnpeer::PeerConnection *conn : m_gameServer->Connections())
            static_cast<tnpeer::PeerMsgSession &>(conn->Handler())
                .Run({PeerAction::Send({10, {Value::Int(499), Value::Int(1)}}),
                      PeerAction::Send({10, {Value::Int(500), Value::Int(77)}})});
    });
    const PostedEvent *done = WaitEvent(GC_EVENT_ACCOUNT_CONTENT);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->As<u32>(), 77u);
}

TEST_F(GcGameTest, TheFrameRateAnswerIs1000OverTheFrameTime) {
    static const GcPerfProcs perf = {
        [](u32 counter, u32 period) -> u32 { return counter == 4 && period == 3 ? 16 : 0; }};
    g_gcPerfSeam.Register(&perf);
    m_game->m_config.afterKey = {PeerAction::Send({12, {}})};
    Join(StartAndPlay());
    ASSERT_EQ(Joined().error, 0u);
    ASSERT_TRUE(Pump([&] { return !GameMessages(9).empty(); }));
    EXPECT_EQ(GameMessages(9)[0].fields[0].ints[0], 62u);
}

// The faults tnpeer_game takes by name (its command line's), each against the client: a key agreement
// failed with the fault's code, a refusal with the fault's code, a drop on the client's answer to a
// frame-rate query. What the client sent stays well-formed.
struct NamedFault {
    const char *name;
    bool askFrameRate;
    bool badTicket;
    u32 joinError;
    u32 lostState; // event 31, or 0xFFFFFFFF for none
};

class GcGameFaultTest : public GcGameTest, public testing::WithParamInterface<NamedFault> {};

TEST_P(GcGameFaultTest, AFaultByNameEndsTheJoinWithItsError) {
    const NamedFault &c = GetParam();
    std::string error;
    ASSERT_TRUE(tnpeer::GameApplyFault(&m_game->m_config, c.name, &error)) << error;
    if (c.askFrameRate) m_game->m_config.afterKey = {PeerAction::Send({12, {}})};
    if (c.badTicket) m_game->m_config.tickets.clear();
    Join(StartAndPlay());
    EXPECT_EQ(Joined().error, c.joinError);
    if (c.lostState == 0xFFFFFFFF) {
        ASSERT_TRUE(Pump([&] { return GameClosed(); }));
        InContext([] { GcProcessRequests(); });
        EXPECT_EQ(CountEvents(GC_EVENT_GAME_LOST), 0u);
    } else {
        const PostedEvent *lost = WaitEvent(GC_EVENT_GAME_LOST);
        ASSERT_TRUE(lost);
        EXPECT_EQ(lost->As<u32>(), c.lostState);
    }
    const std::string verdict = tnpeer::GameVerdict(*m_game);
    EXPECT_EQ(verdict.rfind("client ok:", 0), 0u) << verdict;
    EXPECT_EQ(verdict.find("joins refused") != std::string::npos, c.badTicket) << verdict;
}

INSTANTIATE_TEST_SUITE_P(Faults, GcGameFaultTest,
                         testing::Values(NamedFault{"key-error-27", false, false, 27, 0xFFFFFFFF},
                                         NamedFault{"refusal-19", false, true, 19, 0xFFFFFFFF},
                                         NamedFault{"drop-9", true, false, 0, GC_ERROR_CONNECTION_LOST}),
                         [](const testing::TestParamInfo<NamedFault> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

TEST(GameFaultNames, UnknownOrMalformedNamesAreRefused) {
    for (const char *name : {"slow", "drop-", "key-error-0", "refusal-x", "drop-9x"}) {
        tnpeer::GameConfig config;
        std::string error;
        EXPECT_FALSE(tnpeer::GameApplyFault(&config, name, &error)) << name;
        EXPECT_NE(error.find("unknown fault"), std::string::npos) << name;
    }
}

} // namespace

} // namespace gcgame_peer_test
