// The store's catalogue: product codes, the three price tables a price list fills, the price texts and the
// price label, the store file cache and the click sound.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "engine/controls/ctltextml.h"
#include "game/download/dnapi.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/game/store/stapi.h"
#include "game/ui/uiapi.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Text ids of the price texts.
constexpr u32 TEXT_PRICE_SEPARATOR = 2;
constexpr u32 TEXT_AMOUNT_OTHER = 33142;
constexpr u32 TEXT_AMOUNT_EURO = 34889;
constexpr u32 TEXT_AMOUNT_POUND = 34891;
constexpr u32 TEXT_STRUCK_PRICE = 78936;
constexpr u32 SOUND_STORE_CLICK = 175328;

// Regular prices and the two phone price sets by item and currency.
float s_regular[STORE_ITEMS][NET_SHOP_CURS];
// Indexed like s_regular. StoreShopCartApplyPriceList fills the three tables together; the two
// phone tables are read for the cart's phoneItem.
float s_phone1[STORE_ITEMS][NET_SHOP_CURS];
float s_phone2[STORE_ITEMS][NET_SHOP_CURS];

// A price from the server: anything not finite reads 0.
float Price(float value) {
    // A NaN would make later comparisons and sums meaningless, so it is stopped before it reaches
    // the tables.
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

// Maps an item to the code that price lists use for it. Several items can share a code, for
// example 0 to 5 all give 1, so the mapping cannot be reversed to a single item. Items from 100 up
// give STORE_PRODUCT_NONE.
u32 StoreItemGetProductCode(u32 item) {
    if (item <= 5) return 1;
    if (item == 6) return 15;
    if (item <= 12) return 2;
    switch (item) {
    case 13: return 16;
    case 14: return 13;
    case 15: return 17;
    case 16: return 23;
    case 17: return 21;
    case 18: return 32;
    default: break;
    }
    // Here the codes run in step with the items: 19 gives 3, 21 gives 5 and 28 gives 12.
    if (item >= 19 && item <= 28) return 3 + (item - 19);
    if (item == 29) return 14;
    if (item == 30) return 22;
    // In the next three ranges six items in a row share one code.
    if (item >= 31 && item <= 36) return 18;
    if (item >= 37 && item <= 42) return 19;
    if (item >= 43 && item <= 48) return 20;
    if (item >= 49 && item <= 55) return 24 + (item - 49);
    switch (item) {
    case 56: return 33;
    case 57: return 35;
    case 58: return 38;
    case 59: return 39;
    case 60: return 36;
    case 61: return 37;
    case 62: return 41;
    case 63: return 40;
    default: break;
    }
    if (item >= 64 && item <= 70) return 42 + (item - 64);
    // These two run against the item order, so they cannot be folded into the range before or
    // after.
    if (item == 71) return 50;
    if (item == 72) return 49;
    if (item >= 73 && item <= 79) return 51 + (item - 73);
    switch (item) {
    case 80: return 59;
    case 81: return 61;
    case 82: return 62;
    case 83: return 64;
    case 84: return 58;
    case 85: return 60;
    case 86: return 63;
    default: break;
    }
    if (item >= 87 && item <= 95) return 65 + (item - 87);
    switch (item) {
    case 96: return 75;
    case 97: return 74;
    case 98: return 76;
    case 99: return 77;
    default: return STORE_PRODUCT_NONE;
    }
}

// The category field packs two values: the low byte is the category and the next byte is the
// largest quantity. For example, 0x0A01 means category 1 and at most 10.
u32 StoreItemGetCategory(u32 item) {
    return ConstStoreGet(item)->category & 0xFF;
}

u32 StoreItemGetMaxQuantity(u32 item) {
    return ConstStoreGet(item)->category >> 8 & 0xFF;
}

u32 StoreGetLocale() {
    return ConstStoreGetLocale(GcGetHomeTerritory(), TextGetLanguage());
}

bool StoreItemIsForLocale(u32 item, u32 locale) {
    // A row locale of 0 means the item is offered in every locale.
    const u32 rowLocale = ConstStoreGet(item)->value;
    return rowLocale == 0 || rowLocale == locale;
}

// Copies one price per currency, so the result is indexed by currency. The item must be a valid
// table index.
void StorePriceGet(u32 item, float out[4]) {
    ASSERT(item < STORE_ITEMS);
    memcpy(out, s_regular[item], sizeof(s_regular[item]));
}

void StorePriceGetHalf(u32 item, float out[4]) {
    StorePriceGet(item, out);
    for (u32 k = 0; k < NET_SHOP_CURS; ++k) out[k] *= 0.5f;
}

void StorePriceTablesClear() {
    memset(s_regular, 0, sizeof(s_regular));
    memset(s_phone1, 0, sizeof(s_phone1));
    memset(s_phone2, 0, sizeof(s_phone2));
}

// Has to pass before the bytes are used as a StorePriceListReply. The size is tested before the
// header is read, and the header is copied out so that the bytes need no particular alignment. The
// three limits are the ones StoreShopCartApplyPriceList asserts.
bool StorePriceListIsSound(const void *bytes, u32 count) {
    if (!bytes || count < sizeof(StorePriceListReply)) return false;
    u32 head[4];
    memcpy(head, bytes, sizeof(head));
    // The last word is a count and not an index, so it may equal NET_SHOP_ITEMS.
    return head[1] < NET_SHOP_CURS && head[2] < NET_SHOP_DISCOUNTS && head[3] <= NET_SHOP_ITEMS;
}

bool StorePurchaseReplyIsSound(const void *bytes, u32 count) {
    if (!bytes || count < sizeof(StorePurchaseReply)) return false;
    u32 currency;
    // The currency is picked out by its offset and copied, so the raw bytes are not read through a
    // struct pointer.
    memcpy(&currency, (const u8 *)bytes + offsetof(StorePurchaseReply, currency), sizeof(currency));
    return currency < NET_SHOP_CURS;
}

void StoreShopCartApplyPriceList(StoreShopCart *cart, const StorePriceListReply *reply) {
    ASSERT(reply->count <= NET_SHOP_ITEMS && reply->currency < NET_SHOP_CURS &&
           reply->discount < NET_SHOP_DISCOUNTS);
    cart->currency = reply->currency;
    // Items that the new list does not mention end up with a regular price of 0.
    memset(s_regular, 0, sizeof(s_regular));
    for (u32 slot = 0; slot < reply->count; ++slot) {
        for (u32 item = 0; item < STORE_ITEMS; ++item) {
            // The search goes on after a match because items share codes: a slot with code 1 fills
            // items 0 to 5.
            if (StoreItemGetProductCode(item) != reply->codes[slot]) continue;
            for (u32 k = 0; k < NET_SHOP_CURS; ++k) {
                // The reply is ordered by currency and then slot, the tables by item and then
                // currency, so the indexes change places here.
                s_regular[item][k] = Price(reply->regular[k][slot]);
                s_phone1[item][k] = Price(reply->phone1[k][slot]);
                s_phone2[item][k] = Price(reply->phone2[k][slot]);
            }
        }
    }
    cart->discount = reply->discount;
}

void StoreShopCartSetKeepMode(StoreShopCart *cart, const StorePurchaseReply *reply) {
    // This can switch the flag on but does not switch it off.
    if (reply->amounts[2] > 0.0f) cart->keepDiscount = 1;
}

// The prices are those of the item in cart->phoneItem, one per currency; that index must be valid
// before the call.
void StoreShopCartGetPhonePrices1(const StoreShopCart *cart, float out[4]) {
    ASSERT(cart->phoneItem < STORE_ITEMS);
    memcpy(out, s_phone1[cart->phoneItem], sizeof(s_phone1[0]));
}

void StoreShopCartGetPhonePrices2(const StoreShopCart *cart, float out[4]) {
    ASSERT(cart->phoneItem < STORE_ITEMS);
    memcpy(out, s_phone2[cart->phoneItem], sizeof(s_phone2[0]));
}

// Returns 0 when there is nothing to strike out, which StoreFormatPrice takes as a plain price.
// The same number can mean different things: 4.49 gives 8.99 in euro and 5.99 in pounds. The f
// suffixes matter, because comparing with a double 4.49 would not match.
float StoreShopCartGetRegularPrice(const StoreShopCart *cart, float price) {
    // Exact comparisons on the 32-bit values: only the listed sale prices have a struck regular price.
    switch (cart->currency) {
    case STORE_CURRENCY_EURO:
        if (price == 4.49f || price == 6.74f) return 8.99f;
        return 0.0f;
    case STORE_CURRENCY_POUND:
        if (price == 2.99f || price == 4.49f) return 5.99f;
        return 0.0f;
    case STORE_CURRENCY_NONE:
    case STORE_CURRENCY_DOLLAR:
        if (price == 4.95f) return 9.95f;
        if (price == 4.99f || price == 7.49f) return 9.99f;
        return 0.0f;
    default: return 0.0f;
    }
}

// ---- Price texts

namespace {

void PrintAmount(float amount, wchar *buffer, u32 chars) {
    char narrow[128];
    snprintf(narrow, sizeof(narrow), "%.2f", (double)amount);
    u32 k = 0;
    // Stops one short of the buffer size to keep room for the terminator, so chars must be at
    // least 1.
    for (; narrow[k] && k + 1 < chars; ++k) buffer[k] = (wchar)(u8)narrow[k];
    buffer[k] = 0;
}

} // namespace

const TextCoded *StoreFormatAmount(u32 currency, float amount) {
    wchar buffer[128];
    PrintAmount(amount, buffer, 128);
    // Euro amounts use a decimal comma, so 8.99 becomes "8,99". The change is made before the text
    // is encoded.
    if (currency == STORE_CURRENCY_EURO)
        for (wchar *c = buffer; *c; ++c)
            if (*c == u'.') *c = u',';
    const u32 id = currency == STORE_CURRENCY_EURO    ? TEXT_AMOUNT_EURO
                   : currency == STORE_CURRENCY_POUND ? TEXT_AMOUNT_POUND
                                                      : TEXT_AMOUNT_OTHER;
    return TextEncode(id, {TextParamText(TEXT_PARAM_STR1, buffer)});
}

const TextCoded *StoreFormatPrice(const StorePriceRecord &price) {
    if (price.currency != STORE_CURRENCY_NONE) {
        // An unknown currency shows an amount of 0 and does not index past the price array.
        const float current = price.currency < NET_SHOP_CURS ? price.prices[price.currency] : 0.0f;
        const TextCoded *amount = StoreFormatAmount(price.currency, current);
        // The struck text takes the regular amount first and the current one second. A euro price
        // of 4.49 with a regular price of 8.99 passes "8,99" and then "4,49".
        if (price.regular > 0.0f)
            return TextEncode(TEXT_STRUCK_PRICE,
                              {TextParamCoded(TEXT_PARAM_CODED1, StoreFormatAmount(price.currency, price.regular)),
                               TextParamCoded(TEXT_PARAM_CODED1 + 1, amount)});
        return amount;
    }
    // No currency chosen: the euro amount, the separator and the pound amount (its decimal point kept).
    const TextCoded *euro = StoreFormatAmount(STORE_CURRENCY_EURO, price.prices[STORE_CURRENCY_EURO]);
    wchar pound[128];
    PrintAmount(price.prices[STORE_CURRENCY_POUND], pound, 128);
    const TextCoded *text = TextConcatId(euro, TEXT_PRICE_SEPARATOR);
    return TextConcatEncode(text, TEXT_AMOUNT_POUND, {TextParamText(TEXT_PARAM_STR1, pound)});
}

// Extends the CtlTextMlProc control, named as its base class below, with one message that takes a
// price record.
i32 StorePriceLabelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = CtlTextMlProc;
        *base.baseCreateParam = nullptr;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The base must create its text control before any text can be set on it.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        // The create parameter is a pointer to a record and data points at that parameter, hence
        // the double indirection. A null parameter leaves the label without a price until
        // STORE_PRICE_LABEL_MSG_SET arrives, which is how the cart rows use it.
        const auto *price = data ? *(const StorePriceRecord *const *)data : nullptr;
        if (price) CtlTextMlSetCodedText(hdr.frameId, StoreFormatPrice(*price));
        return result;
    }
    case STORE_PRICE_LABEL_MSG_SET:
        // The label's own message: the text control underneath never sees it.
        if (data) CtlTextMlSetCodedText(hdr.frameId, StoreFormatPrice(*(const StorePriceRecord *)data));
        return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Store file cache

namespace {

// One entry per requested file. It starts with no handle and not ready, gets a handle once the
// file opens, and is then marked ready for good; a ready entry may have no handle again.
struct StoreFileEntry {
    u32 fileId; // the hash key: first word
    HFile file;
    u32 ready;
    THashLink link;
};

struct StoreFileCache {
    // The table links entries through a member inside them, so it needs that member's offset
    // before its first use.
    StoreFileCache() { table.SetLinkOffset((i32)offsetof(StoreFileEntry, link)); }
    THash<StoreFileEntry, HashKeyU32> table;
};

StoreFileCache &Cache() {
    static StoreFileCache s_cache;
    return s_cache;
}

// Counts requests made, not downloads finished. Clearing the cache does not reset it.
u32 s_downloads = 0;

// Steps 2-6 of a request: the entry (made with one download request when new), then readiness.
bool RequestEntry(u32 fileId, bool closeWhenReady) {
    StoreFileEntry *entry = Cache().table.Find(fileId);
    if (!entry) {
        // Asked for once, when the entry is new, so callers can poll the same file repeatedly
        // without starting more downloads.
        DownloadRequest(1, &fileId, 0x10);
        ++s_downloads;
        entry = NEW(StoreFileEntry){fileId, nullptr, 0, {}};
        Cache().table.Add(entry, HashU32(fileId));
    }
    // Leaving here means the ready message goes out once per entry. It also means that a later
    // call with closeWhenReady does not close a handle that was kept open.
    if (entry->ready) return true;
    if (!entry->file) {
        entry->file = FileOpenById(fileId, 1, nullptr);
        // The entry stays in the table without a handle, so the next call tries to open the file
        // again.
        if (!entry->file) return false;
    }
    if (!FileIsReady(entry->file)) return false;
    // Set before the broadcast, so a receiver that asks for the same file at once gets true and
    // causes no second broadcast.
    entry->ready = 1;
    u32 id = fileId;
    FrameBroadcastMessage(STORE_MSG_FILE_READY, &id, nullptr);
    if (closeWhenReady) {
        HandleClose(entry->file);
        entry->file = nullptr;
    }
    return true;
}

} // namespace

bool StoreFileRequest(u32 fileId, bool closeWhenReady) {
    // Id 0 stands for no file and must not create an entry.
    if (!fileId) return false;
    return RequestEntry(fileId, closeWhenReady);
}

// More than a query: the first call for a file creates its entry and requests the download, and
// later calls move it on until it is ready.
bool StoreFileIsReady(u32 fileId) {
    return StoreFileRequest(fileId, true);
}

void StoreFilePrefetchCategory(const ConstStoreCategory *category) {
    const u32 locale = StoreGetLocale();
    for (const ConstStoreItem *const *row = category->first; row != category->end; ++row) {
        // Same rule as StoreItemIsForLocale, with the locale looked up once for the whole
        // category.
        if ((*row)->value != 0 && (*row)->value != locale) continue;
        // The results are ignored, since this just gets the downloads going. Handles are kept open
        // until StoreFileCacheClear.
        for (u32 file : (*row)->files)
            if (file) RequestEntry(file, false);
    }
}

void StoreFileCacheClear() {
    while (StoreFileEntry *entry = Cache().table.Head()) {
        HandleCloseSafe(entry->file);
        // The link lives inside the entry, so the entry must leave the table before it is deleted.
        // Afterwards a request for the same file starts again with a new entry, a new download
        // request and a new ready message.
        Cache().table.Unlink(entry);
        delete entry;
    }
}

u32 StoreFileDownloadCount() {
    return s_downloads;
}

void StorePlayClickSound() {
    UiSoundCreate(SOUND_STORE_CLICK, nullptr);
}
