// The customize page of the options window (DlgOptCustomizeProc, declared with the other pages): lists the
// game view's movable windows with a check box each (shown or hidden), puts a placement control over each
// window while the page is up, and offers a reset-all button (every window back to its default) and a
// revert button (every window back to where it was when the page opened).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Children of the page.
enum : u32 {
    DLG_CUSTOMIZE_CHILD_RESET = 0,
    DLG_CUSTOMIZE_CHILD_REVERT = 1,
    DLG_CUSTOMIZE_CHILD_LABEL_MOVE = 2,
    DLG_CUSTOMIZE_CHILD_LABEL_SHOW = 3,
    DLG_CUSTOMIZE_CHILD_HEADER = 4,
    DLG_CUSTOMIZE_CHILD_VIEW = 5, // scroll view over the window list
};

// The window list: one check box per listed window, its child code the window's preference id. Create
// parameter: the answered UiMsgCustomizeQuery.
i32 DlgOptCustomizeListProc(const FrameMsgHdr &hdr, void *data, void *out);
