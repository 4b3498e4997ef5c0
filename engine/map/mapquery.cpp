// The map's spatial queries: each reaches the component that answers it. The terrain answers through
// g_mapTerrainSeam, the props through g_mapPropsSeam (a prop plane's prop comes from the path map), the sight
// solids through g_mapSightSeam.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/pathengine/peapi.h"

namespace {

MapData *CurrentMap() {
    MapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    return map;
}

// The longest ray MapIntersectRay tests.
constexpr f32 MAP_RAY_LENGTH = 25000.0f;

f32 Clamp(f32 v, f32 lo, f32 hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

// Answers from the path engine's mesh when there is one, else from the terrain, and for a plane
// other than 0 also from the prop behind that plane. Up is negative z here, so a smaller altitude
// is a higher surface and the flat normal is {0, 0, -1}. Both altitude and normal may be null.
bool MapQueryAltitude(const MapPoint &point, f32 radius, f32 *altitude, MathVec3 *normal) {
    MapData *map = CurrentMap();
    if (map->pathEngine && PathEngineHasMesh(map->pathEngine)) {
        if (normal) *normal = {0, 0, -1};
        f32 value = 0;
        const bool found = PathEngineAltitude(map->pathEngine, point, &value);
        if (altitude) *altitude = found ? value : 0;
        return found;
    }
    const MapParams &p = map->params;
    MathCircle circle = {point.x, point.y, radius};
    if (!(p.minX <= point.x && point.x <= p.maxX && p.minY <= point.y && point.y <= p.maxY)) {
        if (!MapIsPlayback())
            LogPrintfAtA(2, __FILE__, __LINE__,
                         "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", point.x,
                         point.y, point.plane, p.minX, p.minY, p.maxX, p.maxY);
        // The query goes on from a point moved inside the rectangle, one unit from the edge: with
        // x from -1536 to 1536, a point at x = 2000 is asked for at 1535. The prop query below
        // uses the moved point too.
        const f32 mx = p.maxX - p.minX < 1 ? p.maxX - p.minX : 1;
        const f32 my = p.maxY - p.minY < 1 ? p.maxY - p.minY : 1;
        circle.x = Clamp(point.x, p.minX + mx, p.maxX - mx);
        circle.y = Clamp(point.y, p.minY + my, p.maxY - my);
    }
    f32 terrainAltitude = 0;
    bool found = false;
    if (map->terrain)
        found = g_mapTerrainSeam.Get()->queryAltitude(map->terrain, circle, &terrainAltitude, normal);
    if (!found) terrainAltitude = 0;
    // Stored before the plane is looked at, so a prop plane whose prop can't answer returns false
    // but still leaves the terrain's altitude here.
    if (altitude) *altitude = terrainAltitude;
    if (point.plane == 0) return found;
    if (normal) *normal = {0, 0, -1};
    // Without an altitude to fill, the prop is not asked, and the result tells only whether the
    // terrain answered.
    if (!altitude) return found;
    // A prop plane: the props answer for the surface of its layer; the higher of the two surfaces stands.
    i32 propIndex = -1, propLayer = -1;
    if (map->path) g_mapPathSeam.Get()->getProp(map->path, point.plane, &propIndex, &propLayer);
    if (!map->props || propIndex < 0 || propLayer < 0) return false;
    f32 propAltitude = 0;
    if (!g_mapPropsSeam.Get()->queryAltitude(map->props, (u32)propIndex, (u32)propLayer,
                                             {circle.x, circle.y, terrainAltitude}, radius, &propAltitude))
        return false;
    // With the terrain at -50 and the prop at -120, the prop is higher and -120 is returned; a
    // prop at -20 lies under the terrain and -50 stays.
    if (propAltitude < terrainAltitude) *altitude = propAltitude;
    return true;
}

// Gives 0 for every failed query, including a prop plane for which MapQueryAltitude had already
// stored the terrain's altitude.
f32 MapGetAltitude(const MapPoint &point, f32 radius) {
    f32 altitude = 0;
    if (!MapQueryAltitude(point, radius, &altitude, nullptr)) return 0;
    return altitude;
}

// Asks the terrain directly, past the path engine, the props and the clamping to the map
// rectangle. The caller must know that there is terrain under the point, as a miss asserts.
f32 MapGetTerrainAltitude(const MathVec2 &point, f32 radius) {
    MapData *map = CurrentMap();
    f32 altitude = 0;
    const bool found = map->terrain && g_mapTerrainSeam.Get()->queryAltitude(
                                           map->terrain, {point.x, point.y, radius}, &altitude, nullptr);
    ASSERTMSG(found, "found");
    return altitude;
}

// Only plane 0 takes its slope from the terrain; a prop plane, or a map without terrain, counts as
// flat.
void MapGetSurfaceNormal(const MapPoint &point, f32 radius, MathVec3 *normal) {
    MapData *map = CurrentMap();
    if (point.plane != 0 || !map->terrain) {
        *normal = {0, 0, -1};
        return;
    }
    g_mapTerrainSeam.Get()->queryNormal(map->terrain, {point.x, point.y, radius}, normal);
}

u32 MapGetSurfaceType(const MapPoint &point) {
    MapData *map = CurrentMap();
    // A prop plane's surface comes from its prop's model class.
    if (point.plane > 0) {
        i32 propIndex = -1, propLayer = -1;
        if (map->path) g_mapPathSeam.Get()->getProp(map->path, point.plane, &propIndex, &propLayer);
        u32 flags = 0;
        if (!map->props || propIndex < 0 ||
            !g_mapPropsSeam.Get()->getClassFlags(map->props, (u32)propIndex, &flags))
            return 0;
        // The order of the tests decides when a class has several of these bits: 0x180 gives 28,
        // not 12.
        return flags & 0x100 ? 28 : flags & 0x10 ? 40 : flags & 0x80 ? 12 : 0;
    }
    u32 flags = 0;
    if (!map->terrain || !g_mapTerrainSeam.Get()->nearestTileFlags(map->terrain, point.x, point.y, &flags))
        return 0;
    // The surface is kept in place in bits 2 to 5, so it is a multiple of 4: flags 0x2B give 0x28,
    // which is 40. Empty bits read as 4, which leaves 0 to mean that no surface was found.
    const u32 surface = flags & 0x3C;
    return surface ? surface : 4;
}

bool MapIntersectRay(const MathVec3 &start, const MathVec3 &direction, MathVec3 *hit, u32 *plane) {
    MapData *map = CurrentMap();
    // One length serves both tests. The props shorten it to their hit, so a terrain hit found
    // within what is left lies in front of the prop and may replace its plane with 0. It counts in
    // multiples of direction, as the hit point is start + direction * length.
    f32 length = MAP_RAY_LENGTH;
    // The props first, then the terrain up to the remaining length.
    bool found = false;
    u32 propIndex = 0, propLayer = 0;
    // The layer reported by the props is one above the number that findPropPlane takes, so layer 1
    // is looked up as 0. A prop hit on a map without a path map gets plane 0.
    if (map->props &&
        g_mapPropsSeam.Get()->intersectRay(map->props, start, direction, &length, &propIndex, &propLayer)) {
        *plane =
            map->path ? g_mapPathSeam.Get()->findPropPlane(map->path, (i32)propIndex, (i32)propLayer - 1) : 0;
        found = true;
    }
    if (map->terrain && g_mapTerrainSeam.Get()->intersectRay(map->terrain, start, direction, &length)) {
        *plane = 0;
        found = true;
    }
    if (found) {
        *hit = {start.x + direction.x * length, start.y + direction.y * length,
                start.z + direction.z * length};
        return true;
    }
    *hit = {0, 0, 0};
    *plane = 0;
    return false;
}

// The length goes to the terrain as the caller set it, so it must hold the ray's reach beforehand,
// as it does in MapIntersectRay.
bool MapIntersectTerrain(const MathVec3 &start, const MathVec3 &direction, f32 *length) {
    MapData *map = CurrentMap();
    return map->terrain && g_mapTerrainSeam.Get()->intersectRay(map->terrain, start, direction, length);
}

// Finds the nearest obstacle between two points among the sight solids and, if the flags ask for
// it, the terrain. *distance is written only when something blocks, and a segment of no length is
// never blocked.
bool MapIntersectSolid(const MathVec3 &from, const MathVec3 &to, u32 flags, f32 *distance, f32 radius) {
    MapData *map = CurrentMap();
    if (from.x == to.x && from.y == to.y && from.z == to.z) return false;
    bool blocked = false;
    if (map->sight) {
        f32 fraction = 1;
        blocked = g_mapSightSeam.Get()->intersect(map->sight, from, to, flags, &fraction, radius);
        if (blocked) *distance = fraction;
    }
    // The sight result stands unless the terrain is nearer: 0.6 from the solids and 0.4 from the
    // terrain give 0.4. Testing blocked first keeps *distance from being read before it is set.
    if ((flags & MAP_SOLID_TERRAIN) && map->terrain) {
        f32 t = 0;
        if (g_mapTerrainSeam.Get()->intersectSegment(map->terrain, from, to, &t) &&
            (!blocked || t < *distance)) {
            *distance = t;
            blocked = true;
        }
    }
    return blocked;
}

// Without terrain the line is still usable: its two ends are added at altitude 0, and false tells
// the caller that they don't follow a surface.
bool MapQueryTerrainLine(const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices) {
    MapData *map = CurrentMap();
    if (!map->terrain) {
        vertices->Add({from.x, from.y, 0});
        vertices->Add({to.x, to.y, 0});
        return false;
    }
    return g_mapTerrainSeam.Get()->queryLine(map->terrain, from, to, vertices);
}

// *distance is the reach on entry and is handed from prop to prop. A miss leaves *propIndex at 0,
// which is also a valid index, so the return value must be checked.
bool MapIntersectProps(const MathVec3 &start, const MathVec3 &direction, f32 *distance, u32 *propIndex) {
    MapData *map = CurrentMap();
    *propIndex = 0;
    if (!map->props) return false;
    const MapPropsProcs *props = g_mapPropsSeam.Get();
    bool hit = false;
    const u32 count = props->getCount(map->props);
    for (u32 i = 0; i < count; ++i) {
        // The bounds test works on a copy, because a hit on the bounds alone must not shorten the
        // reach for the models.
        f32 bound = *distance;
        if (!props->intersectBounds(map->props, i, start, direction, &bound)) continue;
        if (props->intersectModels(map->props, i, start, direction, distance)) {
            *propIndex = i;
            hit = true;
        }
    }
    return hit;
}

namespace {

// The prop of a key on the current map, or -1.
u32 PropOfKey(MapData *map, u32 key) {
    // The u32 result holds -1 as 0xffffffff, so callers compare with (u32)-1 before using it as an
    // index. Prop calls by key do nothing when the key is unknown.
    return map->props ? g_mapPropsSeam.Get()->findIndex(map->props, key) : (u32)-1;
}

} // namespace

void MapRestorePropTexture(u32 key, u32 blitId) {
    MapData *map = CurrentMap();
    const u32 index = PropOfKey(map, key);
    if (index != (u32)-1) g_mapPropsSeam.Get()->restoreTexture(map->props, index, blitId);
}

void MapSetSightPlacementState(u32 key, u32 state) {
    MapData *map = CurrentMap();
    // The sight solids are addressed by the key itself; the prop lookup only confirms that the key
    // belongs to this map.
    if (PropOfKey(map, key) != (u32)-1 && map->sight)
        g_mapSightSeam.Get()->setPlacementState(map->sight, key, state);
}

void MapPlayPropSequence(u32 key, u32 sequenceId, u32 flags) {
    MapData *map = CurrentMap();
    const u32 index = PropOfKey(map, key);
    if (index != (u32)-1) g_mapPropsSeam.Get()->playSequence(map->props, index, sequenceId, flags);
}

void MapSetPropColorAdjust(u32 key, const f32 values[5]) {
    MapData *map = CurrentMap();
    const u32 index = PropOfKey(map, key);
    if (index != (u32)-1) g_mapPropsSeam.Get()->setColorAdjust(map->props, index, values);
}

void MapSetPropTextureProc(u32 key, u32 parameter,
                           void (*proc)(HGrTexture texture, u32 parameter, bool slot2)) {
    MapData *map = CurrentMap();
    const u32 index = PropOfKey(map, key);
    if (index != (u32)-1) g_mapPropsSeam.Get()->setTextureProc(map->props, index, parameter, proc);
}

const wchar *MapGetPropModelName(u32 index) {
    MapData *map = CurrentMap();
    // The index comes straight from the caller, so one at or past the count gives null.
    if (!map->props || index >= g_mapPropsSeam.Get()->getCount(map->props)) return nullptr;
    return g_mapPropsSeam.Get()->getModelName(map->props, index);
}

void MapCyclePropViewMode() {
    MapData *map = CurrentMap();
    if (map->props) g_mapPropsSeam.Get()->cycleViewMode(map->props);
}

HGrTextureCube MapGetNearestCubeMap(const MathVec3 &point) {
    MapData *map = CurrentMap();
    return map->cubeMap ? g_mapCubeMapSeam.Get()->nearest(map->cubeMap, point) : nullptr;
}

// Unlike MapGetNearestCubeMap, this may be called without a current map and then returns null.
HGrTextureCube MapGetCubeMapByKind(u32 kind) {
    MapData *map = MapGetCurrent();
    return map && map->cubeMap ? g_mapCubeMapSeam.Get()->byKind(map->cubeMap, kind) : nullptr;
}

MathVec2 MapGetElementSize(u32 element) {
    // A chunk is 32 cells along each side: 32 * 96 = 3072.
    switch (element) {
    case MAP_ELEMENT_CHUNK: return {3072, 3072};
    case MAP_ELEMENT_CELL: return {96, 96};
    default: ASSERTMSG(element < MAP_ELEMENTS, "element < MAP_ELEMENTS"); return {0, 0};
    }
}

void MapShowOccluderPlanes() {
    MapData *map = MapGetCurrent();
    // The call is made even without a map, with null in place of the occluders.
    g_mapOccludersSeam.Get()->showPlanes(map ? map->occluders : nullptr);
}

void MapToggleChunkBorders() {
    MapData *map = CurrentMap();
    if (map->terrain) g_mapTerrainSeam.Get()->toggleChunkBorders(map->terrain);
}
