// The page control: a set of pages, one shown at a time, under a row of tab buttons. A page is a child
// frame with a code >= 0 made from the caller's procedure; its tab is a push button with the code ~code.
// Clicking a tab shows its page and tells the parent (6); the pages' own notifications reach the parent
// wrapped (7). Skins answer CTL_PAGE_MSG_METRICS and subclass the pages and tabs.
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_PAGE_STYLE_HIDE_SINGLE_TAB = 0x2000;
constexpr u32 CTL_PAGE_STYLE_FIT_PAGE_HEIGHT = 0x8000;
constexpr u32 CTL_PAGE_STYLE_FIT_PAGE_WIDTH = 0x10000;
constexpr u32 CTL_PAGE_STYLE_WRAP_TABS = 0x20000;

// Class messages.
enum : u32 {
    CTL_PAGE_MSG_ADD_PAGE = 70,        // data: const CtlPageItem *; out: u32 the page's frame
    CTL_PAGE_MSG_DISABLE_PAGE = 71,    // data: page code
    CTL_PAGE_MSG_ENABLE_PAGE = 72,     // data: page code
    CTL_PAGE_MSG_GET_CURRENT = 73,     // out: i32 page code
    CTL_PAGE_MSG_GET_PAGE_FRAME = 74,  // data: page code; out: u32
    CTL_PAGE_MSG_GET_PAGE_CODE = 75,   // data: tab button code; out: i32
    CTL_PAGE_MSG_IS_PAGE_ENABLED = 76, // data: page code; out: u32
    CTL_PAGE_MSG_SELECT = 77,          // data: page code
    CTL_PAGE_MSG_METRICS = 78,         // sent to itself; data: single-tab flag; out: CtlPageMetrics
};
constexpr u32 CTL_PAGE_NOTIFY_SELECT = 6;
constexpr u32 CTL_PAGE_NOTIFY_FORWARD = 7;

// Data of CtlPageAddPage.
struct CtlPageItem {
    const wchar *text; // coded caption of the tab
    u32 styles;        // the page frame's styles
    i32 code;          // page code, >= 0
    FrameProc proc;
    void *param;
};

// Answer of CTL_PAGE_MSG_METRICS; the data is the single-tab flag.
struct CtlPageMetrics {
    FrameProc pageProc;
    FrameProc tabProc;
    float tabInset;
    float tabGap;
    float pageGap;
    float tabHeight;
    float tabMinWidth;
};

// CTL_PAGE_NOTIFY_FORWARD passes the address of this in value2 (the pointer-wide value; value1 is 0).
struct CtlPageForward {
    i32 pageCode;
    u32 notifyCode;
    u32 value1;
};

inline bool IsBtnCode(i32 code) {
    return code < 0;
}

i32 CtlPageProc(const FrameMsgHdr &hdr, void *data, void *out);

u32 CtlPageAddPage(u32 frameId, const CtlPageItem &item); // the page's frame
void CtlPageDisablePage(u32 frameId, i32 pageCode);
void CtlPageEnablePage(u32 frameId, i32 pageCode);
i32 CtlPageGetCurrent(u32 frameId);
u32 CtlPageGetPageFrame(u32 frameId, i32 pageCode);
i32 CtlPageGetPageCode(u32 frameId, i32 btnCode);
bool CtlPageIsPageEnabled(u32 frameId, i32 pageCode);
void CtlPageSelect(u32 frameId, i32 pageCode);
