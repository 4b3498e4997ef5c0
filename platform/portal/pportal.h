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
