// The skill tooltip: a skill's name, its cost and timing as small stat controls, and its description at an
// agent's attribute level, over level ranges or at a given level, with an optional line naming the key that
// toggles a hero's skill. The tooltip window of every panel that shows skills (FrameSetTip with the create
// record below).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

struct TipSkillMsgCreate {
    static constexpr u32 FLAG_SHOW_DISABLE_AI_HINT = 0x1; // a hero's enabled hot key: how to disable it
    static constexpr u32 FLAG_SHOW_ENABLE_AI_HINT = 0x2;  // a hero's disabled hot key: how to enable it
    u32 skillId;
    u32 flags;
    u32 powerType; // 0 at the agent's attribute level, 1 with level ranges, 2 at the level given as value
    u32 agentId;
    u32 value;
};
static_assert(sizeof(TipSkillMsgCreate) == 20);

// Child codes: the stat controls by their stat type (below 10), the description and the name.
constexpr u32 CHILD_STAT_TERM = 10;
enum : u32 {
    GM_TIP_SKILL_CHILD_DESCRIPTION = 11,
    GM_TIP_SKILL_CHILD_NAME = 12,
};
// The key action whose key toggles a hero's skill.
constexpr u32 GM_TIP_SKILL_KEY_HERO_TOGGLE = 208;

i32 GmTipSkillProc(const FrameMsgHdr &hdr, void *data, void *out);
