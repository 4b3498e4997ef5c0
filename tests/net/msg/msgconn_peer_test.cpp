// The message connection against the peer base on the loopback address: the executive's sockets on the
// client side, a PeerServer with a scripted PeerMsgSession on a thread of its own on the other.
#include "net/msg/msgconn.h"

#include "base/os/exe/exeio.h"
#include "tests/net/msg/msgtest.h"
#include "tools/peers/common/peermsg.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

using namespace msgtest;
using tnpeer::Message;
using tnpeer::PeerAction;
using tnpeer::Value;

namespace {

constexpr uint32_t kWaitMs = 10000;

// The client's owner: socket notifications go to a queue that the test thread works off, as the real
// owner posts them to the event loop.
struct Owner {
    struct Event {
        u32 code;
        std::vector<u8> data;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Event> events;
    ExeSocket *socket = nullptr;

    // Test thread.
    MsgConn *conn = nullptr;
    bool splitArrivals = false;
    bool refused = false;
    bool closed = false;
    std::vector<u32> codes;
    std::vector<std::vector<unsigned_ptr>> sendOnKey;
};

u32 Notify(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot) {
    Owner *owner = code == EXE_SOCKET_NOTIFY_CONNECTED || code == EXE_SOCKET_NOTIFY_CONNECT_FAILED
                       ? (Owner *)((ExeSocketConnectInfo *)info)->userValue
                       : (Owner *)*userSlot;
    std::lock_guard<std::mutex> lock(owner->lock);
    Owner::Event event{code, {}};
    if (code == EXE_SOCKET_NOTIFY_CONNECTED) {
        *userSlot = (unsigned_ptr)owner;
        owner->socket = socket;
    } else if (code == EXE_SOCKET_NOTIFY_DATA) {
        auto *data = (ExeSocketDataInfo *)info;
        event.data.assign(data->data, data->data + data->bytes);
        data->consumed = data->bytes;
    }
    owner->events.push_back(std::move(event));
    owner->changed.notify_all();
    return 1;
}

u32 OwnerEventProc(void *userParam, u32 code) {
    auto *owner = (Owner *)userParam;
    owner->codes.push_back(code);
    if (!code) {
        for (auto &words : owner->sendOnKey) MsgConnSendArgs(owner->conn, (u32)words.size(), words.data());
        MsgConnFlushPending(owner->conn);
        MsgConnSetNagle(owner->conn, 0);
    }
    return 1;
}

std::vector<Message> Calls() {
    std::lock_guard<std::mutex> lock(TheCalls().lock);
    return TheCalls().messages;
}

class MsgConnPeerTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterTestChannel();
        {
            std::lock_guard<std::mutex> lock(TheCalls().lock);
            TheCalls().messages.clear();
        }
        m_config.key = &TestKey();
        m_config.table = &PeerTable();
    }
    void TearDown() override {
        if (m_server) {
            m_server->Stop();
            m_thread.join();
        }
        // The owner's end: shut the socket down, then destroy the connection once that is notified.
        if (m_owner.conn && !m_owner.refused) ExeSocketShutdown(m_owner.socket, true);
        if (m_owner.conn) {
            EXPECT_TRUE(Pump([&] { return m_owner.closed; }));
        }
    }

    void Start() {
        auto config = m_config;
        m_log = config.log;
        m_server = std::make_unique<tnpeer::PeerServer>(
            [config] { return std::make_unique<tnpeer::PeerMsgSession>(config); });
        std::string error;
        ASSERT_TRUE(m_server->Listen(&error)) << error;
        m_thread = std::thread([this] { m_server->Run(60000); });
        ExeAddr addr{};
        addr.family = EXE_ADDR_FAMILY_INET;
        addr.address = htonl(INADDR_LOOPBACK);
        ExeAddrSetPort(m_server->Port(), &addr);
        u32 id;
        ExeSocketConnect(&id, addr, Notify, (unsigned_ptr)&m_owner, nullptr, 0, 0, 0);
    }

    // Works off the owner's events until pred() holds or the connection closed; false on time-out.
    bool Pump(const std::function<bool()> &pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            if (pred()) return true;
            Owner::Event event;
            {
                std::unique_lock<std::mutex> lock(m_owner.lock);
                if (!m_owner.changed.wait_until(lock, deadline, [&] { return !m_owner.events.empty(); }))
                    return pred();
                event = std::move(m_owner.events.front());
                m_owner.events.pop_front();
            }
            Handle(event);
        }
    }

    void Handle(const Owner::Event &event) {
        switch (event.code) {
        case EXE_SOCKET_NOTIFY_CONNECTED: {
            u32 bytes;
            const void *params = MsgGetKeyParams(&bytes);
            m_owner.conn = MsgConnCreate(m_owner.socket, kChannel, OwnerEventProc, bytes, params, 0, nullptr);
            break;
        }
        case EXE_SOCKET_NOTIFY_DATA: {
            if (m_owner.refused) break;
            bool ok = true;
            if (m_owner.splitArrivals) {
                for (size_t k = 0; k < event.data.size() && ok; ++k)
                    ok = MsgConnReceive(m_owner.conn, &event.data[k], 1, &m_owner);
            } else {
                ok = MsgConnReceive(m_owner.conn, event.data.data(), (u32)event.data.size(), &m_owner);
            }
            if (!ok) {
                // The owner ends the connection.
                m_owner.refused = true;
                ExeSocketShutdown(m_owner.socket, true);
            }
            break;
        }
        case EXE_SOCKET_NOTIFY_DISCONNECTED:
            MsgConnDestroy(m_owner.conn, 1, 0);
            m_owner.conn = nullptr;
            m_owner.closed = true;
            break;
        default: ADD_FAILURE() << "connect failed";
        }
    }

    bool PumpCalls(size_t count) {
        return Pump([&] { return Calls().size() >= count; });
    }

    tnpeer::PeerMsgConfig m_config;
    std::shared_ptr<tnpeer::PeerMsgLog> m_log;
    std::unique_ptr<tnpeer::PeerServer> m_server;
    std::thread m_thread;
    Owner m_owner;
};

std::vector<Message> Mixed() {
    return {{101,
             {Value::Int(1), Value::Int(2), Value::Ints({3, 4}), Value::Ints({5, 6, 7}), Value::Int(8),
              Value::Int(9), Value::Int(10)}},
            {103,
             {Value::Int(4),
              Value::Items({{Value::Int(1), Value::Text(u"first")}, {Value::Int(2), Value::Text(u"")}})}},
            {104, {Value::Int(700), Value::Bytes(std::vector<u8>(700, 0xA5))}},
            {100, {}}};
}

TEST_F(MsgConnPeerTest, KeyRecordAndMessagesInOneWrite) {
    std::vector<Message> messages = Mixed();
    for (auto &m : messages) m_config.script.onHello.push_back(PeerAction::Send(m));
    std::u16string hello = u"hello";
    m_owner.sendOnKey = {{0x62, 7, (unsigned_ptr)hello.c_str()}};
    Start();
    ASSERT_TRUE(PumpCalls(messages.size()));
    EXPECT_EQ(Calls(), messages);
    EXPECT_EQ(m_owner.codes, std::vector<u32>{0});
    ASSERT_TRUE(m_log->WaitMessages(1, kWaitMs));
    EXPECT_EQ(m_log->Messages()[0], (Message{0x62, {Value::Int(7), Value::Text(u"hello")}}));
    EXPECT_TRUE(m_log->Error().empty()) << m_log->Error();
}

TEST_F(MsgConnPeerTest, TwoWayStreamSplitAtEveryByte) {
    std::vector<Message> messages = Mixed();
    m_config.script.faults.splitWrites = true;
    m_config.script.faults.splitReads = true;
    for (auto &m : messages) m_config.script.onHello.push_back(PeerAction::Send(m));
    // The peer answers the client's message with the mixed stream once more.
    std::vector<PeerAction> again;
    for (auto &m : messages) again.push_back(PeerAction::Send(m));
    m_config.script.onMessage[111] = again;
    m_owner.splitArrivals = true;
    static const u8 seven[7] = {1, 2, 3, 4, 5, 6, 7};
    static const u8 shorts[6] = {9, 0, 8, 0, 7, 0};
    std::u16string s31(31, u'q');
    m_owner.sendOnKey = {{111, (unsigned_ptr)seven, 3, (unsigned_ptr)shorts, 0xEE, 1, 2, 3},
                         {110, 5, 2, 10, (unsigned_ptr)s31.c_str(), 11, (unsigned_ptr)u"x"}};
    Start();
    ASSERT_TRUE(PumpCalls(2 * messages.size()));
    std::vector<Message> twice = messages;
    twice.insert(twice.end(), messages.begin(), messages.end());
    EXPECT_EQ(Calls(), twice);
    ASSERT_TRUE(m_log->WaitMessages(2, kWaitMs));
    std::vector<Message> got = m_log->Messages();
    EXPECT_EQ(got[0],
              (Message{111,
                       {Value::Bytes({1, 2, 3, 4, 5, 6, 7}), Value::Int(3), Value::Bytes({9, 0, 8, 0, 7, 0}),
                        Value::Int(0xEE), Value::Ints({1, 2, 3})}}));
    EXPECT_EQ(got[1], (Message{110,
                               {Value::Int(5), Value::Items({{Value::Int(10), Value::Text(s31)},
                                                             {Value::Int(11), Value::Text(u"x")}})}}));
}

TEST_F(MsgConnPeerTest, ErrorRecordEndsTheConnection) {
    m_config.script.onHello = {PeerAction::Delay(20), PeerAction::SendError(45)};
    Start();
    ASSERT_TRUE(Pump([&] { return m_owner.closed; }));
    EXPECT_EQ(m_owner.codes, std::vector<u32>{45});
    EXPECT_TRUE(m_owner.refused);
    EXPECT_TRUE(m_log->WaitClosed(kWaitMs));
}

TEST_F(MsgConnPeerTest, RefusedStreamsEndTheConnectionForGood) {
    struct Case {
        const char *name;
        PeerAction action;
    };
    const Case cases[] = {
        {"unknown id", PeerAction::SendRaw({99, 0})},
        {"count over its maximum", PeerAction::SendRaw({104, 0, 0x01, 0x04})},
        {"string as long as its room",
         PeerAction::Send({102,
                           {Value::Bytes({}), Value::Bytes({}), Value::Int(0), Value::Bytes({}),
                            Value::Int(0), Value::Bytes({}), Value::Text(std::u16string(32, u'z'))}})},
        {"handler refusing", PeerAction::Send({105, {Value::Int(1)}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_config = tnpeer::PeerMsgConfig();
        m_config.key = &TestKey();
        m_config.table = &PeerTable();
        m_config.script.onHello = {PeerAction::SendKey(), PeerAction::Send({100, {}}), c.action,
                                   PeerAction::Send({100, {}})};
        Start();
        ASSERT_TRUE(Pump([&] { return m_owner.closed; }));
        EXPECT_TRUE(m_owner.refused);
        EXPECT_TRUE(m_log->WaitClosed(kWaitMs));
        std::vector<Message> calls = Calls();
        size_t expected = std::string(c.name) == "handler refusing" ? 2 : 1;
        EXPECT_EQ(calls.size(), expected) << "nothing after the refusal";
        TearDown();
        m_server.reset();
        m_owner.refused = m_owner.closed = false;
        m_owner.codes.clear();
        std::lock_guard<std::mutex> lock(TheCalls().lock);
        TheCalls().messages.clear();
    }
}

TEST_F(MsgConnPeerTest, StructOfNoItemsAndFullPacket) {
    m_config.script.onHello.push_back(PeerAction::Send({103, {Value::Int(1), Value::Items({})}}));
    std::vector<u8> counted(512, 1), fixed(512, 2), rest(432, 3);
    // Sent without a flush: a full buffer goes out at once.
    m_config.onMessage = [](tnpeer::PeerMsgSession &, const Message &) {};
    Start();
    ASSERT_TRUE(PumpCalls(1));
    EXPECT_EQ(Calls()[0], (Message{103, {Value::Int(1), Value::Items({})}}));
    unsigned_ptr words[] = {112, 512, (unsigned_ptr)counted.data(), (unsigned_ptr)fixed.data(),
                            (unsigned_ptr)rest.data()};
    MsgConnSendArgs(m_owner.conn, arrsize(words), words);
    ASSERT_TRUE(m_log->WaitMessages(1, kWaitMs));
    Message got = m_log->Messages()[0];
    EXPECT_EQ(got.id, 112u);
    EXPECT_EQ(got.fields[1].bytes, counted);
    EXPECT_EQ(got.fields[3].bytes, rest);
}

TEST_F(MsgConnPeerTest, SendsBeforeTheKeyAreDropped) {
    m_config.script.onHello = {PeerAction::Delay(50), PeerAction::SendKey()};
    m_owner.sendOnKey = {{113}};
    Start();
    ASSERT_TRUE(Pump([&] { return m_owner.conn != nullptr; }));
    unsigned_ptr early[] = {0x62, 1, (unsigned_ptr)u"early"};
    MsgConnSendArgs(m_owner.conn, 3, early);
    MsgConnFlushPending(m_owner.conn);
    ASSERT_TRUE(Pump([&] { return !m_owner.codes.empty(); }));
    ASSERT_TRUE(m_log->WaitMessages(1, kWaitMs));
    std::vector<Message> got = m_log->Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 113u);
}

TEST_F(MsgConnPeerTest, PeerDropsTheConnection) {
    m_config.script.onHello = {PeerAction::SendKey(), PeerAction::Send({100, {}}), PeerAction::Drop()};
    Start();
    ASSERT_TRUE(Pump([&] { return m_owner.closed; }));
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_FALSE(m_owner.refused);
}

} // namespace
