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
constexpr u32 CTL_SCROLL_MSG_METRICS = 70;
struct CtlScrollMetrics {
    float thickness, arrowLength;
};

// Both ends inclusive: the range holds max - min + 1 positions.
struct CtlScrollRange {
    i32 min, max;
};

// Created with no create parameter; the style picks the direction.
i32 CtlScrollProc(const FrameMsgHdr &hdr, void *data, void *out);

u32 CtlScrollGetElement(u32 frameId);                                // 71
u32 CtlScrollGetPageSize(u32 frameId);                               // 72
i32 CtlScrollGetPos(u32 frameId);                                    // 73
CtlScrollRange *CtlScrollGetRange(CtlScrollRange *out, u32 frameId); // 74
void CtlScrollGlide(u32 frameId, i32 amount);                        // 75
void CtlScrollShowRange(u32 frameId, const CtlScrollRange &range);   // 76
void CtlScrollSetPageSize(u32 frameId, u32 size);                    // 77
void CtlScrollSetPos(u32 frameId, i32 pos);                          // 78
void CtlScrollSetRange(u32 frameId, const CtlScrollRange &range);    // 79
// Whether the page is smaller than the range, so that the bar can scroll at all.
bool CtlScrollIsNeeded(u32 frameId);
