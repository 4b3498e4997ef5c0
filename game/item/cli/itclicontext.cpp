// The item client's context: its life cycle, its reset and the conventions every operation shares.
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "game/download/dnapi.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliint.h"
#include "game/net/cli/gcapi.h"
#include "net/msg/msgconn.h"

#include <cstdarg>
#include <cstdio>
#include <new>

using namespace ItemClient;

namespace {

// Without a game connection the record is dropped and the caller is not told.
void GameSend(u32 bytes, const void *record) {
    if (MsgConn *conn = GcGetGameConnection()) MsgConnSend(conn, bytes, record);
}

// The slot must be filled before ItemCliReset runs: the reset goes through ItemCliGetContext,
// which on an empty slot would call this function again, without end.
void *ItemCliContextCreate() {
    auto *ctx = new (ALLOC(sizeof(ItemCliContext))) ItemCliContext();
    ctx->nameComposer = ItemNameComposerCreate();
    PropSet(PROP_SLOT_ITEM, ctx); // the reset below finds it
    ItemAgentRegister();
    ItemCliReset();
    return ctx;
}

const struct ItemCliSlotInit {
    ItemCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_ITEM, ItemCliContextCreate);
        PropRegisterDestroy(PROP_SLOT_ITEM, ItemCliContextDestroy);
    }
} s_slotInit;

// The record must also be the current one in the property slot, because ItemFileTableReset takes
// no argument and works on whatever ItemCliGetContext returns. Assignment timers, agent links, the
// name composer and book texts are not handled here; ItemCliContextDestroy releases them
// afterwards.
void ResetRecord(ItemCliContext *ctx) {
    // Inventories release their bags; the bags left release theirs; then the items.
    while (!ctx->inventoryTable.empty()) ItemInventoryDestroy(ctx->inventoryTable.begin()->second);
    // The inventory it pointed to went with the table above.
    ctx->playerInventory = nullptr;
    ItemBagReleaseAll(ctx);
    ItemReleaseAll(ctx);
    ItemFileTableReset();
    ctx->reset = true;
    ItemMarketClear();
}

} // namespace

constinit TSeam<ItemCliGcProcs> g_itemCliGcSeam(ItemCliGcProcs{GameSend});
constinit TSeam<ItemCliDownloadProcs> g_itemCliDownloadSeam(
    ItemCliDownloadProcs{DownloadRequest, DownloadAddDoneProc, DownloadRemoveDoneProc});

ItemCliContext *ItemCliGetContext() {
    auto *ctx = (ItemCliContext *)PropGet(PROP_SLOT_ITEM);
    if (!ctx) ctx = (ItemCliContext *)ItemCliContextCreate();
    return ctx;
}

void ItemCliContextDestroy(void *record) {
    auto *ctx = (ItemCliContext *)record;
    if (!ctx) return;
    // The reset needs the record current.
    void *current = PropGet(PROP_SLOT_ITEM);
    PropSet(PROP_SLOT_ITEM, ctx);
    ResetRecord(ctx);
    ItemTimersDestroyAll(ctx);
    ItemAgentLinksFree(ctx);
    ItemNameComposerDestroy(ctx->nameComposer);
    ItemBookTextsFree(ctx);
    // Puts back the record that was current before, or empties the slot if that was this one, so
    // no pointer to freed memory stays behind.
    PropSet(PROP_SLOT_ITEM, current == ctx ? nullptr : current);
    // The record was built by placement new in ALLOC memory, so its destructor is called by hand
    // before FREE.
    ctx->~ItemCliContext();
    FREE(ctx);
}

void ItemCliReset() {
    ResetRecord(ItemCliGetContext());
}

bool ItemCliValidate(u32 itemId) {
    return ItemFind(itemId) != nullptr;
}

bool ItemCliHasPlayerInventory() {
    return ItemCliGetContext()->playerInventory != nullptr;
}

// The text is cut at 255 characters plus the terminator.
void ItemCliLogFault(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogPrintfA(2, "item client: %s", text);
}

// Receivers get a record of eight words: those not given are 0 and those past the eighth are
// ignored. {7} arrives as 7 followed by seven zeros.
void ItemCliBroadcast(u32 msg, std::initializer_list<u32> words) {
    u32 record[8] = {};
    u32 n = 0;
    for (u32 word : words)
        if (n < 8) record[n++] = word;
    FrameBroadcastMessage(msg, record, nullptr);
}

// The caller owns the copy. Null stays null, while an empty text gives a block with just the
// terminator; "ab" counts 2 characters, allocates 3 and copies indexes 0 to 2.
wchar *ItemCliStrDup(const wchar *text) {
    if (!text) return nullptr;
    u32 chars = 0;
    while (text[chars]) ++chars;
    auto *copy = (wchar *)ALLOC((chars + 1) * sizeof(wchar));
    for (u32 i = 0; i <= chars; ++i) copy[i] = text[i];
    return copy;
}
