/*
 * Answers the agents' map queries (walkability, obstacles, paths and distances) from the path map
 * while a map is created, and from the seam's default procedures otherwise. Each adapter asks
 * MapIsCreated on each call, so one registration holds when a map is loaded or dropped later.
 * AgentMapRegister hands the adapters to the seam as one table, and until it has run the seam does
 * not know them.
 */
#include "engine/agent/agseam.h"
#include "engine/map/path/pathmap.h"

namespace {

// The map answers only while one is loaded; before that the seam's flat open plane stands.
const AgentMapProcs &Plane() {
    return g_agentMapSeam.Defaults();
}

bool Walkable(const MapPoint *point) {
    return MapIsCreated() ? MapIsPointWalkable(point) : Plane().isPointWalkable(point);
}

float QueryObstacle(const MapPoint *start, const float move[2], float radius, const float searchRect[4],
                    float obstacleCenter[2], float *obstacleRadius) {
    return MapIsCreated()
               ? MapPathQueryObstacle(start, move, radius, searchRect, obstacleCenter, obstacleRadius)
               : Plane().pathQueryObstacle(start, move, radius, searchRect, obstacleCenter, obstacleRadius);
}

void Dir(const MapPoint *start, const float move[2], bool straight, u32 maxCount, u32 *pathCount,
         MapPoint *path) {
    if (MapIsCreated())
        MapPathDir(start, move, straight, maxCount, pathCount, path);
    else
        Plane().pathDir(start, move, straight, maxCount, pathCount, path);
}

void Find(const MapPoint *start, const MapPoint *goal, float maxDistance, u32 maxCount, u32 *pathCount,
          MapPoint *path) {
    if (MapIsCreated())
        MapPathFind(start, goal, maxDistance, maxCount, pathCount, path);
    else
        Plane().pathFind(start, goal, maxDistance, maxCount, pathCount, path);
}

float Distance(const MapPoint *a, const MapPoint *b, float maxDistance, bool straight) {
    return MapIsCreated() ? MapPathDistance(a, b, maxDistance, straight)
                          : Plane().pathDistance(a, b, maxDistance, straight);
}

} // namespace

void AgentMapRegister() {
    // Static because the seam is given the table's address, which must outlive this call. The
    // initialisers are positional, so their order must stay that of AgentMapProcs.
    static const AgentMapProcs s_procs{Walkable, QueryObstacle, Dir, Find, Distance};
    g_agentMapSeam.Register(&s_procs);
}
