// libFuzzer target of the game command channel: server streams after the key record into the channel's
// handlers, while the join is still pending or after it has posted its event. The first byte picks the
// course: bit 0 runs the queue right after the key record (the join completes first), bit 1 creates a
// second join before the stream (it waits for the first connection to close), bit 2 leaves the game
// server halfway through the stream. The second byte seeds how the stream is cut into arrivals; the rest is
// the server's plaintext, enciphered here with the connection's stream. Request ids start at 1 for every
// input, so the stream's results can name the joins. A stream the channel refuses ends the connection as
// the connection manager would.
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgutil.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const bool s_registered = [] {
    GcGameRegister();
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    (void)s_registered;
    if (size < 2) return 0;
    u8 course = data[0];
    u32 cutSeed = data[1] | 1;
    data += 2;
    size -= 2;

    GcTestSetNextRequestId(1);
    ExeAddr address{};
    GcRequestJoinGame(1, 2, address, 3, 4, 5);
    // The connection manager's connected event (its socket stays null here).
    GcConnectedRecord connected{};
    connected.connId = 9;
    connected.protocol = GC_PROTOCOL_GAME;
    void *slot = nullptr;
    bool going = GcGameProc(1, nullptr, sizeof(connected), &connected, &slot);
    // With the test's empty key block the key record carries the key itself.
    u8 key[MSG_CONN_SECRET_BYTES];
    for (u32 k = 0; k < sizeof(key); ++k) key[k] = (u8)(k * 5 + 3);
    MsgRc4State stream;
    MsgRc4Init(&stream, sizeof(key), key);
    u8 keyRecord[2 + MSG_CONN_SECRET_BYTES] = {1, 2 + MSG_CONN_SECRET_BYTES};
    memcpy(keyRecord + 2, key, sizeof(key));
    if (going) going = GcGameProc(4, nullptr, sizeof(keyRecord), keyRecord, &slot);
    if (course & 1) GcProcessRequests();
    if (course & 2) GcRequestJoinGame(6, 7, address, 8, 9, 10);

    std::vector<u8> arrival(1024);
    size_t at = 0;
    bool left = false;
    while (going && at < size) {
        if ((course & 4) && !left && at >= size / 2) {
            GcGameLeave();
            left = true;
        }
        cutSeed = cutSeed * 1103515245u + 12345u;
        size_t bytes = (cutSeed >> 16) % arrival.size() + 1;
        if (bytes > size - at) bytes = size - at;
        MsgRc4Crypt(&stream, (u32)bytes, data + at, arrival.data());
        going = GcGameProc(4, nullptr, (u32)bytes, arrival.data(), &slot);
        GcProcessRequests();
        at += bytes;
    }
    u32 latest = 0, average = 0;
    GcGetPing(&latest, &average);
    if (latest > 5000 || average > 5000) abort(); // samples above 5000 ms are never kept
    GcGameProc(2, nullptr, 0, nullptr, &slot);
    GcProcessRequests();
    GcGameProc(3, nullptr, 0, nullptr, &slot);
    GcProcessRequests();
    if (GcGetGameConnection()) abort(); // a closed connection is gone for the game clients
    GcDestroyRequests();
    GcAccount() = GcAccountState();
    return 0;
}
