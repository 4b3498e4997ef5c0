// libFuzzer target of the authentication client's friend and chat events (codes 38-50) as the friend list,
// the chat edit line and the chat log receive them: per event a byte picks the code, one the kind of byte
// count (true, short, long), two the length, and the data follows from the input. After every input the
// friend table's names must be terminated and its entries enumerable, and the log's lines on known channels,
// at most a ring's worth.
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/event/eventtest.h"
#include "engine/frame/frame.h"
#include "game/comm/commcli.h"
#include "game/pref/prapi.h"
#include "game/world/chat/ctchatedit.h"
#include "game/world/chat/ctchatlog.h"
#include "game/world/friend/friendapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr u32 FIRST_CODE = 38, CODES = 13;
// The notice that logs in again: it would reach for a server, which a fuzzer has none of.
constexpr u32 NOTICE_CODE = 46, NOTICE_LOGIN_AGAIN = 123;

bool Register() {
    EventTestSetManualPump(true);
    static PropContext *s_context = PropContextCreate(0);
    PropContextSet(s_context);
    TimeSetContextClock(0x01D0000000000000ull, 1000);
    TimeUseContextClock();
    FrameCoreStartup(800, 600, 1);
    PrefInit();
    atexit([] {
        ChatShutdown();
        FriendListStop();
        FrameCoreShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(s_context);
    });
    FriendListStart();
    ChatInit();
    ChatLogSetReady();
    return true;
}

void Fail(const char *what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

bool Terminated(const wchar (&name)[FRIEND_NAME_CHARS]) {
    for (wchar unit : name)
        if (!unit) return true;
    return false;
}

void Check() {
    u32 index = 0;
    while (FriendData *entry = FriendEnum(&index)) {
        if (!Terminated(entry->friendName) || !Terminated(entry->characterName))
            Fail("a friend name without its terminator");
        if (entry->category >= FRIEND_CATEGORIES) Fail("a friend of no category");
    }
    u32 line = 0, channel = 0, lines = 0;
    u64 time = 0;
    while (ChatLogEnumLines(&line, &channel, &time)) {
        if (channel >= COMM_TYPES || channel == CHAT_CHANNEL_UNRECORDED)
            Fail("a line on no recorded channel");
        if (++lines > CHAT_LOG_LINES) Fail("more lines than the ring holds");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool registered = Register();
    (void)registered;
    size_t at = 0;
    auto byte = [&]() -> u32 { return at < size ? data[at++] : 0; };
    while (at < size) {
        const u32 code = FIRST_CODE + byte() % CODES;
        const u32 kind = byte() % 3;
        u32 length = byte() | byte() << 8;
        length %= 2200;
        std::vector<u8> event(12);
        const u32 available = (u32)std::min<size_t>(length, size - at);
        event.insert(event.end(), data + at, data + at + available);
        at += available;
        if (code == NOTICE_CODE && available >= 4) {
            u32 result;
            memcpy(&result, event.data() + 12, 4);
            if (result == NOTICE_LOGIN_AGAIN) memset(event.data() + 12, 0, 4);
        }
        // The head's byte count: true, short of the data, or past it.
        const u32 head[3] = {code, 0, kind == 0 ? available : kind == 1 ? available / 2 : available + 64};
        memcpy(event.data(), head, sizeof(head));
        EventInfo info = {};
        info.id = EVENT_APP;
        info.bytes = (u32)event.size();
        FriendOnAppEvent(&info, event.data());
        ChatEditOnAppEvent(&info, event.data());
        ChatOnAppEvent(&info, event.data());
        TimeAdvance(30000);
    }
    Check();
    return 0;
}
