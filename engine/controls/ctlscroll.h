// The scroll bar: an integer range, a page size and a position, drawn as two arrows, a track and a thumb.
// Clicks, drags, auto-repeat, arrow keys and glides become notifications to the parent; the bar never moves
// itself in answer to the user. The parent applies what it wants with CtlScrollSetPos. Vertical bars have
// position 0 at their top (frame y grows upward), horizontal bars at their left.
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_SCROLL_STYLE_HORIZONTAL = 0x2000;
constexpr u32 CTL_SCROLL_STYLE_REVERSE = 0x4000;     // the position origin sits at the forward end
constexpr u32 CTL_SCROLL_STYLE_ARROWS_ONLY = 0x8000; // no track and no thumb, two arrows long

// The parts of the bar (the element pressed by the left button).
enum : u32 {
    CTL_SCROLL_ELEMENT_NONE = 0,
    CTL_SCROLL_ELEMENT_ARROW_FORWARD = 1, // bottom of a vertical bar, right end of a horizontal one
    CTL_SCROLL_ELEMENT_ARROW_BACK = 2,
    CTL_SCROLL_ELEMENT_PAGE_FORWARD = 3,
    CTL_SCROLL_ELEMENT_PAGE_BACK = 4,
    CTL_SCROLL_ELEMENT_THUMB = 5,
};

// Notifications to the parent (value1 is the requested position for CTL_SCROLL_NOTIFY_POSITION).
enum : u32 {
    CTL_SCROLL_NOTIFY_STEP_FORWARD = 6,
    CTL_SCROLL_NOTIFY_STEP_BACK = 7,
    CTL_SCROLL_NOTIFY_PAGE_FORWARD = 8,
    CTL_SCROLL_NOTIFY_PAGE_BACK = 9,
    CTL_SCROLL_NOTIFY_POSITION = 10,
};

// Sent by the bar to its own frame with a zeroed record; a skin fills it. Zeros mean the defaults (the
// bar's thickness as arrow length; 12 across and 24 along when measured).
struct CtlScrollMetrics {
    float thickness, arrowLength;
};

// Class messages.
enum : u32 {
    CTL_SCROLL_MSG_METRICS = 70,       // sent to itself; out: CtlScrollMetrics, zeroed
    CTL_SCROLL_MSG_GET_ELEMENT = 71,   // out: u32 CTL_SCROLL_ELEMENT_*
    CTL_SCROLL_MSG_GET_PAGE_SIZE = 72, // out: u32
    CTL_SCROLL_MSG_GET_POS = 73,       // out: i32
    CTL_SCROLL_MSG_GET_RANGE = 74,     // out: CtlScrollRange
    CTL_SCROLL_MSG_GLIDE = 75,         // data: i32 amount
    CTL_SCROLL_MSG_SHOW_RANGE = 76,    // data: const CtlScrollRange *
    CTL_SCROLL_MSG_SET_PAGE_SIZE = 77, // data: u32 size
    CTL_SCROLL_MSG_SET_POS = 78,       // data: i32 position
    CTL_SCROLL_MSG_SET_RANGE = 79,     // data: const CtlScrollRange *
};

// Both ends inclusive: the range holds max - min + 1 positions.
struct CtlScrollRange {
    i32 min, max;
};

// Created with no create parameter; the style picks the direction.
i32 CtlScrollProc(const FrameMsgHdr &hdr, void *data, void *out);

u32 CtlScrollGetElement(u32 frameId);
u32 CtlScrollGetPageSize(u32 frameId);
i32 CtlScrollGetPos(u32 frameId);
CtlScrollRange *CtlScrollGetRange(CtlScrollRange *out, u32 frameId);
void CtlScrollGlide(u32 frameId, i32 amount);
void CtlScrollShowRange(u32 frameId, const CtlScrollRange &range);
void CtlScrollSetPageSize(u32 frameId, u32 size);
void CtlScrollSetPos(u32 frameId, i32 pos);
void CtlScrollSetRange(u32 frameId, const CtlScrollRange &range);
// Whether the page is smaller than the range, so that the bar can scroll at all.
bool CtlScrollIsNeeded(u32 frameId);
