// The map's spatial queries: each reaches the component that answers it. The terrain answers through
// g_mapTerrainSeam; props and sight solids are not part of the map yet, so a prop plane finds no prop
// surface and no solid blocks a segment.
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
    if (altitude) *altitude = terrainAltitude;
    if (point.plane == 0) return found;
    if (normal) *normal = {0, 0, -1};
    if (!altitude) return found;
    // A prop plane: the props answer for the surface of its layer; the map holds no props yet, so none is
    // found and the terrain's altitude stands.
    return false;
}

f32 MapGetAltitude(const MapPoint &point, f32 radius) {
    f32 altitude = 0;
    if (!MapQueryAltitude(point, radius, &altitude, nullptr)) return 0;
    return altitude;
}

f32 MapGetTerrainAltitude(const MathVec2 &point, f32 radius) {
    MapData *map = CurrentMap();
    f32 altitude = 0;
    const bool found = map->terrain && g_mapTerrainSeam.Get()->queryAltitude(
                                           map->terrain, {point.x, point.y, radius}, &altitude, nullptr);
    ASSERTMSG(found, "found");
    return altitude;
}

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
    // A prop plane's surface comes from its prop's model; the map holds no props yet.
    if (point.plane > 0) return 0;
    u32 flags = 0;
    if (!map->terrain || !g_mapTerrainSeam.Get()->nearestTileFlags(map->terrain, point.x, point.y, &flags))
        return 0;
    const u32 surface = flags & 0x3C;
    return surface ? surface : 4;
}

bool MapIntersectRay(const MathVec3 &start, const MathVec3 &direction, MathVec3 *hit, u32 *plane) {
    MapData *map = CurrentMap();
    f32 length = MAP_RAY_LENGTH;
    // Props come first once the map holds them; then the terrain up to the remaining length.
    if (map->terrain && g_mapTerrainSeam.Get()->intersectRay(map->terrain, start, direction, &length)) {
        *plane = 0;
        *hit = {start.x + direction.x * length, start.y + direction.y * length,
                start.z + direction.z * length};
        return true;
    }
    *hit = {0, 0, 0};
    *plane = 0;
    return false;
}

bool MapIntersectTerrain(const MathVec3 &start, const MathVec3 &direction, f32 *length) {
    MapData *map = CurrentMap();
    return map->terrain && g_mapTerrainSeam.Get()->intersectRay(map->terrain, start, direction, length);
}

bool MapIntersectSolid(const MathVec3 &from, const MathVec3 &to, u32 flags, f32 *distance, f32) {
    MapData *map = CurrentMap();
    if (from.x == to.x && from.y == to.y && from.z == to.z) return false;
    // The sight solids are not part of the map yet: nothing blocks the segment but the terrain.
    bool blocked = false;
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

bool MapQueryTerrainLine(const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices) {
    MapData *map = CurrentMap();
    if (!map->terrain) {
        vertices->Add({from.x, from.y, 0});
        vertices->Add({to.x, to.y, 0});
        return false;
    }
    return g_mapTerrainSeam.Get()->queryLine(map->terrain, from, to, vertices);
}

MathVec2 MapGetElementSize(u32 element) {
    switch (element) {
    case MAP_ELEMENT_CHUNK: return {3072, 3072};
    case MAP_ELEMENT_CELL: return {96, 96};
    default: ASSERTMSG(element < MAP_ELEMENTS, "element < MAP_ELEMENTS"); return {0, 0};
    }
}

void MapToggleChunkBorders() {
    MapData *map = CurrentMap();
    if (map->terrain) g_mapTerrainSeam.Get()->toggleChunkBorders(map->terrain);
}
