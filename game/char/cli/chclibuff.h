// Buffs: the lasting effects an agent keeps up as their source and the ones that lie on it as their
// target, each list sorted by buff id.
#pragma once

#include "base/core/types.h"

struct CharCliContext;

struct BuffSource {
    u32 skill;
    u32 value;
    u32 buffId;
    u32 targetAgent;
};

struct BuffTarget {
    u32 skill;
    u32 value;
    u32 buffId;
    u32 sourceAgent; // 0 for timed buffs
    float duration;  // seconds; 0 for untimed buffs
    u32 startMs;     // TimeGetMs at the start; 0 for untimed buffs
};

// The messages of UI_MSG_BUFF_SOURCE_ADDED and UI_MSG_BUFF_TARGET_ADDED.
struct BuffSourceAdded {
    u32 agent;
    const BuffSource *buff;
};
struct BuffTargetAdded {
    u32 agent;
    const BuffTarget *buff;
};
struct BuffTargetExtended {
    u32 buffId;
    u32 value;
    float duration;
};

void BuffSourceAdd(u32 targetAgent, u32 sourceAgent, u32 skill, u32 value, u32 buffId);
void BuffSourceRemove(u32 agent, u32 buffId);
void BuffTargetAdd(u32 agent, u32 sourceAgent, u32 skill, u32 value, u32 buffId);
void BuffTargetAddTimed(u32 agent, u32 skill, u32 value, u32 buffId, float duration);
void BuffTargetExtendTimed(u32 agent, u32 value, u32 buffId, float duration);
void BuffTargetRemove(u32 agent, u32 buffId);
void BuffStateRemove(u32 agent);
// The next record after the cursor (0 starts); null without a state or past the end.
const BuffSource *BuffSourceEnum(u32 agent, u32 *cursor);
const BuffTarget *BuffTargetEnum(u32 agent, u32 *cursor);
void BuffStateClearAll();
void BuffStateFreeAll(CharCliContext *ctx);

// Registers the handler of the timed buffs' extension; puts the other buff handlers into the character
// channel's table.
void CharCliBuffRegister();
struct ChCliApiRecvProcs;
void CharCliBuffMsgFill(ChCliApiRecvProcs *procs);
