// The merchants of the game view: VendorRegister puts their procedures into the game view's panel seam
// (game/ui/game/gmviewseam.h); what it leaves unset keeps the view's placeholder.
//
// The merchant window ("Vendor", dialog 54, and "NPCInteract", dialog 55) holds one page per service the
// character offers, each a tab of one page control, in the order the service records (VnTabDesc,
// game/gamemsg.h) arrive. The pages share the item elements, the quantity control, the view of the player's
// items and the outcome of a transaction (the page's flag, its error box and its completion sound).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

void VendorRegister();

// The service kinds: the page table's index, the kind of the transaction messages and of their outcomes.
enum : u32 {
    CHAR_TRANSACTION_ACCT_NAME_SET = 0,
    CHAR_TRANSACTION_BUY = 1,
    CHAR_TRANSACTION_COLLECT = 2,
    CHAR_TRANSACTION_CRAFT = 3,
    CHAR_TRANSACTION_CUSTOMIZE = 4,
    CHAR_TRANSACTION_GUILD_ADD_SERVICE = 5,
    CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6,
    CHAR_TRANSACTION_RESERVED = 7,
    CHAR_TRANSACTION_GUILD_REGISTER = 8,
    CHAR_TRANSACTION_GUILD_TABARD = 9,
    CHAR_TRANSACTION_LEARN_SKILL = 10,
    CHAR_TRANSACTION_SELL = 11,
    CHAR_TRANSACTION_TRADE_BUY = 12,
    CHAR_TRANSACTION_TRADE_SELL = 13,
    CHAR_TRANSACTION_UNLOCK_HERO = 14,
    CHAR_TRANSACTION_UNLOCK_ITEM = 15,
    CHAR_TRANSACTION_UNLOCK_SKILL = 16,
    CHAR_TRANSACTIONS = 17,
};

// The window's class message: adds the page of a service record (data: const VnTabDesc *).
constexpr u32 VnFrameAddService = 70;
// Every page's class message: the user switched tabs (no data).
constexpr u32 VnPageSwitched = 70;
// A page closes the window by notifying its parent with this code.
constexpr u32 VN_PAGE_NOTIFY_CLOSE = 6;

// The merchant window's procedure.
i32 VnFrameProc(const FrameMsgHdr &hdr, void *data, void *out);
// The text shown for a refused transaction of a kind.
u32 VnTransactionErrorTextId(u32 service, u32 resultCode);
// The page procedure of a kind (null for kind 7 and kinds past the table) and its tab caption.
FrameProc VnServicePageProc(u32 service);
u32 VnServiceCaption(u32 service);
// The flag preference that keeps a bag's button in the merchants' inventory views (94: none).
u32 VnBagGetPrefFlag(u32 bag);

// The marketplace question: confirms an action on an item before it goes ahead. Its create parameter names
// the item concerned, the item whose name is shown (0: the same) and the reason, which picks the wording.
// The parent hears MARP_CONFIRM_REMOVAL_NOTIFY_CONFIRMED or _CANCELLED with the item as value 1; the dialog
// then closes. No item takes part in the marketplace here, so no panel asks it yet.
constexpr u32 MARKETPLACE_CONFIRM_REMOVAL_REASONS = 10;
struct MarpConfirmRemovalCreate {
    u32 targetItem;
    u32 displayItem;
    u32 reason;
};
enum : u32 {
    MarpConfirmRemovalGetItemId = 70,        // out: u32
    MarpConfirmRemovalGetAgentId = 71,       // out: u32 (must have been set)
    MarpConfirmRemovalGetInventorySlot = 72, // out: u32[2] (must have been set)
    MarpConfirmRemovalSetAgentId = 73,       // data: the agent
    MarpConfirmRemovalSetInventorySlot = 74, // data: const u32[2]
};
enum : u32 {
    MARP_CONFIRM_REMOVAL_NOTIFY_CONFIRMED = 6,
    MARP_CONFIRM_REMOVAL_NOTIFY_CANCELLED = 7,
};
i32 MarpConfirmRemovalProc(const FrameMsgHdr &hdr, void *data, void *out);
// The body text of a reason; 0 for reason 1, which has no wording, and for reasons past the table.
u32 MarpConfirmRemovalBodyTextId(u32 reason);
// Opens the question as a child of parent; a reason without wording or item 0 opens nothing (0).
u32 MarpConfirmRemovalOpen(u32 parent, u32 childCode, const MarpConfirmRemovalCreate &create);
