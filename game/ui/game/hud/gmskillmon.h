// The skill monitor and the skill warm-up: skills shown as agents use them, each as a skill progress entry.
// The monitor keeps one hidden monitor per agent seen using a skill and shows only the manually targeted
// agent's; the warm-up shows the controlled character's own activations that take longer than 1.5 s.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"

// The agents' skill use as the agent views report it (game/gamemsg.h): {agent, skill} for
// UI_MSG_AGENT_SKILL_ACTIVATING (at the hit), UI_MSG_AGENT_SKILL_RECHARGE and UI_MSG_AGENT_SKILL_FINISHED
// (without completing); UI_MSG_AGENT_SKILL_STOPPED starts an activation with {agent, skill, hit moment,
// duration}, of which the monitor reads the seconds to the hit.
struct UiMsgAgentSkillStarted {
    u32 agentId, skillId;
    f32 seconds;
};
// UI_MSG_AGENT_SELECTION_CHANGED: the manual target is word 4.
struct UiMsgAgentSelection {
    u32 words[4];
    u32 manualAgentId;
};

// Child codes: the per-agent monitors (agent + first), their instant and activation entries, and the
// warm-up's entries.
constexpr u32 CHILD_MONITOR_FIRST = 0x1000000;
constexpr u32 CHILD_MONITOR_TERM = 0x1FFFFFF;
constexpr u32 CHILD_FAST_BOOST_FIRST = 0x1000000;
constexpr u32 CHILD_FAST_BOOST_TERM = 0x1FFFFFF;
constexpr u32 CHILD_WARMUP_FIRST = 0x2000000;
constexpr u32 CHILD_WARMUP_TERM = 0x2FFFFFF;
constexpr u32 SKILL_WARMUP_FIRST = 0x1000000;
constexpr u32 SKILL_WARMUP_TERM = 0x1FFFFFF;

constexpr f32 SKILL_WARMUP_MIN_SECONDS = 1.5f;

i32 GmSkillMonitorProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmSkillMonitorAgentProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmSkillWarmupProc(const FrameMsgHdr &hdr, void *data, void *out);
