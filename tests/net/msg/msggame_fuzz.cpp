// libFuzzer target of the game channel: enciphered arrivals into a connection holding every module table
// and the game-server command table, as a game server's bytes reach the client. Any arrival must be
// answered without a crash, an assertion or a leak, and every record a hook gets must hold what its
// definition promises: counts and repeats within their maximum, strings terminated within their room.
// The first input byte seeds how the rest is cut into arrivals.
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggame.h"
#include "net/msg/msgutil.h"
#include "tests/net/msg/msg_fuzz_support.h"
#include "tests/net/msg/msggametest.h"

#include <cstdlib>
#include <cstring>

namespace {

u32 Load(const u8 *at) {
    u32 value;
    memcpy(&value, at, 4);
    return value;
}

// Walks fields [first, last) of a record, aborting on a value its definition does not allow; returns the
// cursor after them.
const u8 *CheckFields(const MsgDef *def, u32 first, u32 last, const u8 *at) {
    u32 lastCount = 0;
    for (u32 i = first; i < last; ++i) {
        MsgDef cmd = def[i];
        u32 count = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_VECTOR2: at += 8; break;
        case MSG_FIELD_VECTOR3: at += 12; break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_ALT: at += count; break;
        case MSG_FIELD_COUNT:
            lastCount = Load(at);
            if (lastCount > count) abort();
            at += 4;
            break;
        case MSG_FIELD_VAR_BYTES:
        case MSG_FIELD_VAR_BYTES_ALT: {
            u32 shift = MSG_FIELD_INDEX_GET(def[i - 1]);
            volatile u8 sink = 0;
            for (u32 k = 0; k < lastCount << shift; ++k) sink = sink + at[k];
            at += MSG_FIELD_COUNT_GET(def[i - 1]) << shift;
            break;
        }
        case MSG_FIELD_STRING: {
            bool ended = false;
            for (u32 k = 0; k < count && !ended; ++k) ended = !at[2 * k] && !at[2 * k + 1];
            if (!ended) abort();
            at += 2 * count;
            break;
        }
        case MSG_FIELD_STRUCT: {
            u32 items = Load(at);
            if (items > count) abort();
            at += 4;
            for (u32 k = 0; k < items; ++k) at = CheckFields(def, i + 1, last, at);
            return at;
        }
        default: at += 4; break;
        }
    }
    return at;
}

u32 Check(u32, const void *record, void *) {
    const MsgRecvDef *def = msggametest::FindRecvDef(Load((const u8 *)record));
    if (!def) abort();
    CheckFields(def->msg, 1, def->count, (const u8 *)record + 4);
    return 1;
}

u32 EventProc(void *, u32 code) {
    return code == 0;
}

const bool s_registered = [] {
    msggametest::RegisterGameChannel();
    msggametest::HookAll(Check);
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    (void)s_registered;
    if (size < 1) return 0;
    u32 cutSeed = data[0] | 1;
    data += 1;
    size -= 1;

    MsgRc4State stream;
    u8 keyRecord[2 + MSG_CONN_SECRET_BYTES];
    MsgConn *conn = FuzzConnCreate(MsgChannelGame, EventProc, &stream, keyRecord);
    if (!MsgConnReceive(conn, keyRecord, sizeof(keyRecord), nullptr)) abort();
    FuzzFeed(conn, data, size, cutSeed, 1460, &stream);
    MsgConnDestroy(conn, 0, 0);
    return 0;
}
