// The chat window: the HUD panel through which the user reads and writes chat. It holds a state button, the
// message edit, the whisper-name edit, the channel filter check boxes, the chat log and the row of tabs that
// chooses the channel of what is typed. A typed line goes to the communication client with its channel's
// designator in front; a few slash commands are run here instead. Incoming lines reach the chat log as UI
// messages and never pass through the window.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Child codes.
enum : u32 {
    GM_CHAT_CHILD_STATE_BUTTON = 0,
    GM_CHAT_CHILD_EDIT_MESSAGE = 1,
    GM_CHAT_CHILD_EDIT_NAME = 2,
    GM_CHAT_CHILD_FILTERS = 3,
    GM_CHAT_CHILD_LOG = 4,
    GM_CHAT_CHILD_TABS = 5,
};
// The failure tip's child code under the message edit.
constexpr u32 GM_CHAT_CHILD_TIP = 0x1000000;

// States: 0 closed (the state button and the log's fading lines), 1 open with filters, tabs, edits and an
// expanded log, 2 open for typing (tabs and edits, the log collapsed), 3 before the first state was set.
enum : u32 {
    GM_CHAT_STATE_CLOSED = 0,
    GM_CHAT_STATE_FULL = 1,
    GM_CHAT_STATE_INPUT = 2,
    GM_CHAT_STATE_INITIAL = 3,
};
// Tabs 0..5 choose the channels 3, 0, 9, 11, 12 and 14 (tab 5 whispers to a named player); 6 is none.
constexpr u32 CHAT_TABS = 6;
constexpr u32 GM_CHAT_TAB_WHISPER = 5;

// Class messages of the window.
enum : u32 {
    GM_CHAT_MSG_CLOSE = FRAME_MSG_EX + 0,      // closes the window
    GM_CHAT_MSG_FOCUS = FRAME_MSG_EX + 1,      // focuses the empty name edit, else the message edit
    GM_CHAT_MSG_IS_CLOSED = FRAME_MSG_EX + 2,  // out: u32, 1 when closed
    GM_CHAT_MSG_OPEN_FULL = FRAME_MSG_EX + 3,  // when closed: open with the expanded log
    GM_CHAT_MSG_OPEN_INPUT = FRAME_MSG_EX + 4, // when closed: open for typing
    GM_CHAT_MSG_WHISPER = FRAME_MSG_EX + 5,    // data: a character name or null
    GM_CHAT_MSG_QUERY = 99,                    // out: GmChatStatus (tests and the bench)
};
struct GmChatStatus {
    u32 state, tab, failureFlags, guildFlag;
};
// Class messages of the chat's edits (pushed on both edits), of the state button and of the tab row.
enum : u32 {
    GM_CHAT_EDIT_MSG_REDRAW = FRAME_MSG_EX + 14, // invalidates the edit
    GM_CHAT_EDIT_MSG_TIP = FRAME_MSG_EX + 15,    // data: text id of the failure tip (100298: none)
    GM_CHAT_BTN_MSG_STATE = FRAME_MSG_EX + 11,   // data: the window's state
    GM_CHAT_PAGE_MSG_STATE = FRAME_MSG_EX + 9,   // data: the window's state
};
// Notifications the chat's edits send the window: value1 the key code, value2 the FrameKeyMsg; the text
// colour query (value2: u32 * ARGB out, 0 for the skin's colour).
enum : u32 {
    GM_CHAT_NOTIFY_TEXT_COLOR = 12,
    GM_CHAT_NOTIFY_KEY = 13,
};

// The key action of the party-call modifier.
constexpr u32 GM_CHAT_KEY_PARTY_CALL = 148;

i32 GmChatProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatFiltersProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatEditProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatTipProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatTabBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatPassiveProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatActiveProc(const FrameMsgHdr &hdr, void *data, void *out);

// 1 while any key that the key remap table maps to the party-call action is down, unless the client observes
// a game; else 0.
u32 GmChatIsCallKeyDown();

// The chat window's state, tab, validation flags and guild flag (tests and the bench).
GmChatStatus GmChatGetStatus(u32 frameId);
