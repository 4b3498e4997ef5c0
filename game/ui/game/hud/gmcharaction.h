// The character action button (GmCharActionProc): a small game button beside a character's name that opens
// a menu of up to six actions on that character and tells its parent the one chosen (notification 9 with the
// action). The embedding panel (the friends list) decides which actions are offered and what each does.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 CHAR_ACTIONS = 6;
constexpr u32 CHAR_ACTION_NONE = CHAR_ACTIONS;
constexpr u32 CHAR_ACTION_NAME_CHARS = 20;
constexpr u32 CHAR_ACTION_NOTIFY_CHOSEN = 9;
constexpr u32 CHAR_ACTION_CHILD_MENU = 0;

// Create parameter of the button: the actions offered (bits 0 to 5) and the character's name.
struct GmCharActionCreate {
    u32 actionMask;
    const wchar *name;
};
// Create parameter of a menu item.
struct GmCharActionItemCreate {
    u32 action;
    const wchar *name;
};
enum : u32 {
    GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT = 70, // data: flag
    GM_CHAR_ACTION_MSG_QUERY = 90,          // button; out: u32 the highlighted action (CHAR_ACTION_NONE: none)
};
// The text id of an action.
u32 GmCharActionText(u32 action);

i32 GmCharActionProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmCharActionItemProc(const FrameMsgHdr &hdr, void *data, void *out);
