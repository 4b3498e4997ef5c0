/*
 * Ties path data to the map's life and answers questions about it: distance, walking, routes,
 * obstacles and walkability. Bloating takes a downloaded payload of start points and a check value
 * and adds planes, prop list and obstacle grid from the registered builder; loading hands the
 * result to PathLoad, or makes a path without planes when the payload is still in its downloaded
 * form. The front ends work on the current map, which must have a path, though walking and route
 * finding go to the outside library when the map holds its mesh. PathRegister has to run first,
 * since it supplies the builder and the handlers.
 */
#include "engine/map/path/pathmap.h"

#include "base/core/assert.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapdef.h"
#include "engine/map/mapseam.h"
#include "engine/map/path/pathdebug.h"
#include "engine/map/pathengine/peapi.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

#include <cmath>

namespace {

// These numbers must agree with the tags pathload.cpp expects, since PathBloat writes what
// PathLoad reads.
constexpr u32 TAG_START_POINTS = 7;
constexpr u32 TAG_PLANES = 8;
constexpr u32 TAG_PROPS = 12;
constexpr u32 TAG_OBSTACLES = 13;
constexpr u32 TAG_CHECK = 14;
// Magic (4), version (1) and sequence (4). The bloated header takes 12 bytes because its version
// is widened to 32 bits.
constexpr u32 STRIPPED_HEADER_BYTES = 9;
// MapPathDistance searches this far beyond the distance asked for, with at most this many points.
constexpr f32 DISTANCE_SEARCH_MARGIN = 500.0f;
constexpr u32 DISTANCE_MAX_POINTS = 20;
// Points closer than this are one point for MapPathFind.
constexpr f32 FIND_SAME_POINT_DIST_SQ = 1.1920929e-7f;

// Stands in until a prop lookup is registered; -1 makes MapSetPropPathPlane return without doing
// anything.
i32 NoProps(u32) {
    return -1;
}

// The front ends get their path here. A current map with a path is a precondition, and the
// rectangle is filled in only when asked for.
PathState *CurrentPath(MapRect *rect) {
    MapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    ASSERTMSG(map->path, "path");
    if (rect) *rect = {map->params.minX, map->params.minY, map->params.maxX, map->params.maxY};
    return map->path;
}

// ---- the component row
// ---------------------------------------------------------------------------------------

void PathCreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    // A map created from nothing starts with a single start point at the origin.
    const MathVec2 origin = {0, 0};
    map->path = PathCreate(map->params.guid, 1, &origin);
}

void PathDestroyHandler(u32, MapData *map) {
    if (map->path) PathDestroy(map->path);
    // Cleared so that a second destroy finds nothing to do.
    map->path = nullptr;
}

bool PathLoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data, const wchar *,
                     MsProgress *progress, MapData *map) {
    TArray<MathVec2> starts(16);
    // The order of the tests matters: starts is filled only by the last one, and only when the
    // payload parses completely. With another stage or no data, the path is made with no start
    // points.
    if (stage != MAP_STAGE_BLOAT || !data || PathIsStrippedPayload(dataBytes, data, &starts)) {
        // No planes were built for this map (its path payload was kept as downloaded): nothing is walkable.
        map->path = PathCreate(map->params.guid, starts.Count(), starts.Ptr());
        return true;
    }
    const MapRect rect = {map->params.minX, map->params.minY, map->params.maxX, map->params.maxY};
    map->path = PathLoad(map->params.guid, rect, dataBytes, data, progress);
    // A corrupt payload leaves map->path null and reports failure.
    return map->path != nullptr;
}

// Returning true without touching dst means that the payload is kept as it is.
bool PathBloatHandler(u32 stage, u32 mapType, u32 srcBytes, const void *srcData, const wchar *,
                      MapBloatState *state, MsProgress *progress, TArray<u8> *dst) {
    // Server maps and the other stages keep the payload; so does every map until the builder is there.
    if (stage != MAP_STAGE_BLOAT || mapType == MAP_TYPE_SERVER || !g_pathBuildSeam.IsRegistered())
        return true;
    return PathBloat(MapParamsRevision(state->params), state, state->params.flags, srcBytes, srcData,
                     progress, dst);
}

constexpr MapComponentHandlers PATH_HANDLERS{PathCreateHandler, PathDestroyHandler, PathLoadHandler,
                                             nullptr,           PathBloatHandler,   nullptr};
// The mesh of the outside path library is kept as downloaded (the bloat copies it).
bool PathEngineBloatHandler(u32, u32, u32, const void *, const wchar *, MapBloatState *, MsProgress *,
                            TArray<u8> *) {
    return true;
}
constexpr MapComponentHandlers PATH_ENGINE_HANDLERS{PathEngineCreateHandler, PathEngineDestroyHandler,
                                                    PathEngineLoadHandler,   nullptr,
                                                    PathEngineBloatHandler,  nullptr};

// The current map's bridge when it holds a mesh of the outside path library.
PathEngineBridge *CurrentMesh() {
    // Unlike CurrentPath, this accepts that there is no current map and answers null, so the
    // caller falls through to its own path code.
    MapData *map = MapGetCurrent();
    return map && PathEngineHasMesh(map->pathEngine) ? map->pathEngine : nullptr;
}

// ---- the bloat
// ---------------------------------------------------------------------------------------------

struct StrippedReader {
    // Header, Starts, Check and End must be called in this order, because each one reads where the
    // one before left the cursor.
    const u8 *cursor, *end;
    u32 sequence = 0;
    TArray<MathVec2> *starts;

    bool Header() {
        if (end - cursor < (ptrdiff_t)STRIPPED_HEADER_BYTES) return false;
        // The version is a single byte in this form, so a bloated payload, which has 32 bits
        // there, is read with its following fields shifted.
        if (MsReadU32(cursor) != PATH_MAGIC || cursor[4] != PATH_VERSION) return false;
        sequence = MsReadU32(cursor + 5);
        cursor += STRIPPED_HEADER_BYTES;
        return true;
    }
    bool Starts() {
        if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, TAG_START_POINTS, nullptr) || end - cursor < 2)
            return false;
        const u32 n = MsReadU16(cursor);
        cursor += 2;
        // The whole list must fit before the first point is read, so a failure here adds no
        // points.
        if ((u64)8 * n > (u64)(end - cursor)) return false;
        for (u32 i = 0; i < n; ++i, cursor += 8) starts->Add({MsReadF32(cursor), MsReadF32(cursor + 4)});
        return true;
    }
    bool Check(u32 *expected) {
        if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, TAG_CHECK, nullptr) || end - cursor < 5)
            return false;
        *expected = MsReadU32(cursor);
        // Steps over the value and one further byte that is not used.
        cursor += 5;
        return true;
    }
    bool End() { return MsChunkReadTag(MAP_STAGE_STRIP, &cursor, end, MS_CHUNK_TAG_END, nullptr); }
};

} // namespace

constinit TSeam<PathPropsProcs> g_pathPropsSeam{PathPropsProcs{NoProps, nullptr, nullptr}};
// Empty until PathRegister runs; PathBloatHandler asks IsRegistered and PathBloat tests both
// procedures before calling them.
constinit TSeam<PathBuildProcs> g_pathBuildSeam{PathBuildProcs{nullptr, nullptr}};

// True only when the payload parses from header to end record with no byte left over. The points
// are appended to the caller's array, and a null array is allowed when just the answer is wanted.
bool PathIsStrippedPayload(u32 bytes, const void *data, TArray<MathVec2> *startPoints) {
    TArray<MathVec2> scratch(16);
    StrippedReader r{(const u8 *)data, (const u8 *)data + bytes, 0, startPoints ? startPoints : &scratch};
    u32 expected;
    // Starts may succeed and a later record still fail, so the array is cut back to its length on
    // entry and the caller never sees points from a rejected payload.
    const u32 before = r.starts->Count();
    if (r.Header() && r.Starts() && r.Check(&expected) && r.End() && r.cursor == r.end) return true;
    r.starts->Truncate(before);
    return false;
}

// Reads the downloaded payload and writes the bloated one side by side, in the record order
// PathLoad expects. On failure the buffer may already hold some records and must not be used.
bool PathBloat(u32 revision, const MapBloatState *state, u32 flags, u32 stripBytes, const void *stripData,
               MsProgress *progress, TArray<u8> *buffer) {
    ASSERTMSG(stripData || !stripBytes, "stripData || !stripDataLength");
    ASSERTMSG(buffer, "buffer");
    const PathBuildProcs *build = g_pathBuildSeam.Get();
    if (!build->buildPlanes || !build->buildObstacleGrid) return false;
    TArray<MathVec2> starts(16);
    StrippedReader r{(const u8 *)stripData, (const u8 *)stripData + stripBytes, 0, &starts};
    // 1. The header, with the same sequence.
    if (!r.Header()) return false;
    MsAppendU32(buffer, PATH_MAGIC);
    MsAppendU32(buffer, PATH_VERSION);
    MsAppendU32(buffer, r.sequence);
    // 2. The start points.
    if (!r.Starts()) return false;
    // The length covers the 16-bit count and 8 bytes per point: 3 points give 26.
    MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_START_POINTS, 8 * starts.Count() + 2, nullptr, buffer);
    MsAppendU16(buffer, starts.Count());
    for (u32 i = 0; i < starts.Count(); ++i) {
        MsAppendF32(buffer, starts[i].x);
        MsAppendF32(buffer, starts[i].y);
    }
    // 3. The planes; 4. the prop list; 5. the obstacle grid. The check value covers the planes and the grid.
    u32 check = 0;
    // The planes and the grid are built in buffers of their own, because a record's length is
    // written ahead of its contents and the CRC runs over the contents alone.
    TArray<u8> planes(4096);
    TArray<u16> props(16);
    if (!build->buildPlanes(state, revision, flags, starts.Count(), starts.Ptr(), progress, &planes, &props))
        return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_PLANES, planes.Count(), nullptr, buffer);
    MsAppendBytes(buffer, planes.Ptr(), planes.Count());
    check ^= CrcCompute(0, planes.Ptr(), planes.Count());
    MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_PROPS, 2 + 2 * props.Count(), nullptr, buffer);
    MsAppendU16(buffer, props.Count());
    for (u32 i = 0; i < props.Count(); ++i) MsAppendU16(buffer, props[i]);
    TArray<u8> grid(1024);
    if (!build->buildObstacleGrid(state, &grid)) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_OBSTACLES, grid.Count(), nullptr, buffer);
    MsAppendBytes(buffer, grid.Ptr(), grid.Count());
    check ^= CrcCompute(0, grid.Ptr(), grid.Count());
    // 6. The check value the map's publisher expects, and whether this build differs from it.
    u32 expected;
    // Read only now because in the source this record directly follows the start points, while in
    // the output it comes after the grid.
    if (!r.Check(&expected)) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, TAG_CHECK, 5, nullptr, buffer);
    MsAppendU32(buffer, expected);
    // A build that differs from the publisher's is still a success; the byte reaches outOfSync
    // through ReadCheck.
    MsAppendU8(buffer, expected != check ? 1 : 0);
    // 7. The end.
    if (!r.End()) return false;
    MsChunkWriteTag(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, buffer);
    return true;
}

void PathRegister() {
    // From this call on PathBloatHandler builds planes; before it, payloads are kept as
    // downloaded.
    g_pathBuildSeam.Register(PathBuilder());
    static const MapPathProcs s_mapPath{PathAddDebugModel, PathGetProp, PathFindPropPlane, PathGetTileMap};
    g_mapPathSeam.Register(&s_mapPath);
    MapDataRegisterComponent(MAP_COMPONENT_PATH, &PATH_HANDLERS);
    MapDataRegisterComponent(MAP_COMPONENT_PATHENGINE, &PATH_ENGINE_HANDLERS);
}

// ---- the map API's front ends
// ---------------------------------------------------------------------------------

f32 MapPathDistance(const MapPoint *a, const MapPoint *b, f32 maxDistance, bool straight) {
    // The greater point (by plane, then y, then x) goes first, so the answer does not depend on the order.
    const bool swap = a->plane != b->plane ? a->plane < b->plane : a->y != b->y ? a->y < b->y : a->x < b->x;
    // With a on plane 0 and b on plane 2, swap is true and the search runs from b to a, just as it
    // does when the arguments are exchanged.
    const MapPoint &first = swap ? *b : *a, &second = swap ? *a : *b;
    // The answer for "too far" or "no way": asked with 1000, the function returns at most 1001, so
    // a caller can tell it from a real distance within the maximum.
    const f32 limit = maxDistance + 1;
    const f32 dx = second.x - first.x, dy = second.y - first.y;
    const f32 d2 = dx * dx + dy * dy;
    // Points on one plane within a unit of each other need no search, and straight asks for the
    // direct distance whatever lies between.
    if ((first.plane == second.plane && d2 <= 1) || straight) {
        f32 d = d2;
        if (d > 0) MathSqrt(&d);
        return d < limit ? d : limit;
    }
    MapPoint points[DISTANCE_MAX_POINTS];
    u32 count = 0;
    PathState *path = CurrentPath(nullptr);
    // The search gets 500 units more than asked for, so 1000 becomes 1500; the result is still
    // held to limit at the end.
    PathFind(path, first, second, maxDistance + DISTANCE_SEARCH_MARGIN, DISTANCE_MAX_POINTS, &count, points);
    if (!count) return limit;
    // A search that found no way answers with the straight walk toward the goal, which stops at a wall: a
    // path that does not end on the goal (as given or as located) is no way either.
    MapPoint located;
    PathLocate(path, second, &located);
    const MapPoint &last = points[count - 1];
    if ((last.x != second.x || last.y != second.y) && (last.x != located.x || last.y != located.y))
        return limit;
    f32 length = 0;
    f32 x = first.x, y = first.y;
    // Runs once more than there are points, the last leg going to the goal as given. Start (0, 0),
    // points (3, 4) and (3, 10), goal (3, 10) add up to 5 + 6 + 0 = 11. That last leg is not zero
    // when the path ends on the located point instead.
    for (u32 i = 0; i <= count; ++i) {
        const f32 nx = i < count ? points[i].x : second.x, ny = i < count ? points[i].y : second.y;
        length += std::sqrt((nx - x) * (nx - x) + (ny - y) * (ny - y));
        x = nx, y = ny;
    }
    return length < limit ? length : limit;
}

// Walks from start along move and returns the points passed. Without a mesh the move is split into
// a unit direction and a length; points that MapAcceptPoint turns down give a count of 0.
void MapPathDir(const MapPoint *start, const f32 move[2], bool straight, u32 maxCount, u32 *pathCount,
                MapPoint *pathArray) {
    ASSERTMSG(maxCount, "maxCount");
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    if (!MapAcceptPoint(__func__, start->x, start->y, 0) || !MapAcceptPoint(__func__, move[0], move[1], 0))
        return;
    if (PathEngineBridge *mesh = CurrentMesh()) {
        PathEngineWalk(mesh, *start, move, straight, maxCount, pathCount, pathArray);
        return;
    }
    const f32 length = std::sqrt(move[0] * move[0] + move[1] * move[1]);
    // A zero move has no direction and would divide by zero below, so the answer is the start
    // itself.
    if (length == 0) {
        pathArray[0] = *start;
        *pathCount = 1;
        return;
    }
    // A move of (3, 4) becomes direction (0.6, 0.8) and distance 5.5; the extra half unit keeps
    // rounding from ending the walk just short.
    PathDir(CurrentPath(nullptr), *start, {move[0] / length, move[1] / length}, length + 0.5f, straight,
            maxCount, pathCount, pathArray);
    ASSERTMSG(*pathCount <= maxCount, "pathCount <= maxCount");
}

// Tries the cheapest answer first: the same point, then the outside library's mesh, then a
// straight walk, and the full search only when that walk does not reach the goal.
void MapPathFind(const MapPoint *start, const MapPoint *goal, f32 maxDistance, u32 maxCount, u32 *pathCount,
                 MapPoint *pathArray) {
    ASSERTMSG(maxCount, "maxCount");
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    if (!MapAcceptPoint(__func__, start->x, start->y, 0) || !MapAcceptPoint(__func__, goal->x, goal->y, 0))
        return;
    const f32 dx = goal->x - start->x, dy = goal->y - start->y;
    const f32 d2 = dx * dx + dy * dy;
    // Must come before the divisions by length. The planes are not compared; the answer carries
    // the goal's plane.
    if (d2 <= FIND_SAME_POINT_DIST_SQ) {
        pathArray[0] = *goal;
        *pathCount = 1;
        return;
    }
    if (PathEngineBridge *mesh = CurrentMesh()) {
        PathEngineFindPath(mesh, *start, *goal, false, maxCount, pathCount, pathArray);
        return;
    }
    MapRect rect;
    PathState *path = CurrentPath(&rect);
    // A straight walk first: when it arrives, the goal ends the path.
    const f32 length = std::sqrt(d2);
    PathDir(path, *start, {dx / length, dy / length}, length + 0.5f, true, maxCount, pathCount, pathArray);
    if (*pathCount) {
        const MapPoint &last = pathArray[*pathCount - 1];
        const f32 ex = last.x - start->x, ey = last.y - start->y;
        // The walk aims half a unit past the goal, so arriving means getting at least length away
        // from the start. For a goal 10 units off, a walk that ends at 10.5 counts, while one
        // stopped at 7 gives 49 < 100 and goes on to the search. Plane and walkability are checked
        // because the distance alone does not prove that the goal itself was reached.
        if (ex * ex + ey * ey >= length * length && last.plane == goal->plane &&
            PathIsPointWalkable(path, rect, *goal)) {
            // The end point may lie past the goal, so it is replaced by the goal exactly as given.
            pathArray[*pathCount - 1] = *goal;
            // Earlier points on the goal itself fold into the first of them.
            while (*pathCount > 1 && pathArray[*pathCount - 2].x == goal->x &&
                   pathArray[*pathCount - 2].y == goal->y) {
                // The earlier point may have been recorded on another plane, so it takes the
                // goal's before the last one is dropped: P, G, G becomes P, G.
                pathArray[*pathCount - 2].plane = goal->plane;
                *pathCount -= 1;
            }
            return;
        }
    }
    // The search receives the same array and count, as the walk's answer is of no further use.
    PathFind(path, *start, *goal, maxDistance, maxCount, pathCount, pathArray);
}

// The result is a multiple of move, as in PathObstacleQuery. When nothing is hit it is INFINITY,
// the center is infinite as well and the radius is 0.
f32 MapPathQueryObstacle(const MapPoint *start, const f32 move[2], f32 radius, const f32 searchRect[4],
                         f32 obstacleCenter[2], f32 *obstacleRadius) {
    MapRect rect;
    PathState *path = CurrentPath(&rect);
    MathVec2 center;
    const f32 t = PathQueryObstacle(path, rect, {start->x, start->y}, {move[0], move[1]}, radius,
                                    {searchRect[0], searchRect[1], searchRect[2], searchRect[3]}, &center,
                                    obstacleRadius);
    obstacleCenter[0] = center.x;
    obstacleCenter[1] = center.y;
    return t;
}

void MapTogglePathDebug(u32 color) {
    PathToggleDebugDraw(CurrentPath(nullptr), color);
}

// A point that MapAcceptPoint turns down counts as not walkable, and the path is then not
// consulted.
bool MapIsPointWalkable(const MapPoint *point) {
    if (!MapAcceptPoint(__func__, point->x, point->y, 0)) return false;
    MapRect rect;
    PathState *path = CurrentPath(&rect);
    return PathIsPointWalkable(path, rect, *point);
}

bool MapIsPointOnPathMap(const MapPoint *point) {
    if (!MapAcceptPoint(__func__, point->x, point->y, 0)) return false;
    return PathIsPointOnMap(CurrentPath(nullptr), *point);
}

bool MapPathIsInSync() {
    return PathIsInSync(CurrentPath(nullptr));
}

// Opens or blocks the plane that belongs to one layer of a prop. An unknown prop is ignored before
// the current path is even asked for.
void MapSetPropPathPlane(u32 propKey, u32 layer, u32 open) {
    const i32 prop = g_pathPropsSeam.Get()->findIndex(propKey);
    if (prop < 0) return;
    PathState *path = CurrentPath(nullptr);
    const u32 plane = PathFindPropPlane(path, prop, (i32)layer);
    // Plane 0 is the ground and doubles as "not found", so this function can never block the
    // ground.
    if (!plane) return;
    // The sense is turned round here: open == 0 blocks the plane and every other value unblocks
    // it.
    PathSetPlaneBlocked(path, plane, open == 0);
}
