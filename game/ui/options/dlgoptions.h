// The options window: a tabbed dialog holding the option pages General, Graphics, Sound, Keys and
// Customize. The root opens it as its child "Options" and closes it on the same key. It remembers the last
// page shown while the program runs, and its place in a window preference.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Window styles the window reads.
constexpr u32 DLG_OPTIONS_STYLE_PREGAME = 0x1000;   // Keys and Customize disabled, window preference 70
constexpr u32 DLG_OPTIONS_STYLE_CUSTOMIZE = 0x2000; // opens on Customize and leaves the last page alone

// Children and pages.
constexpr u32 DLG_OPTIONS_CHILD_VERSION = 0, DLG_OPTIONS_CHILD_PAGES = 1;
enum : u32 {
    DLG_OPTIONS_PAGE_GENERAL = 0,
    DLG_OPTIONS_PAGE_GRAPHICS = 1,
    DLG_OPTIONS_PAGE_SOUND = 2,
    DLG_OPTIONS_PAGE_KEYS = 3,
    DLG_OPTIONS_PAGE_CUSTOMIZE = 4,
    DLG_OPTIONS_PAGES = 5,
};
// The window preferences of the two variants.
constexpr u32 DLG_OPTIONS_PREF_WINDOW_GAME = 69, DLG_OPTIONS_PREF_WINDOW_PREGAME = 70;

i32 DlgOptionsProc(const FrameMsgHdr &hdr, void *data, void *out);
void DlgOptionsCreate(u32 windowId);
// Stores the window's rectangle in the preference, its vertical edges as distances from the parent's
// bottom edge.
void DlgOptionsSaveWindowPref(u32 windowId, u32 pref);
// The content frame of a page (the page procedure's frame), or 0 when the page has none.
u32 DlgOptionsGetPageContent(u32 windowId, u32 page);
// The remembered page back to the General page (tests).
void DlgOptionsTestReset();
