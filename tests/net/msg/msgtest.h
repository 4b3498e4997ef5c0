// What the message-connection tests share: a channel with every field type (registered from field words
// and described to the peer half in the tables' notation), records turned into the peer codec's values,
// the capture of socket sends, the server half of the handshake built from the peer base, and a client
// connection on loopback against a scripted peer.
#pragma once

#include "base/os/exe/exeio.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgutil.h"
#include "tools/peers/common/peercodec.h"
#include "tools/peers/common/peerkey.h"
#include "tools/peers/common/peermsg.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace msgtest {

// A key of the tests' own, so that the game channel's tables can be registered in the same process.
constexpr u32 kChannel = 1;

// Server to client.
constexpr MsgDef kRecvEmpty[] = {100};
constexpr MsgDef kRecvWords[] = {101,
                                 MsgFieldWord(MSG_FIELD_DWORD, 0, 0),
                                 MsgFieldWord(MSG_FIELD_VECTOR1, 0, 0),
                                 MsgFieldWord(MSG_FIELD_VECTOR2, 0, 0),
                                 MsgFieldWord(MSG_FIELD_VECTOR3, 0, 0),
                                 MsgFieldWord(MSG_FIELD_INTEGER, 0, 1),
                                 MsgFieldWord(MSG_FIELD_INTEGER, 0, 2),
                                 MsgFieldWord(MSG_FIELD_INTEGER_ALT, 0, 4)};
constexpr MsgDef kRecvRuns[] = {102,
                                MsgFieldWord(MSG_FIELD_BYTES, 0, 5),
                                MsgFieldWord(MSG_FIELD_BYTES_ALT, 0, 3),
                                MsgFieldWord(MSG_FIELD_COUNT, 1, 16),
                                MsgFieldWord(MSG_FIELD_VAR_BYTES, 0, 0),
                                MsgFieldWord(MSG_FIELD_COUNT, 2, 8),
                                MsgFieldWord(MSG_FIELD_VAR_BYTES_ALT, 0, 0),
                                MsgFieldWord(MSG_FIELD_STRING, 1, 32)};
constexpr MsgDef kRecvStruct[] = {103, MsgFieldWord(MSG_FIELD_INTEGER, 0, 2),
                                  MsgFieldWord(MSG_FIELD_STRUCT, 0, 8), MsgFieldWord(MSG_FIELD_DWORD, 0, 0),
                                  MsgFieldWord(MSG_FIELD_STRING, 1, 32)};
constexpr MsgDef kRecvLarge[] = {104, MsgFieldWord(MSG_FIELD_COUNT, 0, 1024),
                                 MsgFieldWord(MSG_FIELD_VAR_BYTES, 0, 0)};
constexpr MsgDef kRecvRefused[] = {105, MsgFieldWord(MSG_FIELD_INTEGER, 0, 4)};

// Client to server.
constexpr MsgDef kSendChat[] = {0x62, MsgFieldWord(MSG_FIELD_DWORD, 1, 0),
                                MsgFieldWord(MSG_FIELD_STRING, 1, 138)};
constexpr MsgDef kSendStruct[] = {110, MsgFieldWord(MSG_FIELD_INTEGER, 0, 4),
                                  MsgFieldWord(MSG_FIELD_STRUCT, 0, 8), MsgFieldWord(MSG_FIELD_DWORD, 0, 0),
                                  MsgFieldWord(MSG_FIELD_STRING, 1, 32)};
constexpr MsgDef kSendRuns[] = {111,
                                MsgFieldWord(MSG_FIELD_BYTES, 0, 7),
                                MsgFieldWord(MSG_FIELD_COUNT, 1, 16),
                                MsgFieldWord(MSG_FIELD_VAR_BYTES, 0, 0),
                                MsgFieldWord(MSG_FIELD_INTEGER, 0, 1),
                                MsgFieldWord(MSG_FIELD_VECTOR3, 0, 0)};
// 1460 bytes on the wire with 512 counted bytes: 2 + 2 + 512 + 512 + 432.
constexpr MsgDef kSendPacket[] = {
    112, MsgFieldWord(MSG_FIELD_COUNT, 0, 512), MsgFieldWord(MSG_FIELD_VAR_BYTES, 0, 0),
    MsgFieldWord(MSG_FIELD_BYTES, 0, 512), MsgFieldWord(MSG_FIELD_BYTES, 0, 432)};
constexpr MsgDef kSendEmpty[] = {113};

// The same table in the notation the peers read.
constexpr const char kPeerTable[] = R"(
table test 0
recv 100 -
recv 101 dword, vec1, vec2, vec3, u8, u16, 0x408
recv 102 0x505 0x309 0x101B 0x6 0x82B 0xA 0x2017
recv 103 u16, repeat[8]: (dword, wstr[32])
recv 104 count[1024×1], data
recv 105 u32
send 0x62 dword.1, wstr[138]
send 110 u32, repeat[8]: (dword, wstr[32])
send 111 bytes[7], count[16x2], data, u8, vec3
send 112 count[512x1], data, bytes[512], bytes[432]
send 113 —
)";

// Handler calls, as the peer codec's values.
struct Calls {
    std::mutex lock;
    std::vector<tnpeer::Message> messages;
    u32 refuseId = 105; // the handler of this id answers 0
};
Calls &TheCalls();

// Registers the test channel (once per process) with handlers that record into TheCalls().
void RegisterTestChannel();
// The client's record of a received message as values, read by its definition words.
tnpeer::Message RecordToMessage(const MsgDef *def, u32 count, const u8 *record);
// The record MsgConnSend takes for a message of the definition (a struct with room for its most items,
// variable arrays and strings with their whole room).
std::vector<u8> MessageToRecord(const MsgDef *def, u32 count, const tnpeer::Message &message);
const tnpeer::MessageTable &PeerTable();

// Socket sends of the executive, captured instead of sent while alive.
class SendCapture {
public:
    SendCapture();
    ~SendCapture();
    std::vector<std::vector<u8>> m_sends;
    static ExeSocket *FakeSocket() { return (ExeSocket *)&s_fake; }

private:
    static int s_fake;
    decltype(ExeApi::socketSend) m_saved;
};

// The server half of one connection, on the peer base: answers the client's key record and ciphers
// both streams.
class ServerHalf {
public:
    explicit ServerHalf(const tnpeer::PeerKey &key) : m_key(&key) {}
    // The key record for the client's type-0 record; false when that record is bad.
    bool KeyRecord(const std::vector<u8> &clientRecord, std::vector<u8> *record);
    std::vector<u8> Encipher(const std::vector<u8> &plain);
    std::vector<u8> Decipher(const std::vector<u8> &cipher);
    std::vector<u8> EncodeToClient(const tnpeer::Message &message);

private:
    const tnpeer::PeerKey *m_key;
    tnpeer::PeerCipher m_toClient, m_fromClient;
};

const tnpeer::PeerKey &TestKey();

constexpr uint32_t kWaitMs = 10000;

// The client's owner of a connection on loopback: socket notifications go to a queue that the test thread
// works off, as the real owner posts them to the event loop. Handlers get the owner as user parameter.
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
    std::vector<std::vector<unsigned_ptr>> sendOnKey; // sent with MsgConnSendArgs once the key is agreed
};

// A client connection on the channel m_channelKey against a PeerServer running m_config on a thread of its
// own. The test thread makes, feeds and destroys the connection through Pump.
class LoopbackTest : public testing::Test {
protected:
    void TearDown() override;
    // Starts the peer and connects to it.
    void Start();
    // Works off the owner's events until pred() holds or the connection closed; false on time-out.
    bool Pump(const std::function<bool()> &pred);

    u32 m_channelKey = kChannel;
    tnpeer::PeerMsgConfig m_config;
    std::shared_ptr<tnpeer::PeerMsgLog> m_log;
    std::unique_ptr<tnpeer::PeerServer> m_server;
    std::thread m_thread;
    Owner m_owner;

private:
    void Handle(const Owner::Event &event);
};

} // namespace msgtest
