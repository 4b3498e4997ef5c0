// The mission client end to end against tnpeer_auth and tnpeer_game: the play request's enter map names the
// game server, the client joins it, the instance entry loads the map, the instance ready writes the
// reconnect record, a lost connection keeps it and a restart rejoins from it; a server change moves the
// client to a second game server.
#include "game/const/constmission.h"
#include "game/const/constmissioncli.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "tests/game/mission/mstestutil.h"
#include "tests/game/net/cli/gctest.h"
#include "tools/peers/game/peergamesrv.h"
#include "tools/peers/game/peerscript.h"

namespace mscli_peer_test {

using namespace gctest;
using tnpeer::Message;
using tnpeer::PeerAction;
using tnpeer::Value;

u32 RejoinMap() {
    for (u32 map = 1; map < MISSIONS; ++map) {
        u32 type = ConstMissionGetClientData(map)->kind;
        if (type == 2 || type == 14 || type == 18) return map;
    }
    return MISSIONS;
}

class MissionPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        PrefTestReset();
        InContext([] { PrefInit(); });
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, mstest::RecorderProc, nullptr, nullptr);
        for (u32 msg : mstest::kRecordedMessages) FrameRegisterMessage(recorder, msg);
        mstest::s_broadcasts.clear();
        mstest::s_acceptMapLoad = true;
        MissionCliRegister();
        m_map = RejoinMap();
        ASSERT_LT(m_map, MISSIONS);
        m_shared->m_config.enterMapDefault = m_map;
        m_game->m_config.map = m_map;
        // The default map's request names the character by name alone: its join carries a zero character id.
        tnpeer::GameTicket ticket;
        ticket.loginKey = m_account.loginKey;
        m_game->m_config.tickets.push_back(ticket);
    }
    void TearDown() override {
        InContext([] { MissionCliDisconnect(); });
        g_msCliApiRecvSeam.Register(nullptr);
        g_missionCliRecvSeam.Register(nullptr);
        g_accountCliRecvSeam.Register(nullptr);
        g_missionCliSeam.Register(nullptr);
        FrameCoreShutdown();
        PrefTestReset();
        GcGamePeerTest::TearDown();
    }
    // Logs in, plays the second character and asks to play: the enter map and the join follow.
    void PlayAndEnter() {
        StartAndPlay();
        InContext([&] {
            MissionCliRegisterEvents();
            MissionCliSetCharName(u"Second Hero");
            MissionCliSetCharKey(m_account.characters[1].id.data());
            MissionCliRequestPlay(1);
        });
    }
    std::vector<u8> ReadRecord() {
        std::vector<u8> out;
        InContext([&] {
            HFile file = FileOpenById(11, FILE_OPEN_READ, nullptr);
            if (!file) return;
            u32 bytes = 0;
            const u8 *data = (const u8 *)FileLockData(file, &bytes);
            if (data) out.assign(data, data + bytes);
            if (data) FileUnlockData(file, data);
            HandleClose(file);
        });
        return out;
    }
    bool Connected() {
        bool connected = false;
        InContext([&] { connected = MissionCliIsConnected(); });
        return connected;
    }

    u32 m_map = MISSIONS;
};

TEST_F(MissionPeerTest, PlayEntersTheMapAndARestartRejoins) {
    UseScript("enter_map.tgs");
    PlayAndEnter();
    // The enter map went to tnpeer_auth, its answer named tnpeer_game with the ticket, and the join carried it.
    ASSERT_TRUE(WaitPeerMessages(41, 1));
    ASSERT_TRUE(Pump([&] { return Connected(); }));
    {
        std::lock_guard<std::mutex> lock(m_game->m_lock);
        ASSERT_EQ(m_game->m_preambles.size(), 1u);
        EXPECT_EQ(m_game->m_preambles[0].a, m_shared->m_config.enterMapTicket);
        EXPECT_EQ(m_game->m_preambles[0].b, m_map);
        EXPECT_EQ(m_game->m_preambles[0].e, 1u); // the play flag
    }
    // The instance entry loaded the map, which the recorder accepted: no refusal, no acknowledgement.
    ASSERT_TRUE(Pump([&] { return !mstest::Broadcasts(UI_MSG_MAP_LOAD).empty(); }));
    auto load = mstest::Broadcasts(UI_MSG_MAP_LOAD)[0];
    EXPECT_EQ(load.words[0], m_map);
    EXPECT_EQ(load.words[1], MISSION_MAP_OUTPOST);
    // The instance ready wrote the reconnect record; the language report went to the game server.
    ASSERT_TRUE(Pump([&] { return ReadRecord().size() == 73; }));
    ASSERT_TRUE(Pump([&] { return !GameMessages(143).empty(); }));
    EXPECT_TRUE(GameMessages(138).empty());
    InContext([&] {
        EXPECT_EQ(MissionCliGetMapId(), m_map);
        EXPECT_EQ(std::u16string(MissionCliGetCharName()), u"Second Hero");
        EXPECT_TRUE(MissionCliReconnectMatches(m_account.characters[1].id.data()));
    });
    // The connection is lost: the record stays, the client is reset.
    tnpeer::GameRunOnAll(*m_gameServer, {PeerAction::Drop()});
    ASSERT_TRUE(Pump([&] { return !mstest::Broadcasts(UI_MSG_GAME_CONNECTION_CLOSED).empty(); }));
    EXPECT_EQ(mstest::Broadcasts(UI_MSG_GAME_CONNECTION_CLOSED)[0].words[0], 7u);
    EXPECT_FALSE(Connected());
    EXPECT_EQ(ReadRecord().size(), 73u);
    // A restart rejoins the same game server from the record.
    bool rejoined = false;
    InContext([&] { rejoined = MissionCliReconnect(); });
    ASSERT_TRUE(rejoined);
    ASSERT_TRUE(Pump([&] { return Connected(); }));
    std::lock_guard<std::mutex> lock(m_game->m_lock);
    ASSERT_EQ(m_game->m_preambles.size(), 2u);
    EXPECT_EQ(m_game->m_preambles[1].a, m_shared->m_config.enterMapTicket);
    EXPECT_EQ(m_game->m_preambles[1].b, m_map);
}

TEST_F(MissionPeerTest, ServerChangeMovesToTheSecondGameServer) {
    PlayAndEnter();
    ASSERT_TRUE(Pump([&] { return Connected(); }));
    // A second game server, and the first one's server change naming it.
    auto second = std::make_shared<tnpeer::GameShared>();
    second->m_config.tickets = m_game->m_config.tickets;
    tnpeer::PeerServer server(tnpeer::GamePeerFactory(&Key(), second));
    std::string error;
    ASSERT_TRUE(server.Listen(&error)) << error;
    std::thread thread([&] { server.Run(120000); });
    std::vector<u8> address = tnpeer::AuthAddressRecord("127.0.0.1", server.Port());
    tnpeer::GameRunOnAll(*m_gameServer, {PeerAction::Send({420,
                                                           {Value::Bytes(address), Value::Int(0x5151),
                                                            Value::Int(0xFD), Value::Int(m_map), Value::Int(1),
                                                            Value::Int(9)}})});
    bool joined = Pump([&] {
        std::lock_guard<std::mutex> lock(second->m_lock);
        return !second->m_preambles.empty();
    });
    EXPECT_TRUE(joined);
    if (joined) {
        std::lock_guard<std::mutex> lock(second->m_lock);
        EXPECT_EQ(second->m_preambles[0].a, 0x5151u);
        EXPECT_EQ(second->m_preambles[0].c, 9u);
    }
    auto started = mstest::Broadcasts(UI_MSG_GAME_TRANSFER_STARTED);
    EXPECT_EQ(started.size(), 2u);
    server.Stop();
    thread.join();
}

TEST(MissionPeerScripts, ScriptsLoadAgainstTheTableFile) {
    for (const char *name : {"enter_map.tgs", "manifest.tgs", "config.tgs", "account.tgs", "unlocks.tgs",
                             "gadgets.tgs", "cinematic.tgs"}) {
        SCOPED_TRACE(name);
        tnpeer::GameScript script;
        std::string error;
        EXPECT_TRUE(tnpeer::GameScriptLoad(std::string(TN_PEER_GAME_SCRIPTS) + "/" + name, tnpeer::GameTable(),
                                           &script, &error))
            << error;
    }
}

} // namespace mscli_peer_test
