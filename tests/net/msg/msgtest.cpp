/*
 * Converts message records to the peer codec's values and back by walking definition words, and
 * runs a client connection against a scripted peer on loopback. Receive handlers decode their
 * record and append it to the shared TheCalls() under its lock. On loopback, Notify queues socket
 * events under the owner's lock, and Pump takes them off on the test thread and passes them to
 * Handle, which creates, feeds and destroys the connection. A test fills m_config, calls Start,
 * then pumps; TearDown stops the peer before it closes the client's end.
 */
#include "tests/net/msg/msgtest.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>

namespace msgtest {

namespace {

// Byte runs take exactly their count in a record, so a word after one can sit at an odd address;
// memcpy reads it from anywhere.
u32 LoadU32(const u8 *p) {
    u32 value;
    memcpy(&value, p, 4);
    return value;
}

// The handler signature carries no definition, so each definition gets its own instance with words
// and count fixed as template arguments. A refused message is still recorded before the handler
// answers 0.
template <const MsgDef *DEF, u32 COUNT> u32 Record(const void *record, void *) {
    tnpeer::Message message = RecordToMessage(DEF, COUNT, (const u8 *)record);
    Calls &calls = TheCalls();
    std::lock_guard<std::mutex> lock(calls.lock);
    calls.messages.push_back(message);
    return message.id != calls.refuseId;
}

#define RECV(def)                                                                                            \
    { def, arrsize(def), Record<def, arrsize(def)> }
const MsgRecvDef s_recv[] = {RECV(kRecvEmpty),  RECV(kRecvWords), RECV(kRecvRuns),
                             RECV(kRecvStruct), RECV(kRecvLarge), RECV(kRecvRefused)};
#undef RECV
const MsgSendDef s_send[] = {{kSendChat, arrsize(kSendChat)},
                             {kSendStruct, arrsize(kSendStruct)},
                             {kSendRuns, arrsize(kSendRuns)},
                             {kSendPacket, arrsize(kSendPacket)},
                             {kSendEmpty, arrsize(kSendEmpty)}};

// Reads fields [first, last) of a record; returns the cursor after them.
const u8 *ReadRecordFields(const MsgDef *def, u32 first, u32 last, const u8 *at,
                           std::vector<tnpeer::Value> *out) {
    for (u32 i = first; i < last; ++i) {
        MsgDef cmd = def[i];
        u32 count = MSG_FIELD_COUNT_GET(cmd);
        tnpeer::Value value;
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_VECTOR1:
        case MSG_FIELD_VECTOR2:
        case MSG_FIELD_VECTOR3: {
            // The vector type codes double as their word counts, so VECTOR3 reads three words, 12
            // bytes.
            u32 words = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_DWORD ? 1 : MSG_FIELD_TYPE_GET(cmd);
            for (u32 w = 0; w < words; ++w, at += 4) value.ints.push_back(LoadU32(at));
            break;
        }
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT:
        case MSG_FIELD_COUNT:
            // An integer fills a whole word in the record, even one the peer table lists as u8 or
            // u16.
            value.ints.push_back(LoadU32(at));
            at += 4;
            break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT:
            value.bytes.assign(at, at + count);
            at += count;
            break;
        case MSG_FIELD_VAR_BYTES:
        case MSG_FIELD_VAR_BYTES_ALT: {
            // A variable run has its shift and room in the count field just before it, and its
            // used length in the value just read. With COUNT index 1, room 16 and a count of 3, it
            // takes 3 << 1 = 6 bytes but moves the cursor 32.
            u32 shift = MSG_FIELD_INDEX_GET(def[i - 1]);
            value.bytes.assign(at, at + (out->back().ints[0] << shift));
            at += MSG_FIELD_COUNT_GET(def[i - 1]) << shift;
            break;
        }
        case MSG_FIELD_STRING:
            // The text ends at the first zero unit, but the cursor still passes the whole room: 64
            // bytes for a 32-unit string.
            for (u32 k = 0; k < count; ++k) {
                u16 ch;
                memcpy(&ch, at + 2 * k, 2);
                if (!ch) break;
                value.text.push_back((char16_t)ch);
            }
            at += 2 * count;
            break;
        // The fields after a struct word, up to last, describe one item, so the recursion reads
        // them once per item and nothing is left to read afterwards. Each item gets its own
        // vector, which keeps out->back() pointing at the item's own count.
        case MSG_FIELD_STRUCT: {
            u32 items = LoadU32(at);
            at += 4;
            for (u32 k = 0; k < items; ++k) {
                std::vector<tnpeer::Value> item;
                at = ReadRecordFields(def, i + 1, last, at, &item);
                value.items.push_back(item);
            }
            out->push_back(value);
            return at;
        }
        }
        out->push_back(value);
    }
    return at;
}

void AppendU32(std::vector<u8> *out, u32 value) {
    u8 bytes[4];
    memcpy(bytes, &value, 4);
    out->insert(out->end(), bytes, bytes + 4);
}

// The bytes field i takes in a record.
u32 FieldRecordBytes(const MsgDef *def, u32 i) {
    // Sizes here must match the cursor steps in ReadRecordFields. A string's count is in 16-bit
    // units, and a variable run takes its full room from the count word before it, for example 16
    // << 1 = 32 bytes.
    u32 count = MSG_FIELD_COUNT_GET(def[i]);
    switch (MSG_FIELD_TYPE_GET(def[i])) {
    case MSG_FIELD_VECTOR2: return 8;
    case MSG_FIELD_VECTOR3: return 12;
    case MSG_FIELD_BYTES:
    case MSG_FIELD_BYTES_ALT: return count;
    case MSG_FIELD_VAR_BYTES:
    case MSG_FIELD_VAR_BYTES_ALT: return MSG_FIELD_COUNT_GET(def[i - 1]) << MSG_FIELD_INDEX_GET(def[i - 1]);
    case MSG_FIELD_STRING: return 2 * count;
    default: return 4;
    }
}

// Writes fields [first, last) of a send record from their values.
void WriteRecordFields(const MsgDef *def, u32 first, u32 last, const std::vector<tnpeer::Value> &values,
                       std::vector<u8> *out) {
    // Values are numbered from 0 while fields start at first, which is 1 at the top level, hence
    // two counters. at() throws when a message has too few values.
    size_t v = 0;
    for (u32 i = first; i < last; ++i, ++v) {
        const tnpeer::Value &value = values.at(v);
        size_t start = out->size();
        u32 room = FieldRecordBytes(def, i);
        switch (MSG_FIELD_TYPE_GET(def[i])) {
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT:
        case MSG_FIELD_VAR_BYTES:
        case MSG_FIELD_VAR_BYTES_ALT: out->insert(out->end(), value.bytes.begin(), value.bytes.end()); break;
        case MSG_FIELD_STRING:
            for (char16_t ch : value.text) {
                out->push_back((u8)ch);
                out->push_back((u8)(ch >> 8));
            }
            break;
        case MSG_FIELD_STRUCT: {
            // The item count comes first, then the items, then zeros up to the most items allowed.
            // For kSendStruct an item is 4 + 64 = 68 bytes, so the array takes 8 * 68 = 544 bytes
            // whatever the count.
            AppendU32(out, (u32)value.items.size());
            u32 itemBytes = 0;
            for (u32 k = i + 1; k < last; ++k) itemBytes += FieldRecordBytes(def, k);
            size_t items = out->size();
            for (const auto &item : value.items) WriteRecordFields(def, i + 1, last, item, out);
            out->resize(items + (size_t)itemBytes * MSG_FIELD_COUNT_GET(def[i]));
            return;
        }
        default:
            for (u32 word : value.ints) AppendU32(out, word);
            break;
        }
        // Room not filled stays zero: the rest of an array, a string's terminator and what follows it.
        EXPECT_LE(out->size() - start, room) << "field " << i << " of message " << def[0];
        // The expectation above does not stop the function; cutting an oversized value to its room
        // keeps the later fields at their offsets.
        out->resize(start + room);
    }
}

} // namespace

// Only the address matters: it gives FakeSocket() a non-null pointer, and CaptureSend ignores the
// socket it is passed.
int SendCapture::s_fake;

Calls &TheCalls() {
    static Calls calls;
    return calls;
}

void RegisterTestChannel() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    MsgChannelRegister(kChannel, nullptr, s_send, arrsize(s_send), s_recv, arrsize(s_recv));
}

// Word 0 of the definition is the id, and so is the first word of the record, so fields start at
// index 1 and byte 4. A count of 1 means a message without fields.
tnpeer::Message RecordToMessage(const MsgDef *def, u32 count, const u8 *record) {
    tnpeer::Message message;
    message.id = LoadU32(record);
    ReadRecordFields(def, 1, count, record + 4, &message.fields);
    return message;
}

std::vector<u8> MessageToRecord(const MsgDef *def, u32 count, const tnpeer::Message &message) {
    std::vector<u8> record;
    AppendU32(&record, message.id);
    WriteRecordFields(def, 1, count, message.fields, &record);
    return record;
}

// The text is parsed on the first call only, so a notation error is reported in whichever test
// asks first.
const tnpeer::MessageTable &PeerTable() {
    static tnpeer::MessageTable table = [] {
        tnpeer::MessageTable t;
        std::string error;
        EXPECT_TRUE(t.AddText(kPeerTable, &error)) << error;
        return t;
    }();
    return table;
}

namespace {
// The send hook has no user parameter, so the live capture is found through this pointer; only one
// may exist at a time.
SendCapture *s_capture;
bool CaptureSend(ExeSocket *, const void *data, u32 bytes) {
    s_capture->m_sends.emplace_back((const u8 *)data, (const u8 *)data + bytes);
    return true;
}
} // namespace

// The pointer is set before the hook goes in, and the destructor takes the hook out before
// clearing it, so CaptureSend does not meet a null pointer.
SendCapture::SendCapture() {
    m_saved = ExeApiGet().socketSend;
    s_capture = this;
    ExeApiGet().socketSend = CaptureSend;
}

SendCapture::~SendCapture() {
    ExeApiGet().socketSend = m_saved;
    s_capture = nullptr;
}

bool ServerHalf::KeyRecord(const std::vector<u8> &clientRecord, std::vector<u8> *record) {
    // The second byte counts the whole record with its two-byte header, so a length of 66 leaves
    // 64 bytes of public value.
    if (clientRecord.size() < 2 || clientRecord[0] != 0 || clientRecord[1] != clientRecord.size())
        return false;
    u8 secret[tnpeer::kKeyBytes];
    if (!m_key->SharedSecret(clientRecord.data() + 2, clientRecord.size() - 2, secret)) return false;
    u8 key[tnpeer::kKeyBytes];
    // A fixed pattern keeps runs repeatable: 11, 48, 85 and so on, wrapping at 256, so byte 7 is
    // 270 - 256 = 14.
    for (u32 k = 0; k < tnpeer::kKeyBytes; ++k) key[k] = (u8)(k * 37 + 11);
    // 22 is the two header bytes plus a 20-byte key, and must change if kKeyBytes does. The key
    // travels XORed with the shared secret, so the client recovers it with the same XOR.
    record->assign({1, 22});
    for (u32 k = 0; k < tnpeer::kKeyBytes; ++k) record->push_back(key[k] ^ secret[k]);
    m_toClient.Init(key);
    // Both directions start from the same key state, then advance separately. Encipher and
    // Decipher therefore need KeyRecord first and their bytes in stream order.
    m_fromClient = m_toClient;
    return true;
}

std::vector<u8> ServerHalf::Encipher(const std::vector<u8> &plain) {
    std::vector<u8> out(plain.size());
    m_toClient.Crypt(plain.data(), out.data(), plain.size());
    return out;
}

std::vector<u8> ServerHalf::Decipher(const std::vector<u8> &cipher) {
    std::vector<u8> out(cipher.size());
    m_fromClient.Crypt(cipher.data(), out.data(), cipher.size());
    return out;
}

// The lookup uses the peer table's m_toClient, not the cipher member of that name. The result is
// still plain and has to go through Encipher; an id outside the table throws.
std::vector<u8> ServerHalf::EncodeToClient(const tnpeer::Message &message) {
    return tnpeer::Encode(PeerTable().m_toClient.at(message.id), message);
}

const tnpeer::PeerKey &TestKey() {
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

namespace {

u32 Notify(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot) {
    // The slot is not filled until the connected event, so both connect outcomes take the owner
    // from the connect info and later events take it from the slot.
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
        // Handle runs later on the test thread, so the bytes are copied into the event rather than
        // pointed to.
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
    // Code 0 reports the agreed key. It uses owner->conn, which is set from MsgConnCreate's return
    // value, so it must not arrive before that call returns.
    if (!code) {
        for (auto &words : owner->sendOnKey) MsgConnSendArgs(owner->conn, (u32)words.size(), words.data());
        MsgConnFlushPending(owner->conn);
        MsgConnSetNagle(owner->conn, 0);
    }
    return 1;
}

} // namespace

void LoopbackTest::TearDown() {
    // The peer thread reaches m_server through this fixture, so it has to be joined before the
    // members are destroyed.
    if (m_server) {
        m_server->Stop();
        m_thread.join();
    }
    // The owner's end: shut the socket down, then destroy the connection once that is notified.
    if (m_owner.conn && !m_owner.refused) ExeSocketShutdown(m_owner.socket, true);
    // After a refusal Handle has already shut the socket down, so only the wait for the disconnect
    // event remains.
    if (m_owner.conn) {
        EXPECT_TRUE(Pump([&] { return m_owner.closed; }));
    }
}

void LoopbackTest::Start() {
    // The session factory keeps its own copy, so changes to m_config after Start do not reach the
    // peer thread. The log is a shared pointer, so m_log sees what the sessions write.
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
    // The outcome arrives through Notify; m_owner.conn stays null until Pump has handled the
    // connected event.
    ExeSocketConnect(&id, addr, Notify, (unsigned_ptr)&m_owner, nullptr, 0, 0, 0);
}

bool LoopbackTest::Pump(const std::function<bool()> &pred) {
    // One deadline covers the whole call, however many events arrive.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        // Testing pred before taking an event leaves later events queued for the next Pump.
        if (pred()) return true;
        Owner::Event event;
        {
            std::unique_lock<std::mutex> lock(m_owner.lock);
            if (!m_owner.changed.wait_until(lock, deadline, [&] { return !m_owner.events.empty(); }))
                return pred();
            event = std::move(m_owner.events.front());
            m_owner.events.pop_front();
        }
        // The lock is released by now, because handling may lead to Notify, which takes the same
        // non-recursive mutex.
        Handle(event);
    }
}

void LoopbackTest::Handle(const Owner::Event &event) {
    switch (event.code) {
    case EXE_SOCKET_NOTIFY_CONNECTED: {
        u32 bytes;
        const void *params = MsgGetKeyParams(&bytes);
        m_owner.conn = MsgConnCreate(m_owner.socket, m_channelKey, OwnerEventProc, bytes, params, 0, nullptr);
        break;
    }
    case EXE_SOCKET_NOTIFY_DATA: {
        // Data queued before the shutdown took effect must not reach a connection that has already
        // refused.
        if (m_owner.refused) break;
        bool ok = true;
        // Feeding one byte per call makes every record arrive in pieces; the loop stops at the
        // first refusal.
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
        // The connection is destroyed here and not at the refusal, since the socket still has its
        // disconnect to report. TearDown waits for closed.
        MsgConnDestroy(m_owner.conn, 1, 0);
        m_owner.conn = nullptr;
        m_owner.closed = true;
        break;
    default: ADD_FAILURE() << "connect failed";
    }
}

} // namespace msgtest
