// libFuzzer target of the authentication channel: server streams into the channel's 33 handlers on a
// current connection while requests of every kind the replies name are pending. The first byte picks the
// order in which the requests are made, the second seeds how the stream is cut into arrivals; the rest is
// the server's plaintext, enciphered here with the connection's stream. After every arrival the queue
// runs, as the connection-event handler runs it, so completed requests post their events and the next
// request is sent. A stream the channel refuses ends the connection as the procedure would.
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcint.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgutil.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const bool s_registered = [] {
    GcAuthRegister();
    return true;
}();

// The requests the replies name, made in an order the input picks.
void MakeRequests(u8 order) {
    static const u8 id[16] = {1, 2, 3};
    static const u32 values[5] = {1, 2, 3, 4, 5};
    static const u32 ids[2] = {7, 8};
    static const wchar *const strings[16] = {u"a", u"b",    u"c", u"d", u"e", u"4111111111111111",
                                             u"g", u"1/27", u"i", u"j", u"k", u"l",
                                             u"m", u"123",  u"o", u"p"};
    static const u8 login[16] = {9};
    void (*const makers[])() = {
        [] { GcCreateLoginRequest(login, login, true, u""); },
        [] { GcRequestPlayCharacter(u"Hero"); },
        [] { GcRequestAccountContent(); },
        [] { GcRequestStoreCatalog(); },
        [] { GcRequestStoreSubtotal(2, ids, ids); },
        [] { GcRequestStorePurchase(2, ids, ids, values, strings); },
        [] { GcRequestStoreQuote(1, 2); },
        [] { GcRequestStoreStatus(); },
        [] { GcRequestStoreBilling(values, strings); },
        [] { GcRequestDistrictCounts(1, 2, 3); },
        [] { GcRequestEnterMap(2, 5, 0, -3, u"Hero", id, id, 0); },
        [] { GcRequestAddFriend(u"Hero", u"Friend", 4); },
        [] { GcRequestFriendById(id, u"Friend"); },
        [] { GcRequestChangeEmail(u"new@example", u"password"); },
        [] { GcRequestRenameCharacter(u"Hero", u"Hero Two"); },
        [] { GcRequestDeleteCharacter(u"Hero"); },
        [] { GcRequestCreateAccount(u"new@example.com", u"password"); },
    };
    constexpr u32 count = sizeof(makers) / sizeof(makers[0]);
    for (u32 k = 0; k < count; ++k) makers[(k + order) % count]();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    (void)s_registered;
    if (size < 2) return 0;
    u8 order = data[0];
    u32 cutSeed = data[1] | 1;
    data += 2;
    size -= 2;

    // A connected socket: with the test's empty key block the key record carries the key itself.
    GcConnectedRecord connected{};
    connected.connId = 1;
    void *slot = nullptr;
    GcAuthProc(1, nullptr, sizeof(connected), &connected, &slot);
    u8 key[MSG_CONN_SECRET_BYTES];
    for (u32 k = 0; k < sizeof(key); ++k) key[k] = (u8)(k * 7 + 1);
    MsgRc4State stream;
    MsgRc4Init(&stream, sizeof(key), key);
    u8 keyRecord[2 + MSG_CONN_SECRET_BYTES] = {1, 2 + MSG_CONN_SECRET_BYTES};
    memcpy(keyRecord + 2, key, sizeof(key));
    bool going = GcAuthProc(4, nullptr, sizeof(keyRecord), keyRecord, &slot);
    // The hello makes the connection current, so that the requests are sent.
    u8 hello[14] = {1, 0, 0x44, 0x33, 0x22, 0x11, 7, 0, 0, 0, 0, 0, 0, 0};
    MsgRc4Crypt(&stream, sizeof(hello), hello, hello);
    if (going) going = GcAuthProc(4, nullptr, sizeof(hello), hello, &slot);
    MakeRequests(order);

    std::vector<u8> arrival(1024);
    size_t at = 0;
    while (going && at < size) {
        cutSeed = cutSeed * 1103515245u + 12345u;
        size_t bytes = (cutSeed >> 16) % arrival.size() + 1;
        if (bytes > size - at) bytes = size - at;
        MsgRc4Crypt(&stream, (u32)bytes, data + at, arrival.data());
        going = GcAuthProc(4, nullptr, (u32)bytes, arrival.data(), &slot);
        GcProcessRequests();
        at += bytes;
    }
    if (going) GcAuthProc(2, nullptr, 0, nullptr, &slot);
    GcProcessRequests();
    GcAuthProc(3, nullptr, 0, nullptr, &slot);
    if (GcGetPendingRequestCount()) abort(); // a lost connection completes every request
    GcDestroyRequests();
    GcAccount() = GcAccountState();
    return 0;
}
