// The drop-down menu: a button that opens a floating list of entries below it. The owner fills the list
// each time it opens (notification 6) and learns the chosen entry's value (notification 7). Neither the
// menu nor its default entry keeps a record: the state lives in the child frames and in the button's
// user value.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

// Create parameter of the menu: the button's procedure and create parameter.
struct UiCtlDropMenuParam {
    FrameProc buttonProc;
    void *buttonParam;
};

// Create parameter of an entry frame: the entry record from its second field on.
struct UiCtlDropMenuEntryParam {
    FrameProc entryProc;     // null: UiCtlDropMenuEntryProc
    FrameProc iconProc;      // null: no icon
    void *iconParam;
    const TextCoded *text;   // null: no text
};
// Data of UI_DROP_MENU_MSG_ADD and _ADD_DISABLED: the value reported when the entry is chosen, then the entry
// frame's create parameter.
struct UiCtlDropMenuEntry {
    u32 value;
    UiCtlDropMenuEntryParam param;
};

constexpr u32 UI_DROP_MENU_CHILD_BUTTON = 0;
constexpr u32 CTL_LIST_ENTRIES = 1;
constexpr u32 UI_DROP_MENU_DIVIDER_CODE = 1;

// Class messages of the menu.
enum : u32 {
    UI_DROP_MENU_MSG_ADD = 70,            // entry record
    UI_DROP_MENU_MSG_ADD_DISABLED = 71,   // entry record
    UI_DROP_MENU_MSG_ADD_DIVIDER = 72,    // the divider's procedure, or null for the plain divider
    UI_DROP_MENU_MSG_GET_BUTTON = 73,     // out u32: the button's frame id
    UI_DROP_MENU_MSG_CLEAR = 74,          // the open list is emptied and filled again
    UI_DROP_MENU_MSG_SET_BUTTON_ART = 75, // passed to the button as UI_TOGGLE_MSG_ART
};
// The button and the entries' icons are toggle buttons or answer their messages (uictlbtn.h): the menu
// lets the button go back up with UI_TOGGLE_MSG_ON (no data) and highlights a hovered entry's icon with
// UI_TOGGLE_MSG_HIGHLIGHT.
// Notifications to the owner: fill the list; an entry was chosen (value1: its value).
constexpr u32 UI_DROP_MENU_NOTIFY_FILL = 6;
constexpr u32 UI_DROP_MENU_NOTIFY_CHOSEN = 7;

i32 UiCtlDropMenuProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlDropMenuInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);
// One entry: icon (child 0) and text (child 1); the icon gets the hovered flag as UI_TOGGLE_MSG_HIGHLIGHT.
i32 UiCtlDropMenuEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
