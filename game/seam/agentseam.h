// The game connection the game clients send through, as the agent simulation (engine/agent) takes it.
// GcAgentRegister (game/net/cli/gcapi.h) registers it with AgentSetConnection; a seam so that the game
// clients' tests record the connection they hand over. The Game frame's world size (AgentSetWorldDims) and
// the game stop's removal (AgentRemoveAll) call the agents directly. Tests register recording tables and put
// the defaults back with Register(nullptr); the interface asks the
// agents' positions through it, so that its tests answer them without a world of agents.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct MsgConn;
struct MapPoint;

struct GameAgentProcs {
    // AgentSetConnection: the game message connection, or null when there is none. Default: nothing.
    void (*agentSetConnection)(MsgConn *conn);
    // AgentGetPosition: a live agent's predicted position. Default: the map's origin (no agent simulation).
    void (*agentGetPosition)(MapPoint *point, u32 id);
};
extern TSeam<GameAgentProcs> g_gameAgentSeam;
