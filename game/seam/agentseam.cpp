#include "game/seam/agentseam.h"

#include "engine/agent/agapi.h"

namespace {

void NoConnection(MsgConn *) {}

} // namespace

constinit TSeam<GameAgentProcs> g_gameAgentSeam{{
    NoConnection,     // agentSetConnection
    AgentGetPosition, // agentGetPosition
}};
