// The damage monitor: one line per skill that has just hurt the controlled character, with the skill's icon
// popping in, its name and a hit count, fading out a few seconds after the last hit. Lines are reused: a hit
// of a listed skill counts on its line, a new skill takes a free line, a new line while the monitor has room,
// or the line that has waited longest since its last hit.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Children of the monitor and of a line.
constexpr u32 DAMAGE_MONITOR_CHILD_LIST = 0;
enum : u32 {
    DAMAGE_LINE_CHILD_ICON = 0,
    DAMAGE_LINE_CHILD_NAME = 1,
    DAMAGE_LINE_CHILD_COUNT = 2,
};

// Line class messages.
enum : u32 {
    GM_DAMAGE_LINE_MSG_RESET = 70,     // count 1, count text hidden
    GM_DAMAGE_LINE_MSG_GET_AGE = 71,   // out f32 seconds
    GM_DAMAGE_LINE_MSG_GET_SKILL = 72, // out UiMsgAgentDamage {damage, skill}
    GM_DAMAGE_LINE_MSG_COUNT = 73,     // one more hit
    GM_DAMAGE_LINE_MSG_SET = 74,       // data const UiMsgAgentDamage *
    GM_DAMAGE_LINE_MSG_GET_COUNT = 75, // out u32 (tests)
};

constexpr f32 DAMAGE_LINE_HOLD_SECONDS = 4.75f;
constexpr f32 DAMAGE_LINE_FADE_SECONDS = 0.25f;
constexpr u32 DAMAGE_COUNT_TEXT = 55319;

// The height of one line in a monitor: half a text height above the 32-pixel icon.
f32 GmDamageMonitorLineHeight(u32 monitorId);

i32 GmDamageMonitorProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmDamageLineProc(const FrameMsgHdr &hdr, void *data, void *out);
