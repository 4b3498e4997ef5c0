// The button: push button, check box and radio button in one control, with a coded or plain caption and
// an optional hot-key letter, an image-list image or a check mark, flashing, and click notifications to
// the parent (6 clicked; 7 a click checked it; 8 a click unchecked it). Skins above it answer message 80
// (check-mark metrics) and may draw the caption (message 79) and the background and mark content.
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

// Answer of message 80.
struct CtlBtnMarkMetrics {
    float markHeight, markWidth, gap;
};

// Create parameter: the coded caption, or null.
i32 CtlBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
void CtlBtnSetCodedText(u32 frameId, const wchar *codedText);
void CtlBtnSetText(u32 frameId, const wchar *text);
