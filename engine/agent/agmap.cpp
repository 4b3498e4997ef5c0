#include "engine/agent/agseam.h"
#include "engine/map/path/pathmap.h"

void AgentMapRegister() {
    static const AgentMapProcs s_procs{MapIsPointWalkable, MapPathQueryObstacle, MapPathDir, MapPathFind,
                                       MapPathDistance};
    g_agentMapSeam.Register(&s_procs);
}
