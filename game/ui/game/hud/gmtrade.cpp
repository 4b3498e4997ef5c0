/*
 * Runs the trade window, from a partner's invitation or the player's own request to the end of the
 * exchange. GmTradeProc keeps a Trade behind the frame's param and routes clicks to OnNotify and
 * client messages to OnTradeMessage. One request is out at a time: Start records it and disables
 * the controls, OnReply applies the answer to m_tradeState, and AfterReply continues queued work
 * or enables the controls again. Changes that need a submitted offer reopened wait in
 * m_revokeQueue, which WorkQueue works off step by step. Lay serves both measuring and placing.
 */
#include "game/ui/game/hud/gmtrade.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmtradecart.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <initializer_list>

namespace {

// SUBMITTED follows the partner's current offer, while WITHDREW stays set once the partner has
// taken an offer back, which is what later brings up the warning over a new offer.
constexpr u32 PARTNER_WITHDREW = 0x1, PARTNER_SUBMITTED = 0x2;
constexpr u32 REVOKE_GROWTH = 64;

enum : u32 {
    TEXT_TITLE = 1099,
    TEXT_PARTNER_GAVE = 1100,
    TEXT_PLAYER_GAVE = 1101,
    TEXT_WITHDRAW = 1102,
    TEXT_PARTNER_NOTICE = 1103,
    TEXT_PARTNER_OFFER = 1104,
    TEXT_PARTNER_MODIFYING = 1105,
    TEXT_PLAYER_OFFER = 1106,
    TEXT_SUBMIT = 1107,
    TEXT_PROMPT = 1108,
    TEXT_VIEW = 1109,
    TEXT_CONFIRM_CUSTOMIZED = 1110,
    TEXT_CANCELLED = 1113,
    TEXT_NEWLINE = 2,
    TEXT_LITERAL = 8,
    TEXT_LIST_SEPARATOR = 9,
    TEXT_DECLINE = 19,
    TEXT_CANCEL = 24,
    TEXT_YES = 25,
    TEXT_NO = 26,
    TEXT_ACCEPT = 35,
    TEXT_WARN_MODIFIED = 40466,
    TEXT_PARTNER_COMPOSING = 73528,
    TEXT_CONFIRM_SPECIAL = 77619,
    TEXT_CONFIRM_QUESTION = 77620,
    // Labels the Modify button when the trade is in a state that offers neither submitting nor
    // withdrawing.
    TEXT_NONE = 100298,
};

constexpr u32 STYLE_BUTTON = 0x20300, STYLE_PROMPT = 0x40300, STYLE_TEXT = 0x20300, STYLE_STATUS = 0x24300;
constexpr u32 STYLE_GOLD_PARTNER = 0x80300, STYLE_GOLD_PLAYER = 0x4300;
constexpr u32 STYLE_CART_PARTNER = 0x1300, STYLE_CART_PLAYER = 0x300, STYLE_CONFIRM = 0x294030;
constexpr u32 WARN_COLOR = 0xFFFC423B;
constexpr i32 WARN_TEXT_STYLE = 8;
constexpr float BUTTON_MIN_WIDTH = 100, GOLD_ROW_HEIGHT = 14;
// Item-data flags the window reads: a stack counted by quantity, and an item worth a second look.
constexpr u32 ITEM_DATA_STACKABLE = 0x80000, ITEM_DATA_SPECIAL = 0x40000000;
// PLAIN goes with a quantity of 0, COUNTED with the stack's real quantity.
constexpr u32 NAME_FLAGS_PLAIN = 1, NAME_FLAGS_COUNTED = 0x403;


// Created by OnCreate, owned by the frame through its param and deleted on FRAME_MSG_DESTROY.
struct Trade {
    u32 frameId = 0;
    u32 partnerFlags = 0;
    u32 partnerItemCount = 0;
    u32 partnerId = 0;
    // Item ids still to be taken out of the player's offer, worked from the front. An entry of 0
    // names no item: it stands for lowered gold, which needs the offer reopened and nothing
    // removed.
    TArray<u32> m_revokeQueue{REVOKE_GROWTH};
    // NONE means the invitation is on display. The player's side then moves between COMPOSE,
    // SUBMITTED and ACCEPTED; LOCKED ends that movement, and CLOSING exists just within OnReply.
    u32 m_tradeState = TRADE_STATE_NONE;
    // The request awaiting its reply. Nothing new may be sent until it is back to NONE, since a
    // reply does not say which request it answers.
    u32 m_tradeTransaction = TRADE_TRANSACT_NONE;
};

// Usable from creation until destruction; a message that may come outside that span has to test
// hdr.param first.
Trade *Instance(const FrameMsgHdr &hdr) {
    Trade *trade = hdr.param ? (Trade *)*hdr.param : nullptr;
    ASSERTMSG(trade, "ptr");
    return trade;
}

u32 Child(const Trade *t, u32 code) {
    return FrameGetChild(t->frameId, code);
}

// CLOSING counts as open too, so a caller that needs to know whether the window was open must ask
// before the state changes.
bool IsOpen(const Trade *t) {
    return t->m_tradeState != TRADE_STATE_NONE;
}

bool PartnerSubmitted(const Trade *t) {
    return (t->partnerFlags & PARTNER_SUBMITTED) != 0;
}

// False again once the player has accepted, which is how the Accept button goes off after use.
bool BothSubmitted(const Trade *t) {
    return t->m_tradeState == TRADE_STATE_SUBMITTED && PartnerSubmitted(t);
}

// A frame of 0 is skipped, which lets the same code serve the invitation and the open trade
// although their children differ.
void Send(u32 frameId, u32 msg, unsigned_ptr value) {
    if (frameId) FrameSendMessage(frameId, msg, (void *)value, nullptr);
}

void Enable(const Trade *t, u32 code, bool on) {
    if (const u32 child = Child(t, code)) FrameEnable(child, on);
}

const TextCoded *PartnerName(const Trade *t) {
    const TextCoded *name = g_gameCharCliSeam.Get()->charCliPlayerGetName(t->partnerId);
    if (name && *name) return name;
    // The partner's player record has not come (or went): the texts name nobody rather than fail.
    LogPrintfA(2, "Trade: partner %u has no name", t->partnerId);
    return TextEncode(TEXT_LITERAL, {TextParamText(7, u"")});
}

// Done once the trade is open; both endings clear the name again with null.
void GivePartnerName(const Trade *t) {
    const wchar *plain = g_gameCharCliSeam.Get()->charCliPlayerGetNamePlain(t->partnerId);
    TradeCliSetPartnerName(plain);
}

void WriteChat(const TextCoded *text) {
    g_uiCommCliSeam.Get()->commCliWriteChannel(TRADE_CHAT_CHANNEL, text);
}

// The partner's offer. A count the client reports without its entries reads as an empty offer.
void PartnerOffer(u32 *gold, u32 *count, const TradeOfferEntry **entries) {
    TradeCliGetPartnerOffer(gold, count, entries);
    // The gold stays as reported, so an offer of gold without items still shows.
    if (*count && !*entries) {
        LogPrintfA(2, "Trade: partner offer of %u items without entries", *count);
        *count = 0;
    }
}

// An item without data reads as flags 0: neither counted as a stack nor asked about before
// accepting.
u32 ItemFlags(u32 item) {
    const UiItemData *data = g_uiItemCliSeam.Get()->itemCliGetData(item);
    return data ? data->flags : 0;
}

// ---- Children

u32 MakeButton(const Trade *t, u32 code, u32 text, const wchar *name) {
    return FrameCreate(t->frameId, STYLE_BUTTON, code, UiCtlBtnProc, (void *)TextEncodeId(text), name);
}

// Belongs to state NONE. Lay asserts that View and Decline exist for as long as that state lasts.
void BuildInvitation(const Trade *t) {
    FrameCreate(t->frameId, STYLE_PROMPT, TRADE_CHILD_PROMPT, CtlTextProc,
                (void *)TextEncode(TEXT_PROMPT, {TextParamCoded(10, PartnerName(t))}), u"TxtPrompt");
    MakeButton(t, TRADE_CHILD_VIEW, TEXT_VIEW, u"BtnView");
    MakeButton(t, TRADE_CHILD_DECLINE, TEXT_DECLINE, u"BtnDecline");
}

void SetStatusText(const Trade *t) {
    const u32 status = Child(t, TRADE_CHILD_PARTNER_MODIFYING);
    ASSERTMSG(status, "statusFrame");
    const TextCoded *name = PartnerName(t);
    // A partner who has withdrawn an offer is said to be modifying it, one who has not submitted
    // yet to be composing it. Both texts take the name and the item count.
    const u32 text = (t->partnerFlags & PARTNER_WITHDREW) ? TEXT_PARTNER_MODIFYING : TEXT_PARTNER_COMPOSING;
    CtlTextSetCodedText(status,
                        TextEncode(text, {TextParamCoded(10, name), TextParamNumber(1, t->partnerItemCount)}));
}

// Redraws the partner's half from partnerFlags and the client's copy of the offer. Before
// submission the status text shows in place of the offer, gold and cart. It needs the children of
// BuildOpenTrade.
void RefreshPartner(const Trade *t) {
    ASSERTMSG(t->m_tradeState != TRADE_STATE_NONE, "m_tradeState != TRADE_STATE_NONE");
    const bool submitted = PartnerSubmitted(t);
    FrameShow(Child(t, TRADE_CHILD_PARTNER_MODIFYING), !submitted);
    for (u32 code : {TRADE_CHILD_PARTNER_OFFER, TRADE_CHILD_GOLD_PARTNER, TRADE_CHILD_CART_PARTNER})
        FrameShow(Child(t, code), submitted);
    // A first offer brings no warning; one submitted after a withdrawal does, because its contents
    // may differ from what the player saw before.
    FrameShow(Child(t, TRADE_CHILD_WARN_MODIFIED), submitted && (t->partnerFlags & PARTNER_WITHDREW));

    u32 gold = 0, count = 0;
    const TradeOfferEntry *entries = nullptr;
    PartnerOffer(&gold, &count, &entries);
    Send(Child(t, TRADE_CHILD_GOLD_PARTNER), GM_GOLD_MSG_SET_AMOUNT, gold);
    const u32 cart = Child(t, TRADE_CHILD_CART_PARTNER);
    // Emptied first, since the loop adds the whole offer again and the old items would otherwise
    // remain beside it.
    Send(cart, GM_TRADE_CART_MSG_CLEAR, 0);
    for (u32 i = 0; i < count; ++i) {
        // The server's count, shown within a stack's bounds (0 would ask the cart for the whole stack).
        const u32 quantity = std::clamp(entries[i].quantity, 1u, ITEM_STACK_SIZE_MAX);
        if (quantity != entries[i].quantity)
            LogPrintfA(2, "Trade: partner item %u offered %u times", entries[i].item, entries[i].quantity);
        const u32 add[2] = {entries[i].item, quantity};
        FrameSendMessage(cart, GM_TRADE_CART_MSG_ADD, (void *)add, nullptr);
    }
    // Lay gives room to shown children alone, so showing and hiding them changes the layout.
    FrameInvalidatePosition(t->frameId);
}

// Both callers set the state to COMPOSE first, because RefreshPartner asserts that the trade is
// open.
void BuildOpenTrade(const Trade *t) {
    const u32 frame = t->frameId;
    MakeButton(t, TRADE_CHILD_MODIFY, TEXT_SUBMIT, u"BtnModify");
    MakeButton(t, TRADE_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
    const u32 accept = MakeButton(t, TRADE_CHILD_ACCEPT, TEXT_ACCEPT, u"BtnAccept");
    FrameCreate(frame, STYLE_TEXT, TRADE_CHILD_PARTNER_OFFER, CtlTextProc,
                (void *)TextEncode(TEXT_PARTNER_OFFER, {TextParamCoded(10, PartnerName(t))}), u"TxtPartnerOffer");
    FrameCreate(frame, STYLE_GOLD_PARTNER, TRADE_CHILD_GOLD_PARTNER, GmGoldProc, nullptr, u"GoldPartner");
    const u32 status =
        FrameCreate(frame, STYLE_STATUS, TRADE_CHILD_PARTNER_MODIFYING, CtlTextProc, nullptr, u"TxtPartnerModifying");
    FrameSubclass(status, UiCtlTipProc, 0);
    const u32 warn = FrameCreate(frame, STYLE_STATUS, TRADE_CHILD_WARN_MODIFIED, UiCtlTextShyProc,
                                 (void *)TextEncodeId(TEXT_WARN_MODIFIED), u"TxtWarnModified");
    FrameSubclass(warn, UiCtlTipProc, 0);
    // The warning is laid over the partner's cart in the same rectangle, so it needs the higher
    // layer to be seen.
    FrameSetLayer(warn, 1);
    const u32 color = WARN_COLOR;
    FrameSendMessage(warn, CTLTEXT_MSG_SET_COLOR, (void *)&color, nullptr);
    FrameSetTextStyle(warn, WARN_TEXT_STYLE);
    // The cart is passed by child code rather than by frame id; it is created a few lines further
    // down.
    FrameSendMessage(warn, UI_TEXT_SHY_MSG_WATCH, (void *)(unsigned_ptr)TRADE_CHILD_CART_PARTNER, nullptr);
    FrameCreate(frame, STYLE_TEXT, TRADE_CHILD_PLAYER_OFFER, CtlTextProc, (void *)TextEncodeId(TEXT_PLAYER_OFFER),
                u"TxtPlayerOffer");
    FrameCreate(frame, STYLE_GOLD_PLAYER, TRADE_CHILD_GOLD_PLAYER, GmGoldEditProc, nullptr, u"GoldEditPlayer");
    FrameCreate(frame, STYLE_CART_PARTNER, TRADE_CHILD_CART_PARTNER, GmTradeCartProc, nullptr, u"CartPartner");
    FrameCreate(frame, STYLE_CART_PLAYER, TRADE_CHILD_CART_PLAYER, GmTradeCartProc, nullptr, u"CartPlayer");

    FrameEnable(accept, BothSubmitted(t));
    // The partner may have submitted while the invitation was still up. The flags kept that, so
    // such an offer shows as soon as the window opens.
    RefreshPartner(t);
    if (!PartnerSubmitted(t)) SetStatusText(t);
}

// ---- Closing

void CloseAsCancelled(Trade *t, bool wasOpen) {
    // The frame id is copied because destroying the frame leads to the deletion of t, which must
    // not be touched afterwards.
    const u32 frame = t->frameId;
    // An invitation never gave the client a partner name, so when one is declined there is none to
    // clear.
    if (wasOpen) {
        TradeCliSetPartnerName(nullptr);
        FrameNotifyParent(frame, TRADE_NOTIFY_CLOSED, 0, 0);
    }
    WriteChat(TextEncodeId(TEXT_CANCELLED));
    FrameDestroy(frame);
    UiSoundCreate(TRADE_SOUND_CANCEL, nullptr);
}

// The chat text of an offer: the items' names, then the gold.
const TextCoded *OfferText(TArray<TextCoded> *buffer, u32 gold, u32 count, const TradeOfferEntry *entries) {
    // The result points into the buffer, or to an empty text, and lasts until the buffer is next
    // changed. Two items and gold read as first, separator, second, separator, gold.
    buffer->Clear();
    const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
    for (u32 i = 0; i < count; ++i) {
        if (i) TextAppendId(buffer, TEXT_LIST_SEPARATOR);
        // A stack is named with its quantity; other items take the plain name and a quantity of 0.
        const bool counted = (ItemFlags(entries[i].item) & ITEM_DATA_STACKABLE) != 0;
        const TextCoded *name = items.itemCliGetName(entries[i].item, counted ? NAME_FLAGS_COUNTED : NAME_FLAGS_PLAIN,
                                                     counted ? entries[i].quantity : 0);
        if (name && *name) TextAppendCoded(buffer, name);
    }
    if (gold) {
        // Gold alone gets no separator in front.
        if (count) TextAppendId(buffer, TEXT_LIST_SEPARATOR);
        const TextCoded *text = items.itemCliFormatGold(gold, 0);
        if (text && *text) TextAppendCoded(buffer, text);
    }
    return buffer->Count() ? buffer->Ptr() : u"";
}

// Writes to the chat what each side gave, skipping a side that gave nothing, and then takes the
// window down.
void Completed(Trade *t) {
    TArray<TextCoded> offer{64};
    u32 gold = 0, count = 0;
    const TradeOfferEntry *entries = nullptr;
    PartnerOffer(&gold, &count, &entries);
    if (gold || count)
        WriteChat(TextEncode(TEXT_PARTNER_GAVE, {TextParamCoded(10, PartnerName(t)),
                                                 TextParamCoded(11, OfferText(&offer, gold, count, entries))}));
    // The same buffer serves both lines, so the partner's line is written before the player's
    // offer is put into it.
    TradeCliGetPlayerOffer(&gold, &count, &entries);
    // The same guard as in PartnerOffer: a count without entries is read as no items.
    if (count && !entries) count = 0;
    if (gold || count)
        WriteChat(TextEncode(TEXT_PLAYER_GAVE, {TextParamCoded(10, PartnerName(t)),
                                                TextParamCoded(11, OfferText(&offer, gold, count, entries))}));
    TradeCliSetPartnerName(nullptr);
    FrameNotifyParent(t->frameId, TRADE_NOTIFY_CLOSED, 0, 0);
    // The deletion of t follows from this, so it comes after the last use of t.
    FrameDestroy(t->frameId);
    UiSoundCreate(TRADE_SOUND_COMPLETE, nullptr);
}

// ---- Transactions

void Start(Trade *t, u32 transaction) {
    ASSERTMSG(t->m_tradeTransaction == TRADE_TRANSACT_NONE, "m_tradeTransaction == TRADE_TRANSACT_NONE");
    t->m_tradeTransaction = transaction;
    if (IsOpen(t)) {
        Send(Child(t, TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_DISABLE, 1);
        for (u32 code : {TRADE_CHILD_GOLD_PLAYER, TRADE_CHILD_ACCEPT, TRADE_CHILD_CANCEL, TRADE_CHILD_MODIFY})
            Enable(t, code, false);
    } else {
        Enable(t, TRADE_CHILD_VIEW, false);
        Enable(t, TRADE_CHILD_DECLINE, false);
    }
}

// Starts a transaction whose request the client has just sent.
void Sent(Trade *t, u32 transaction, bool success) {
    // The request has already gone out when this runs, as it is made in the argument. Callers
    // check beforehand that nothing is pending, so a failure here is a broken rule and not a
    // normal answer.
    ASSERTMSG(success, "success");
    Start(t, transaction);
}

void WorkQueue(Trade *t);

void AfterReply(Trade *t) {
    // Queued work goes first. If it starts another request or has to wait, the controls stay
    // disabled, so the player cannot act between the steps of one take-back.
    WorkQueue(t);
    if (t->m_revokeQueue.Count() || t->m_tradeTransaction != TRADE_TRANSACT_NONE) return;
    const u32 state = t->m_tradeState;
    // COMPOSE offers Submit; SUBMITTED and ACCEPTED both offer Withdraw, as either leads back to
    // COMPOSE.
    const u32 text = state == TRADE_STATE_COMPOSE ? TEXT_SUBMIT
                     : state == TRADE_STATE_SUBMITTED || state == TRADE_STATE_ACCEPTED ? TEXT_WITHDRAW
                                                                                        : TEXT_NONE;
    Send(Child(t, TRADE_CHILD_MODIFY), CTL_BTN_MSG_SET_CODED_TEXT, (unsigned_ptr)TextEncodeId(text));
    Send(Child(t, TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_DISABLE, state == TRADE_STATE_COMPOSE ? 0 : 1);
    Enable(t, TRADE_CHILD_GOLD_PLAYER, state == TRADE_STATE_COMPOSE);
    Enable(t, TRADE_CHILD_CANCEL, true);
    // A locked trade takes no more changes: its Modify stays off.
    Enable(t, TRADE_CHILD_MODIFY, state != TRADE_STATE_LOCKED);
    // Needs both offers submitted, so it stays off in COMPOSE and after the player's own
    // acceptance.
    Enable(t, TRADE_CHILD_ACCEPT, BothSubmitted(t));
    // A refused decline leaves the invitation as it was.
    Enable(t, TRADE_CHILD_VIEW, true);
    Enable(t, TRADE_CHILD_DECLINE, true);
}

void OnReply(Trade *t, bool success) {
    // A reply that matches no request of this window is ignored.
    if (t->m_tradeTransaction == TRADE_TRANSACT_NONE) return;
    // Kept from before the reply is applied: the lock check and the closing below both need the
    // earlier state.
    const u32 before = t->m_tradeState;
    switch (t->m_tradeTransaction) {
    case TRADE_TRANSACT_CANCEL:
        if (success) t->m_tradeState = TRADE_STATE_CLOSING;
        break;
    case TRADE_TRANSACT_ACCEPT:
        if (success) t->m_tradeState = TRADE_STATE_ACCEPTED;
        break;
    case TRADE_TRANSACT_ADD_ITEM:
        // The cart already shows the item when the request goes out, so the reply either makes it
        // final or takes it back.
        Send(Child(t, TRADE_CHILD_CART_PLAYER), success ? GM_TRADE_CART_MSG_CONFIRM : GM_TRADE_CART_MSG_TAKE_BACK, 0);
        break;
    case TRADE_TRANSACT_REVOKE_ITEM:
        ASSERTMSG(t->m_revokeQueue.Count(), "m_revokeQueue.Count()");
        t->m_revokeQueue.DeleteOrdered(0);
        break;
    case TRADE_TRANSACT_SUBMIT:
        if (success) t->m_tradeState = TRADE_STATE_SUBMITTED;
        break;
    case TRADE_TRANSACT_UNACCEPT:
    // Taking back an acceptance or a submitted offer ends in the same place, with the offer open
    // for changes.
    case TRADE_TRANSACT_MODIFY:
        if (success) t->m_tradeState = TRADE_STATE_COMPOSE;
        break;
    default: ASSERTMSG(false, "No valid case for switch variable 'm_tradeTransaction'"); break;
    }
    // A lock that came while the request was out stays: no reply opens the trade again.
    if (before == TRADE_STATE_LOCKED && t->m_tradeState != TRADE_STATE_CLOSING) t->m_tradeState = TRADE_STATE_LOCKED;
    t->m_tradeTransaction = TRADE_TRANSACT_NONE;
    // The earlier state is asked because CLOSING would read as open even for a declined
    // invitation. Returning here matters, since t is gone after the close.
    if (t->m_tradeState == TRADE_STATE_CLOSING) return CloseAsCancelled(t, before != TRADE_STATE_NONE);
    AfterReply(t);
}

void WorkQueue(Trade *t) {
    // Works towards an empty queue with at most one request per call; the reply brings control
    // back through AfterReply. Taking item 17 out of an accepted trade sends Unaccept, then on its
    // success in COMPOSE the removal of 17. While any request is out the loop does not start, and
    // the entry waits.
    while (t->m_revokeQueue.Count() && t->m_tradeTransaction == TRADE_TRANSACT_NONE && !TradeCliIsRequestPending()) {
        switch (t->m_tradeState) {
        case TRADE_STATE_SUBMITTED: return Sent(t, TRADE_TRANSACT_MODIFY, TradeCliModifyOffer());
        case TRADE_STATE_ACCEPTED: return Sent(t, TRADE_TRANSACT_UNACCEPT, TradeCliConfirm());
        case TRADE_STATE_COMPOSE:
            while (t->m_revokeQueue.Count() && !t->m_revokeQueue[0]) t->m_revokeQueue.DeleteOrdered(0);
            // Reaching COMPOSE was all that the 0 entries asked for. With nothing else queued no
            // request is sent, and AfterReply goes on to enable the controls.
            if (!t->m_revokeQueue.Count()) return;
            if (TradeCliRemoveItem(t->m_revokeQueue[0])) return Start(t, TRADE_TRANSACT_REVOKE_ITEM);
            // An item the offer does not hold (the client dropped it meanwhile) has nothing to take back.
            LogPrintfA(2, "Trade: item %u is not in the offer", t->m_revokeQueue[0]);
            t->m_revokeQueue.DeleteOrdered(0);
            break;
        // LOCKED does not get here: the lock empties the queue, and nothing is queued while it
        // holds. In NONE there is no cart or gold edit that could queue anything.
        default: ASSERTMSG(false, "No valid case for switch variable 'm_tradeState'"); return;
        }
    }
}

void Cancel(Trade *t) {
    // A close asked for while a request is out is dropped, not remembered; the player has to ask
    // again.
    if (TradeCliIsRequestPending() || t->m_tradeTransaction != TRADE_TRANSACT_NONE) return;
    const bool sent = TradeCliCancel();
    ASSERTMSG(sent, "success");
    // The client answers at once when it holds no trade: nothing will reply, so the window goes now.
    if (!TradeCliIsRequestPending()) return CloseAsCancelled(t, IsOpen(t));
    // The window stays up until the reply: success closes it, a refusal leaves the trade as it
    // was.
    Start(t, TRADE_TRANSACT_CANCEL);
}

void Accept(Trade *t) {
    Sent(t, TRADE_TRANSACT_ACCEPT, TradeCliAccept());
}

// Accepts at once, or first asks for confirmation if the partner offers items marked special or
// customized. In the second case the accept is sent from OnNotify when the box is answered.
void AcceptCheck(Trade *t) {
    u32 gold = 0, count = 0;
    const TradeOfferEntry *entries = nullptr;
    PartnerOffer(&gold, &count, &entries);
    // Gold alone needs no question.
    if (!count) return Accept(t);
    TArray<TextCoded> special{64}, customized{64};
    const UiItemCliProcs &items = *g_uiItemCliSeam.Get();
    for (u32 i = 0; i < count; ++i) {
        const u32 item = entries[i].item;
        // An item that is both special and customized is listed once, as special.
        TArray<TextCoded> *list = (ItemFlags(item) & ITEM_DATA_SPECIAL) ? &special
                                  : items.itemCliIsCustomized(item)     ? &customized
                                                                        : nullptr;
        if (!list) continue;
        if (list->Count()) TextAppendId(list, TEXT_NEWLINE);
        const TextCoded *name = items.itemCliGetName(item, NAME_FLAGS_PLAIN, 0);
        if (name && *name) TextAppendCoded(list, name);
    }
    if (!special.Count() && !customized.Count()) return Accept(t);
    TArray<TextCoded> body{256};
    // Adds one group of names under its own text, followed by an empty line; a group without names
    // adds nothing.
    auto section = [&](u32 text, TArray<TextCoded> &list) {
        if (!list.Count()) return;
        TextAppend(&body, text, {TextParamCoded(10, list.Ptr())});
        TextAppendId(&body, TEXT_NEWLINE);
        TextAppendId(&body, TEXT_NEWLINE);
    };
    section(TEXT_CONFIRM_CUSTOMIZED, customized);
    section(TEXT_CONFIRM_SPECIAL, special);
    TextAppendId(&body, TEXT_CONFIRM_QUESTION);
    const u32 box = FrameCreate(t->frameId, STYLE_CONFIRM, TRADE_CHILD_CONFIRM, UiCtlDlgMsgProc, (void *)body.Ptr(), nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    // OnNotify accepts on button 6 alone, so Yes has to stay on it.
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(TEXT_YES));
    DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(TEXT_NO));
}

void View(Trade *t) {
    ASSERTMSG(t->m_tradeState == TRADE_STATE_NONE, "m_tradeState == TRADE_STATE_NONE");
    // Set before building, because the refresh within BuildOpenTrade asserts an open state.
    t->m_tradeState = TRADE_STATE_COMPOSE;
    // The invitation's children go first, as the open layout has no place for them.
    for (u32 code : {TRADE_CHILD_PROMPT, TRADE_CHILD_DECLINE, TRADE_CHILD_VIEW})
        if (const u32 child = Child(t, code)) FrameDestroy(child);
    BuildOpenTrade(t);
    GivePartnerName(t);
    FrameNotifyParent(t->frameId, TRADE_NOTIFY_OPENED, 0, 0);
}

// One button with two directions: from COMPOSE it submits, from SUBMITTED or ACCEPTED it goes
// back. The caller has made sure that no request is out.
void Modify(Trade *t) {
    switch (t->m_tradeState) {
    case TRADE_STATE_COMPOSE: {
        // Gold is read from the edit at this moment and travels with the submission, whereas items
        // were offered one by one as they entered the cart.
        u32 gold = 0;
        FrameSendMessage(Child(t, TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &gold);
        return Sent(t, TRADE_TRANSACT_SUBMIT, TradeCliSubmitOffer(gold));
    }
    case TRADE_STATE_SUBMITTED: return Sent(t, TRADE_TRANSACT_MODIFY, TradeCliModifyOffer());
    // TradeCliConfirm serves here as the request that takes the acceptance back; its success
    // returns the trade to COMPOSE.
    case TRADE_STATE_ACCEPTED: return Sent(t, TRADE_TRANSACT_UNACCEPT, TradeCliConfirm());
    // The server locked the trade: its button is off, and a click that still comes changes nothing.
    case TRADE_STATE_LOCKED: LogPrintfA(2, "Trade: Modify while locked"); return;
    default: ASSERTMSG(false, "No valid case for switch variable 'm_tradeState'"); return;
    }
}

void OnGoldChanged(Trade *t, u32 gold) {
    // In COMPOSE the amount is still free, and in LOCKED it can no longer change.
    if (t->m_tradeState == TRADE_STATE_COMPOSE || t->m_tradeState == TRADE_STATE_LOCKED) return;
    // Queued work already leads back to COMPOSE, so another entry would add nothing.
    if (t->m_revokeQueue.Count()) return;
    u32 submitted = 0, count = 0;
    const TradeOfferEntry *entries = nullptr;
    TradeCliGetPlayerOffer(&submitted, &count, &entries);
    // Only a lowered amount reopens the offer. With 500 submitted, 300 queues the take-back, while
    // 500 or 600 changes nothing here.
    if (gold >= submitted) return;
    t->m_revokeQueue.Add(0);
    WorkQueue(t);
}

void OnNotify(Trade *t, const FrameNotifyData &n) {
    const bool pending = TradeCliIsRequestPending();
    switch (n.childCode) {
    case TRADE_CHILD_MODIFY:
        if (n.notifyId == FRAME_NOTIFY_EX && !pending && t->m_tradeTransaction == TRADE_TRANSACT_NONE) Modify(t);
        return;
    case TRADE_CHILD_CANCEL:
    case TRADE_CHILD_DECLINE:
        // The button does not cancel by itself: closing the frame asks FRAME_MSG_QUERY_CLOSE,
        // which runs Cancel, so the buttons and other ways of closing share one path.
        if (n.notifyId == FRAME_NOTIFY_EX) FrameClose(t->frameId);
        return;
    case TRADE_CHILD_ACCEPT:
        if (n.notifyId == FRAME_NOTIFY_EX && !pending && t->m_tradeTransaction == TRADE_TRANSACT_NONE)
            AcceptCheck(t);
        return;
    case TRADE_CHILD_CART_PLAYER:
        if (n.notifyId == TRADE_CART_NOTIFY_ADDED) {
            // The item cannot be offered while another request is out, so the cart gives it back
            // instead of showing something the offer lacks.
            if (pending || t->m_tradeTransaction != TRADE_TRANSACT_NONE)
                return Send(Child(t, TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_TAKE_BACK, 0);
            return Sent(t, TRADE_TRANSACT_ADD_ITEM, TradeCliOfferItem(n.value1, (u32)n.value2));
        }
        if (n.notifyId == TRADE_CART_NOTIFY_REMOVED && t->m_tradeState != TRADE_STATE_LOCKED) {
            // Unlike an addition, a removal may come while a request is out: it is queued,
            // WorkQueue does nothing for now, and the next reply picks it up.
            t->m_revokeQueue.Add(n.value1);
            WorkQueue(t);
        }
        return;
    case TRADE_CHILD_GOLD_PLAYER:
        if (n.notifyId == GOLD_EDIT_NOTIFY_VALUE) OnGoldChanged(t, n.value1);
        return;
    case TRADE_CHILD_CONFIRM:
        // The box may have been open for a while, so whether a request is out is checked again
        // here.
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_6 && !TradeCliIsRequestPending() &&
            t->m_tradeTransaction == TRADE_TRANSACT_NONE)
            Accept(t);
        return;
    case TRADE_CHILD_VIEW:
        if (n.notifyId == FRAME_NOTIFY_EX && !IsOpen(t)) View(t);
        return;
    }
}

// ---- Messages of the trade client

void OnTradeMessage(Trade *t, u32 msgId, const void *data) {
    switch (msgId) {
    case UI_MSG_TRADE_CLOSED: return CloseAsCancelled(t, IsOpen(t));
    // Despite its name, this message is handled as the finished exchange, while the one above is
    // handled as the cancellation.
    case UI_MSG_TRADE_CANCELLED: return Completed(t);
    case UI_MSG_TRADE_PARTNER_OFFER:
        // Recorded even while the invitation is up, so that BuildOpenTrade can show the offer
        // later.
        t->partnerFlags |= PARTNER_SUBMITTED;
        if (!IsOpen(t)) return;
        // The partner's flag has just been set, so the player's own state decides alone.
        Enable(t, TRADE_CHILD_ACCEPT, t->m_tradeState == TRADE_STATE_SUBMITTED);
        return RefreshPartner(t);
    case UI_MSG_TRADE_STATE_CHANGED:
        // Handled as the partner taking the offer back.
        t->partnerFlags = (t->partnerFlags | PARTNER_WITHDREW) & ~PARTNER_SUBMITTED;
        if (!IsOpen(t)) return;
        // The player's acceptance was for the withdrawn offer, so it falls back to SUBMITTED.
        // Accept then goes off below and comes on again with the partner's next offer, without the
        // player submitting anew.
        if (t->m_tradeState == TRADE_STATE_ACCEPTED) t->m_tradeState = TRADE_STATE_SUBMITTED;
        RefreshPartner(t);
        SetStatusText(t);
        Enable(t, TRADE_CHILD_ACCEPT, BothSubmitted(t));
        return;
    case UI_MSG_TRADE_ITEM_CHANGED:
        if (!IsOpen(t)) return;
        // No path leads out of this state except the end of the trade.
        t->m_tradeState = TRADE_STATE_LOCKED;
        // Nothing more can leave the offer: take-backs still waiting are dropped with the lock.
        t->m_revokeQueue.Clear();
        Send(Child(t, TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_FREEZE, 1);
        Send(Child(t, TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SUBSCRIBE, 0);
        Enable(t, TRADE_CHILD_MODIFY, false);
        Send(Child(t, TRADE_CHILD_MODIFY), CTL_BTN_MSG_SET_CODED_TEXT, (unsigned_ptr)TextEncodeId(TEXT_NONE));
        return;
    case UI_MSG_TRADE_STATUS:
        // A message without data counts as no items.
        t->partnerItemCount = data ? ((const UiMsgValue *)data)->value : 0;
        if (IsOpen(t) && !PartnerSubmitted(t)) SetStatusText(t);
        return;
    case UI_MSG_TRADE_GOLD_CHANGED:
        return WriteChat(TextEncode(TEXT_PARTNER_NOTICE, {TextParamCoded(10, PartnerName(t))}));
    case UI_MSG_TRADE_REQUEST_REFUSED: return OnReply(t, false);
    case UI_MSG_TRADE_REQUEST_DONE: return OnReply(t, true);
    }
}

// GmTradeProc forwards client messages by a range test from UI_MSG_TRADE_CLOSED to
// UI_MSG_TRADE_REQUEST_DONE, so an id added here must lie within it to reach OnTradeMessage.
constexpr u32 s_messages[] = {UI_MSG_TRADE_CLOSED,         UI_MSG_TRADE_PARTNER_OFFER, UI_MSG_TRADE_CANCELLED,
                              UI_MSG_TRADE_GOLD_CHANGED,    UI_MSG_TRADE_STATE_CHANGED, UI_MSG_TRADE_ITEM_CHANGED,
                              UI_MSG_TRADE_STATUS,          UI_MSG_TRADE_REQUEST_REFUSED,
                              UI_MSG_TRADE_REQUEST_DONE};

void OnCreate(const FrameMsgHdr &hdr, const UiMsgTradeRequest *param) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(param, "msg.createParam");
    Trade *t = new Trade;
    *hdr.param = t;
    // Both ids are needed before any child is built: Child looks up by frameId, and the texts name
    // the partner by partnerId.
    t->frameId = hdr.frameId;
    t->partnerId = param->value;
    for (u32 msg : s_messages) FrameRegisterMessage(hdr.frameId, msg);
    // A request from the partner starts as an invitation to answer; the player's own request opens
    // the trade window directly.
    if (param->fromPartner) {
        t->m_tradeState = TRADE_STATE_NONE;
        BuildInvitation(t);
    } else {
        t->m_tradeState = TRADE_STATE_COMPOSE;
        GivePartnerName(t);
        BuildOpenTrade(t);
    }
    FrameSetTitle(hdr.frameId, TextEncode(TEXT_TITLE, {TextParamCoded(10, PartnerName(t))}));
}

// ---- Layout

// Rows from the top of the margins down (the frame system's y grows upward), each shown child placed or,
// when measuring, only counted.
struct Rows {
    const Trade *t;
    float gap;
    bool measuring;
    float x0, x1, top;
    // The height taken so far, which is the result when measuring.
    float used = 0;

    // A hidden child counts as missing, so it takes no height and leaves no hole.
    u32 Shown(u32 code) const {
        const u32 child = Child(t, code);
        return child && FrameIsShown(child) ? child : 0;
    }
    float Width() const { return std::max(x1 - x0, 0.0f); }
    float Natural(u32 child) const { return FrameMeasure(child, {Width(), 0}).y; }
    // Positions name the lower edge: with top at 200, a child 30 high goes to y 170.
    void Put(u32 child, float x, float width, float height) const {
        if (!measuring && child) FrameSetPosition(child, {x, top - height}, {std::max(width, 0.0f), height});
    }
    // Runs in both modes, which keeps the measured height equal to the placed one.
    void Consume(float height) {
        used += height;
        top -= height;
    }
    void Gap() { Consume(gap); }
    // A row across the width, as high as it measures.
    void Row(u32 code) {
        const u32 child = Shown(code);
        if (!child) return;
        const float height = Natural(child);
        Put(child, x0, Width(), height);
        Consume(height);
    }
    // A text at the left and a frame at the right (at least minRight wide) in one row of the given height.
    void Pair(u32 left, u32 right, float height, float minRight = 0) {
        const u32 l = Shown(left), r = Shown(right);
        // The right frame gets its natural width, raised to minRight and cut to the row. In a row
        // of 300 with a natural width of 80 and minRight 150, both sides get 150. Without it the
        // left text has the whole row.
        const float rightWidth = r ? std::min(std::max(FrameMeasureUnbounded(r).x, minRight), Width()) : 0;
        Put(r, x1 - rightWidth, rightWidth, height);
        Put(l, x0, Width() - rightWidth, height);
        Consume(height);
    }
    // Buttons from the right edge leftward, each at least 100 wide, half a gap apart.
    void Buttons(std::initializer_list<u32> codes) {
        float right = x1, height = 0;
        for (u32 code : codes) {
            const u32 child = Shown(code);
            if (!child) continue;
            const FrameVec2 natural = FrameMeasureUnbounded(child);
            const float width = std::max(natural.x, BUTTON_MIN_WIDTH);
            height = std::max(height, natural.y);
            // Tops line up, as each button hangs from the top at its own height. With x1 at 400, a
            // gap of 6 and natural widths of 80 and 120, the first spans 300 to 400 and the second
            // 174 to 294.
            Put(child, right - width, width, natural.y);
            right -= width + gap;
        }
        Consume(height);
    }
};

// Returns the height used, without outer margins. Any change to the rows applies to measuring and
// placing alike, so the window asks for the height it fills.
float Lay(const Trade *t, FrameRect margins, bool measuring) {
    Rows rows{t, FrameGetTextHeight(t->frameId) / 2, measuring, margins.x0, margins.x1, margins.y1};
    if (!IsOpen(t)) {
        ASSERTMSG(Child(t, TRADE_CHILD_DECLINE) && Child(t, TRADE_CHILD_VIEW), "declineBtn && viewBtn");
        rows.Row(TRADE_CHILD_PROMPT);
        rows.Gap();
        rows.Buttons({TRADE_CHILD_VIEW, TRADE_CHILD_DECLINE});
        return rows.used;
    }
    // This row and the status text below take turns, as RefreshPartner shows one or the other.
    if (const u32 offer = rows.Shown(TRADE_CHILD_PARTNER_OFFER); offer && rows.Shown(TRADE_CHILD_GOLD_PARTNER)) {
        rows.Pair(TRADE_CHILD_PARTNER_OFFER, TRADE_CHILD_GOLD_PARTNER, std::max(rows.Natural(offer), GOLD_ROW_HEIGHT));
        rows.Gap();
    }
    rows.Row(TRADE_CHILD_PARTNER_MODIFYING);
    if (const u32 cart = rows.Shown(TRADE_CHILD_CART_PARTNER)) {
        const float height = rows.Natural(cart);
        rows.Put(cart, rows.x0, rows.Width(), height);
        // The warning lies over the partner's cart.
        rows.Put(rows.Shown(TRADE_CHILD_WARN_MODIFIED), rows.x0, rows.Width(), height);
        rows.Consume(height);
    }
    rows.Gap();
    const u32 label = rows.Shown(TRADE_CHILD_PLAYER_OFFER), edit = rows.Shown(TRADE_CHILD_GOLD_PLAYER);
    // The row is as high as the taller of label and gold edit, and the edit gets at least half of
    // the width.
    rows.Pair(TRADE_CHILD_PLAYER_OFFER, TRADE_CHILD_GOLD_PLAYER,
              std::max(label ? rows.Natural(label) : 0, edit ? FrameMeasureUnbounded(edit).y : 0), rows.Width() / 2);
    rows.Gap();
    rows.Row(TRADE_CHILD_CART_PLAYER);
    rows.Gap();
    rows.Buttons({TRADE_CHILD_CANCEL, TRADE_CHILD_MODIFY, TRADE_CHILD_ACCEPT});
    return rows.used;
}

} // namespace

i32 GmTradeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefDlgProc; return 0;
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const UiMsgTradeRequest **)data); break;
    case FRAME_MSG_DESTROY:
        if (hdr.param && *hdr.param) {
            delete (Trade *)*hdr.param;
            *hdr.param = nullptr;
        }
        break;
    case FRAME_MSG_QUERY_CLOSE:
        ASSERTMSG(out, "breakClose");
        *(i32 *)out = 1;
        Cancel(Instance(hdr));
        return 0;
    case FRAME_MSG_NOTIFY: OnNotify(Instance(hdr), *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float t = FrameGetTextHeight(hdr.frameId);
        FrameRect margins{0, 0, size.clientWidth, size.clientHeight};
        // Insets all four sides by one line of text; the measuring below adds the same 2 * t back
        // in each direction.
        FrameMarginsInset(t, 0x1d, &margins);
        Lay(Instance(hdr), margins, false);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The base measures first, and its size is then only raised, never reduced.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float t = FrameGetTextHeight(hdr.frameId);
        // Three minimum buttons plus both margins: a text height of 12 gives at least 324.
        const float width = std::max(measure.size->x, 3 * BUTTON_MIN_WIDTH + 2 * t);
        // The height is just generous room, since Lay returns what it used and places nothing when
        // measuring.
        FrameRect margins{0, 0, width - 2 * t, 100000};
        measure.size->y = std::max(measure.size->y, Lay(Instance(hdr), margins, true) + 2 * t);
        measure.size->x = width;
        return result;
    }
    case GM_TRADE_MSG_VIEW: {
        Trade *t = Instance(hdr);
        // A repeated request is harmless to an open trade: it is ignored, where View would assert.
        if (!IsOpen(t)) View(t);
        return 0;
    }
    case GM_TRADE_MSG_IS_OPEN:
        if (out) *(u32 *)out = IsOpen(Instance(hdr)) ? 1 : 0;
        return 0;
    case GM_TRADE_MSG_GET_PARTNER:
        if (out) *(u32 *)out = Instance(hdr)->partnerId;
        return 0;
    case GM_TRADE_MSG_QUERY:
        if (out) {
            // The values are given by position, so their order has to match the fields of
            // GmTradeState. A last value of 0 can mean an empty queue or a gold entry at its
            // front; the count before it tells them apart.
            const Trade *t = Instance(hdr);
            *(GmTradeState *)out = {t->m_tradeState,
                                    t->m_tradeTransaction,
                                    t->partnerFlags,
                                    t->partnerItemCount,
                                    t->partnerId,
                                    t->m_revokeQueue.Count(),
                                    t->m_revokeQueue.Count() ? t->m_revokeQueue[0] : 0};
        }
        return 0;
    default:
        // The param is tested here because Instance asserts on a missing Trade; without one the
        // message goes to the base.
        if (hdr.msgId >= UI_MSG_TRADE_CLOSED && hdr.msgId <= UI_MSG_TRADE_REQUEST_DONE && hdr.param && *hdr.param) {
            OnTradeMessage(Instance(hdr), hdr.msgId, data);
            return 0;
        }
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
