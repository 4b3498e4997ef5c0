// The mission's progress bars: one entry per objective the server defines for the current mission, each a
// captioned bar with a tooltip, fading in when added and out when removed. The host lays its entries out
// along its long side, from the corner nearest the screen's edge; on one map the bars follow their target
// with a critically damped spring instead of the fill control's own speed.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 MISSION_PROGRESS_ORIENTATIONS = 2; // 0: caption over a horizontal bar; 1: a bar alone
constexpr u32 MISSION_PROGRESS_FILL_MAX = 2048;
constexpr u32 MISSION_PROGRESS_SPRING_MAP = 467;
constexpr f32 MISSION_PROGRESS_SMOOTH_SECONDS = 0.5f;

enum : u32 {
    MISSION_PROGRESS_ENTRY_CHILD_BAR = 0,
    MISSION_PROGRESS_ENTRY_CHILD_CAPTION = 1,
    MISSION_PROGRESS_BAR_CHILD_FILL = 0,
};
// Class message of an entry and a bar: the orientation (by value).
constexpr u32 GM_MISSION_PROGRESS_MSG_ORIENTATION = FRAME_MSG_EX;
// Class message of a bar (tests): out f32 the smoothed value.
constexpr u32 GM_MISSION_PROGRESS_MSG_GET_VALUE = FRAME_MSG_EX + 1;

// One step of the spring toward target over dt seconds (smoothing time 0.5 s).
void GmMissionProgressSpring(f32 *value, f32 *velocity, f32 target, f32 dt);

i32 GmMissionProgressProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmMissionProgressEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmMissionProgressBarProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmMissionProgressTextProc(const FrameMsgHdr &hdr, void *data, void *out);
