/*
 * Drives the outside path library: loads it, builds a root and an agent shape, loads and prepares
 * a mesh, then answers altitude, walk and path queries on it. A query first locates its points on
 * the mesh; a start, goal or altitude point whose position has cell -1 is off the mesh and ends
 * the query without a result. Queries assert that a mesh is there, so PathEngineHasMesh has to
 * hold before them. The handlers at the end keep the bridge in the map's pathEngine field.
 */
#include "engine/map/pathengine/peapi.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapdef.h"

#include <cmath>

PathEngineErrorHandler *PathEngineErrorHandlerCreate();

namespace {

PlPoint3 LocatePoint(f32 x, f32 y) {
    return {MathRoundToInt(x), MathRoundToInt(y), PATH_ENGINE_LOCATE_Z};
}

PlPosition Locate(PathEngineBridge *bridge, f32 x, f32 y) {
    const PlPoint3 point = LocatePoint(x, y);
    return PlSlot<PlLocateProc>(bridge->mesh, PL_MESH_LOCATE)(bridge->mesh, &point);
}

void DeleteObject(PlObject *object) {
    PlSlot<PlDeleteProc>(object, PL_OBJECT_DELETE)(object, 1);
}

// Whether the point lies on the edge's positive side.
bool PositiveSide(f32 px, f32 py, i32 x0, i32 y0, f32 ex, f32 ey) {
    // A cross product, so nothing is divided. For an edge from (0, 0) with ex 0 and ey 10, the
    // point (3, 5) gives 30 > 0 and is on the positive side; a point on the line gives equality
    // and is not.
    return (px - (f32)x0) * ey > (py - (f32)y0) * ex;
}

// One unit off the edge: along x when the edge runs more along y, else along y.
void NudgeOffEdge(f32 ex, f32 ey, f32 *x, f32 *y) {
    // Steps toward the negative side whichever way the edge runs: with ex 0 and ey 10 the positive
    // side is larger x, so x drops by 1. Edge coordinates are whole numbers, so ey < 1 means a
    // negative ey here.
    if (std::fabs(ex) < std::fabs(ey))
        *x += ey < 1 ? 1.0f : -1.0f;
    else
        *y += ex < 0 ? -1.0f : 1.0f;
}

void Append(u32 maxCount, u32 *count, MapPoint *points, f32 x, f32 y) {
    if (*count < maxCount) points[(*count)++] = {x, y, 0, nullptr};
}

} // namespace

PathEngineBridge *PathEngineBridgeCreate() {
    // Zeroed so that each early return leaves root, mesh and shape empty, which PathEngineHasMesh
    // and PathEngineBridgeDestroy test for.
    PathEngineBridge *bridge = NEWZERO(PathEngineBridge)();
    bridge->module = PlLoadLibrary("PathEngine.dll");
    if (!bridge->module) return bridge;
    bridge->entry = (PlEntryProc)PlGetProcByOrdinal(bridge->module, 1);
    if (!bridge->entry) {
        PlFreeLibrary(bridge->module);
        bridge->module = nullptr;
        return bridge;
    }
    bridge->errorHandler = PathEngineErrorHandlerCreate();
    bridge->root = bridge->entry((PlObject *)bridge->errorHandler);
    bridge->shape =
        PlSlot<PlCreateShapeProc>(bridge->root, PL_ROOT_CREATE_SHAPE)(bridge->root, 6, PATH_ENGINE_SHAPE);
    return bridge;
}

PathEngineBridge *PathEngineBridgeCreateWithMesh(u32 bytes, const void *data) {
    PathEngineBridge *bridge = PathEngineBridgeCreate();
    if (bridge->mesh) {
        PlSlot<PlDeleteMeshesProc>(bridge->root, PL_ROOT_DELETE_MESHES)(bridge->root);
        bridge->mesh = nullptr;
    }
    if (!bytes || !bridge->root) return bridge;
    bridge->mesh =
        PlSlot<PlLoadMeshProc>(bridge->root, PL_ROOT_LOAD_MESH)(bridge->root, "tok", data, bytes, nullptr);
    // A refused mesh frees the whole bridge and gives null, which fails the load; a missing
    // library or missing data gives a bridge without mesh, and the load succeeds.
    if (!bridge->mesh) {
        PathEngineBridgeDestroy(bridge);
        return nullptr;
    }
    // Both preparations are for the one shape that the walk and path queries pass later, so they
    // come before any query.
    PlSlot<PlPrepareProc>(bridge->mesh, PL_MESH_PREPARE_COLLISION)(bridge->mesh, bridge->shape, nullptr);
    PlSlot<PlPrepareProc>(bridge->mesh, PL_MESH_PREPARE_PATHS)(bridge->mesh, bridge->shape, nullptr);
    return bridge;
}

void PathEngineBridgeDestroy(PathEngineBridge *bridge) {
    if (!bridge) return;
    if (bridge->root) {
        PlSlot<PlDeleteMeshesProc>(bridge->root, PL_ROOT_DELETE_MESHES)(bridge->root);
        bridge->mesh = nullptr;
    }
    if (bridge->shape) DeleteObject(bridge->shape);
    if (bridge->errorHandler) DeleteObject((PlObject *)bridge->errorHandler);
    // Unloaded last, because deleting the meshes and the shape still runs code inside the module.
    if (bridge->module) PlFreeLibrary(bridge->module);
    delete bridge;
}

bool PathEngineHasMesh(const PathEngineBridge *bridge) {
    return bridge && bridge->root && bridge->mesh;
}

bool PathEngineAltitude(PathEngineBridge *bridge, const MapPoint &point, f32 *altitude) {
    ASSERT(PathEngineHasMesh(bridge));
    const PlPosition position = Locate(bridge, point.x, point.y);
    if (position.cell == -1) {
        *altitude = 0;
        return false;
    }
    *altitude = -PlSlot<PlHeightProc>(bridge->mesh, PL_MESH_HEIGHT)(bridge->mesh, position);
    return true;
}

void PathEngineWalk(PathEngineBridge *bridge, const MapPoint &start, const f32 move[2],
                    bool stopAtFirstContact, u32 maxCount, u32 *count, MapPoint *points) {
    ASSERT(PathEngineHasMesh(bridge));
    *count = 0;
    PlPosition position = Locate(bridge, start.x, start.y);
    if (position.cell == -1) return;
    f32 mx = move[0], my = move[1];
    for (u32 pass = 0; pass < 2; ++pass) {
        const i32 tx = MathRoundToInt((f32)position.x + mx), ty = MathRoundToInt((f32)position.y + my);
        i32 cell = -1;
        PlObject *collision = PlSlot<PlFirstCollisionProc>(bridge->mesh, PL_MESH_FIRST_COLLISION)(
            bridge->mesh, bridge->shape, nullptr, position, tx, ty, &cell);
        if (!collision) {
            Append(maxCount, count, points, (f32)tx, (f32)ty);
            return;
        }
        i32 x0, y0, x1, y1;
        PlSlot<PlCollisionEdgeProc>(collision, PL_COLLISION_EDGE)(collision, &x0, &y0, &x1, &y1);
        DeleteObject(collision);
        // Where the movement line meets the blocking edge's line.
        const f32 ex = (f32)(x1 - x0), ey = (f32)(y1 - y0);
        const f32 dx = (f32)(tx - position.x), dy = (f32)(ty - position.y);
        // Zero when the movement is parallel to the edge or has no length; the contact then stays
        // at the current position and the division below is skipped.
        const f32 h = ex * dy - ey * dx;
        f32 cx = (f32)position.x, cy = (f32)position.y;
        if (h != 0) {
            // g is the fraction along the edge where the lines meet. From (0, 0) toward (20, 0)
            // against the edge (10, -5) to (10, 5), h is -200, g is -100 / -200 = 0.5 and the
            // contact is (10, 0).
            const f32 g = (dx * ((f32)y0 - (f32)position.y) - dy * ((f32)x0 - (f32)position.x)) / h;
            cx = std::trunc((f32)x0 + ex * g);
            cy = std::trunc((f32)y0 + ey * g);
        }
        if (PositiveSide(cx, cy, x0, y0, ex, ey)) NudgeOffEdge(ex, ey, &cx, &cy);
        Append(maxCount, count, points, cx, cy);
        if (stopAtFirstContact) return;
        // Slide: the rest of the movement along the edge.
        position = Locate(bridge, cx, cy);
        const f32 lengthSq = ex * ex + ey * ey;
        if (lengthSq == 0) return;
        // Projects the pass's whole move on the edge: move (5, 5) on the edge vector (0, 10) gives
        // along 50 / 100 = 0.5 and a slide of (0, 5).
        const f32 along = (ex * mx + ey * my) / lengthSq;
        mx = ex * along;
        my = ey * along;
        // Rounding can carry the slide's target over the edge, so the rounded target is tested and
        // the move corrected before the second pass uses it.
        if (PositiveSide((f32)MathRoundToInt((f32)position.x + mx), (f32)MathRoundToInt((f32)position.y + my),
                         x0, y0, ex, ey))
            NudgeOffEdge(ex, ey, &mx, &my);
    }
}

void PathEngineFindPath(PathEngineBridge *bridge, const MapPoint &start, const MapPoint &goal, bool smooth,
                        u32 maxCount, u32 *count, MapPoint *points) {
    ASSERT(PathEngineHasMesh(bridge));
    *count = 0;
    const PlPosition from = Locate(bridge, start.x, start.y), to = Locate(bridge, goal.x, goal.y);
    if (from.cell == -1 || to.cell == -1) return;
    PlObject *path = PlSlot<PlFindPathProc>(bridge->mesh, PL_MESH_FIND_PATH)(bridge->mesh, bridge->shape,
                                                                             nullptr, from, to);
    if (!path) return;
    if (smooth) {
        // Smoothing yields a second path object; the first is deleted only when that succeeds, so
        // one path is left to read and delete below.
        if (PlObject *smoothed = PlSlot<PlSmoothPathProc>(bridge->mesh, PL_MESH_SMOOTH_PATH)(
                bridge->mesh, bridge->shape, nullptr, path, 0, 0, 20, 0.3f, 0.4f)) {
            DeleteObject(path);
            path = smoothed;
        }
    }
    const u32 n = PlSlot<PlPathCountProc>(path, PL_PATH_COUNT)(path);
    const PlPosition *positions = PlSlot<PlPathPositionsProc>(path, PL_PATH_POSITIONS)(path);
    // A path longer than maxCount keeps its first points and loses the goal end.
    for (u32 i = 0; i < n && i < maxCount; ++i)
        points[i] = {(f32)positions[i].x, (f32)positions[i].y, 0, nullptr};
    *count = n < maxCount ? n : maxCount;
    DeleteObject(path);
}

void PathEngineCreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->pathEngine = PathEngineBridgeCreate();
}

bool PathEngineLoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                           const wchar *, MsProgress *, MapData *map) {
    if (stage != MAP_STAGE_BLOAT) FATAL("No valid case for switch variable 'stage'");
    map->pathEngine = PathEngineBridgeCreateWithMesh(data ? dataBytes : 0, data);
    return map->pathEngine != nullptr;
}

void PathEngineDestroyHandler(u32, MapData *map) {
    PathEngineBridgeDestroy(map->pathEngine);
    map->pathEngine = nullptr;
}
