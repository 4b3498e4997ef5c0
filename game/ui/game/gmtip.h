// The item tooltips: the windows shown when the pointer rests on an item, a stack of items, a pair of items,
// a PvP equipment entry, an account unlock or a crafting element. Each sits on the game's tooltip skin and
// stacks a title (the name) over a body (the detail text) that the item client, the account client or the
// constant tables compose; the window is at most 400 units wide and refreshes itself when its item changes.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Create parameters (FrameSetTip copies them).
struct GmTipItemMsgCreate {
    u32 itemId; // the PvP item index (mode 1) or the unlock index (mode 2)
    u32 flags;
};
struct GmTipItemRecordMsgCreate {
    u32 itemId, type, flags;
};
struct GmTipItemStackMsgCreate {
    u32 itemId, stackSize, flags;
};
struct GmTipItemPlainMsgCreate {
    u32 itemIdA, itemIdB, flags;
};

// Children: bodies and titles of the first and second pair; the stack tooltip's stack line is child 2.
enum : u32 {
    GM_TIP_CHILD_BODY = 0,
    GM_TIP_CHILD_TITLE = 1,
    GM_TIP_CHILD_BODY2 = 2,
    GM_TIP_CHILD_TITLE2 = 3,
    GM_TIP_CHILD_STACK = 2,
};
constexpr u32 GM_TIP_MAX_WIDTH = 400;
constexpr u32 GM_TIP_TITLE_STYLE = 7;
// Texts: no detail, the stack lines (full stacks, less than one), the element bodies.
constexpr u32 GM_TIP_TEXT_EMPTY = 1, GM_TIP_TEXT_STACKS = 1060, GM_TIP_TEXT_PART_STACK = 1061;
constexpr u32 GM_TIP_TEXT_ELEMENT = 2457, GM_TIP_TEXT_ELEMENT_FLAGGED = 2458;
// The tooltip frame's style that makes the item tooltip compose for its owner's level.
constexpr u32 GM_TIP_STYLE_OWNER_LEVEL = 0x1000;

i32 GmTipItemProc(const FrameMsgHdr &hdr, void *data, void *out);       // GmTipItemMsgCreate
i32 GmTipItemProcMode1(const FrameMsgHdr &hdr, void *data, void *out);  // GmTipItemMsgCreate: PvP item
i32 GmTipItemProcMode2(const FrameMsgHdr &hdr, void *data, void *out);  // GmTipItemMsgCreate: unlock
i32 GmTipItemRecordProc(const FrameMsgHdr &hdr, void *data, void *out); // GmTipItemRecordMsgCreate
i32 GmTipItemStackProc(const FrameMsgHdr &hdr, void *data, void *out);  // GmTipItemStackMsgCreate
i32 GmTipItemPlainProc(const FrameMsgHdr &hdr, void *data, void *out);  // GmTipItemPlainMsgCreate
i32 GmTipElementProc(const FrameMsgHdr &hdr, void *data, void *out);    // const u32 *: the element (null: 0)
