// libFuzzer target of the message connection. Every byte a connection receives comes from a server, so
// any arrival must be answered without a crash, an assertion or a leak. The first input byte picks the
// mode and the second seeds how the rest is cut into arrivals:
// - handshake (even first byte): the rest arrives as it is, on a fresh connection;
// - enciphered (odd first byte): a valid key record comes first, then the rest is enciphered with the
//   connection's stream, so that the parser sees the fuzzer's bytes as plaintext.
// The channel defines messages with every field type, a struct, counts and strings.
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgutil.h"
#include "tests/net/msg/msg_fuzz_support.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr MsgDef W(u32 type, u32 index, u32 count) {
    return MsgFieldWord(type, index, count);
}

constexpr MsgDef kEmpty[] = {0};
constexpr MsgDef kFixed[] = {1,
                             W(MSG_FIELD_DWORD, 1, 0),
                             W(MSG_FIELD_VECTOR1, 0, 0),
                             W(MSG_FIELD_VECTOR2, 0, 0),
                             W(MSG_FIELD_VECTOR3, 0, 0),
                             W(MSG_FIELD_INTEGER, 0, 1),
                             W(MSG_FIELD_INTEGER, 0, 2),
                             W(MSG_FIELD_INTEGER_ALT, 0, 3),
                             W(MSG_FIELD_INTEGER, 0, 4)};
constexpr MsgDef kRuns[] = {2,
                            W(MSG_FIELD_BYTES, 0, 3),
                            W(MSG_FIELD_BYTES_ALT, 0, 17),
                            W(MSG_FIELD_COUNT, 0, 64),
                            W(MSG_FIELD_VAR_BYTES, 0, 0),
                            W(MSG_FIELD_COUNT, 2, 16),
                            W(MSG_FIELD_VAR_BYTES_ALT, 0, 0),
                            W(MSG_FIELD_STRING, 1, 20)};
constexpr MsgDef kStruct[] = {3,
                              W(MSG_FIELD_INTEGER, 0, 2),
                              W(MSG_FIELD_STRUCT, 0, 11),
                              W(MSG_FIELD_INTEGER, 0, 1),
                              W(MSG_FIELD_STRING, 1, 8),
                              W(MSG_FIELD_COUNT, 1, 4),
                              W(MSG_FIELD_VAR_BYTES, 0, 0)};
constexpr MsgDef kLarge[] = {5, W(MSG_FIELD_COUNT, 0, 4096), W(MSG_FIELD_VAR_BYTES, 0, 0),
                             W(MSG_FIELD_STRING, 1, 2000)};
constexpr MsgDef kRefusing[] = {7, W(MSG_FIELD_INTEGER, 0, 1)};

u32 Accept(const void *, void *) {
    return 1;
}
// Goes on when the value is odd.
u32 Decide(const void *record, void *) {
    u8 value;
    memcpy(&value, (const u8 *)record + 4, 1);
    return value & 1;
}
u32 EventProc(void *, u32 code) {
    return code == 0;
}

const MsgRecvDef kRecv[] = {{kEmpty, arrsize(kEmpty), Accept}, {kFixed, arrsize(kFixed), Accept},
                            {kRuns, arrsize(kRuns), Accept},   {kStruct, arrsize(kStruct), Accept},
                            {kLarge, arrsize(kLarge), Accept}, {kRefusing, arrsize(kRefusing), Decide}};

const bool s_registered = [] {
    MsgChannelRegister(MsgChannelGame, nullptr, nullptr, 0, kRecv, arrsize(kRecv));
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    (void)s_registered;
    if (size < 2) return 0;
    bool enciphered = data[0] & 1;
    u32 cutSeed = data[1] | 1;
    data += 2;
    size -= 2;

    MsgRc4State stream;
    u8 keyRecord[2 + MSG_CONN_SECRET_BYTES];
    MsgConn *conn = FuzzConnCreate(MsgChannelGame, EventProc, &stream, keyRecord);
    bool going = true;
    if (enciphered) going = MsgConnReceive(conn, keyRecord, sizeof(keyRecord), nullptr);
    if (going) going = FuzzFeed(conn, data, size, cutSeed, 512, enciphered ? &stream : nullptr);
    if (!going) {
        u8 more[2] = {0, 0};
        if (MsgConnReceive(conn, more, 2, nullptr)) abort(); // a refused connection stays refused
    }
    MsgConnDestroy(conn, 0, 0);
    return 0;
}
