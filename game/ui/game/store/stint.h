// What the store's own files share: the records the window fills from its pages before a request, the
// small child procedures of the window and the pages that stand in for those not built yet.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/net/cli/gcevent.h"
#include "game/ui/game/store/stapi.h"

#include <cstring>

// The account-server requests the window makes. They are the account client's own; a fuzzer with no
// server puts recording ones here (StoreSetRequests; null restores the account client's).
struct StoreRequests {
    void (*open)(u32 value);
    void (*priceList)();
    void (*priceListUnlinked)();
    void (*createAccount)(const u32 values[5], const wchar *const strings[16]);
    void (*linkAccount)(const wchar *account, const wchar *code);
    void (*purchase)(u32 count, const u32 *productIds, const u32 *quantities, const u32 values[5],
                     const wchar *const strings[14]);
    void (*close)();
};
const StoreRequests &StoreGetRequests();
void StoreSetRequests(const StoreRequests *requests);

// The window's own class message: out StoreWindow * (tests reach the window's state through it).
constexpr u32 STORE_MSG_GET_WINDOW = 90;

inline u32 ReadError(const u8 *payload) {
    u32 value;
    memcpy(&value, payload, sizeof(value));
    return value;
}

// The order a purchase sends: the cart's products and quantities, the payment values and strings the
// checkout page fills (rooms of the account client's purchase request).
constexpr u32 STORE_ORDER_STRINGS = 14;
constexpr u32 STORE_RECORD_CHARS = 64;
struct StoreOrderRecord {
    u32 count;
    u32 products[GC_STORE_ITEMS_MAX];
    u32 quantities[GC_STORE_ITEMS_MAX];
    u32 values[5];
    wchar strings[STORE_ORDER_STRINGS][STORE_RECORD_CHARS];
};
// A new payment account: the values and strings the address and login parts fill.
constexpr u32 STORE_ACCOUNT_STRINGS = 16;
struct StoreAccountRecord {
    u32 values[5];
    wchar strings[STORE_ACCOUNT_STRINGS][STORE_RECORD_CHARS];
};
// The login of an existing payment account.
struct StoreLoginRecord {
    wchar name[STORE_RECORD_CHARS];
    wchar password[STORE_RECORD_CHARS];
};
void StoreOrderFromCart(const StoreShopCart *cart, StoreOrderRecord *order);
// Records that held payment or login data are wiped once the request holds its own copy.
void StoreOrderWipe(StoreOrderRecord *order);
void StoreAccountWipe(StoreAccountRecord *account);
void StoreLoginWipe(StoreLoginRecord *login);

// Small children of the window.
i32 StoreBtnCancelProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreBtnCheckoutNextProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreBtnNextProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreBtnPrevProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreWarningProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreLogoProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreTopBarProc(const FrameMsgHdr &hdr, void *data, void *out);
// The panel background pushed on the form pages: bit 0 of its class flags chooses the art.
i32 StorePanelBackgroundProc(const FrameMsgHdr &hdr, void *data, void *out);
// A page whose panel is not built yet: an empty box that records the class messages it receives (from
// 70) and answers none of them.
i32 StorePageProc(const FrameMsgHdr &hdr, void *data, void *out);
struct StorePageMsg {
    u32 childCode;
    u32 msgId;
};
// The class messages the stand-in pages received, in order (tests), and its reset.
const TArray<StorePageMsg> &StorePageMessages();
void StorePageMessagesClear();
