// The progress bar: a current value out of a maximum drawn as the filled part of a rectangle (from the
// left, or from the bottom when the bar is taller than wide), with an optional text: a coded text, the
// percentage or "current / max". It can count by itself at a rate and notifies its parent (6) when the
// count reaches 0 or the maximum. Skins answer the drawing hooks (CTL_PROGRESS_MSG_DRAW_TEXT, _DRAW_BAR and
// _INVALIDATE). The get current, set current, set max (the value passed as the pointer), set percentage and
// set text messages go through the shared wrappers CtlQueryMsg70, CtlSendMsg72Value, CtlTextSetColor,
// CtlSendMsg75 and CtlSendMsg76.
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_PROGRESS_STYLE_PERCENT_TEXT = 0x2000;
constexpr u32 CTL_PROGRESS_STYLE_VALUE_TEXT = 0x4000;
constexpr u32 CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000;

// Class messages.
enum : u32 {
    CTL_PROGRESS_MSG_GET_CURRENT = 70, // out: u32
    CTL_PROGRESS_MSG_GET_MAX = 71,     // out: u32
    CTL_PROGRESS_MSG_SET_CURRENT = 72, // data: the value
    CTL_PROGRESS_MSG_SET_RATE = 73,    // data: const float * increments per second
    CTL_PROGRESS_MSG_SET_MAX = 74,     // data: the value
    CTL_PROGRESS_MSG_SET_PERCENT = 75, // data: the percentage of the maximum
    CTL_PROGRESS_MSG_SET_TEXT = 76,    // data: coded text or null
    CTL_PROGRESS_MSG_DRAW_TEXT = 77,   // sent to itself; data: FrameTextMsgData
    CTL_PROGRESS_MSG_DRAW_BAR = 78,    // sent to itself; data: CtlProgressDrawData
    CTL_PROGRESS_MSG_INVALIDATE = 79,  // sent to itself; data: what to redraw (bits 0-1 the bar, 2 the text)
};

// Data of CTL_PROGRESS_MSG_DRAW_BAR.
struct CtlProgressDrawData {
    u32 layers;
    FrameRect barRect;
    FrameRect frameRect;
    u32 current, max;
    const wchar *text; // null while shorter than one character
};

i32 CtlProgressProc(const FrameMsgHdr &hdr, void *data, void *out);

u32 CtlProgressGetMax(u32 frameId);
void CtlProgressSetIncrementsPerSecond(u32 frameId, float incrementsPerSecond);
bool CtlProgressRectIsVertical(const FrameRect &rect);
// A quarter turn: {x0, y0, x1, y1} becomes {y0, -x1, y1, -x0}.
FrameRect CtlProgressRotateRect(const FrameRect &rect);
// Turns the models of a vertical bar drawn on the rotated rectangle back upright.
void CtlProgressRotateModels(u32 count, const HGrModel *models);
