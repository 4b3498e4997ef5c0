// Attributes of the character agents: the levels of the 51 attributes, the points to spend, the list the
// panels show and the raises and lowerings the server has not answered yet. A raise or lowering shows at
// once and goes to the server with a sequence number; the server's answer takes the local change back,
// since its own values then hold it.
#pragma once

#include "base/core/types.h"

struct CharCliContext;

struct CharAttrib {
    u32 id;
    i32 baseValue; // the level bought with points, never below 0
    i32 value;     // the level with bonuses
    i32 cost;      // points the current level cost
    i32 nextCost;  // points of the next level; -1 when it cannot be raised
};

// Queries: the agent must have an attribute state (asserted).
const CharAttrib *CharCliAgentGetAttribute(u32 agent, u32 attribute); // attribute < 51
i32 CharCliAgentGetAttributePoints(u32 agent);
i32 CharCliAgentGetAttributePointsTotal(u32 agent);
// The next visible attribute after the cursor (0 starts), null at the end.
const CharAttrib *CharCliAgentEnumAttributes(u32 agent, u32 *cursor);
// Whether the agent has an attribute state.
bool CharCliAttribStateExists(u32 agent);
// The level of an attribute with bonuses; 0 without a state or for an id of 51 or more.
i32 CharCliAgentGetAttributeLevel(u32 agent, u32 attribute);

// Requests of the panels.
void CharCliAttribLower(u32 agent, u32 attribute);
void CharCliAttribRaise(u32 agent, u32 attribute);
void CharCliAttribSendTemplate(u32 agent, u32 count, const u32 *attributes, const u32 *levels);

// Operations of the server's messages. Ids of 51 or more and levels above 12 are refused (logged).
void CharCliAttribStateCreate(u32 agent, i32 pointsAvail, i32 pointsTotal);
void CharCliAttribStateRemove(u32 agent);
void CharCliAttribSetPoints(u32 agent, i32 points);
void CharCliAttribSetPointsTotal(u32 agent, i32 total);
void CharCliAttribSet(u32 agent, u32 attribute, i32 base, i32 value);
void CharCliAttribSetAll(u32 agent, u32 count, const u32 *ids, const u32 *bases, const u32 *values);
void CharCliAttribConfirm(u32 agent, u32 sequence);
void CharCliAttribRefresh(u32 agent);

// Registers the handlers of the attribute messages.
void CharCliAttribRegister();

// Frees every state (context reset and destruction).
void CharCliAttribClearAll(CharCliContext *ctx);
