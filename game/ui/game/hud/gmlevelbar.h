// The level bar: a thin experience bar showing how far the character has come inside the current step of
// the experience table, labelled with the level-bar value, with a one-time notice button above or below it
// after that value changed (until it is clicked or the attribute points are all spent). Clicking the bar
// selects the controlled character, and calls it to the party while the call key is held.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    LEVEL_BAR_CHILD_NOTICE = 0,
    LEVEL_BAR_CHILD_BAR = 1,
};
constexpr u32 LEVEL_BAR_PREF_NOTICE = 49; // flag preference: the notice is due
constexpr u32 LEVEL_BAR_LABEL_TEXT = 821;
constexpr u32 LEVEL_BAR_NOTICE_TEXT = 822;
constexpr u32 LEVEL_BAR_STAT_EXPERIENCE = 0;
constexpr u32 LEVEL_BAR_STAT_VALUE = 9;
constexpr u32 LEVEL_BAR_NOTIFY_NOTICE = 6; // to the parent: the notice was clicked

i32 GmLevelProgressProc(const FrameMsgHdr &hdr, void *data, void *out);
