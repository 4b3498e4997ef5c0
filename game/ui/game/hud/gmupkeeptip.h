// The tooltip of an upkeep icon: the maintained skill's name, the agent that carries the effect and a fixed
// line, one under the other on the tip frame.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

// Create parameter.
struct GmUpkeepInfo {
    u32 buffId;
    u32 skillId;
    u32 targetAgentId;
};

enum : u32 {
    UPKEEP_TIP_CHILD_SKILL = 0,
    UPKEEP_TIP_CHILD_TARGET = 1,
    UPKEEP_TIP_CHILD_NOTE = 2,
    UPKEEP_TIP_CHILDREN = 3,
};
constexpr u32 UPKEEP_TIP_NO_NAME_TEXT = 704;
constexpr u32 UPKEEP_TIP_NOTE_TEXT = 1114;

i32 GmUpkeepInfoProc(const FrameMsgHdr &hdr, void *data, void *out);
