// The game's buttons: the skin of the engine button (framed push buttons, check boxes and the tip-button
// face), the plain skin of small page buttons, the two-state toggle button, the expand arrow, the "+"
// button and the button that hides the whole interface after a countdown.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Class flags of UiCtlBtnProc.
constexpr u32 UI_BTN_TIP_FACE = 0x01;
constexpr u32 UI_BTN_MIN_WIDTH_100 = 0x02;
constexpr u32 UI_BTN_MIN_WIDTH_120 = 0x04;
// Frame styles UiCtlBtnProc reads (beside the engine button's own).
constexpr u32 UI_BTN_STYLE_FRAMED = 0x20000;
constexpr u32 UI_BTN_STYLE_EMPHASIS = 0x400000;
constexpr u32 UI_BTN_STYLE_EMPHASIS_DEFAULT = 0x4000;

// Create parameter of the engine button: the coded caption or null.
i32 UiCtlBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlPlainBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
// The input-method candidate window's page buttons.
i32 UiCtlImePageNextBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlImePagePrevBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlBtnExpandProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlPlusBtnProc(const FrameMsgHdr &hdr, void *data, void *out);

// The toggle button: create parameter points at its art parameter (the first word), or null. Class
// messages: highlighted (flag), art parameter, on (flag). A click flips it and notifies the
// parent 7 (now on) or 6 (now off). Its look comes from its class chain: content kinds 1 (on) or 2 (off)
// on layer 0, 4 or 5 with the art parameter on layer 1, 3 (highlight) on layer 2.
constexpr u32 UI_TOGGLE_MSG_HIGHLIGHT = 70;
constexpr u32 UI_TOGGLE_MSG_ART = 71;
constexpr u32 UI_TOGGLE_MSG_ON = 72;
i32 UiCtlToggleBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
// The toggle button's instance part (lifecycle and operations), under UiCtlToggleBtnProc.
i32 UiCtlToggleBtnInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);

// The hide-the-interface check button; UI_HIDEUI_MSG_SET (flag) checks or unchecks it (the engine button's
// CTL_BTN_MSG_SET_CHECKED, which it answers first).
constexpr u32 UI_HIDEUI_MSG_SET = 71;
i32 UiCtlHideUiProc(const FrameMsgHdr &hdr, void *data, void *out);
