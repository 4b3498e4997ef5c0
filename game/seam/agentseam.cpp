#include "game/seam/agentseam.h"

namespace {

void NoConnection(MsgConn *) {}

} // namespace

constinit TSeam<GameAgentProcs> g_gameAgentSeam{{
    NoConnection, // agentSetConnection
}};
