// The selectable text: one line (or block) of text that can be the selected item of a selectable frame
// list. It draws an optional number column and its text, highlights itself when selected or under the
// mouse, asks its list to select it (notification 7), says when it can no longer be selected (6), reports
// activation (8, value2 pointing at the mouse record) and the arrival of its decoded text (9).
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctldef.h"

constexpr u32 CTL_TEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE = 0x2000;
constexpr u32 CTL_TEXTSELECTABLE_STYLE_SINGLE_LINE = 0x4000;
constexpr u32 CTL_TEXTSELECTABLE_STYLE_SELECT_ON_HOVER = 0x8000;

// Class messages.
enum : u32 {
    CTL_TEXTSELECTABLE_MSG_DESELECT = 70,
    CTL_TEXTSELECTABLE_MSG_SELECT = 71,
    CTL_TEXTSELECTABLE_MSG_GET_NUMBER = 72,     // out: CtlTextSelectableNumber
    CTL_TEXTSELECTABLE_MSG_IS_SELECTABLE = 73,  // out: u32
    CTL_TEXTSELECTABLE_MSG_IS_SELECTED = 74,    // out: u32
    CTL_TEXTSELECTABLE_MSG_GET_TEXT = 75,       // out: TArray<wchar> *
    CTL_TEXTSELECTABLE_MSG_SET_NUMBER = 76,     // data: const CtlTextSelectableNumber *
    CTL_TEXTSELECTABLE_MSG_SET_SELECTABLE = 77, // data: flag
    CTL_TEXTSELECTABLE_MSG_SET_CODED_TEXT = 78, // data: coded text or null
    CTL_TEXTSELECTABLE_MSG_SET_TEXT = 79,       // data: plain text or null
    CTL_TEXTSELECTABLE_MSG_DRAW_TEXT = 80,      // sent to itself; data: FrameTextMsgData
    CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER = 81,    // sent to itself; data: FrameTextMsgData
    CTL_TEXTSELECTABLE_MSG_DRAW_EXTRA = 82,     // sent to itself; data: FramePaintData
};

// Data of CTL_TEXTSELECTABLE_MSG_SET_NUMBER and answer of CTL_TEXTSELECTABLE_MSG_GET_NUMBER.
struct CtlTextSelectableNumber {
    i32 number; // -1: none
    float columnWidth;
};

// Create parameter: the coded text, or null.
i32 CtlTextSelectableProc(const FrameMsgHdr &hdr, void *data, void *out);

u32 CtlTextSelectableIsSelectable(u32 frameId);
u32 CtlTextSelectableIsSelected(u32 frameId);
// The decoded text (the empty string while there is none).
void CtlTextSelectableGetText(u32 frameId, TArray<wchar> *unencodedText);
void CtlTextSelectableSetNumber(u32 frameId, i32 number, float columnWidth);
// Sort handler for the frame list: non-zero when item a belongs after item b by their decoded texts.
i32 CtlTextSelectableSortByText(u32 itemA, u32 itemB);
// Natural order: runs of digits compare as numbers (with the base-0 conventions: 0x hexadecimal, a leading
// 0 octal) where the text after them up to the next pair of numbers, or to the end, is equal; other
// characters compare as UTF-16 code units. Answers -1, 0 or 1.
i32 CtlTextNaturalCompare(const wchar *str1, const wchar *str2);
