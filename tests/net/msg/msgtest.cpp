#include "tests/net/msg/msgtest.h"

#include <cstdlib>

namespace msgtest {

namespace {

u32 LoadU32(const u8 *p) {
    u32 value;
    memcpy(&value, p, 4);
    return value;
}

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
            u32 words = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_DWORD ? 1 : MSG_FIELD_TYPE_GET(cmd);
            for (u32 w = 0; w < words; ++w, at += 4) value.ints.push_back(LoadU32(at));
            break;
        }
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT:
        case MSG_FIELD_COUNT:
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
            u32 shift = MSG_FIELD_INDEX_GET(def[i - 1]);
            value.bytes.assign(at, at + (out->back().ints[0] << shift));
            at += MSG_FIELD_COUNT_GET(def[i - 1]) << shift;
            break;
        }
        case MSG_FIELD_STRING:
            for (u32 k = 0; k < count; ++k) {
                u16 ch;
                memcpy(&ch, at + 2 * k, 2);
                if (!ch) break;
                value.text.push_back((char16_t)ch);
            }
            at += 2 * count;
            break;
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

} // namespace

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

tnpeer::Message RecordToMessage(const MsgDef *def, u32 count, const u8 *record) {
    tnpeer::Message message;
    message.id = LoadU32(record);
    ReadRecordFields(def, 1, count, record + 4, &message.fields);
    return message;
}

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
SendCapture *s_capture;
bool CaptureSend(ExeSocket *, const void *data, u32 bytes) {
    s_capture->sends.emplace_back((const u8 *)data, (const u8 *)data + bytes);
    return true;
}
} // namespace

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
    if (clientRecord.size() < 2 || clientRecord[0] != 0 || clientRecord[1] != clientRecord.size())
        return false;
    u8 secret[tnpeer::kKeyBytes];
    if (!m_key->SharedSecret(clientRecord.data() + 2, clientRecord.size() - 2, secret)) return false;
    u8 key[tnpeer::kKeyBytes];
    for (u32 k = 0; k < tnpeer::kKeyBytes; ++k) key[k] = (u8)(k * 37 + 11);
    record->assign({1, 22});
    for (u32 k = 0; k < tnpeer::kKeyBytes; ++k) record->push_back(key[k] ^ secret[k]);
    m_toClient.Init(key);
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

std::vector<u8> ServerHalf::EncodeToClient(const tnpeer::Message &message) {
    return tnpeer::Encode(PeerTable().toClient.at(message.id), message);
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

} // namespace msgtest
