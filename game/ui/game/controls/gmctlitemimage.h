// The item image: one item drawn the way inventories, merchants, trade windows, storage and the PvP
// equipment screens show it: a frame cell behind it (tinted by rarity when the user wants that), the icon,
// a corner overlay, an optional marker, the hotkey digit and the stack count in digits. While the icon
// file is still missing from the archive a pending marker child covers it. It also gives the item's
// tooltip.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Kinds of items: 0 an item of the item client, 1 a PvP equipment item, 2 a PvP upgrade unlock.
constexpr u32 GM_CTL_ITEM_TYPES = 3;
constexpr u32 ITEM_STACK_SIZE_MAX = 250;
constexpr u32 ITEM_MODELS = 10;
// Counts from servers above this show as this.
constexpr u32 GM_CTL_ITEM_COUNT_SHOWN_MAX = 9999;

// Class messages.
enum : u32 {
    GM_CTL_ITEM_IMAGE_MSG_GET_ITEM_ID = 70,       // out: u32
    GM_CTL_ITEM_IMAGE_MSG_GET_STACK_COUNT = 71,   // out: u32
    GM_CTL_ITEM_IMAGE_MSG_SET_STACK_COUNT = 72,   // data: the count shown, or -1 for the item's own
    GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS = 73,         // data: GM_ITEM_IMAGE_* flags
    GM_CTL_ITEM_IMAGE_MSG_SET_HOTKEY = 74,        // data: key code
    GM_CTL_ITEM_IMAGE_MSG_SET_ITEM = 75,          // data: const GmCtlItemImageItem *
    GM_CTL_ITEM_IMAGE_MSG_SET_MEASURED_SIZE = 76, // data: const FrameVec2 *
    GM_CTL_ITEM_IMAGE_MSG_GET_STATE = 77,         // data: GmCtlItemImageState * answer (tests)
};

// Flags (GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS).
constexpr u32 GM_ITEM_IMAGE_NO_BACKGROUND = 0x3;
constexpr u32 GM_ITEM_IMAGE_CELL_3 = 0x4;
constexpr u32 GM_ITEM_IMAGE_DIMMED = 0x8; // overlay cell 2, icon alpha 192
constexpr u32 GM_ITEM_IMAGE_COUNT = 0x20;
constexpr u32 GM_ITEM_IMAGE_MARKER_A = 0x40;
constexpr u32 GM_ITEM_IMAGE_MARKER_B = 0x80;
constexpr u32 GM_ITEM_IMAGE_TIP_OTHER_WAY = 0x100;
constexpr u32 GM_ITEM_IMAGE_SUBSTITUTE = 0x200;
constexpr u32 GM_ITEM_IMAGE_NO_TIP = 0x400;
constexpr u32 GM_ITEM_IMAGE_OVERLAY_1 = 0x800;
constexpr u32 GM_ITEM_IMAGE_CELL_2 = 0x1000;

// The flag preference that tints backgrounds by rarity.
constexpr u32 GM_ITEM_IMAGE_RARITY_PREF = 88;

// Create parameter.
struct GmCtlItemImageCreate {
    u32 flags, variant, itemId, type;
};
// Data of GM_CTL_ITEM_IMAGE_MSG_SET_ITEM.
struct GmCtlItemImageItem {
    u32 variant, itemId, type;
};

i32 GmCtlItemImageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmCtlItemImagePendingProc(const FrameMsgHdr &hdr, void *data, void *out);

// Whether the archive holds the item's icon file; item id non-zero and type below GM_CTL_ITEM_TYPES.
bool GmCtlItemImageHasIcon(u32 itemId, u32 type);
// The digit image of a hotkey (keys 49..57 and 96..104 → 0..8, 48 and 95 → 9, 32..43 → 10..21), or -1.
i32 GmCtlItemImageHotkeyImage(u32 key);
// The count digits shown for a stack (at most four), in order from the left; returns how many.
u32 GmCtlItemImageCountDigits(u32 count, u32 digits[4]);
// The rarity tint of an item's flags word.
u32 GmCtlItemImageRarityTint(u32 itemFlags);

// What the control shows, for tests: the models added at the last paint (null where none) and the cells.
struct GmCtlItemImageState {
    u32 itemId, type, flags, hotkey;
    u32 backgroundCell, overlayCell; // -1: not drawn
    u32 backgroundColor;
    u32 iconAlpha; // 0: no icon
    i32 hotkeyImage;
    u32 digitCount, digits[4];
    u32 marker; // 0, 4 or 5
};
void GmCtlItemImageGetState(u32 frameId, GmCtlItemImageState *state);
