// The bridge to the outside path-finding library (platform/pathlib): a map whose PathEngine component holds a
// navigation mesh walks, finds paths and takes altitudes through the library instead of its trapezoid path
// maps, when the library can be loaded and the mesh loads. The bridge owns the library module, its root, one
// agent shape, one mesh and the error handler the library reports to. It lives on the thread that owns the
// map.
#pragma once

#include "base/core/types.h"
#include "engine/map/map.h"
#include "platform/pathlib/ppathlib.h"

struct MapData;
class MsProgress;

struct PathEngineErrorHandler;

struct PathEngineBridge {
    PlObject *root;  // empty when the library is absent
    PlObject *mesh;  // empty when none is loaded
    PlObject *shape; // the agent shape
    PathEngineErrorHandler *errorHandler;
    PlModule module;
    PlEntryProc entry;
};

// The agent shape: a hexagon of integer (x, y) pairs.
constexpr i32 PATH_ENGINE_SHAPE[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
// Map points are located on the mesh at this height.
constexpr i32 PATH_ENGINE_LOCATE_Z = 50000;

// A bridge without mesh; without the library, an empty bridge.
PathEngineBridge *PathEngineBridgeCreate();
// A bridge with the mesh loaded (none when the library refuses the mesh); with no data or no library, a
// bridge without mesh.
PathEngineBridge *PathEngineBridgeCreateWithMesh(u32 bytes, const void *data);
void PathEngineBridgeDestroy(PathEngineBridge *bridge);
bool PathEngineHasMesh(const PathEngineBridge *bridge);
// The mesh's altitude under the point (the negated height); false with 0 when the point is off the mesh.
bool PathEngineAltitude(PathEngineBridge *bridge, const MapPoint &point, f32 *altitude);
// Walks from start along move (its length the distance): to the first contact with a wall, then (unless
// stopAtFirstContact) one slide along it. At most maxCount points.
void PathEngineWalk(PathEngineBridge *bridge, const MapPoint &start, const f32 move[2],
                    bool stopAtFirstContact, u32 maxCount, u32 *count, MapPoint *points);
// The library's path from start to goal (smoothed when asked); at most maxCount points.
void PathEngineFindPath(PathEngineBridge *bridge, const MapPoint &start, const MapPoint &goal, bool smooth,
                        u32 maxCount, u32 *count, MapPoint *points);

// The PathEngine component's handlers (create, load at the Bloated stage, destroy).
void PathEngineCreateHandler(const f32 dims[2], u32 mapType, u32 stage, MsProgress *progress, MapData *map);
bool PathEngineLoadHandler(u32 stage, const wchar *fileName, u32 mapType, void *loadParam, u32 dataBytes,
                           const void *data, const wchar *dependencyNames, MsProgress *progress,
                           MapData *map);
void PathEngineDestroyHandler(u32 stage, MapData *map);
