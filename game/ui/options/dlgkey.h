// The key-binding page of the options window (DlgKeyProc, declared with the other pages): the user picks an
// action, sees the keys bound to it, presses a key in the capture field and assigns it. Every change is
// stored at once through the preference store, which hands the table to the frame system's key layer.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Children of the page.
enum : u32 {
    DLG_KEY_CHILD_HEADER = 0,
    DLG_KEY_CHILD_ACTIONS_LABEL = 1,
    DLG_KEY_CHILD_ACTIONS = 2, // scroll view over a selectable list, one item per action (item code = action)
    DLG_KEY_CHILD_ACTION_NAME = 3,
    DLG_KEY_CHILD_BOUND_LABEL = 4,
    DLG_KEY_CHILD_BOUND = 5, // the keys bound to the selected action (row value = key)
    DLG_KEY_CHILD_CAPTURE_LABEL = 6,
    DLG_KEY_CHILD_CURRENT = 7, // what the captured key does now
    DLG_KEY_CHILD_CAPTURE = 8,
    DLG_KEY_CHILD_ASSIGN = 9,
    DLG_KEY_CHILD_REMOVE = 10,
    DLG_KEY_CHILD_DEFAULTS = 11,
    DLG_KEY_CHILD_REVERT = 12,
};

// Notification of the capture field to its parent: a key was captured (value1 = key) or the field was
// cleared (value1 = (u32)-1).
constexpr u32 DLG_KEY_NOTIFY_CAPTURED = 12;

// The key capture field: a game edit box that shows the name of the last key pressed in it instead of
// typed characters.
i32 DlgKeyCaptureProc(const FrameMsgHdr &hdr, void *data, void *out);
