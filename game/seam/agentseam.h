// The game's calls into the agent simulation (engine/agent), which is not built yet: the game connection
// the game clients send through, the world's size for the Game frame, and the game stop's removal. Each
// member says what its default does while there are no agents. The agents sit below the game: once they
// exist their callers call them directly and this seam goes. Tests register recording tables and put the
// defaults back with Register(nullptr).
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
