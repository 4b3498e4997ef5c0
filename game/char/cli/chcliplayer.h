// Inside the character client: the handlers of the server's messages about the account, the players, the
// monsters, the per-agent records, minions, henchmen and watching players.
#pragma once

#include "base/core/types.h"

struct ChCliApiRecvProcs;

// Forgets an agent that left: its minion entry (and its parties' minion lists in a game map), the agent
// view's pending data, its per-agent record and its henchman entry.
void CharCliAgentRemove(u32 agent);

// Puts the handlers into the character channel's table; registers the player data topic's handler.
void CharCliPlayerMsgFill(ChCliApiRecvProcs *procs);
void CharCliPlayerRegister();
// The handlers that sit in other topics' tables: monster composite words, an agent forgotten.
u32 (*CharCliPlayerMonsterCompositeHandler())(const void *record, void *userParam);
u32 (*CharCliPlayerForgetHandler())(const void *record, void *userParam);
