#include "game/seam/agentseam.h"

namespace {

void NoConnection(MsgConn *) {}
void NoWorldRect(const float *) {}
void NothingBool(bool) {}

} // namespace

constinit TSeam<GameAgentProcs> g_gameAgentSeam{{
    NoConnection, // agentSetConnection
    NoWorldRect,  // agentSetWorldRect
    NothingBool,  // agentRemoveAll
}};
