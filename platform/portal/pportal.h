// Stand-in for the maker's login library: the twelve entry points the account client calls, in their
// order, answered by a small text protocol of our own over TCP to a local portal peer (tools/peers/portal).
// Nothing is written or loaded: the stand-in is linked in. The peer's host is the address given to
// PortalInitializeWithParams, else the setting TN_PORTAL_HOST (environment, dotted IPv4), else 127.0.0.1.
//
// Wire, one line per message, fields separated by tabs, text UTF-8:
//   client: "LOGIN email password language" | "AUTH2 a b" | "LIST product" | "TOKEN product" | "CANCEL"
//   peer:   "NOTIFY code status d1 d2 d3 [value | userIdHex tokenHex | name...]"
// Notifications are delivered on the stand-in's own reader thread, one at a time, in arrival order.
#pragma once

#include "base/core/types.h"

#include <cstddef>
#include <functional>
#include <string>

// The notification record: status (0 success), three detail words, then by code the u32 value (1), the
// 16-byte game token (2) or the list of game-account names with its count (4).
struct PortalNotifyRecord {
    u16 status;
    u16 details[3];
    union {
        u32 value;
        u8 token[16];
        struct {
            const wchar *const *names;
            u32 count;
        } list;
    };
};
static_assert(offsetof(PortalNotifyRecord, value) == 8 && sizeof(PortalNotifyRecord) == 24,
              "the names pointer is at +8 and its count at +16");

using PortalNotifyProc = void (*)(u32 code, const PortalNotifyRecord *record, u32 param);

constexpr u32 PORTAL_NOTIFY_LOGIN = 0;
constexpr u32 PORTAL_NOTIFY_SECONDARY_AUTH = 1;
constexpr u32 PORTAL_NOTIFY_GAME_TOKEN = 2;
constexpr u32 PORTAL_NOTIFY_GAME_ACCOUNTS = 4;

// Each returns 0 on success, else a non-zero code (not initialised, no peer).
u32 PortalInitialize(u32 port);
u32 PortalInitializeWithParams(u32 programId, u32 reserved, const void *address24, u32 port,
                               const wchar *product);
void PortalStartCleanup();
void PortalDestroy();
void PortalRegisterNotify(PortalNotifyProc proc, u32 param);
u32 PortalLogin(const wchar *email, const wchar *password, const char *language);
u32 PortalLoginSecondaryAuth(u32 a, u32 b);
const u8 *PortalGetUserId();
u32 PortalListGameAccounts(const wchar *product);
u32 PortalRequestGameToken(const wchar *product);
void PortalCancelLogin();
void PortalGetGameAccountList(u8 record[16]);

// The peer's lines as they arrive: bytes in, whole lines out (without their '\n'). A line longer than
// PORTAL_LINE_MAX bytes is dropped up to its end, so a peer that never ends a line costs at most the bound;
// every byte is looked at once.
constexpr size_t PORTAL_LINE_MAX = 64 * 1024;
class PortalLineReader {
public:
    void Feed(const char *data, size_t bytes, const std::function<void(const std::string &line)> &onLine);
    u64 DroppedLines() const { return m_dropped; }
    size_t PendingBytes() const { return m_pending.size(); }

private:
    std::string m_pending;
    bool m_skipping = false; // inside a line that was too long
    u64 m_dropped = 0;
};

// Feeds bytes from the peer to a reader and delivers each whole notification line to the registered
// procedure, as the stand-in's reader thread does; malformed lines are dropped.
void PortalReceive(PortalLineReader *reader, const char *data, size_t bytes);
