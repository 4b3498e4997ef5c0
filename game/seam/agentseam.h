// The game's calls into the agent simulation (engine/agent): the game connection the game clients send
// through, the world's size for the Game frame, and the game stop's removal. The agents sit below the game,
// so these could be direct calls; the seam stays so that the game clients', the Game frame's and the game
// start's tests record them. GcAgentRegister (game/net/cli/gcapi.h) registers the table: the connection for
// now; the other members keep their defaults until the Game frame and the stop are joined to the agents.
// Each member says what its default does. Tests register recording tables and put the defaults back with
// Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct MsgConn;

struct GameAgentProcs {
    // AgentSetConnection: the game message connection, or null when there is none. Default: nothing.
    void (*agentSetConnection)(MsgConn *conn);
    // AgentSetWorldRect: the map's rectangle (left, top, right, bottom). Default: nothing.
    void (*agentSetWorldRect)(const float rect[4]);
    // AgentRemoveAll at the game's stop. Default: nothing.
    void (*agentRemoveAll)(bool all);
};
extern TSeam<GameAgentProcs> g_gameAgentSeam;
