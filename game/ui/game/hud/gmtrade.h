// The trade window (GmTradeProc, dialog "DlgTrade"): the invitation a partner sent (view or decline) and the
// open trade, in which each side composes an offer of items and gold, submits it and accepts once both are
// submitted. It drives the trade client one request at a time and follows the client's replies and the
// partner's moves; it closes when the trade is cancelled, declined, reset or completed, with a chat line
// and a sound.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// The window's own state.
enum : u32 {
    TRADE_STATE_NONE = 0,      // the invitation is shown
    TRADE_STATE_COMPOSE = 1,   // the player's offer is editable
    TRADE_STATE_SUBMITTED = 2, // the player's offer is submitted
    TRADE_STATE_ACCEPTED = 3,  // the player accepted
    TRADE_STATE_LOCKED = 4,    // the server locked the trade
    TRADE_STATE_CLOSING = 5,   // the cancel was confirmed; the window goes
};
// The request the window waits on.
enum : u32 {
    TRADE_TRANSACT_NONE = 0,
    TRADE_TRANSACT_CANCEL = 1,
    TRADE_TRANSACT_ACCEPT = 2,
    TRADE_TRANSACT_UNACCEPT = 3,
    TRADE_TRANSACT_ADD_ITEM = 4,
    TRADE_TRANSACT_REVOKE_ITEM = 5,
    TRADE_TRANSACT_SUBMIT = 6,
    TRADE_TRANSACT_MODIFY = 7,
};
// Children.
enum : u32 {
    TRADE_CHILD_MODIFY = 0,
    TRADE_CHILD_CANCEL = 1,
    TRADE_CHILD_ACCEPT = 2,
    TRADE_CHILD_PARTNER_OFFER = 3,
    TRADE_CHILD_PARTNER_MODIFYING = 4,
    TRADE_CHILD_WARN_MODIFIED = 5,
    TRADE_CHILD_PLAYER_OFFER = 6,
    TRADE_CHILD_CART_PARTNER = 7,
    TRADE_CHILD_CART_PLAYER = 8,
    TRADE_CHILD_GOLD_PARTNER = 9,
    TRADE_CHILD_GOLD_PLAYER = 10,
    TRADE_CHILD_CONFIRM = 11,
    TRADE_CHILD_PROMPT = 12,
    TRADE_CHILD_DECLINE = 13,
    TRADE_CHILD_VIEW = 14,
};
// Class messages.
enum : u32 {
    GM_TRADE_MSG_VIEW = 70,        // presses "BtnView" while the invitation is shown
    GM_TRADE_MSG_IS_OPEN = 71,     // out: u32, non-zero once the trade is open
    GM_TRADE_MSG_GET_PARTNER = 72, // out: u32, the partner's player id
    GM_TRADE_MSG_QUERY = 73,       // out: GmTradeState
};
// Notifications to the game view.
constexpr u32 TRADE_NOTIFY_CLOSED = 6; // an open trade closed
constexpr u32 TRADE_NOTIFY_OPENED = 7; // the invitation turned into the open trade
// The window's text ids and sounds (archive files of the code units 0x11FA 0x0102 and 0x11FC 0x0102).
constexpr u32 TRADE_CHAT_CHANNEL = 10;
constexpr u32 TRADE_SOUND_CANCEL = 134907, TRADE_SOUND_COMPLETE = 134909;

struct GmTradeState {
    u32 state, transaction;
    u32 partnerFlags, partnerItemCount, partnerId;
    u32 revokeCount;
    u32 revokeFirst; // the first entry of the take-back queue (0: none or a marker)
};

i32 GmTradeProc(const FrameMsgHdr &hdr, void *data, void *out);
