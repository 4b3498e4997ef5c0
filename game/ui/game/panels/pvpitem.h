// The PvP equipment window: for the player character or one of the player's heroes, a base item for one
// equipment slot from the PvP item table, up to three unlocked upgrades and a dye colour, made by the
// server. Eight slot pages, each with an item list and three upgrade lists, a Create button and an equip
// toggle.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 PVP_PAGES = 8;
constexpr u32 PVP_PROFESSION_NONE = 11; // unknown agent; also "any profession" in the rows
constexpr u32 PVP_ITEM_TYPE_ANY = 46;
constexpr u32 PVP_SLOT_NONE = 9;
constexpr u32 PVP_DYE_COLORS = 8;
constexpr u32 PVP_LAST_EQUIP = 0, PVP_LAST_KEEP = 255;
constexpr u32 PVP_ITEM_DATA_FLAG_BOUND = 0x10; // item-data flag a worn PvP piece may carry

// Window children.
enum : u32 {
    PVP_CHILD_PICKER = 0,
    PVP_CHILD_CREATE = 1,
    PVP_CHILD_TOGGLE = 2,
    PVP_CHILD_PAGES = 3,
    PVP_CHILD_EXPLANATION = 4,
    PVP_CHILD_BOX_BOUND = 6,
    PVP_CHILD_BOX_REPLACE = 7,
};
// Page children.
enum : u32 {
    PVP_PAGE_CHILD_DYE = 0,
    PVP_PAGE_CHILD_CAPTION = 2,
    PVP_PAGE_CHILD_UPGRADE_3 = 3,
    PVP_PAGE_CHILD_ITEMS = 4,
    PVP_PAGE_CHILD_UPGRADE_1 = 5,
    PVP_PAGE_CHILD_UPGRADE_2 = 6,
};
// Page class messages.
enum : u32 {
    PVP_PAGE_MSG_PRESELECT = 70,
    PVP_PAGE_MSG_GET_CHOICE = 71, // out: PvpItemChoice
    PVP_PAGE_MSG_SET_AGENT = 72,  // data: agent
    PVP_PAGE_MSG_SET_DYE = 73,    // data: colour index
};
enum : u32 { PVP_PAGE_NOTIFY_DYE = 6, PVP_PAGE_NOTIFY_CHANGED = 7 };
// List class messages.
enum : u32 {
    PVP_LIST_MSG_GET_SELECTION = 70, // out: i32
    PVP_LIST_MSG_HAS_ENTRIES = 71,   // out: u32
    PVP_LIST_MSG_SELECT = 72,        // data: index, silently
    PVP_LIST_MSG_RETARGET = 73,      // data: const PvpListTarget *
    PVP_LIST_MSG_REFRESH = 74,
    PVP_LIST_MSG_GET_MODE = 76,   // out: u32
    PVP_LIST_MSG_ENTRY_NOTE = 75, // data: const FrameNotifyData * from an entry (its notifications 6-8)
};
enum : u32 { PVP_LIST_NOTIFY_SELECTED = 6 };
// Entry class messages and notifications.
enum : u32 {
    PVP_ENTRY_MSG_GET_INDEX = 70,
    PVP_ENTRY_MSG_SET_SELECTED = 71,
    PVP_ENTRY_MSG_REFRESH = 72,
    PVP_ENTRY_MSG_GET_AGENT = 73, // out: u32, the list's agent the entry was made for
    PVP_ENTRY_MSG_GET_STATE = 74, // out: PvpEntryState (tests)
};
struct PvpEntryState {
    u32 index, itemId, selected, enabled, belowRequirement, nameColor, detailColor;
};
enum : u32 {
    PVP_ENTRY_NOTIFY_CLICK = 6,
    PVP_ENTRY_NOTIFY_DOUBLE_CLICK = 7,
    PVP_ENTRY_NOTIFY_READY = 8,
    PVP_ENTRY_NOTIFY_GET_AGENT = 9, // value2: u32 * the list writes its agent to
};
constexpr u32 PVP_LIST_MODE_ITEMS = 0, PVP_LIST_MODE_UPGRADES = 1;
constexpr u32 PVP_UPGRADE_MASKS[3] = {0x10000, 0x100000, 0x4000000}; // lists 5, 6 and 3

struct PvpItemChoice {
    u32 pvpItemIndex; // 0: keep the worn item
    u32 unlockId[3];  // 0: none
    u32 itemValue;    // dye colour
};
struct PvpPageCreate {
    u32 agent, page;
};
struct PvpListCreate {
    u32 agent, flagMask, mode;
};
struct PvpListTarget {
    u32 agent, page, itemType, profession, equipSlot;
};
struct PvpEntryCreate {
    u32 agent, index, itemId, equipSlot;
    u32 list; // the list frame the entry reports to
};

// The table rows as the lists read them.
struct PvpItemRow {
    bool used;
    u32 itemType, profession, flags;
};
struct PvpUnlockRow {
    bool used, hidden;
    u32 targetType, profession, flags, sortKey;
};
PvpItemRow PvpItemGetRow(u32 index);
PvpUnlockRow PvpUnlockGetRow(u32 unlockIndex);

// Page tables: tab text, equip slot, the page group's item types; the dye palette.
u32 PvpPageGetSlot(u32 page);
u32 PvpPageGetTabText(u32 page);
bool PvpPageAcceptsType(u32 page, u32 itemType);
u32 PvpSlotGetItemType(u32 equipSlot); // type of a slot's entry that names no item
extern const u32 PVP_DYE_PALETTE[PVP_DYE_COLORS];
// The page the window opens on for the types worn in slots 0 and 1 (0: nothing worn).
u32 PvpFirstPage(u32 slot0Type, u32 slot1Type);
// Whether an upgrade for target type fits a list for item type.
bool PvpUpgradeFits(u32 listType, u32 targetType);
// The inventory of an agent (0: no agent, no inventory).
u32 PvpAgentInventory(u32 agent);
// An unlock the account has not unlocked.
bool PvpUnlockIsLocked(u32 unlockIndex);

// What Create does: send, ask with box 7 (ordinary equipment worn) or box 6 (bound PvP piece worn).
enum class PvpCreateStep { Send, AskReplace, AskBound };
struct PvpCreateInput {
    bool toggleShown, toggleChecked, confirmed;
    u32 pageSlot;
    u32 wornItem;      // 0: nothing in the slot
    u32 wornFlags;     // ITEM_FLAG_* of the worn item
    u32 wornDataFlags; // its item-data flags
    u32 pvpItemIndex;
};
struct PvpCreateDecision {
    PvpCreateStep step;
    u32 equipSlot, last;
};
PvpCreateDecision PvpCreateDecide(const PvpCreateInput &in);

i32 PvpItemCreateProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PvpItemPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PvpItemListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 PvpItemListEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
