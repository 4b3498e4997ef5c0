// The Terrain row of the map's component table, and the map's calls into the terrain.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trnmapapi.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnterrain.h"

namespace {

TrnMapContext Context(const MapParams &params) {
    return {{params.minX, params.minY, params.maxX, params.maxY}};
}

void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    const TrnMapContext context = Context(map->params);
    map->terrain = TrnCreateDefault(context.mapRect, map->params.flags);
    if (!map->terrain) LogPrintfA(2, "Terrain: Failed to create the default terrain.");
}

void DestroyHandler(u32, MapData *map) {
    TrnTerrainDestroy(map->terrain);
    map->terrain = nullptr;
}

bool LoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                 const wchar *dependencyNames, MsProgress *progress, MapData *map) {
    if (stage != MAP_STAGE_BLOAT || !data) return false;
    const TrnMapContext context = Context(map->params);
    map->terrain = TrnChunkImport(&context, map->params.flags, data, dataBytes, dependencyNames, progress);
    return map->terrain != nullptr;
}

bool BloatHandler(u32 stage, u32, u32 srcBytes, const void *srcData, const wchar *dependencyNames,
                  MapBloatState *state, MsProgress *progress, TArray<u8> *dst) {
    if (stage != MAP_STAGE_BLOAT) return true;
    if (!srcData) return false;
    const TrnMapContext context = Context(state->params);
    MsProgressPushTask(progress, 0.5f);
    const bool bloated = TrnChunkBloat(&context, srcData, srcBytes, progress, dst);
    MsProgressPopTask(progress);
    if (!bloated) return false;
    // The later components of the run (ground cover, paths) read the terrain just built.
    MsProgressPushTask(progress, 0.5f);
    TrnTerrainDestroy(state->terrain);
    state->terrain =
        TrnChunkImport(&context, state->params.flags, dst->Ptr(), dst->Count(), dependencyNames, progress);
    MsProgressPopTask(progress);
    return state->terrain != nullptr;
}

void ReleaseHandler(MapBloatState *state) {
    TrnTerrainDestroy(state->terrain);
    state->terrain = nullptr;
}

constexpr MapComponentHandlers TERRAIN{CreateHandler, DestroyHandler, LoadHandler,
                                       nullptr,       BloatHandler,   ReleaseHandler};

TrnTerrain *CurrentTerrain() {
    MapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    ASSERTMSG(map->terrain, "terrain");
    return map->terrain;
}

bool NearestTileFlags(TrnTerrain *terrain, f32 x, f32 y, u32 *flags) {
    TrnCoord vertex;
    if (!TerrainNearestVertex(terrain, {x, y}, &vertex)) return false;
    *flags = TrnGetTileFlagsAt(terrain, vertex.x, vertex.y);
    return true;
}

} // namespace

void TerrainRegister() {
    static const MapTerrainProcs s_procs = {TerrainUpdate,
                                            TerrainGetModels,
                                            TerrainSetBudget,
                                            TerrainEnableUpdates,
                                            TerrainApplyPrefs,
                                            TerrainPrefGet,
                                            TerrainPrefSet,
                                            TerrainQueryAltitude,
                                            TerrainQueryNormal,
                                            NearestTileFlags,
                                            TerrainIntersectRay,
                                            TerrainIntersectSegment,
                                            TerrainToggleChunkBorders};
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_TERRAIN))
        MapDataRegisterComponent(MAP_COMPONENT_TERRAIN, &TERRAIN);
    g_mapTerrainSeam.Register(&s_procs);
    TrnGeometryRegister();
}

void MapTerrainIterInit(TrnHeightIter *iterator, const TrnRect &rect) {
    TerrainMapIterInit(iterator, CurrentTerrain(), rect);
}

void MapTerrainTileIterInit(TrnTileIter *iterator, const TrnRect &rect) {
    TerrainTileIterInit(iterator, CurrentTerrain(), rect);
}

const u32 *MapGetTileFlags(u32 *count) {
    return TrnGetTileFlags(CurrentTerrain(), count);
}

void MapGetTerrainVertexRect(TrnRect *rect) {
    TerrainGetVertexRect(CurrentTerrain(), rect);
}

bool MapWorldRectToVertexRect(const TrnWorldRect &worldRect, u32 alignment, TrnRect *vertexRect,
                              TrnCoord *centre, TrnCoord *size) {
    ASSERTMSG(vertexRect, "vertexRect");
    return TerrainWorldRectToVertexRect(CurrentTerrain(), worldRect, alignment, vertexRect, centre, size);
}
