// What the account client's tests share: a live event context pumped by the test thread with the test
// clock, a fresh default archive, the account client started against tnpeer_auth on the loopback address,
// and the application events it posted.
#pragma once

#include "engine/event/event.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "tools/peers/auth/peerauth.h"
#include "tools/peers/game/peergamesrv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gctest {

struct PostedEvent {
    u32 code;
    std::vector<u8> data;
    template <typename T> T As() const {
        T value{};
        memcpy(&value, data.data(), std::min(sizeof(T), data.size()));
        return value;
    }
};

class GcPeerTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the peer (with m_shared's configuration) and the account client aimed at it.
    void Start(bool withPeer = true, bool withAuthSrv = true);
    // Runs the client's side in the context's thread state.
    void InContext(const std::function<void()> &f);
    // Pumps the event loop (16 ms of test clock a pass, flushing the message queue as the interface does)
    // until pred() holds; false after a bounded wait.
    bool Pump(const std::function<bool()> &pred);
    // Pumps until an event of the code has been posted; its latest one.
    const PostedEvent *WaitEvent(u32 code, size_t count = 1);
    size_t CountEvents(u32 code);
    // Messages the peer received with the id.
    std::vector<tnpeer::Message> PeerMessages(u32 id);
    bool WaitPeerMessages(u32 id, size_t count);
    // A login with the account's token, as the login library's game token would start it.
    void Login(const tnpeer::AuthAccount &account, const wchar *characterName = u"");
    // A demonstration account with two characters.
    static tnpeer::AuthAccount DemoAccount();

    std::shared_ptr<tnpeer::AuthShared> m_shared = std::make_shared<tnpeer::AuthShared>();
    std::unique_ptr<tnpeer::PeerServer> m_server;
    std::thread m_thread;
    u16 m_port = 0;
    std::string m_archivePath;
    bool m_started = false;
};

// Beside tnpeer_auth, tnpeer_game: the account's tickets for its characters, a login and a play of the
// second character that names the game server, the join.
class GcGamePeerTest : public GcPeerTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts both peers and the client, logs in and plays the second character: the play's record.
    GcPlayResult StartAndPlay();
    void Join(const GcPlayResult &play);
    // tnpeer_game runs the script (a file of tools/peers/game/scripts) from the next start.
    void UseScript(const std::string &name);
    // UseScript, then logs in, plays and joins: the join succeeded.
    void JoinWith(const std::string &name);
    // Pumps until the join's event (the count-th) has come: its record.
    GcJoinResult Joined(size_t count = 1);
    std::vector<tnpeer::Message> GameMessages(u32 id);
    bool GameClosed() { return m_game->m_log->Closed(); }
    // Pumps until the test clock is at least ms past start.
    void PumpUntilClock(u32 start, u32 ms);

    tnpeer::AuthAccount m_account;
    std::shared_ptr<tnpeer::GameShared> m_game = std::make_shared<tnpeer::GameShared>();
    std::unique_ptr<tnpeer::PeerServer> m_gameServer;
    std::thread m_gameThread;
};

std::vector<PostedEvent> &Events();
// The connection events (codes 4 to 9), seen before the account client takes them.
std::vector<PostedEvent> &ConnEvents();

} // namespace gctest
