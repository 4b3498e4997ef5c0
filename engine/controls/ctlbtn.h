// The button: push button, check box and radio button in one control, with a coded or plain caption and
// an optional hot-key letter, an image-list image or a check mark, flashing, and click notifications to
// the parent (6 clicked; 7 a click checked it; 8 a click unchecked it). Skins above it answer
// CTL_BTN_MSG_MARK_METRICS and may draw the caption (CTL_BTN_MSG_DRAW_CAPTION) and the background and mark
// content.
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_BTN_STYLE_CANCEL = 0x2000;
constexpr u32 CTL_BTN_STYLE_DEFAULT = 0x4000;
constexpr u32 CTL_BTN_STYLE_CHECK = 0x8000;
constexpr u32 CTL_BTN_STYLE_CLICK_ON_DOWN = 0x10000;
constexpr u32 CTL_BTN_STYLE_NO_MARK = 0x20000;
constexpr u32 CTL_BTN_STYLE_RADIO = 0x40000;
constexpr u32 CTL_BTN_STYLE_GROUP = 0x80000;
constexpr u32 CTL_BTN_STYLE_MIN_WIDTH_3 = 0x100000;
constexpr u32 CTL_BTN_STYLE_MIN_WIDTH_4_5 = 0x200000;
constexpr u32 CTL_BTN_STYLE_MIN_WIDTH_6 = 0x300000;
constexpr u32 CTL_BTN_STYLE_ENTER = 0x400000;

// Class messages.
enum : u32 {
    CTL_BTN_MSG_PRESS = 70,           // clicks it unless it is held down
    CTL_BTN_MSG_SET_CHECKED = 71,     // data: flag
    CTL_BTN_MSG_IS_CHECKED = 72,      // out: u32
    CTL_BTN_MSG_IS_PUSHED = 73,       // out: u32
    CTL_BTN_MSG_SET_IMAGE_INDEX = 74, // data: the image index
    CTL_BTN_MSG_SET_IMAGE_LIST = 75,  // data: HFrameImageList or null
    CTL_BTN_MSG_SET_CODED_TEXT = 76,  // data: coded caption
    CTL_BTN_MSG_FLASH = 77,           // data: const float * period, or null to stop
    CTL_BTN_MSG_SET_TEXT = 78,        // data: plain caption
    CTL_BTN_MSG_DRAW_CAPTION = 79,    // sent to itself; data: FrameTextMsgData
    CTL_BTN_MSG_MARK_METRICS = 80,    // sent to itself; out: CtlBtnMarkMetrics
};

// Answer of CTL_BTN_MSG_MARK_METRICS.
struct CtlBtnMarkMetrics {
    float markHeight, markWidth, gap;
};

// Create parameter: the coded caption, or null.
i32 CtlBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
void CtlBtnSetCodedText(u32 frameId, const wchar *codedText);
void CtlBtnSetText(u32 frameId, const wchar *text);
