// The inventory windows of the game view (tn_inventory): the inventory window with its bags bar, equipment
// pane and one open bag; the item slot every one of them is made of; the bag panel and the all-bags view;
// the storage window with its panes and the material storage; the salvage dialog, the trash, the upgrade
// confirmation and the pending items; the visibility selectors and the weapon-set key options. InvRegister
// puts their procedures into the game view's dialog seam (game/ui/game/gmfloat.h).
//
// Bag slots of the player's inventory: 0 backpack, 1-3 further carried bags, 4 equipment pack, 5 material
// storage, 6 pending items, 7-20 storage panes 0-13 (ITEM_BAG_SLOTS, 21, also means none). Panels never move
// an item themselves: they broadcast UI_MSG_ITEM_MOVE_REQUEST and the game view carries it out.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/const/programmer/constcolor.h"
#include "game/ui/uimsg.h"

void InvRegister();

// ---- Game UI messages of the inventory windows.
constexpr u32 UI_MSG_INVENTORY_E6 = 0x100000E6; // no record; no module sends it yet
// The move request, the item under salvage, the upgrade selection and the equipment pane's agent are the
// game view's too (game/ui/uimsg.h).

constexpr u32 INV_BAG_NONE = 21;
constexpr u32 INV_BAG_EQUIPMENT_PACK = 4;
constexpr u32 INV_BAG_MATERIALS = 5;
constexpr u32 INV_BAG_PENDING = 6;
constexpr u32 INV_BAG_STORAGE_FIRST = 7;
constexpr u32 INV_STORAGE_PANES = 14;
constexpr u32 INV_ANY_SLOT = 255;
constexpr u32 INV_ELEMENT_NONE = 41;
constexpr u32 INV_NO_UPGRADE_TYPE = 46;
constexpr u32 INV_NO_FORMULA = 1498;
constexpr u32 INV_NO_TOOL = 10;

// ---- The item slot (InvSlotProc over the item image).

// Drag kinds and their payloads (a u32 each, the book page a {book item, page} pair).
enum : u32 {
    INV_DRAG_BOOK_PAGE = 1,
    INV_DRAG_GOLD_CHARACTER = 3,
    INV_DRAG_GOLD_STORAGE = 4,
    INV_DRAG_ITEM = 5,
    INV_DRAG_BAG_ITEM = 6,
    INV_DRAG_UPGRADE = 11,
    INV_DRAG_DYE = 12,
    INV_DRAG_TOOL = 13,
    INV_DRAG_SALVAGE = 14,
    INV_DRAG_USE = 15,
};
// Accept codes of a drag over a slot (0: refused).
enum : u32 {
    INV_ACCEPT_NONE = 0,
    INV_ACCEPT_UPGRADE = 2,
    INV_ACCEPT_MOVE = 3,
    INV_ACCEPT_GOLD = 5,
    INV_ACCEPT_EQUIP = 6,
    INV_ACCEPT_DYE = 7,
    INV_ACCEPT_OPEN_BAG = 8,
    INV_ACCEPT_SALVAGE = 11,
    INV_ACCEPT_SALVAGE_OTHER = 12,
    INV_ACCEPT_TOOL = 13,
};
// Flag word bits (class message 80); INV_SLOT_DRAGGING belongs to the slot itself.
constexpr u32 INV_SLOT_ACCEPT_LOOSE_BAG = 0x1;
constexpr u32 INV_SLOT_ACCEPT_BAG = 0x2;
constexpr u32 INV_SLOT_ACCEPT_MOVE = 0x4;
constexpr u32 INV_SLOT_INACTIVE = 0x8;
constexpr u32 INV_SLOT_MARK_A = 0x20;
constexpr u32 INV_SLOT_MARK_B = 0x40;
constexpr u32 INV_SLOT_WEAPON = 0x80;
constexpr u32 INV_SLOT_NO_EQUIP = 0x100;
constexpr u32 INV_SLOT_KEEP_EQUIPPED = 0x200;
constexpr u32 INV_SLOT_HIGHLIGHT = 0x400;
constexpr u32 INV_SLOT_COUNT = 0x800;
constexpr u32 INV_SLOT_DRAGGING = 0x1000;
// Class messages.
enum : u32 {
    INV_SLOT_MSG_BEGIN_TOOL_DRAG = 77, // const InvToolDrag *
    INV_SLOT_MSG_SET_BACKGROUND = 78,  // u32
    INV_SLOT_MSG_SET_EQUIP_MASK = 79,  // u32
    INV_SLOT_MSG_SET_FLAGS = 80,       // u32
    INV_SLOT_MSG_SET_KEY = 81,         // u32 key (0: none)
    INV_SLOT_MSG_SET_ITEM = 82,        // u32 item (0: empty)
    INV_SLOT_MSG_SET_OFFERED = 83,     // u32 bool
    INV_SLOT_MSG_GET_STATE = 84,       // out: InvSlotState (tests)
};
struct InvToolDrag {
    u32 kind;
    HGrTexture texture; // may be null; the slot keeps its own reference
};
// Notifications to the parent.
enum : u32 {
    INV_SLOT_NOTIFY_BOOK_PAGE = 6, // value2: const u32[2] {book item, page}
    INV_SLOT_NOTIFY_CLICK = 7,
    INV_SLOT_NOTIFY_DOUBLE_CLICK = 8, // value1: the item
    INV_SLOT_NOTIFY_HOVER = 9,        // value1: the slot's item
    INV_SLOT_NOTIFY_MOVE = 10,        // value2: const u32[2] {item, split}
    INV_SLOT_NOTIFY_EQUIP = 11,       // value1: the item
    INV_SLOT_NOTIFY_DRAG_ENDED = 12,
};
constexpr u32 INV_SLOT_BACKGROUND_NONE = 15;
constexpr u32 INV_SLOT_BACKGROUND_FILLED = 16;
constexpr u32 INV_SLOT_BACKGROUND_OPEN = 13;
constexpr f32 INV_SLOT_WIDTH = 39, INV_SLOT_HEIGHT = 48;

// What the drag-over decision needs to know of the slot and of the item client.
struct InvSlotView {
    u32 item;      // the item shown (0: empty)
    u32 flags;     // flag word
    u32 equipMask; // equip-slot bits this slot equips
};
// The drag decision: the accept code of a drag of a kind with its payload item over a slot, and the item a
// move would bring (0 when no move is offered).
struct InvDragDecision {
    u32 accept;
    u32 candidate;
};
InvDragDecision InvSlotDragAccept(const InvSlotView &slot, u32 kind, u32 payload);
// Whether the slot would equip the item by a drop.
bool InvSlotCanEquip(const InvSlotView &slot, u32 item);
// The display flags the item image gets for a flag word, background, emptiness, highlight and offer.
u32 InvSlotDisplayFlags(u32 flags, u32 background, bool empty, bool highlight, bool offered);
// The upgrade kind a component's item-data flags select (0-3).
u32 InvUpgradeKind(u32 componentFlags);
// The art sheet of the slots' backgrounds: one for each sex of the local player's appearance (the first
// without a player or its data).
u32 InvSlotSheetArt();
// Whether a mouse move from the press point starts a drag (3 px and more).
bool InvSlotMovedEnough(FrameVec2 press, FrameVec2 now);

struct InvSlotState {
    u32 item, flags, background, equipMask, display;
    bool highlight, offered;
    u32 candidate;
};

i32 InvSlotProc(const FrameMsgHdr &hdr, void *data, void *out);
// An item slot: a frame of the item image with the slot's class over it.
u32 InvSlotCreate(u32 parent, u32 styles, u32 childCode, const wchar *name);

// ---- The bag panel and the all-bags view.
constexpr u32 INV_BAG_STYLE_NO_TITLE = 0x1000;
constexpr u32 INV_BAG_STYLE_WIDE = 0x2000;
constexpr u32 INV_BAG_STYLE_MERGED = 0x4000;
constexpr u32 INV_BAG_SLOT_FLAGS = 0xA05, INV_BAG_SLOT_FLAGS_SET = 0xA25;
constexpr u32 INV_BAG_MSG_MOVE_IN = 70; // const u32[2] {item, split}
enum : u32 {
    INV_BAG_NOTIFY_DRAG_ENDED = 6,
    INV_BAG_NOTIFY_REBUILT = 7,
};
constexpr u32 INV_BAG_SLOT_CHILD_FIRST = 2;
constexpr u32 INV_KEY_ACTION_BAG_FIRST = 178;

struct InvBagGrid {
    u32 columns, startColumn, rows;
    f32 width, height;
};
// The grid of a bag of slotCount slots for a width: before is the number of slots of the bags below it
// (merged grid only).
InvBagGrid InvBagComputeGrid(u32 styles, f32 width, u32 slotCount, u32 before);
// The targeted use a double click starts for an item type, tool kind: the drag kind (0: none, 1: use at
// once).
u32 InvBagUseKind(u32 itemType, u32 toolKind);
// The art file of the texture a targeted use's drag shows for its drag kind and tool kind (0: none).
u32 InvBagUseArt(u32 kind, u32 toolKind);
// The tint of a dye's drag cursor for the dye's packed colour, item flags and material: false (no tint) for
// the identity colour.
bool InvDyeTint(u32 color, u32 flags, u32 material, ConstColorShift *shift);

i32 InvBagProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvAggregateProc(const FrameMsgHdr &hdr, void *data, void *out);
// The all-bags view's list of bag panels (the page of its scroll view; item code = bag slot).
u32 InvAggregateGetList(u32 frameId);

// ---- The inventory window.
enum : u32 {
    INV_MSG_OPEN_EQUIPMENT_PACK = 70,
    INV_MSG_OPEN_REMEMBERED = 71,
    INV_MSG_OPEN = 72,     // bag slot
    INV_MSG_TOGGLE = 73,   // bag slot
    INV_MSG_GET_OPEN = 74, // out: u32 the open bag slot (21: none)
};
enum : u32 {
    INV_NOTIFY_OPENED = 6,
    INV_NOTIFY_PICKED = 7,
    INV_NOTIFY_PIN_QUERY = 8, // out: u32
    INV_NOTIFY_EQUIP_SETS = 9,
    INV_NOTIFY_PVP_ITEM = 10,
};
constexpr u32 INV_PREF_OPEN_BAG = 9;
constexpr u32 INV_BAR_SLOTS = 5;
constexpr u32 INV_EQUIP_SLOTS = 9;
enum : u32 {
    INV_CHILD_BAGS_BAR = 6,
    INV_CHILD_EQUIPMENT = 7,
    INV_CHILD_BORDER = 8,
    INV_CHILD_ROSTER = 9,
};
enum : u32 {
    INV_EQUIP_CHILD_BACKGROUND = 0,
    INV_EQUIP_CHILD_SETS = 1,
    INV_EQUIP_CHILD_DOLL = 2,
    INV_EQUIP_CHILD_SLOT_FIRST = 3,
    INV_EQUIP_CHILD_GOLD = 13,
    INV_EQUIP_CHILD_PVP = 14,
    INV_EQUIP_CHILD_CAPE = 15,
    INV_EQUIP_CHILD_SAVE_LOAD = 16,
    INV_EQUIP_CHILD_VIS_FIRST = 17,
};
constexpr u32 INV_BAR_CHILD_TRASH = 5;
constexpr u32 INV_EQUIP_MSG_SHOW_AGENT = 70;
constexpr u32 INV_BAR_MSG_MARK_OPEN = 70;
// The background images of the bags bar's slots and of the empty equipment slots.
extern const u32 g_invBarBackgrounds[INV_BAR_SLOTS];
extern const u32 g_invEquipBackgrounds[INV_EQUIP_SLOTS];

i32 InvFrameProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvBagsProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvEquipmentProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvTrashProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- Storage.
constexpr u32 INV_PREF_STORAGE_TAB = 20;
constexpr u32 INV_CHARACTER_GOLD_MAX = 100000, INV_STORAGE_GOLD_MAX = 1000000;
enum : u32 {
    INV_ACCOUNT_CHILD_PAGES = 0,
    INV_ACCOUNT_CHILD_GOLD = 1,
    INV_ACCOUNT_CHILD_DEPOSIT = 2,
    INV_ACCOUNT_CHILD_WITHDRAW = 3,
    INV_ACCOUNT_CHILD_DEPOSIT_DIALOG = 4,
    INV_ACCOUNT_CHILD_WITHDRAW_DIALOG = 5,
};
constexpr u32 INV_MATERIAL_TAB = 14;
// The create parameter of the storage window: word 1 non-zero shows the material tab.
struct InvAccountCreate {
    u32 unused, materials;
};
// The storage's pages: how many panes show a bag of their own (the rest up to 14 are placeholders), from
// the pane count the item client gives (cut to 14) and which of those panes' bags have slots.
u32 InvAccountPaneCount(u32 paneCount);
// Whether deposit and withdraw are possible for the character's and the storage's gold.
bool InvAccountCanDeposit(u32 gold, u32 storage);
bool InvAccountCanWithdraw(u32 gold, u32 storage);
// The preference value of the remembered tab read back (none for a value past the tabs).
u32 InvAccountTabFromPref(u32 value, bool materials);
i32 InvAccountProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvAccountPagesProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvAccountTabProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- Material storage.
constexpr u32 INV_ELEMENTS = 41;
constexpr f32 INV_ELEMENT_SLOT_WIDTH = 60, INV_ELEMENT_SLOT_HEIGHT = 16;
constexpr u32 INV_ELEMENT_SLOT_MSG_GET_ITEM = 73; // out: u32 the element slot's item (tests)
// Width and height of the material storage with n element slots.
FrameVec2 InvElementBagMeasure(u32 slots);
i32 InvElementBagProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvElementSlotProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- Salvage, upgrade, pending items.
// The create parameter of the salvage dialog (InvSalvageCreate) is the game view's (game/ui/uimsg.h).
constexpr u32 INV_SALVAGE_MATERIALS = 3;
constexpr u32 INV_SALVAGE_MSG_GET_CHOICE = 70; // out: u32 the selected choice (tests)
// The chance in percent of recovering a component with the tier values of the two salvage titles (0 with
// a kit of tool kind 6; never below 0).
u32 InvSalvageChance(u32 toolKind, u32 tier45, u32 tier46);
i32 InvSalvageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvUpgradeProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvAuxProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- Visibility selectors and weapon-set key options.
constexpr u32 INV_VIS_SELECTORS = 4;
constexpr u32 INV_VIS_NO_MODE = 7;
// The mode a selector shows for the character's display bits, and the bits a mode stands for (masked).
u32 InvVisibilityMode(u32 index, u32 bits);
bool InvVisibilityBits(u32 index, u32 mode, u32 *bits);
u32 InvVisibilityModeText(u32 mode);
constexpr u32 INV_VIS_MSG_GET_MODE = 76; // out: u32 the mode shown (tests)
i32 InvVisibilityStatusProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 InvEquipSetProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 INV_PREF_FLAG_EQUIP_SET_FIRST = 13;
