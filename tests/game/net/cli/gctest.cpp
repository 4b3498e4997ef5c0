/*
 * Drives the account client from a test: SetUp builds a new archive, a test clock and one event
 * context, Start launches the auth peer on its own thread and then the client, and Pump moves both
 * clock and event loop until a condition holds. Calls into the client go through InContext, which
 * makes the captured context's properties current. Application events are copied into two
 * process-wide lists that SetUp empties, and the waiting methods are Pump with a test on those
 * lists or on a peer's log. The game fixture adds a second peer, whose address must be known
 * before the first one starts.
 */
#include "tests/game/net/cli/gctest.h"

#include "base/os/exe/exetime.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/event/eventtest.h"
#include "engine/event/evint.h"
#include "game/param/paramtest.h"
#include "net/msg/msgchannel.h"
#include "platform/xinput/pxtest.h"
#include "tests/testutil.h"

#include <chrono>

namespace gctest {

namespace {

EventContext *s_context;
HArchive s_archive;

// The key file is read once, on the first call, and both peer factories share the object. A failed
// load is reported in the test that happened to call first; later calls return the same object
// without trying again.
tnpeer::PeerKey &Key() {
    static tnpeer::PeerKey key;
    static bool loaded = [] {
        std::string error;
        bool ok = key.Load(TN_PEER_KEY_FILE, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    (void)loaded;
    return key;
}

// Runs while the new context is active, which is the moment its pointer can be taken for
// InContext.
void OnStart(const EventInfo *, const void *) {
    s_context = EventContextGetActive();
}

// The event data begins with three words: the code, one that is skipped here, and the payload's
// byte count. With head[2] == 4 the payload is bytes 12 to 15. It is copied, so the recorded event
// does not depend on the sender's buffer.
void OnApp(const EventInfo *info, const void *data) {
    u32 head[3];
    memcpy(head, data, sizeof(head));
    const u8 *payload = (const u8 *)data + sizeof(head);
    Events().push_back({head[0], std::vector<u8>(payload, payload + head[2])});
}

void OnConnApp(const EventInfo *, const void *data) {
    u32 head[3];
    memcpy(head, data, sizeof(head));
    // Other application events arrive at this handler too; both ends of the range are kept.
    if (head[0] < GC_EVENT_CONN_FAILED || head[0] > GC_EVENT_CONN_LOOKUP_DONE) return;
    const u8 *payload = (const u8 *)data + sizeof(head);
    ConnEvents().push_back({head[0], std::vector<u8>(payload, payload + head[2])});
}

} // namespace

std::vector<PostedEvent> &ConnEvents() {
    static std::vector<PostedEvent> events;
    return events;
}

std::vector<PostedEvent> &Events() {
    static std::vector<PostedEvent> events;
    return events;
}

void GcPeerTest::SetUp() {
    static TestTempDir s_dir;
    static u32 s_serial;
    // The directory lasts for the whole process, so the serial gives each test its own archive:
    // auth1.dat, auth2.dat and so on.
    m_archivePath = s_dir.File("auth" + std::to_string(++s_serial) + ".dat");
    std::u16string wide(m_archivePath.begin(), m_archivePath.end());
    u32 error = 0;
    s_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(s_archive, nullptr);
    ArchiveSetDefault(s_archive);
    ParamTestReset();
    PxTestReset();
    PxTestUseScript(true);
    EventTestSetManualPump(true);
    EventTestReset();
    ExeTimeTestClockSet(0x10000);
    Events().clear();
    // Cleared first so that a pointer left by the previous test cannot satisfy the assertion
    // below; the single idle pass is what lets OnStart run.
    s_context = nullptr;
    EventContextCreate(OnStart, 0, nullptr, nullptr);
    EventIdleProc(ExeTimeGetMs(), 1);
    ASSERT_TRUE(s_context);
    ConnEvents().clear();
    InContext([] {
        EventRegisterHandler(EVENT_APP, OnApp, 0);
        EventRegisterHandler(EVENT_APP, OnConnApp, 2);
    });
    m_shared->m_keyPath = tnpeer::AuthLoginKeyPath();
    GcConnTestReset();
}

// The order matters: the client shuts down while its context still exists, then the peer stops,
// then the contexts quit while the pump is still manual.
void GcPeerTest::TearDown() {
    if (m_started) InContext([] { GcShutdown(); });
    if (m_server) {
        m_server->Stop();
        // A std::thread destroyed while joinable ends the process, so the join cannot be left to
        // the destructor.
        m_thread.join();
    }
    if (EventTestContextCount()) {
        EventQuitAll();
        EventIdleProc(ExeTimeGetMs(), 1);
    }
    EventTestReset();
    EventTestSetManualPump(false);
    ExeTimeTestClockClear();
    PxTestReset();
    // The default is withdrawn before its handle closes, so it does not go on naming a closed
    // archive.
    ArchiveSetDefault(nullptr);
    HandleClose(s_archive);
    s_archive = nullptr;
    ExeFileWaitAllClosed();
    GcConnTestReset();
    // The login's account state outlives the client's shutdown: the next test starts logged out.
    GcAccountResetLogin();
}

// Without a peer m_port keeps its value, 0 unless the test set it; without withAuthSrv no server
// address is given. GcInit receives the port in both cases.
void GcPeerTest::Start(bool withPeer, bool withAuthSrv) {
    if (withPeer) {
        m_server = std::make_unique<tnpeer::PeerServer>(tnpeer::AuthPeerFactory(&Key(), m_shared));
        std::string error;
        // Listening comes before reading the port, and both before the thread that serves it.
        ASSERT_TRUE(m_server->Listen(&error)) << error;
        m_port = m_server->Port();
        m_thread = std::thread([this] { m_server->Run(120000); });
    }
    std::string port = std::to_string(m_port);
    std::u16string address = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
    if (withAuthSrv) GcConnSetAuthServer(address.c_str());
    u32 filePort = m_port;
    InContext([filePort] { ASSERT_EQ(GcInit(filePort), 1u); });
    m_started = true;
}

// Afterwards the property context becomes null, not what it was before, so a nested call would
// leave the rest of the outer function without one.
void GcPeerTest::InContext(const std::function<void()> &f) {
    PropContextSet(s_context->property);
    f();
    PropContextSet(nullptr);
}

// Two clocks are at work: real time limits the wait to 20 seconds, while the client sees 16 ms a
// pass. Waiting for 100 ms of test time takes seven passes, 112 ms. The predicate runs outside the
// context.
bool GcPeerTest::Pump(const std::function<bool()> &pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        ExeTimeTestClockAdvance(16);
        EventIdleProc(ExeTimeGetMs(), 1);
        InContext([] { GcSetMsgQueueFlushMs(16); });
        if (pred()) return true;
        // Socket notifications come from the executive's thread: give it the processor between passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The peer's thread may have made the condition true during the last sleep, so it is asked
    // once more.
    return pred();
}

size_t GcPeerTest::CountEvents(u32 code) {
    size_t n = 0;
    for (const PostedEvent &event : Events()) n += event.code == code;
    return n;
}

// The count is a total since SetUp, so waiting for a second event of the same code needs count 2.
// The result points into Events(), where a later event may move the storage: copy the record
// before pumping again.
const PostedEvent *GcPeerTest::WaitEvent(u32 code, size_t count) {
    if (!Pump([&] { return CountEvents(code) >= count; })) return nullptr;
    const PostedEvent *last = nullptr;
    for (const PostedEvent &event : Events())
        if (event.code == code) last = &event;
    return last;
}

std::vector<tnpeer::Message> GcPeerTest::PeerMessages(u32 id) {
    std::vector<tnpeer::Message> out;
    for (const tnpeer::Message &m : m_shared->m_log->Messages())
        if (m.id == id) out.push_back(m);
    return out;
}

bool GcPeerTest::WaitPeerMessages(u32 id, size_t count) {
    return Pump([&] { return PeerMessages(id).size() >= count; });
}

// The name must not be null, because its first character decides the flag passed before it: an
// empty name sets it.
void GcPeerTest::Login(const tnpeer::AuthAccount &account, const wchar *characterName) {
    InContext([&] {
        GcSetLoginEmail(account.email.c_str());
        GcCreateLoginRequest(account.userId.data(), account.token.data(), !characterName[0], characterName);
    });
}

// The three byte arrays use separate ranges, 0x10 to 0x1F, 0xA0 to 0xAF and 0x30 to 0x3F, so a
// mix-up between them shows.
tnpeer::AuthAccount GcPeerTest::DemoAccount() {
    tnpeer::AuthAccount account;
    account.email = u"player@example";
    for (u8 k = 0; k < 16; ++k) {
        account.userId[k] = (u8)(0x10 + k);
        account.token[k] = (u8)(0xA0 + k);
        account.loginKey[k] = (u8)(0x30 + k);
    }
    account.territory = 2;
    account.loginValue = 77;
    account.mask1 = 0x0102030405060708ull;
    account.mask2 = 0x1112131415161718ull;
    account.accountType = 3;
    account.features = {(9u << 16) | 40, (2u << 16) | 7, (1u << 16) | 300};
    account.loginByte = 5;
    account.paidRenamesUsed = 1;
    account.emailStatus = 1;
    account.prefs = {1, 2, 3, 4, 5};
    tnpeer::AuthCharacter first;
    first.name = u"First Hero";
    first.id[0] = 0xF1;
    first.value = 11;
    first.summary = std::vector<u8>(64, 0x5A);
    tnpeer::AuthCharacter second;
    second.name = u"Second Hero";
    second.id[0] = 0xF2;
    second.value = 22;
    second.summary = {1, 2, 3};
    account.characters = {first, second};
    return account;
}

void GcGamePeerTest::SetUp() {
    GcPeerTest::SetUp();
    m_account = DemoAccount();
    m_shared->m_accounts.push_back(m_account);
    // The tickets the auth peer hands out: the login key with each character's id.
    for (const tnpeer::AuthCharacter &character : m_account.characters) {
        tnpeer::GameTicket ticket;
        ticket.loginKey = m_account.loginKey;
        ticket.characterId = character.id;
        m_game->m_config.tickets.push_back(ticket);
    }
}

// The base class goes first, so the client has left before the game peer is stopped.
void GcGamePeerTest::TearDown() {
    GcPeerTest::TearDown();
    if (m_gameServer) {
        m_gameServer->Stop();
        m_gameThread.join();
    }
}

void GcGamePeerTest::UseScript(const std::string &name) {
    auto script = std::make_shared<tnpeer::GameScript>();
    std::string error;
    ASSERT_TRUE(tnpeer::GameScriptLoad(std::string(TN_PEER_GAME_SCRIPTS) + "/" + name, tnpeer::GameTable(),
                                       script.get(), &error))
        << error;
    m_game->m_config.script = script;
}

void GcGamePeerTest::JoinWith(const std::string &name) {
    UseScript(name);
    Join(StartAndPlay());
    ASSERT_EQ(Joined().error, 0u);
}

GcPlayResult GcGamePeerTest::StartAndPlay() {
    m_gameServer = std::make_unique<tnpeer::PeerServer>(tnpeer::GamePeerFactory(&Key(), m_game));
    std::string error;
    EXPECT_TRUE(m_gameServer->Listen(&error)) << error;
    m_gameThread = std::thread([this] { m_gameServer->Run(120000); });
    // The auth peer names this address in its answer, so the game peer must already be listening
    // and Start must come later.
    m_shared->m_config.gameServer = tnpeer::AuthAddressRecord("127.0.0.1", m_gameServer->Port());
    Start();
    // Login names the first character and the play request the second, so the two steps cannot be
    // confused.
    Login(m_account, u"First Hero");
    EXPECT_TRUE(WaitEvent(GC_EVENT_LOGIN));
    InContext([] { GcRequestPlayCharacter(u"Second Hero"); });
    const PostedEvent *play = WaitEvent(GC_EVENT_PLAY_CHARACTER);
    EXPECT_TRUE(play);
    return play ? play->As<GcPlayResult>() : GcPlayResult{};
}

void GcGamePeerTest::Join(const GcPlayResult &play) {
    InContext([&] { GcRequestJoinGame(1, 2, play.gameServer, 3, 4, 5); });
}

GcJoinResult GcGamePeerTest::Joined(size_t count) {
    const PostedEvent *joined = WaitEvent(GC_EVENT_JOIN_GAME, count);
    EXPECT_TRUE(joined);
    GcJoinResult none{};
    // A join that did not come must not read as error 0, which means success.
    none.error = 0xFFFFFFFF;
    return joined ? joined->As<GcJoinResult>() : none;
}

std::vector<tnpeer::Message> GcGamePeerTest::GameMessages(u32 id) {
    std::vector<tnpeer::Message> out;
    for (const tnpeer::Message &m : m_game->m_log->Messages())
        if (m.id == id) out.push_back(m);
    return out;
}

// The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 0x20, 32
// ms.
void GcGamePeerTest::PumpUntilClock(u32 start, u32 ms) {
    ASSERT_TRUE(Pump([&] { return ExeTimeGetMs() - start >= ms; }));
}

} // namespace gctest
