/*
 * Registers the generated tables on the game channel and supplies two fallback receive handlers,
 * one silent and one logging; both return 1.
 */
#include "net/msg/msggame.h"

#include "base/rtl/log.h"

#include <atomic>
#include <cstring>

namespace {

// One bit per receive id of the game channel (0 to 484) that has been logged.
constexpr u32 MSG_GAME_RECV_ID_LIMIT = 512;
std::atomic<u32> s_logged[MSG_GAME_RECV_ID_LIMIT / 32];

} // namespace

void MsgGameTablesRegister() {
    for (const MsgTable *table : g_msgGameTables)
        MsgChannelRegister(MsgChannelGame, nullptr, table->sendDefs, table->sendCount, table->recvDefs,
                           table->recvCount);
}

u32 MsgGameRecvIgnore(const void *, void *) {
    return 1;
}

u32 MsgGameRecvUnhandled(const char *modulePath, const void *record) {
    u32 id;
    memcpy(&id, record, sizeof(id));
    if (id < MSG_GAME_RECV_ID_LIMIT) {
        u32 bit = 1u << (id & 31);
        // Id 0x13c (316) is bit 28 of word 9. fetch_or returns the old word, so just one of
        // several racing callers logs an id.
        if (s_logged[id >> 5].fetch_or(bit, std::memory_order_relaxed) & bit) return 1;
    }
    LogPrintfA(1, "Game message 0x%x (%u) for %s: no handler yet", id, id, modulePath);
    return 1;
}
