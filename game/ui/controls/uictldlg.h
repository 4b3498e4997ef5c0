// The game's window frames: the dialog frame (background art, title bar with the title and hot key,
// close button, resize grip, Escape to close), the lighter tip frame of tooltips, drop-down lists and
// menus, and the hint balloon. Panels name one of them as their base class with the class flags below,
// or push it on a frame with FrameSubclass. Beside them: the game's message box and a tip holding one
// game button.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Class flags of UiCtlDlgProc.
constexpr u32 UI_DLG_CLOSE = 0x01;        // close button; Escape closes
constexpr u32 UI_DLG_NO_ESCAPE = 0x02;    // Escape does not close
constexpr u32 UI_DLG_NO_MOVED_MSG = 0x04; // no UI_MSG_DIALOG_MOVED after a move or resize
constexpr u32 UI_DLG_RESIZE_X = 0x08;     // resizable horizontally (implies the title bar)
constexpr u32 UI_DLG_RESIZE_Y = 0x10;     // resizable vertically (implies the title bar)
constexpr u32 UI_DLG_THIN = 0x20;         // thin border
constexpr u32 UI_DLG_TITLE = 0x40;        // title bar
constexpr u32 UI_DLG_TINTED = 0x80;       // untitled background art tinted
// Class flags of UiCtlTipProc.
constexpr u32 UI_TIP_CLOSE = 0x01;
// Class flags of UiCtlHintProc: close button and the two other colour schemes (warning wins).
constexpr u32 UI_HINT_CLOSE = 0x01;
constexpr u32 UI_HINT_WARNING = 0x02;
constexpr u32 UI_HINT_THIRD = 0x04;

// Class message of the dialog and tip frames: data points to a u32 ARGB background colour (alpha 0: none).
constexpr u32 UI_DLG_MSG_SET_BACKGROUND_COLOR = 0x7fffffff;

// Broadcast with a pointer to the dialog's frame id when the user has moved or resized a dialog.
constexpr u32 UI_MSG_DIALOG_MOVED = 0x10000083;

// The account flag preference that keeps Escape from closing any dialog.
constexpr u32 UI_PREF_FLAG_ESCAPE_NO_CLOSE = 69;

i32 UiCtlDlgProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlTipProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlHintProc(const FrameMsgHdr &hdr, void *data, void *out);
// The engine message box with the game's buttons and scroll view.
i32 UiCtlDlgMsgProc(const FrameMsgHdr &hdr, void *data, void *out);
// A tip frame holding one game button (child code 0); create parameter and styles go to the button.
i32 UiCtlTipBtnProc(const FrameMsgHdr &hdr, void *data, void *out);

// Sets the background colour of a dialog or tip frame.
void UiCtlDlgSetBackgroundColor(u32 frameId, u32 argb);
// The Escape rule of a closable window: registers Escape (key 9) for the frame when it has a close
// button, Escape may close it and flag preference 69 is off; unregisters it otherwise.
void UiCtlDlgRegisterCloseKey(u32 frameId, u32 closable, u32 escapeCloses);
