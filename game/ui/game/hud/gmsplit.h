// The two amount dialogs: the gold split dialog (GmGoldSplitProc, form "GmGoldSplit": a prompt, the gold
// entry, Max, OK and Cancel; OK notifies the opener 6 with the amount) and the stack quantity dialog
// (GmItemSplitProc, form "GmItemSplit": how many items of a stack to take, with an edit, a spinner, OK, Max
// and Cancel; OK notifies the opener 6 with a pointer to {item, count}).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Create record of the gold split dialog (string ids; null: the game view's, prompt 809 and OK 808).
struct GmGoldSplitCreate {
    u32 promptText;
    u32 okText;
};
constexpr u32 GOLD_SPLIT_STYLE_DEPOSIT = 0x1000;  // passed on to the gold entry
constexpr u32 GOLD_SPLIT_STYLE_WITHDRAW = 0x2000; // passed on to the gold entry
enum : u32 {
    GOLD_SPLIT_CHILD_PROMPT,
    GOLD_SPLIT_CHILD_GOLD_EDIT,
    GOLD_SPLIT_CHILD_MAX,
    GOLD_SPLIT_CHILD_OK,
    GOLD_SPLIT_CHILD_CANCEL,
};
i32 GmGoldSplitProc(const FrameMsgHdr &hdr, void *data, void *out);

// Create record of the stack quantity dialog (the game view's: the item and two string ids).
struct GmItemSplitCreate {
    u32 itemId;
    u32 okText;
    u32 promptText;
};
// What OK notifies (value2 points at it during the notification).
struct GmItemSplitResult {
    u32 itemId;
    u32 count;
};
enum : u32 {
    ITEM_SPLIT_CHILD_PROMPT,
    ITEM_SPLIT_CHILD_EDIT,
    ITEM_SPLIT_CHILD_SPINNER,
    ITEM_SPLIT_CHILD_OK,
    ITEM_SPLIT_CHILD_MAX,
    ITEM_SPLIT_CHILD_CANCEL,
};
enum : u32 {
    GM_ITEM_SPLIT_MSG_GET_PLACE = 70, // out: u32[2] {bag, slot}
    GM_ITEM_SPLIT_MSG_SET_PLACE = 71, // data: const u32[2] {bag, slot}
    GM_ITEM_SPLIT_MSG_QUERY = 72,     // out: u32[2] {count, maxCount}
};
constexpr u32 SPLIT_NOTIFY_DONE = 6;
// The count a typed text stands for: the whole text as a decimal number; 0 for an empty, non-numeric or
// too large text.
u32 GmItemSplitParseCount(const wchar *text);
i32 GmItemSplitProc(const FrameMsgHdr &hdr, void *data, void *out);
