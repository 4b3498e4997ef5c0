// The trade client's context, requests, queries and the trade table's handlers.
#include "game/trade/cli/trdcliapi.h"

#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliseam.h"
#include "game/net/cli/gcapi.h"
#include "game/trade/cli/trdcliint.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggamerecv.h"

#include <cstring>
#include <new>

namespace {

// Out-messages of the trade table (ids fixed by the wire).
enum TradeOut : u32 {
    // These ids are not TradeRequest values: accept goes out as 7 but is recorded as pending 2, so
    // the two sets must not be mixed.
    TRADE_OUT_ANSWER = 0,
    TRADE_OUT_CANCEL = 1,
    TRADE_OUT_ADD_ITEM = 2,
    TRADE_OUT_SUBMIT_OFFER = 3,
    TRADE_OUT_CONFIRM = 4,
    TRADE_OUT_REMOVE_ITEM = 5,
    TRADE_OUT_MODIFY_OFFER = 6,
    TRADE_OUT_ACCEPT = 7,
};
// Results of in-message 1.
constexpr u32 TRADE_RESULT_DONE = 0;
constexpr u32 TRADE_RESULT_REFUSED = 1;
constexpr u32 TRADE_RESULT_CLOSED = 2;
// Unlike the other results, this one leaves the pending request in place and only tells the UI.
constexpr u32 TRADE_RESULT_ITEM_CHANGED = 3;

// The size is passed in bytes, so three words go out as 12. Without a game connection the message
// is dropped silently.
void Send(u32 wordCount, const u32 *words) {
    if (MsgConn *conn = GcGetGameConnection()) MsgConnSend(conn, wordCount * 4, words);
}

void ClearOffer(TradeOffer *offer) {
    offer->gold = 0;
    offer->entries.Clear();
}

// The record is built by placement new in heap memory, so it must be released by an explicit
// destructor call and FREE, as TradeCliContextDestroy does, not by delete.
void *TradeCliContext() {
    return new (ALLOCZERO(sizeof(TradeCliContextRecord))) TradeCliContextRecord();
}

void TradeCliContextDestroy(void *value) {
    auto *ctx = (TradeCliContextRecord *)value;
    if (!ctx) return;
    // The name is a raw pointer that the record's destructor does not free, so it goes first,
    // while the record can still be read.
    FREE(ctx->partnerName);
    ctx->~TradeCliContextRecord();
    FREE(ctx);
}

// The constructor of this static object registers the slot's create and destroy functions during
// static initialisation, before any explicit call into the trade client.
const struct TradeCliSlotInit {
    TradeCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_TRADE, TradeCliContext);
        PropRegisterDestroy(PROP_SLOT_TRADE, TradeCliContextDestroy);
    }
} s_slotInit;

// A request goes out only while none is pending.
bool Request(TradeCliContextRecord *ctx, u32 pending, u32 arg0, u32 arg1, u32 wordCount, const u32 *words) {
    if (ctx->pending != TRADE_REQUEST_NONE) return false;
    // The arguments are kept because the server's result carries only a code; ResultDone reads
    // them to learn which item, quantity or gold was meant.
    ctx->pending = pending;
    ctx->args[0] = arg0;
    ctx->args[1] = arg1;
    Send(wordCount, words);
    return true;
}

// Every item the player offered is retracted, then the trade ends.
void EndTrade(TradeCliContextRecord *ctx, u32 msg) {
    // This must run before ClearOffer, which empties the entries being read. The closing message
    // also goes out while the flags and offers still hold their old values.
    for (u32 i = 0; i < ctx->player.entries.Count(); ++i)
        TradeCliBroadcastValue(UI_MSG_TRADE_ITEM_RETRACTED, ctx->player.entries[i].item);
    TradeCliBroadcast(msg);
    ctx->flags = 0;
    ctx->pending = TRADE_REQUEST_NONE;
    ClearOffer(&ctx->player);
    ClearOffer(&ctx->partner);
}

// Layouts laid over received records: the message id comes first, then the handler's own words.
struct Words2 {
    u32 id, a;
};
struct Words3 {
    u32 id, a, b;
};

// Applies the pending request to the local state once the server has agreed. Items and gold change
// here, not when the request is sent, so the player's offer shows only what the server accepted.
void ResultDone(TradeCliContextRecord *ctx) {
    switch (ctx->pending) {
    case TRADE_REQUEST_ADD_ITEM:
        ctx->player.entries.Add({ctx->args[0], ctx->args[1]});
        TradeCliBroadcastValue(UI_MSG_TRADE_ITEM_OFFERED, ctx->args[0]);
        break;
    case TRADE_REQUEST_REMOVE_ITEM: {
        TArray<TradeOfferEntry> &entries = ctx->player.entries;
        for (u32 i = 0; i < entries.Count(); ++i) {
            // Both item and quantity must match, since an item may appear in several entries. With
            // entries {5,1}, {5,3} and arguments 5 and 3, the second is deleted.
            if (entries[i].item != ctx->args[0] || entries[i].quantity != ctx->args[1]) continue;
            // The loop ends after this deletion, so one result removes one entry even among equal
            // ones, and the rest keep their order.
            entries.DeleteOrdered(i);
            TradeCliBroadcastValue(UI_MSG_TRADE_ITEM_RETRACTED, ctx->args[0]);
            break;
        }
        break;
    }
    case TRADE_REQUEST_CONFIRM: ctx->flags &= ~(TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED); break;
    case TRADE_REQUEST_MODIFY_OFFER: ctx->flags &= ~TRADE_FLAG_SUBMITTED; break;
    case TRADE_REQUEST_SUBMIT_OFFER: ctx->player.gold = ctx->args[0]; break;
    default: break;
    }
    ctx->args[0] = ctx->args[1] = 0;
    // Pending is cleared before the broadcast, so a listener that reacts to it finds the client
    // free for the next request.
    ctx->pending = TRADE_REQUEST_NONE;
    TradeCliBroadcast(UI_MSG_TRADE_REQUEST_DONE);
}

// Takes back the flags that TradeCliAccept and TradeCliSubmitOffer set when sending. Items and
// gold need no undo, because they change only in ResultDone.
void ResultRefused(TradeCliContextRecord *ctx) {
    switch (ctx->pending) {
    case TRADE_REQUEST_ACCEPT: ctx->flags &= ~TRADE_FLAG_ACCEPTED; break;
    case TRADE_REQUEST_SUBMIT_OFFER: ctx->flags &= ~TRADE_FLAG_SUBMITTED; break;
    case TRADE_REQUEST_ADD_ITEM:
    case TRADE_REQUEST_REMOVE_ITEM: ctx->args[0] = ctx->args[1] = 0; break;
    default: break;
    }
    ctx->pending = TRADE_REQUEST_NONE;
    TradeCliBroadcast(UI_MSG_TRADE_REQUEST_REFUSED);
}

u32 RecvOpenedByPartner(const void *record, void *) {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    u32 value = ((const Words2 *)record)->a;
    ctx->flags |= TRADE_FLAG_OPEN;
    const u32 answer[2] = {TRADE_OUT_ANSWER, value};
    // The answer returns the partner's value unchanged. It bypasses Request, so it goes out even
    // while a request is pending and awaits no result.
    Send(2, answer);
    // The first member tells the two openings apart: 1 when the partner opened the trade, 0 in
    // RecvOpenedByPlayer.
    UiMsgTradeRequest msg = {1, value};
    FrameBroadcastMessage(UI_MSG_TRADE_REQUEST, &msg, nullptr);
    return 1;
}

u32 RecvResult(const void *record, void *) {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    // EndTrade and TradeCliReset clear the flag, so a result that arrives after the trade has
    // ended is ignored.
    if (!(ctx->flags & TRADE_FLAG_OPEN)) return 1;
    switch (((const Words2 *)record)->a) {
    case TRADE_RESULT_DONE: ResultDone(ctx); break;
    case TRADE_RESULT_REFUSED: ResultRefused(ctx); break;
    case TRADE_RESULT_CLOSED: EndTrade(ctx, UI_MSG_TRADE_CLOSED); break;
    case TRADE_RESULT_ITEM_CHANGED: TradeCliBroadcast(UI_MSG_TRADE_ITEM_CHANGED); break;
    default: break;
    }
    return 1;
}

u32 RecvPartnerGold(const void *record, void *) {
    TradeCliGetContext()->partner.gold = ((const Words2 *)record)->a;
    TradeCliBroadcast(UI_MSG_TRADE_PARTNER_OFFER);
    return 1;
}

u32 RecvPartnerItem(const void *record, void *) {
    auto *rec = (const Words3 *)record;
    TArray<TradeOfferEntry> &entries = TradeCliGetContext()->partner.entries;
    // With 64 entries stored, a 65th is logged and dropped; the message still counts as handled.
    if (entries.Count() >= TRADE_PARTNER_OFFER_MAX) {
        LogPrintfA(2, "TradeCliRecvPartnerItem (item %u): Partner offer full", rec->a);
        return 1;
    }
    // Nothing is broadcast for a stored item, and a repeated item gets its own entry instead of
    // being merged.
    entries.Add({rec->a, rec->b});
    return 1;
}

u32 RecvOpenedByPlayer(const void *record, void *) {
    TradeCliGetContext()->flags |= TRADE_FLAG_OPEN;
    UiMsgTradeRequest msg = {0, ((const Words2 *)record)->a};
    FrameBroadcastMessage(UI_MSG_TRADE_REQUEST, &msg, nullptr);
    return 1;
}

u32 RecvGoldChanged(const void *, void *) {
    TradeCliBroadcast(UI_MSG_TRADE_GOLD_CHANGED);
    return 1;
}

// Differs from RecvPartnerCleared in also dropping the player's acceptance, after which
// TradeCliConfirm refuses until TradeCliAccept is called again.
u32 RecvPartnerWithdrew(const void *, void *) {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    ClearOffer(&ctx->partner);
    ctx->flags &= ~TRADE_FLAG_ACCEPTED;
    TradeCliBroadcast(UI_MSG_TRADE_STATE_CHANGED);
    return 1;
}

u32 RecvPartnerCleared(const void *, void *) {
    ClearOffer(&TradeCliGetContext()->partner);
    TradeCliBroadcast(UI_MSG_TRADE_STATE_CHANGED);
    return 1;
}

u32 RecvCancelled(const void *, void *) {
    EndTrade(TradeCliGetContext(), UI_MSG_TRADE_CANCELLED);
    return 1;
}

// The handlers are matched to the table's members by position and share one signature, so a
// swapped pair would still compile.
const TradeCliRecvProcs s_recvProcs = {RecvOpenedByPartner, RecvResult,         RecvPartnerGold,
                                       RecvPartnerItem,     RecvOpenedByPlayer, RecvGoldChanged,
                                       RecvPartnerWithdrew, RecvPartnerCleared, RecvCancelled};
const TrdCliSessRecvProcs s_sessProcs = {TradeCliRecvStatus};
const MissionTradeCliProcs s_missionProcs = {TradeCliReset};

} // namespace

// Creates the record on first use and stores it in the slot, so callers never need to check for
// null.
TradeCliContextRecord *TradeCliGetContext() {
    auto *ctx = (TradeCliContextRecord *)PropGet(PROP_SLOT_TRADE);
    if (!ctx) {
        ctx = (TradeCliContextRecord *)TradeCliContext();
        PropSet(PROP_SLOT_TRADE, ctx);
    }
    return ctx;
}

void TradeCliBroadcastValue(u32 msg, u32 value) {
    UiMsgValue payload = {value};
    FrameBroadcastMessage(msg, &payload, nullptr);
}

void TradeCliBroadcast(u32 msg) {
    FrameBroadcastMessage(msg, nullptr, nullptr);
}

void TradeCliRegister() {
    g_tradeCliRecvSeam.Register(&s_recvProcs);
    g_trdCliSessRecvSeam.Register(&s_sessProcs);
    g_missionTradeCliSeam.Register(&s_missionProcs);
}

bool TradeCliCancel() {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    if (!(ctx->flags & TRADE_FLAG_OPEN)) return true;
    const u32 words[1] = {TRADE_OUT_CANCEL};
    return Request(ctx, TRADE_REQUEST_CANCEL, 0, 0, 1, words);
}

bool TradeCliAccept() {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    const u32 words[1] = {TRADE_OUT_ACCEPT};
    // The flag is set only after Request succeeds, so a call made while another request is pending
    // changes nothing.
    if (!Request(ctx, TRADE_REQUEST_ACCEPT, 0, 0, 1, words)) return false;
    ctx->flags |= TRADE_FLAG_ACCEPTED;
    return true;
}

// The entry joins the player's offer only when ResultDone handles the server's agreement.
bool TradeCliOfferItem(u32 item, u32 quantity) {
    const u32 words[3] = {TRADE_OUT_ADD_ITEM, item, quantity};
    return Request(TradeCliGetContext(), TRADE_REQUEST_ADD_ITEM, item, quantity, 3, words);
}

bool TradeCliRemoveItem(u32 item) {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    for (u32 i = 0; i < ctx->player.entries.Count(); ++i) {
        const TradeOfferEntry &entry = ctx->player.entries[i];
        if (entry.item != item) continue;
        // The quantity comes from the first entry holding the item, so that whole entry is
        // withdrawn, and ResultDone can find it again by the same pair.
        const u32 words[3] = {TRADE_OUT_REMOVE_ITEM, item, entry.quantity};
        return Request(ctx, TRADE_REQUEST_REMOVE_ITEM, item, entry.quantity, 3, words);
    }
    return false;
}

// Submitting 500 keeps 500 as the first argument and sets the submitted flag at once. Agreement
// makes 500 the offer's gold; refusal clears the flag and leaves the old gold.
bool TradeCliSubmitOffer(u32 gold) {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    if (ctx->flags & TRADE_FLAG_SUBMITTED) return false;
    const u32 words[2] = {TRADE_OUT_SUBMIT_OFFER, gold};
    if (!Request(ctx, TRADE_REQUEST_SUBMIT_OFFER, gold, 0, 2, words)) return false;
    ctx->flags |= TRADE_FLAG_SUBMITTED;
    return true;
}

bool TradeCliModifyOffer() {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    // Only a submitted offer can be reopened. The flag stays set until the server agrees, so
    // TradeCliSubmitOffer refuses in the meantime.
    if (!(ctx->flags & TRADE_FLAG_SUBMITTED)) return false;
    const u32 words[1] = {TRADE_OUT_MODIFY_OFFER};
    return Request(ctx, TRADE_REQUEST_MODIFY_OFFER, 0, 0, 1, words);
}

bool TradeCliConfirm() {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    // Confirming needs an earlier accept; once the server agrees, ResultDone clears both the
    // submitted and accepted flags.
    if (!(ctx->flags & TRADE_FLAG_ACCEPTED)) return false;
    const u32 words[1] = {TRADE_OUT_CONFIRM};
    return Request(ctx, TRADE_REQUEST_CONFIRM, 0, 0, 1, words);
}

bool TradeCliIsRequestPending() {
    return TradeCliGetContext()->pending != TRADE_REQUEST_NONE;
}

u32 TradeCliGetFlags() {
    return TradeCliGetContext()->flags;
}

void TradeCliGetPlayerOffer(u32 *gold, u32 *count, const TradeOfferEntry **entries) {
    const TradeOffer &offer = TradeCliGetContext()->player;
    *gold = offer.gold;
    *count = offer.entries.Count();
    *entries = offer.entries.Ptr();
}

void TradeCliGetPartnerOffer(u32 *gold, u32 *count, const TradeOfferEntry **entries) {
    const TradeOffer &offer = TradeCliGetContext()->partner;
    *gold = offer.gold;
    *count = offer.entries.Count();
    *entries = offer.entries.Ptr();
}

void TradeCliSetPartnerName(const wchar *name) {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    FREE(ctx->partnerName);
    // Without this, a null name would leave the pointer aimed at freed memory.
    ctx->partnerName = nullptr;
    if (!name) return;
    // The count includes the terminator, so a three-letter name copies four characters.
    u32 chars = StrLen(name) + 1;
    ctx->partnerName = (wchar *)ALLOC(chars * sizeof(wchar));
    memcpy(ctx->partnerName, name, chars * sizeof(wchar));
}

bool TradeCliIsPartnerName(const wchar *name) {
    const wchar *partner = TradeCliGetContext()->partnerName;
    // An unset partner name or a null argument matches nothing, not even each other.
    return partner && name && !StrCmp(partner, name);
}

// Unlike EndTrade, this broadcasts nothing, and the partner's name is kept.
void TradeCliReset() {
    TradeCliContextRecord *ctx = TradeCliGetContext();
    ClearOffer(&ctx->player);
    ClearOffer(&ctx->partner);
    ctx->flags = 0;
    ctx->pending = TRADE_REQUEST_NONE;
    ctx->args[0] = 0;
}
