// Inside the character client: the dispatchers of the server's agent events and value changes, and the
// handlers of its reports about single agents (events, values, equipment, professions, class words, status
// flags, sounds, mannequins).
#pragma once

#include "base/core/types.h"

struct ChCliApiRecvProcs;

// An event of a type on an agent, with its source agent (0: none) and value: the per-agent records, the
// character object, then (outside a synthetic client, types up to 66) the agent view.
void CharCliOnAgentEvent(u32 type, u32 agent, u32 source, u32 value);
// A value change of a kind on an agent, with its extra word.
void CharCliOnAgentValue(u32 kind, u32 agent, u32 a, float value);

// Puts the handlers into the character channel's table.
void CharCliAgentMsgFill(ChCliApiRecvProcs *procs);
