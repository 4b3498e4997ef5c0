// The executive's clocks, counters and sockets for the message-connection fuzzer (the heap, assertions
// and log come from tests/fuzz/fuzz_support.cpp): nothing is sent and the clocks stand still.
#include "tests/net/msg/msg_fuzz_support.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/time.h"

#include <cstring>
#include <vector>

// Reports success, so the connection carries on as if its data had gone out.
bool ExeSocketSend(ExeSocket *, const void *, u32) {
    return true;
}
void ExeSocketDisconnect(ExeSocket *) {}
void ExeSocketSetNoDelay(ExeSocket *, bool) {}
u32 ExeIoPerfGet(u32) {
    return 0;
}
u32 ExeTimeGetMs() {
    // A fixed time keeps a run repeatable: the same input cannot take another path because of the
    // clock.
    return 0x10000;
}
u64 ExeTimeGetSystemTime() {
    return 0;
}
u32 TimeGetMs() {
    return 0x10000;
}

MsgConn *FuzzConnCreate(u32 channelKey, MsgConnEventProc eventProc, MsgRc4State *stream,
                        u8 keyRecord[2 + MSG_CONN_SECRET_BYTES]) {
    const u8 secret[MSG_CONN_SECRET_BYTES] = {};
    MsgConn *conn = MsgConnCreate(nullptr, channelKey, eventProc, 0, nullptr, sizeof(secret), secret);
    u8 key[MSG_CONN_SECRET_BYTES];
    // Gives 1, 8, 15 and so on. The cipher state and the key record must come from the same bytes,
    // or both ends would run different streams.
    for (u32 k = 0; k < sizeof(key); ++k) key[k] = (u8)(k * 7 + 1);
    MsgRc4Init(stream, sizeof(key), key);
    keyRecord[0] = 1;
    // The length counts the two header bytes as well as the key.
    keyRecord[1] = 2 + MSG_CONN_SECRET_BYTES;
    memcpy(keyRecord + 2, key, sizeof(key));
    return conn;
}

bool FuzzFeed(MsgConn *conn, const u8 *data, size_t size, u32 cutSeed, size_t maxArrival,
              MsgRc4State *stream) {
    std::vector<u8> arrival(maxArrival);
    bool going = true;
    size_t at = 0;
    while (going && at < size) {
        // The cuts depend on the seed alone, so a failing input can be replayed.
        cutSeed = cutSeed * 1103515245u + 12345u;
        // The remainder plus one lies between 1 and maxArrival, which must not be 0.
        size_t bytes = (cutSeed >> 16) % maxArrival + 1;
        if (bytes > size - at) bytes = size - at;
        if (stream) {
            // The cipher state runs on from one arrival to the next, so the cuts do not change the
            // enciphered bytes.
            MsgRc4Crypt(stream, (u32)bytes, data + at, arrival.data());
        } else {
            memcpy(arrival.data(), data + at, bytes);
        }
        going = MsgConnReceive(conn, arrival.data(), (u32)bytes, nullptr);
        at += bytes;
    }
    return going;
}
