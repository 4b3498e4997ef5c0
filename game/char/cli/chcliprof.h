// The professions of the agents the server names: primary, secondary, the bit set of secondary professions
// the character may take and a flag the attribute rules read. Kept sorted by agent.
#pragma once

#include "base/core/types.h"

struct ProfessionEntry {
    u32 agent;
    u32 profPrimary;
    u32 profSecondary;
    u32 secondaryBits;
    u32 professionFlags; // 0 or 1
};

// Finds or inserts the agent's entry (a new one has no secondary bits) and broadcasts
// UI_MSG_AGENT_PROFESSIONS_SET {agent, primary, secondary}.
void ProfessionSet(u32 agent, u32 primary, u32 secondary, bool flag);
// Stores the bits of a listed agent and broadcasts UI_MSG_PROFESSION_SECONDARY_BITS; an agent without an
// entry is logged.
void OnProfessionSecondaryBits(u32 agent, u32 bits);
void ProfessionRemove(u32 agent);
// 11 (CHAR_PROFESSION_ANY) when the agent has no entry.
u32 ProfessionGetPrimary(u32 agent);
u32 ProfessionGetSecondary(u32 agent);
u32 ProfessionGetSecondaryBits(u32 agent); // 0 without an entry
u32 ProfessionGetFlags(u32 agent);         // 0 without an entry
bool ProfessionHas(u32 agent, u32 profession);

// The character client's lookups of the same table (11: unknown).
u32 CharCliAgentGetProfessionPrimary(u32 agent);
u32 CharCliAgentGetProfessionSecondary(u32 agent);
u32 CharCliAgentGetSecondaryProfessionBits(u32 agent);
