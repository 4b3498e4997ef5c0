// The market lists the server fills in two steps, and the texts of the books' pages.
#include "base/core/heap.h"
#include "base/rtl/time.h"
#include "game/const/constitem.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliint.h"

#include <new>

using namespace ItemClient;

// Holds market lists that arrive entry by entry and the page texts of books. ItemMarketAddEntry
// gathers entries in one pending list in the context, turning each age into a start time (age 60
// at second 1000 gives 940), and ItemMarketCommitList then moves the batch into the list it names.
// Book texts are stored by book row and column and read back by ItemCliGetBookPage through the
// item's book word. Readers get pointers into this storage, not copies.
void ItemMarketAddEntry(u32 itemId, u32 a, u32 b, u32 ageSeconds) {
    ItemCliGetContext()->marketPending.Add({itemId, a, b, TimeGetSeconds() - ageSeconds});
}

// Replaces the list's old entries with the pending ones and leaves the pending list empty for the
// next batch. An empty batch gives an empty list, still broadcast.
void ItemMarketCommitList(u32 list, u32 value) {
    ItemCliContext *ctx = ItemCliGetContext();
    if (list >= ITEM_MARKET_LISTS) {
        ItemCliLogFault("market list %u", list);
        return;
    }
    MarketList *&slot = ctx->market[list];
    if (!slot) slot = new (ALLOC(sizeof(MarketList))) MarketList();
    slot->entries.Clear();
    if (ctx->marketPending.Count()) {
        slot->entries.AddCount(ctx->marketPending.Ptr(), ctx->marketPending.Count());
        ctx->marketPending.Clear();
    }
    slot->value = value;
    ItemCliBroadcast(UI_MSG_ITEM_MARKET_F3, {list});
}

void ItemMarketRemoveItem(u32 itemId) {
    ItemCliContext *ctx = ItemCliGetContext();
    for (u32 i = 0; i < ITEM_MARKET_LISTS; ++i) {
        MarketList *list = ctx->market[i];
        if (!list) continue;
        for (u32 e = 0; e < list->entries.Count(); ++e) {
            if (list->entries[e].itemId != itemId) continue;
            // The last entry fills the hole, so the order is not kept. At most one entry per list
            // is taken out.
            list->entries[e] = list->entries[list->entries.Count() - 1];
            list->entries.SetCount(list->entries.Count() - 1);
            ItemCliBroadcast(UI_MSG_ITEM_MARKET_F3, {i});
            break;
        }
    }
}

void ItemMarketClear() {
    ItemCliContext *ctx = ItemCliGetContext();
    for (u32 i = 0; i < ITEM_MARKET_LISTS; ++i) {
        MarketList *list = ctx->market[i];
        if (!list) continue;
        // The slot is nulled before the broadcast so that a handler asking for the list finds it
        // empty.
        ctx->market[i] = nullptr;
        list->~MarketList();
        FREE(list);
        ItemCliBroadcast(UI_MSG_ITEM_MARKET_F3, {i});
    }
    ctx->marketPending.Clear();
}

const ItemMarketEntry *ItemCliMarketGetList(u32 list, u32 *count, u32 *value) {
    const MarketList *slot = list < ITEM_MARKET_LISTS ? ItemCliGetContext()->market[list] : nullptr;
    *count = slot ? slot->entries.Count() : 0;
    *value = slot ? slot->value : 0;
    return slot && slot->entries.Count() ? slot->entries.Ptr() : nullptr;
}

void ItemBookTextSet(u32 row, u32 column, const wchar *const texts[ITEM_BOOK_TEXTS]) {
    ItemCliContext *ctx = ItemCliGetContext();
    if (row >= ITEM_BOOKS) {
        ItemCliLogFault("book text row %u", row);
        return;
    }
    TArray<BookRow *> &rows = ctx->bookTexts;
    // Row 3 with one row present adds three nulls. Rows stay below ITEM_BOOKS, which lets
    // ItemCliGetBookPage catch the no-book answer ITEM_BOOKS with its count check.
    for (u32 i = rows.Count(); i <= row; ++i) rows.Add(nullptr);
    if (!rows[row]) rows[row] = new (ALLOC(sizeof(BookRow))) BookRow();
    TArray<BookCell> &cells = rows[row]->cells;
    while (cells.Count() <= column) cells.Add(BookCell{});
    // Old texts are freed and the new ones copied, so a cell can be set again; pointers that
    // ItemCliGetBookPage gave out for this cell then go bad.
    for (u32 i = 0; i < ITEM_BOOK_TEXTS; ++i) {
        FREE(cells[column].texts[i]);
        cells[column].texts[i] = ItemCliStrDup(texts[i]);
    }
}

void ItemBookTextsFree(ItemCliContext *ctx) {
    for (u32 r = 0; r < ctx->bookTexts.Count(); ++r) {
        BookRow *row = ctx->bookTexts[r];
        if (!row) continue;
        // The cells hold their texts as plain pointers, so these are freed by hand before the row
        // is destroyed.
        for (u32 c = 0; c < row->cells.Count(); ++c)
            for (wchar *text : row->cells[c].texts) FREE(text);
        row->~BookRow();
        FREE(row);
    }
    ctx->bookTexts.Clear();
}

bool ItemCliGetBookPage(u32 itemId, u32 column, ItemBookPage *page) {
    *page = {};
    const u32 book = ItemCliGetBook(itemId);
    const ItemCliContext *ctx = ItemCliGetContext();
    if (book >= ctx->bookTexts.Count() || !ctx->bookTexts[book]) return false;
    const BookRow *row = ctx->bookTexts[book];
    if (column >= row->cells.Count()) return false;
    for (u32 i = 0; i < ITEM_BOOK_TEXTS; ++i) page->texts[i] = row->cells[column].texts[i];
    return true;
}
