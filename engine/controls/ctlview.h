// The scroll view: shows a page frame that may be larger than the view, with an optional header above it
// and scroll bars that appear only when the page does not fit. Its own class messages sit at the top of
// the number range; every other class message from 70 up goes on to the page, so callers talk to the page
// through the view. Children: 0 the client (clips and scrolls; holds the page as its child 0), 1 the
// header, 2 the horizontal and 3 the vertical scroll bar.
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_VIEW_STYLE_PAGE_BOTTOM = 0x2000;      // a lower page sits at the bottom
constexpr u32 CTL_VIEW_STYLE_PAGE_RIGHT = 0x4000;       // a narrower page sits at the right
constexpr u32 CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000; // horizontal scrolling, bar at the bottom
constexpr u32 CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000;  // vertical scrolling, bar at the left
constexpr u32 CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000; // vertical scrolling, bar at the right
constexpr u32 CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000;   // horizontal scrolling, bar at the top
constexpr u32 CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000;   // bars shown even when the page fits

// Create parameter of the view (optional) and data of CtlViewCreatePage and CtlViewCreateHeader.
struct CtlViewFrameDesc {
    u32 styles;
    FrameProc proc;
    void *createParam;
};

// A bar's state; all zero when the bar does not exist.
struct CtlViewScrollData {
    u32 pageSize;
    i32 rangeMin, rangeMax;
    i32 pos;
};

// The page's size and both bars' states, before and after a layout that changed the page's size
// (notification 0x7fffffff, value2 points at the record).
struct CtlViewLayoutState {
    float pageWidth, pageHeight;
    CtlViewScrollData horz, vert;
};
struct CtlViewLayoutChange {
    CtlViewLayoutState before, after;
};
constexpr u32 CTL_VIEW_NOTIFY_PAGE_SIZE = 0x7fffffff;

// Class messages, at the top of the numbers: every other message from FRAME_MSG_EX up goes on to the page.
enum : u32 {
    CTL_VIEW_MSG_SHOW_HEADER = 0x7ffffff3,   // data: flag
    CTL_VIEW_MSG_SET_VPOS = 0x7ffffff4,      // data: i32 position
    CTL_VIEW_MSG_CREATE_PAGE = 0x7ffffff5,   // data: const CtlViewFrameDesc *
    CTL_VIEW_MSG_SET_STEP = 0x7ffffff6,      // data: u32 step
    CTL_VIEW_MSG_SET_HPOS = 0x7ffffff7,      // data: i32 position
    CTL_VIEW_MSG_CREATE_HEADER = 0x7ffffff8, // data: const CtlViewFrameDesc *
    CTL_VIEW_MSG_SHOW_RECT = 0x7ffffff9,     // data: const FrameRect * in page coordinates
    CTL_VIEW_MSG_SHOW_BARS = 0x7ffffffa,     // data: flag
    CTL_VIEW_MSG_GET_VDATA = 0x7ffffffb,     // out: CtlViewScrollData
    CTL_VIEW_MSG_GET_PAGE = 0x7ffffffc,      // out: u32
    // Hook the view sends to its own top class before it creates a bar: the answer (a FrameProc) is
    // pushed on the bar; the default is none.
    CTL_VIEW_MSG_BAR_PROC = 0x7ffffffd,
    CTL_VIEW_MSG_GET_HDATA = 0x7ffffffe,  // out: CtlViewScrollData
    CTL_VIEW_MSG_GET_HEADER = 0x7fffffff, // out: u32
};

i32 CtlViewProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CtlViewClientProc(const FrameMsgHdr &hdr, void *data, void *out);

void CtlViewShowHeader(u32 viewId, u32 show);
void CtlViewSetVScrollPos(u32 viewId, i32 pos);
void CtlViewCreatePage(u32 viewId, u32 styles, FrameProc proc, void *createParam);
void CtlViewSetScrollStep(u32 viewId, u32 step);
void CtlViewSetHScrollPos(u32 viewId, i32 pos);
void CtlViewCreateHeader(u32 viewId, u32 styles, FrameProc proc, void *createParam);
// A rectangle {x0, y0, x1, y1} in page coordinates that the bars should bring into view.
void CtlViewShowRect(u32 viewId, const FrameRect &rect);
void CtlViewShowScrollBars(u32 viewId, u32 show);
void CtlViewGetVScrollData(u32 viewId, CtlViewScrollData *data);
u32 CtlViewGetPage(u32 viewId);
void CtlViewGetHScrollData(u32 viewId, CtlViewScrollData *data);
u32 CtlViewGetHeader(u32 viewId);
