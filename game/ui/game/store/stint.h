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

// A frame's client rectangle in its own coordinates: {0, 0, width, height}, y growing upward. Children are
// placed by offsets from that corner (FrameSetPosition).
inline FrameRect StoreLocalRect(u32 frameId) {
    const FrameRect c = FrameGetClientRect(frameId);
    return {0, 0, c.x1 - c.x0, c.y1 - c.y0};
}

// The same at FRAME_MSG_SIZE, from the message (the frame's rectangles change after it).
inline FrameRect StoreSizeRect(const void *data) {
    const FrameMsgSize &size = *(const FrameMsgSize *)data;
    return {0, 0, size.clientWidth, size.clientHeight};
}

// The store's frames draw only what they add themselves: no default background.
inline i32 StoreDefProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_ADD_CONTENT) return 1;
    return FrameDefProc(hdr, data, out);
}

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

// ---- Widgets.

// The store button: create parameter the coded caption; styles choose its art.
constexpr u32 STORE_BUTTON_LISTS = 5;
constexpr u32 STORE_BUTTON_STYLE_TAB = 0x1000;
constexpr u32 STORE_BUTTON_STYLE_BACK = 0x2000;
constexpr u32 STORE_BUTTON_STYLE_NEXT = 0x4000;
constexpr u32 STORE_BUTTON_STYLE_TAB_RIGHT = 0x10000;
enum : u32 {
    STORE_BUTTON_MSG_CLICK = 70,      // clicks it
    STORE_BUTTON_MSG_PULSE = 71,      // data: on/off
    STORE_BUTTON_MSG_SELECT = 72,     // data: the selected flag
    STORE_BUTTON_MSG_IS_PULSING = 73, // out: u32
};
i32 StoreButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
// The image a store button shows: 1 under the mouse when enabled, else 2 for a selected tab, else 0.
u32 StoreButtonImageShown(u32 frameId, u32 selected);
i32 StoreHoverFrameProc(const FrameMsgHdr &hdr, void *data, void *out);
// The badge: a non-zero create parameter shows the first of its two texts.
i32 StoreBadgeProc(const FrameMsgHdr &hdr, void *data, void *out);
// The order summary: STORE_SUMMARY_MSG_SET with an order record (currency at 8, five amounts from 16).
constexpr u32 STORE_SUMMARY_MSG_SET = 70;
i32 StoreOrderSummaryProc(const FrameMsgHdr &hdr, void *data, void *out);
// The message panel: create parameter a text id; STORE_ERROR_PANEL_MSG_SET with a flag picks image 3 (set)
// or 1.
constexpr u32 STORE_ERROR_PANEL_MSG_SET = 70;
i32 StoreErrorPanelProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 STORE_IMAGE_MSG_SET = 70;
i32 StoreImageProc(const FrameMsgHdr &hdr, void *data, void *out);
u32 StoreErrorPanelImage(u32 panelId);
// Swallows '<' and '>' typed into a store field.
i32 StoreEditFilterProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- Start page, category tabs, navigation bar and the cart list.

i32 StoreCategoryTabsProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreNavBarProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreStartPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StorePromoBannerProc(const FrameMsgHdr &hdr, void *data, void *out);
// The banner kind and the promoted item (STORE_NO_ITEM: none) of a set of promotion flags.
u32 StoreBannerKind(u32 promoFlags);
u32 StorePromotedItem(u32 promoFlags);
// The featured items of the start page's second section by the promotion flags (six places).
const u32 *StoreFeaturedAccountItems(u32 promoFlags);
// The banner's title (0: none) and subtitle texts of a kind.
void StoreBannerTexts(u32 kind, u32 *title, u32 *subtitle);
// The navigation bar's fly-out position (0 closed .. 1 open) and target.
void StoreNavBarGetFlyout(u32 navBarId, float *position, float *target);
// Children of the navigation bar and the cart list.
constexpr u32 STORE_NAVBAR_CHILD_CART = 0, STORE_NAVBAR_CHILD_CHECKOUT = 1, STORE_NAVBAR_CHILD_LEAVE = 2,
              STORE_NAVBAR_CHILD_LIST = 3;
constexpr u32 STORE_CART_LIST_STYLE_SUMMARY = 0x1000;
constexpr u32 STORE_CART_NOTIFY_HAS_LINES = 70, STORE_CART_NOTIFY_CHECKOUT = 71, STORE_CART_NOTIFY_CLOSE = 72;
constexpr u32 STORE_LINE_MSG_GET_ITEM = 70, STORE_LINE_MSG_QUANTITY = 71, STORE_LINE_MSG_GONE = 72;
i32 StoreCartListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreCartLineRowProc(const FrameMsgHdr &hdr, void *data, void *out);
// The rows of a cart list, in their order on screen.
void StoreCartListRows(u32 listId, TArray<u32> *rows);
constexpr u32 STORE_NAVBAR_MSG_FLYOUT = 74; // out: two floats, the fly-out's position and target
void StoreNavBarPlaceFlyout(u32 navBarId);
// The catalogue's item tile (create parameter the item); a stand-in box until the catalogue list is built.
i32 StoreItemTileProc(const FrameMsgHdr &hdr, void *data, void *out);
// Lets the mouse through a frame (pictures and texts laid over a clickable one).
void StoreIgnoreMouse(u32 frameId);
