// The in-game store: its catalogue with product codes and the price tables a price list fills, the price
// texts, the store file cache, the shop cart every store page shares, and the full-screen store window with
// its wizard of states. Everything runs on the interface's event loop.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/conststore.h"

// ---- Catalogue and prices.

constexpr u32 STORE_NO_ITEM = 100; // also an empty place in the featured lists
constexpr u32 STORE_PRODUCT_NONE = 31;
// Limits of a price-list reply.
constexpr u32 NET_SHOP_CURS = 4;
constexpr u32 NET_SHOP_DISCOUNTS = 4;
constexpr u32 NET_SHOP_ITEMS = 78;
// Currencies: 0 none chosen (euro and pound shown), 1 dollar, 2 euro, 3 pound.
constexpr u32 STORE_CURRENCY_NONE = 0;
constexpr u32 STORE_CURRENCY_DOLLAR = 1;
constexpr u32 STORE_CURRENCY_EURO = 2;
constexpr u32 STORE_CURRENCY_POUND = 3;

// The price-list reply as the store reads it (the account client's catalogue record begins with it).
constexpr u32 STORE_PRICE_SLOTS = 128;
struct StorePriceListReply {
    u32 result;
    u32 currency;
    u32 discount;
    u32 count;
    u32 codes[STORE_PRICE_SLOTS];
    float regular[4][STORE_PRICE_SLOTS]; // [currency][slot]
    float phone2[4][STORE_PRICE_SLOTS];
    float phone1[4][STORE_PRICE_SLOTS];
};
static_assert(sizeof(StorePriceListReply) == 6672);
// A purchase reply (events 59 and 201): result, a word, currency, order number, five amounts.
struct StorePurchaseReply {
    u32 result;
    u32 a;
    u32 currency;
    u32 order;
    float amounts[5];
};
static_assert(sizeof(StorePurchaseReply) == 36);

// What a price label shows: four prices by currency, the currency, and a struck regular price (0: none).
struct StorePriceRecord {
    float prices[4];
    u32 currency;
    float regular;
};
static_assert(sizeof(StorePriceRecord) == 24);

u32 StoreItemGetProductCode(u32 item);
u32 StoreItemGetCategory(u32 item);
u32 StoreItemGetMaxQuantity(u32 item);
// The store locale of the account's home territory and the text language, and whether an item's row is
// meant for it (its own locale or every locale).
u32 StoreGetLocale();
bool StoreItemIsForLocale(u32 item, u32 locale);

// Copies of an item's four prices from the regular table (the halved form for discounts).
void StorePriceGet(u32 item, float out[4]);
void StorePriceGetHalf(u32 item, float out[4]);
// Empties the three price tables (every price 0).
void StorePriceTablesClear();

// Whether the bytes of a price-list reply or a purchase reply hold their whole layout within their limits:
// a reply that does not is refused as a failure and nothing of it is applied.
bool StorePriceListIsSound(const void *bytes, u32 count);
bool StorePurchaseReplyIsSound(const void *bytes, u32 count);

// Price texts.
const TextCoded *StoreFormatAmount(u32 currency, float amount);
const TextCoded *StoreFormatPrice(const StorePriceRecord &price);
// The price label: class message STORE_PRICE_LABEL_MSG_SET with a StorePriceRecord; a record as create
// parameter starts it with that price.
constexpr u32 STORE_PRICE_LABEL_MSG_SET = 78;
i32 StorePriceLabelProc(const FrameMsgHdr &hdr, void *data, void *out);

// The store file cache: a file id is asked of the download once and announced by STORE_MSG_FILE_READY
// once it can be read.
bool StoreFileRequest(u32 fileId, bool closeWhenReady);
bool StoreFileIsReady(u32 fileId);
void StoreFilePrefetchCategory(const ConstStoreCategory *category);
void StoreFileCacheClear();
// Download requests issued since the process started (tests).
u32 StoreFileDownloadCount();

void StorePlayClickSound();

// ---- The shop cart.

struct StoreCartLine {
    const ConstStoreItem *row;
    u32 quantity;
};

struct StoreShopCart {
    TArray<StoreCartLine> lines{32};
    u32 phoneItem = 0;
    u32 currency = 0;
    u32 discount = 0;
    u32 promoFlags = 0;
    u32 discountedUpgrade = STORE_NO_ITEM;
    u32 keepDiscount = 0;
};

// Reasons of StoreShopCartCanAdd.
constexpr u32 STORE_ADD_OK = 0;
constexpr u32 STORE_ADD_AT_MAXIMUM = 1;
constexpr u32 STORE_ADD_CART_FULL = 5;
constexpr u32 STORE_CART_UNITS_MAX = 127;

void StoreShopCartInit(StoreShopCart *cart);
i32 StoreShopCartFindLine(const StoreShopCart *cart, u32 item);
u32 StoreShopCartGetQuantity(const StoreShopCart *cart, u32 item);
u32 StoreShopCartGetMaxMore(const StoreShopCart *cart, u32 item, bool countCart);
u32 StoreShopCartCanAdd(const StoreShopCart *cart, u32 item);
bool StoreShopCartCanCheckOut(const StoreShopCart *cart);
bool StoreShopCartIsDiscounted(const StoreShopCart *cart, u32 item, bool inCart);
u32 StoreShopCartTestPromo(const StoreShopCart *cart, u32 bits);
bool StoreShopCartIsItemOffered(const StoreShopCart *cart, u32 item);
u32 StoreShopCartGetPhoneItem(const StoreShopCart *cart);
u32 StoreShopCartGetPhoneProductCode(const StoreShopCart *cart);
void StoreShopCartGetPhonePrices1(const StoreShopCart *cart, float out[4]);
void StoreShopCartGetPhonePrices2(const StoreShopCart *cart, float out[4]);
float StoreShopCartGetRegularPrice(const StoreShopCart *cart, float price);
// The price one line shows: one unit, discounted by the promotion rule.
StorePriceRecord StoreShopCartGetLinePrice(const StoreShopCart *cart, u32 item);

void StoreShopCartAdd(StoreShopCart *cart, u32 item);
void StoreShopCartRemove(StoreShopCart *cart, u32 item);
void StoreShopCartSetQuantity(StoreShopCart *cart, u32 item, u32 quantity);
void StoreShopCartClear(StoreShopCart *cart);
void StoreShopCartApplyLocale(StoreShopCart *cart);
void StoreShopCartSelectPhoneItem(StoreShopCart *cart, u32 item);
void StoreShopCartApplyPriceList(StoreShopCart *cart, const StorePriceListReply *reply);
void StoreShopCartSetKeepMode(StoreShopCart *cart, const StorePurchaseReply *reply);

// ---- The store's broadcast messages.

enum : u32 {
    STORE_MSG_CART_ITEM_ADDED = 0x20000000,       // item
    STORE_MSG_CATEGORY_CHANGED = 0x20000001,      // category
    STORE_MSG_PURCHASE_RESULT = 0x20000002,       // 1 success, 0 failure
    STORE_MSG_CATALOG_RESET = 0x20000003,         // none
    STORE_MSG_GET_SHOP_CART = 0x20000004,         // out: StoreShopCart *
    STORE_MSG_GET_CATEGORY = 0x20000005,          // out: category
    STORE_MSG_FILE_READY = 0x20000006,            // file id
    STORE_MSG_SHOW_ITEM = 0x20000007,             // item
    STORE_MSG_PHONE_ITEM_SELECTED = 0x20000008,   // item
    STORE_MSG_PURCHASE_STARTED = 0x20000009,      // none
    STORE_MSG_CART_ITEM_REMOVED = 0x2000000a,     // item, or -1 after a clear
    STORE_MSG_CART_QUANTITY_CHANGED = 0x2000000b, // StoreCartQuantity
    STORE_MSG_SELECT_CATEGORY = 0x2000000c,       // category
    STORE_MSG_SHOW_PROMO = 0x2000000d,            // none
    STORE_MSG_ITEM_REPLACED = 0x2000000e,         // StoreItemReplaced
    STORE_MSG_LOCALE_APPLIED = 0x2000000f,        // none
    STORE_MSG_LINK_PAGE_SHOWN = 0x20000010,       // none
};
// The data of the messages with one word points at a u32.
struct StoreCartQuantity {
    u32 item;
    u32 quantity;
};
struct StoreItemReplaced {
    u32 oldItem;
    u32 newItem;
};

// ---- The store window.

enum StoreState : i32 {
    STORE_STATE_CHECKOUT = 0,
    STORE_STATE_CONFIRM = 1,
    STORE_STATE_CREATE_LOGIN = 2,
    STORE_STATE_CREATE_NEW = 3,
    STORE_STATE_LINK_CHOICE = 4,
    STORE_STATE_LINK_LOGIN = 5,
    STORE_STATE_PHONE_PAYMENT = 6,
    STORE_STATE_PROMO = 7,
    STORE_STATE_START_PAGE = 8,
    STORE_STATE_STORE_START = 9,
    STORE_STATE_STORE_LAST = 10,
};
constexpr u32 STORE_STATES = 11;
constexpr i32 STORE_NEXT_READY = 11; // the next link that lets the forward button send the request

// Child codes of the store window.
enum StoreChild : u32 {
    STORE_CHILD_BTN_CANCEL = 0,
    STORE_CHILD_BTN_NEXT = 1,
    STORE_CHILD_BTN_PREV = 2,
    STORE_CHILD_BTN_SHOP_PREV = 3,
    STORE_CHILD_CATEGORIES = 4,
    STORE_CHILD_CHECKOUT = 5,
    STORE_CHILD_CHECKOUT_NEXT = 6,
    STORE_CHILD_CONFIRM = 7,
    STORE_CHILD_CREATE_LOGIN = 8,
    STORE_CHILD_CREATE_NEW = 9,
    STORE_CHILD_NEW_NEXT = 10,
    STORE_CHILD_LINK_EXISTING = 11,
    STORE_CHILD_LOGIN_NEXT = 12,
    STORE_CHILD_LOGO = 13,
    STORE_CHILD_PHONE_PAYMENT = 14,
    STORE_CHILD_PROMO = 15,
    STORE_CHILD_NAV_BAR = 16,
    STORE_CHILD_START_PAGE = 17,
    STORE_CHILD_STORE = 18,
    STORE_CHILD_TOP_BAR = 19,
    STORE_CHILD_WARNING = 20,
    STORE_CHILD_TABLE_ROWS = 21,
    STORE_CHILD_LEAVE_QUESTION = 22,
    STORE_CHILD_PURCHASE_WAIT = 23,
    STORE_CHILD_ACCOUNT_WAIT = 24,
    STORE_CHILD_NET_WAIT = 25,
    STORE_CHILD_TIMEOUT_NOTICE = 26,
    STORE_CHILD_ERROR_ACCOUNT = 27,
    STORE_CHILD_ERROR_PRICE_LIST = 28,
    STORE_CHILD_ERROR_PURCHASE = 29,
    STORE_CHILD_ERROR_OPEN_11 = 30,
    STORE_CHILD_ERROR_PHONE = 31,
};

// Notifications of the store's pages to the window (beyond a button's click, 6).
constexpr u32 STORE_NOTIFY_CLICK = 6;
constexpr u32 STORE_NOTIFY_MORE = 7;
constexpr u32 STORE_NAVBAR_NOTIFY_CHECKOUT = 70;
constexpr u32 STORE_NAVBAR_NOTIFY_LEAVE = 71;
// Class messages the window sends to its pages.
constexpr u32 STORE_PAGE_MSG_70 = 70;
constexpr u32 STORE_PAGE_MSG_71 = 71;
constexpr u32 STORE_NAVBAR_MSG_CART_RECT = 71;
constexpr u32 STORE_NAVBAR_MSG_CART_EMPTIED = 72;
constexpr u32 STORE_NAVBAR_MSG_CHECKOUT_ENABLE = 73;

// The create parameter the Game frame passes: three words.
struct StoreOpenParams {
    u32 openValue;   // sent with every open request
    u32 promoFlags;  // the shop cart's promotion flags
    u32 showPromo;   // 1: the promotion page once after the first price list
};

// The errors a reply the store refuses carries into its error frame.
constexpr u32 STORE_ERROR_BAD_REPLY = 10;
// Open errors the window treats apart.
constexpr u32 STORE_ERROR_NO_ACCOUNT = 176;
constexpr u32 STORE_ERROR_OPEN_11 = 11;

i32 StoreProc(const FrameMsgHdr &hdr, void *data, void *out);
// Fills the Game frame's store seam with StoreProc.
void StoreRegister();

// What tests read of a live store window.
struct StoreWindowView {
    i32 state;
    i32 next;
    i32 prev;
    u32 linkStatus;
    u32 themeItem;
    u32 model;       // the background model whose weight target is 1
    float colour[3]; // the colour smoother's target
    const StoreShopCart *cart;
    // The background as the next draw makes it: the clear colour (ARGB), each model's opacity (0-255, the
    // model's weight), which models loaded and whether the quad exists.
    u32 clearColour;
    u32 modelAlpha[5];
    u32 modelsLoaded; // bit k: model k
    bool hasQuad;
};
bool StoreWindowGetView(u32 frameId, StoreWindowView *view);
