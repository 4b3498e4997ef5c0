#include "game/seam/agentseam.h"

#include "engine/map/map.h"

namespace {

void NoConnection(MsgConn *) {}
// No agent simulation: the map's origin on no plane.
void NoPosition(MapPoint *point, u32) {
    *point = MapPoint{0, 0, 0, nullptr};
}

} // namespace

constinit TSeam<GameAgentProcs> g_gameAgentSeam{{
    NoConnection,     // agentSetConnection
    NoPosition,       // agentGetPosition
}};
