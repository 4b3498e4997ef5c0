// The animation monitor: a diagnostic window of the game view with one row per watched agent (its id, name,
// current animation sequence and animation). The game view makes it on the first UI_MSG_ANIM_MONITOR_SET and
// passes that message on; UI_MSG_AGENT_ANIM_CHANGED removes a row. It is shown exactly while it has rows,
// and closing it only hides it. Its captions are fixed English texts.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    GM_ANIM_CHILD_HEADER_AGENT = 0, // 0..3: the column headers
    GM_ANIM_CHILD_SEPARATOR = 4,
    GM_ANIM_CHILD_VIEW = 5, // its page: a frame list of rows keyed by the agent
};
enum : u32 {
    GM_ANIM_ROW_CHILD_AGENT = 0,
    GM_ANIM_ROW_CHILD_NAME = 1,
    GM_ANIM_ROW_CHILD_SEQUENCE = 2,
    GM_ANIM_ROW_CHILD_ANIMATION = 3,
};
constexpr u32 GM_ANIM_HEADER_COLOR = 0xFF80FFFF;

// A column's left edge and width in a row of width w: the agent, the name, the sequence and the animation.
void GmAnimColumn(u32 column, f32 w, f32 *left, f32 *width);

i32 GmAnimMonitorProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: const GmViewAnimMonitorRow *.
i32 GmAnimRowProc(const FrameMsgHdr &hdr, void *data, void *out);
