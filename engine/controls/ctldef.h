// The control framework: the default procedures of the controls and of dialog containers, keyboard-focus
// traversal, and the generic wrappers of the class messages. A control is a frame whose class chain holds
// its procedure; it is told things through class messages from FRAME_MSG_EX (70) up and tells its parent
// through notifications from FRAME_NOTIFY_EX (6) up.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Style bit common to all controls: the control takes the keyboard focus when clicked and by Tab.
constexpr u32 CTL_STYLE_TAB_STOP = 0x1000;

// Key codes and modifiers the controls use.
enum : u32 {
    CTL_KEY_ESCAPE = 9,
    CTL_KEY_ENTER = 20,
    CTL_KEY_SPACE = 21,
    CTL_KEY_TAB = 22,
    CTL_KEY_DOWN = 28,
    CTL_KEY_LEFT = 29,
    CTL_KEY_RIGHT = 30,
    CTL_KEY_UP = 31,
    CTL_KEY_PAD_ENTER = 105,
};

// Base class of the ordinary controls.
i32 CtlDefProc(const FrameMsgHdr &hdr, void *data, void *out);
// Base class of dialog-like containers.
i32 CtlDefDlgProc(const FrameMsgHdr &hdr, void *data, void *out);

// Focus traversal. CtlFocusNext walks the frames after (or before) start inside the nearest enclosing
// dialog, children before their parent, wrapping at the dialog's ends, and calls visit on every candidate
// (a control that is enabled and visible in its tree) until it answers non-zero; it answers that value.
using CtlFocusVisitFunc = i32 (*)(u32 frameId, void *param);
constexpr u32 CTL_FOCUS_BACKWARD = 0x1;  // previous siblings, last child first
constexpr u32 CTL_FOCUS_SKIP_SELF = 0x2; // start's own subtree is not visited first
i32 CtlFocusNext(u32 start, u32 flags, CtlFocusVisitFunc visit, void *param);
// Gives the keyboard focus to a frame with CTL_STYLE_TAB_STOP and answers 1; 0 for any other frame.
i32 CtlFocusTake(u32 frameId, void *param);

// Generic wrappers of class messages: each packs its argument, sends the message and returns the answer
// (answers are zero-filled first, so a frame that does not answer gives 0).
void CtlSendMsg70(u32 frameId);
u32 CtlQueryMsg70(u32 frameId);
u32 CtlQueryMsg71(u32 frameId);
void CtlSendMsg72(u32 frameId);
void CtlSendMsg72Value(u32 frameId, u32 value);
void CtlSendMsg73(u32 frameId, u32 value);
void CtlSendMsg75(u32 frameId, const void *data);
void CtlSendMsg76(u32 frameId, const void *pointer);
void CtlSendMsg77(u32 frameId, const void *data);
void CtlSendMsg79(u32 frameId, const void *data);
void CtlSendMsg81(u32 frameId);
void CtlSendMsg82(u32 frameId, const void *data);
void CtlQueryMsg82Pair(u32 frameId, u32 out[2]);
// Shared with the controls whose messages 71 to 80 have these shapes.
void CtlBtnSetChecked(u32 frameId, u32 value);         // 71, one value
u32 CtlBtnIsChecked(u32 frameId);                      // 72, 32-bit answer
u32 CtlBtnIsPushed(u32 frameId);                       // 73, 32-bit answer
void CtlTextSetColor(u32 frameId, const u32 *color);   // 74, one pointer
void CtlTextMlSetColor(u32 frameId, const u32 *color); // 78, one pointer
void CtlTextMlSendMsg80(u32 frameId, u32 value);       // 80, one value

// Start-up: fills the frame system's registrations the controls provide (the picture of the gamepad
// focus marker).
void CtlStartup();
