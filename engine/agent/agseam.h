// What the agent simulation asks of modules it cannot include: the path queries of the map (its path
// maps are not built yet) and the message connection's send (the network client, which stands
// beside the agents). Each is a seam (base/core/seam.h) with a documented default; the providing module
// registers its table at start-up.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "engine/map/map.h"

struct MsgConn;

// The map's path queries the agents use (the map API's front ends). Default: a flat open plane without
// obstacles, where every point is walkable and every way is straight.
struct AgentMapProcs {
    // MapIsPointWalkable. Default: true.
    bool (*isPointWalkable)(const MapPoint *point);
    // MapPathQueryObstacle: the first circular obstacle that a circle of the radius meets when it moves
    // from start along move (the answer in units of move: 1 is after the whole move; 0 when it touches one
    // already; +infinity for none), looking in the cells that cover searchRect {x0, y0, x1, y1}; the
    // obstacle's centre and radius come back ((+inf, +inf) and 0 for none). Default: +infinity.
    float (*pathQueryObstacle)(const MapPoint *start, const float move[2], float radius,
                               const float searchRect[4], float obstacleCenter[2], float *obstacleRadius);
    // MapPathDir: walks from start along move (straight: stop at the first wall), at most maxCount points
    // written to path, *pathCount of them. Default: one point, start + move.
    void (*pathDir)(const MapPoint *start, const float move[2], bool straight, u32 maxCount, u32 *pathCount,
                    MapPoint *path);
    // MapPathFind: a walking path from start to goal of at most maxDistance, at most maxCount points (start
    // not written). Default: one point, the goal.
    void (*pathFind)(const MapPoint *start, const MapPoint *goal, float maxDistance, u32 maxCount,
                     u32 *pathCount, MapPoint *path);
    // MapPathDistance: the walking distance, never more than maxDistance + 1 (which means no way).
    // Default: the straight distance, capped so.
    float (*pathDistance)(const MapPoint *a, const MapPoint *b, float maxDistance, bool straight);
};
extern TSeam<AgentMapProcs> g_agentMapSeam;

// The network client's send, for the clock messages 10 and 11 on the game connection.
struct AgentNetProcs {
    // MsgConnSend: the message given as its record (its first u32 the id). Default: nothing is sent.
    void (*send)(MsgConn *conn, u32 byteCount, const void *record);
};
extern TSeam<AgentNetProcs> g_agentNetSeam;

// Fills g_agentMapSeam with the map API's path front ends (engine/map/path), which answer while a map is
// loaded (the flat open plane before); once, at start-up.
void AgentMapRegister();
