// The trade cart (GmTradeCartProc): seven item slots and a one-line summary of what they hold, shown twice by
// the trade window: the player's own offer (items dragged in from the inventory's basic bags, dragged out or
// shift-clicked away; a stack asks how many with the stack quantity dialog) and the partner's (disabled,
// shaded). Filled slots are always the first ones, in the order the items were added.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 TRADE_CART_SLOTS = 7;
constexpr u32 TRADE_CART_STYLE_DISABLED = 0x1000; // the partner's cart
constexpr u32 TRADE_CART_DRAG_KIND = 7;           // an item dragged out of a cart
enum : u32 {
    TRADE_CART_CHILD_SUMMARY,
    TRADE_CART_CHILD_SLOTS,
    TRADE_CART_CHILD_SPLIT, // the stack quantity dialog while it is open
};
// Class messages.
enum : u32 {
    GM_TRADE_CART_MSG_ADD = 70,       // data: const u32[2] {item, quantity (0: the whole stack)}
    GM_TRADE_CART_MSG_CONFIRM = 71,   // the pending user addition was accepted
    GM_TRADE_CART_MSG_CLEAR = 72,     // empties every slot, notifying each
    GM_TRADE_CART_MSG_TAKE_BACK = 73, // empties the last filled slot without notification (a refused offer)
    GM_TRADE_CART_MSG_DISABLE = 74,   // data: flag
    GM_TRADE_CART_MSG_FREEZE = 75,    // data: flag; a frozen cart's slots cannot be emptied
    GM_TRADE_CART_MSG_QUERY = 76,     // out: GmTradeCartState
    // What the slots ask their cart.
    GM_TRADE_CART_MSG_IS_DISABLED = 80, // out: u32
    GM_TRADE_CART_MSG_MAY_ADD = 81,     // data: the item; out: u32
    GM_TRADE_CART_MSG_SLOT_DROP = 82,   // data: const u32[2] {slot, item (0: empty that slot)}
};
// Notifications to the trade window: value1 the item, value2 the quantity.
enum : u32 {
    TRADE_CART_NOTIFY_ADDED = 6,   // the user added an item
    TRADE_CART_NOTIFY_REMOVED = 7, // a slot was emptied with notification
};
struct GmTradeCartState {
    u32 filled;
    u32 items[TRADE_CART_SLOTS], counts[TRADE_CART_SLOTS];
    bool userPending, frozen, disabled;
};
// Whether an item dragged from the inventory (drag kind 5, or 6 for a bag item) may go into a cart: from a
// basic bag, not an item the client marks (data flag 0x100), not a bag that is in use.
bool GmTradeCartItemAllowed(u32 itemId, u32 dragKind);

i32 GmTradeCartProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmTradeCartSlotProc(const FrameMsgHdr &hdr, void *data, void *out);
