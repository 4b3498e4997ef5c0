// What the store's own files share: the records the window fills from its pages before a request, the
// small child procedures of the window, the pages and their widgets.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/net/cli/gcevent.h"
#include "engine/gr/grmaterial.h"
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
    void (*subtotal)(u32 count, const u32 *productIds, const u32 *quantities);
    // The phone road: the terms of an option (product code, 1 for option 0 and 0 for option 1) and the
    // purchase (product code, the same flag, 1, phone number).
    void (*phoneStatus)(u32 productCode, u32 option);
    void (*phonePurchase)(u32 productCode, u32 option, u32 one, const wchar *phoneNumber);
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
constexpr u32 STORE_ACCOUNT_STRINGS = 16, STORE_ACCOUNT_CHARS = 256;
struct StoreNewAccountRecord {
    u32 values[5];
    wchar strings[STORE_ACCOUNT_STRINGS][STORE_ACCOUNT_CHARS];
};
// The login of an existing payment account.
struct StoreLoginRecord {
    wchar name[STORE_RECORD_CHARS];
    wchar password[STORE_RECORD_CHARS];
};
void StoreOrderFromCart(const StoreShopCart *cart, StoreOrderRecord *order);
// Records that held payment or login data are wiped once the request holds its own copy.
void StoreOrderWipe(StoreOrderRecord *order);
void StoreAccountWipe(StoreNewAccountRecord *account);
void StoreLoginWipe(StoreLoginRecord *login);
// The requests that carry those records: each hands its record to the request and wipes it on return.
void StoreQueueOrder(StoreOrderRecord *order);
void StoreQueueNewAccount(StoreNewAccountRecord *account);
void StoreQueueLogin(StoreLoginRecord *login);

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
// The store's line picture: one small image stretched over the frame.
i32 StoreLinePictureProc(const FrameMsgHdr &hdr, void *data, void *out);
// Lets the mouse through a frame (pictures and texts laid over a clickable one).
void StoreIgnoreMouse(u32 frameId);

// ---- Pictures.

// A one-layer interface material of a picture file (greyed: dimmed and desaturated); null when the file
// cannot be read. The caller closes it.
HGrMaterial StoreMaterialFromFile(const wchar *path, bool greyed);
// The fly-to-cart picture's create record: the picture's file, where and how large it starts, where it
// ends (a point) and the side of the square it ends as (endW is not read).
struct StoreFlyRecord {
    u32 fileId;
    float startX, startY, startW, startH;
    float endX, endY, endW, endSize;
};
i32 StoreFlyImageProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 STORE_FLY_MSG_GET_PROGRESS = 90; // out: float, 0 at the start .. 1 in the cart

// ---- Catalogue, item list and tiles, details, skill list, confirmation.

i32 StoreConfirmProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreCatalogProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreItemListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreItemListHeaderProc(const FrameMsgHdr &hdr, void *data, void *out);
// The item tile (create parameter the item). Styles: 0x2000 a section tile (picture above the name, no line,
// no selection marker), 0x4000 the wide picture.
i32 StoreItemTileProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreDetailsPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreSkillListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreSkillListSectionProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreSkillPairRowProc(const FrameMsgHdr &hdr, void *data, void *out);
enum : u32 {
    STORE_TILE_MSG_GET_ITEM = 70,     // out: u32 item
    STORE_TILE_MSG_HIGHLIGHT = 71,    // data: the highlighted item
    STORE_LIST_HEADER_MSG_SET = 70,   // data: a category, or 2 to hide
    STORE_SKILL_LIST_MSG_FILL = 70,   // data: item; out: u32[2] core and chapter counts
    STORE_SKILL_ROW_MSG_SET = 70,     // data: StoreSkillEntry[2]
    STORE_SKILL_ROW_MSG_GET = 91,     // out: u32[4] {skill, icon ready} per column (tests)
    STORE_LIST_MSG_GET_VIEW = 92,     // out: StoreItemListView (tests)
    STORE_DETAILS_MSG_GET_ITEM = 93,  // out: i32 (tests)
    STORE_CATALOG_MSG_GET_VIEW = 94,  // out: StoreCatalogView (tests)
};
// The list's order of an item (99 beyond the table) and the part of its 256 x 256 picture a tile shows.
u32 StoreItemSortKey(u32 item);
FrameVec2 StoreTilePictureArea(u32 item);
// A skill list entry and the key its decoded name comes back with (asserts its three limits).
struct StoreSkillEntry {
    u32 chapter;
    wchar name[128];
    u32 profession;
    u32 skillId;
};
static_assert(sizeof(StoreSkillEntry) == 268);
u32 StoreSkillNameKey(u32 chapter, u32 profession, u32 skillId);
struct StoreItemListView {
    float slide, target;
    u32 category, highlighted, rebuilds;
};
struct StoreCatalogView {
    u32 currentView, category;
    i32 item;
    float listSlide, listTarget;
    float viewTargets[2];
};

// The window's shop cart, as every page asks for it (null without a store window).
inline StoreShopCart *StoreGetCart() {
    StoreShopCart *cart = nullptr;
    FrameBroadcastMessage(STORE_MSG_GET_SHOP_CART, nullptr, &cart);
    return cart;
}

// ---- Form pages.

// Two-letter codes travel in list values: first character in the low half.
u32 StoreCodeValue(const wchar *code);
void StoreCodeText(u32 value, wchar out[3]);
// The lists' order: "__", "CA", "FR", "DE", "IT", "ES", "GB", "US" first, the rest by name ignoring case.
i32 StoreCodeSortFunc(const wchar *textA, u32 valueA, const wchar *textB, u32 valueB);
void StoreFillCountries(u32 list);
void StoreFillStates(u32 list);
// Fills both lists in the current language and selects the kept codes again (entry 1 where a code is not
// found; with none kept the country list takes entry 0 and the state list entry 1); keeps the selected codes.
void StoreFillCodeLists(u32 countries, u32 states, u32 *country, u32 *state);
i32 StoreDropListFind(u32 list, u32 value);
u32 StoreDropListValue(u32 list);
// A labelled edit with the store's filter and its limit of characters.
u32 StoreFormEdit(u32 parent, u32 code, u32 frameStyles, u32 editStyles, u32 caption, u32 limit);
u32 StoreFormLabel(u32 parent, u32 code, u32 styles, u32 text);
// A text label (or a marked-up text) in the store's ordinary text colour.
u32 StoreText(u32 parent, u32 styles, u32 code, const TextCoded *text, bool multiLine);
u32 StoreFormDropList(u32 parent, u32 code, u32 styles);
u32 StoreFormTextLength(u32 parent, u32 code);
void StoreFormGetText(u32 parent, u32 code, wchar *buffer, u32 chars);
void StoreFormSetText(u32 parent, u32 code, const wchar *text);
// One row of a form: a label (child code + 1, 0 none) in the label column and up to four fields beside it;
// keepHeight reserves that height even while the row is hidden.
struct StoreFormRow {
    u32 label;
    u32 fields[4];
    u32 count;
    float keepHeight;
};
// Stacks the rows from the top of c with half-line gaps; answers the height used.
float StoreFormStack(u32 parent, const StoreFormRow *rows, u32 count, const FrameRect &c, bool place);

// The checkout page and its forms.
i32 StoreCheckoutProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreCardFormProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreAddressFormProc(const FrameMsgHdr &hdr, void *data, void *out);
// The checkout page's validity bits.
constexpr u32 STORE_CHECKOUT_ADDRESS = 1, STORE_CHECKOUT_CARD = 2, STORE_CHECKOUT_SUBTOTAL = 4,
              STORE_CHECKOUT_CART = 8, STORE_CHECKOUT_ALL = 15;
constexpr u32 STORE_CHECKOUT_MSG_GET_BITS = 95; // out: u32 (tests)
constexpr u32 NET_SHOP_CARDS = 14;              // card options of a subtotal reply, at most 13 used
// A card form's fields as validation reads them.
struct StoreCardInput {
    bool selected;
    u32 type;
    u32 nameChars, numberChars, codeChars;
    u32 field3Chars, field4Chars, field5Chars;
    bool noStartDate; // the check box of type 8
    u32 startMonth, startYear, expiryMonth, expiryYear;
};
bool StoreCardIsValid(const StoreCardInput &card);
// The subtotal reply's soundness: whole layout, currency and option count within their limits.
bool StoreSubtotalIsSound(const void *bytes, u32 count);
// Puts the edit of a labelled edit into secret mode (card, code, address, password, answer).
void StoreFormMakeSecret(u32 parent, u32 code);
constexpr u32 STORE_CARD_MSG_GET = 96; // the card form's own record
// Today's local date; tests set another (a zero year returns to the clock).
struct StoreDate {
    u32 year, month, day;
};
StoreDate StoreToday();
void StoreSetToday(const StoreDate &date);

// The payment account pages.
i32 StoreLinkProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreCreateNewProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StoreCreateLoginProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 STORE_ACCOUNT_MSG_GET_BITS = 97; // out: u32 validity bits (tests)
// The new-account record: its values and texts in the order the account request takes them.
enum : u32 { STORE_ACCOUNT_YEAR = 0, STORE_ACCOUNT_MONTH, STORE_ACCOUNT_DAY, STORE_ACCOUNT_OPTION1, STORE_ACCOUNT_OPTION2 };
enum : u32 {
    STORE_ACCOUNT_LOGIN = 0, STORE_ACCOUNT_PASSWORD, STORE_ACCOUNT_QUESTION, STORE_ACCOUNT_ANSWER, STORE_ACCOUNT_FIRST,
    STORE_ACCOUNT_LAST, STORE_ACCOUNT_LINE1, STORE_ACCOUNT_LINE2, STORE_ACCOUNT_CITY, STORE_ACCOUNT_STATE,
    STORE_ACCOUNT_OTHER_STATE, STORE_ACCOUNT_COUNTRY, STORE_ACCOUNT_OTHER_COUNTRY, STORE_ACCOUNT_POSTAL,
    STORE_ACCOUNT_PHONE, STORE_ACCOUNT_EMAIL,
};
// The rules of the pages: whole years of age on a day; the phone text's allowed characters (kept in
// place) and its digits; a login name; a password and its repetition (compared exactly).
u32 StoreAgeOn(const StoreDate &today, const StoreDate &birth);
u32 StorePhoneDigits(wchar *text);
bool StoreLoginNameIsValid(const wchar *name);
bool StorePasswordIsValid(const wchar *password, const wchar *repeat);
// Zeroes bytes that held payment or login data.
void StoreWipe(void *data, size_t bytes);

// The phone payment page, its option and input panels and the terms window.
i32 StorePhoneProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StorePhoneOptionProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StorePhoneInputProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 StorePhoneTermsProc(const FrameMsgHdr &hdr, void *data, void *out);
// What the input panel shows of its option: the phone item and its price record.
struct StorePhonePrice {
    u32 item;
    StorePriceRecord price;
};
constexpr u32 STORE_PHONE_INPUT_MSG_PRICE = 72;
constexpr u32 STORE_PHONE_MSG_GET_VIEW = 98; // out: StorePhoneView (tests)
struct StorePhoneView {
    u32 currentItem, selected;
};
// The phone terms reply: whole layout, currency below 4 and country "GB" or "DE" (a refusal passes on).
bool StorePhoneStatusIsSound(const void *bytes, u32 count);
// Provider pages: the tariff of a phone item (-1 off the list) and the page of a kind for an option and
// country variant (0 "GB", 1 "DE"), on the provider host setting TN_HOST_PHONEPAY; false when there is
// none.
enum : u32 { STORE_PROVIDER_TERMS = 0, STORE_PROVIDER_PRIVACY = 1, STORE_PROVIDER_SUPPORT = 2, STORE_PROVIDER_KINDS = 3 };
i32 StorePhoneTariff(u32 item);
bool StorePhoneProviderUrl(u32 kind, u32 option, u32 variant, u32 item, char *url, u32 chars);

// The promotion page and the text of its label child (5-16) in a currency.
i32 StorePromoProc(const FrameMsgHdr &hdr, void *data, void *out);
u32 StorePromoText(u32 child, u32 currency);
