// The dye window "Dye": dyes one item of the player with up to four dye items. It shows four dye slots, the
// player's figure wearing the item in the mixed colour, a warning line and Apply and Cancel; Apply sends the
// dye request and closes the window.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    DYE_CHILD_APPLY = 0,
    DYE_CHILD_CANCEL = 1,
    DYE_CHILD_SLOT_FIRST = 2, // 2..5: "Dye1".."Dye4"
    DYE_CHILD_PREVIEW = 6,
    DYE_CHILD_WARNING = 8,
};
constexpr u32 DYE_SLOTS = 4;
// The slots' and the preview's notifications and class messages.
constexpr u32 DYE_NOTIFY_DYE = FRAME_NOTIFY_EX;      // value1: the dye now in the slot (0: none)
constexpr u32 DYE_NOTIFY_ITEM = FRAME_NOTIFY_EX + 2; // value1: the item to dye (0: none)
constexpr u32 DYE_SLOT_MSG_STYLE = 73, DYE_SLOT_MSG_EMPTY = 77;
constexpr u32 DYE_PREVIEW_MSG_MIX = 84;
// The dialog's query for tests.
constexpr u32 DYE_MSG_QUERY = 99; // out: GmDyeState
struct GmDyeState {
    u32 mix;
    u32 dyeIds[DYE_SLOTS];
    u32 itemId;
    u32 warning; // text id, 1: none
};
// Texts of the warning line (1: none) and the sound of Apply.
constexpr u32 DYE_WARNING_NONE = 1, DYE_WARNING_NO_ITEM = 56451, DYE_WARNING_NO_MIX = 56450;
constexpr u32 DYE_WARNING_MIXED_KINDS = 56400, DYE_WARNING_SAME_COLORS = 56453, DYE_WARNING_ALREADY = 56452;
constexpr u32 DYE_SOUND_APPLY = 91632;
constexpr u32 DYE_DRAG_KIND_DYE = 2, DYE_DRAG_KIND_ITEM = 5;
constexpr u32 DYE_ITEM_TYPE = 10;

// Create parameter of the window: const GmDyeOpen * or null.
struct GmDyeOpen {
    u32 dyeId, itemId;
};

// A dye item's colours (1..13, lowest nibble first; numbers above 13 are skipped) into colors; the count.
u32 GmDyeColors(u32 itemId, u32 colors[8]);
// The warning for a mix of the dyes in the slots and the item to dye.
u32 GmDyeWarning(u32 itemId, u32 mix, const u32 dyeIds[DYE_SLOTS]);
// Whether an item may be dyed: not item 0, not one flagged 0x200, not a dye, and held by the controlled
// agent.
bool GmItemIsHeldByPlayer(u32 itemId);

i32 GmDyeProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: the dye (by value).
i32 GmDyeSlotProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: the item (by value).
i32 GmDyePreviewProc(const FrameMsgHdr &hdr, void *data, void *out);
