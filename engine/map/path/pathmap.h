// The map API's path front ends over the current map's path map, the Path component's row of the map's
// component table, and the seam through which the path-map builder writes the planes and the obstacle grid
// when a downloaded map is bloated.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/map/map.h"
#include "engine/map/path/pathapi.h"

struct MapBloatState;

// The walking distance from a to b, the same with the two swapped; never more than maxDistance + 1, which
// means there is no way. straight: the straight distance.
f32 MapPathDistance(const MapPoint *a, const MapPoint *b, f32 maxDistance, bool straight);
// Walks from start along move (its length the distance); straight stops at the first wall.
void MapPathDir(const MapPoint *start, const f32 move[2], bool straight, u32 maxCount, u32 *pathCount,
                MapPoint *pathArray);
// A walking path from start to goal: a straight walk when it reaches the goal, else the search.
void MapPathFind(const MapPoint *start, const MapPoint *goal, f32 maxDistance, u32 maxCount, u32 *pathCount,
                 MapPoint *pathArray);
// The first obstacle a circle of the radius meets moving from start along move (see PathObstacleQuery);
// searchRect is {minX, minY, maxX, maxY}.
f32 MapPathQueryObstacle(const MapPoint *start, const f32 move[2], f32 radius, const f32 searchRect[4],
                         f32 obstacleCenter[2], f32 *obstacleRadius);
bool MapIsPointWalkable(const MapPoint *point);
// Debug switch: the path's walls and obstacles drawn in the colour (ARGB) by MapRender, or no longer drawn.
void MapTogglePathDebug(u32 color);
bool MapIsPointOnPathMap(const MapPoint *point);
// Whether the loaded path data matched its check value.
bool MapPathIsInSync();
// Opens (open 1) or blocks (open 0) the path plane of a prop's layer; nothing when the prop or the plane is
// not there.
void MapSetPropPathPlane(u32 propKey, u32 layer, u32 open);

struct Props;
struct ZonesData;
struct TrnTerrain;
struct PathSourceRecord;
struct PathPlacement;

// What the path asks of the props, which lie above it in the layers (PropsRegister fills these):
// PropsFindIndex, the index of the prop with the key. Default: -1 (no props are loaded). For the build: PropsGetCollisionData appends the props'
// source polyline records and their portal points; PropsGetPolygonProps the plane-to-prop table (a prop
// index per walkable plane, entry 0 for the ground). Defaults (also when a table leaves them null): no
// records, and the table of the ground alone.
struct PathPropsProcs {
    i32 (*findIndex)(u32 propKey);
    void (*getCollisionData)(Props *props, TArray<PathSourceRecord> *collisionPoints,
                             TArray<MathVec2> *portalPoints);
    void (*getPolygonProps)(Props *props, TArray<u16> *planeProps);
};
extern TSeam<PathPropsProcs> g_pathPropsSeam;

// What the obstacle grid asks of the ground-cover zones: ZonesExportPlacements with the least mip level 2
// and placements of zero scale skipped, as position and scaled collision radius. Default: no placements (the
// grid is empty).
struct PathZonesProcs {
    void (*exportPlacements)(ZonesData *zones, TrnTerrain *terrain, TArray<PathPlacement> *placements);
};
extern TSeam<PathZonesProcs> g_pathZonesSeam;

// The path-map builder (the terrain flood, the trapezoid builder and the obstacle grid). buildPlanes appends
// the planes record's payload (the plane count and every plane's ten records) and fills propList (a prop
// index per plane, plane 0 first); buildObstacleGrid appends the obstacle record's payload. Either false
// fails the bloat. Default: none registered; a bloat then keeps the downloaded path payload, which loads as a
// path without planes (no point is walkable).
struct PathBuildProcs {
    bool (*buildPlanes)(const MapBloatState *state, u32 revision, u32 flags, u32 startCount,
                        const MathVec2 *startPoints, MsProgress *progress, TArray<u8> *planes,
                        TArray<u16> *propList);
    bool (*buildObstacleGrid)(const MapBloatState *state, TArray<u8> *grid);
};
extern TSeam<PathBuildProcs> g_pathBuildSeam;

// The path-map builder of this module (the bloat's default once PathRegister ran).
const PathBuildProcs *PathBuilder();

// Writes the Bloated path payload from a Stripped one into buffer; false when the Stripped payload is
// malformed or the builder fails. Needs the builder.
bool PathBloat(u32 revision, const MapBloatState *state, u32 flags, u32 stripBytes, const void *stripData,
               MsProgress *progress, TArray<u8> *buffer);
// Whether the bytes are a whole Stripped path payload; *startCount and *startPoints (when given) receive its
// start points.
bool PathIsStrippedPayload(u32 bytes, const void *data, TArray<MathVec2> *startPoints);

// Installs the rows of the Path component and of the outside path library's mesh (engine/map/pathengine) in
// the map's component table; once, at start-up.
void PathRegister();
