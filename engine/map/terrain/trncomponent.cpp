// The Terrain row of the map's component table, and the map's calls into the terrain.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/mapvis.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trnblock.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trnmapapi.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnseam.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/terrain/trntex.h"

namespace {

// Only the rectangle is taken from the parameters. Default creation, bloat and import all measure
// against it, so the three agree on where the terrain lies.
TrnMapContext Context(const MapParams &params) {
    return {{params.minX, params.minY, params.maxX, params.maxY}};
}

// Used for a map without terrain data: the result is flat ground over the map rectangle. There is
// no return value, so a rectangle that TrnCreateAdjustRect refuses shows up as the log line and a
// null map->terrain, on which CurrentTerrain then asserts.
void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    const TrnMapContext context = Context(map->params);
    map->terrain = TrnCreateDefault(context.mapRect, map->params.flags);
    if (!map->terrain) LogPrintfA(2, "Terrain: Failed to create the default terrain.");
}

// The pointer is cleared after the destroy so that a later call through CurrentTerrain meets its
// assertion instead of freed memory.
void DestroyHandler(u32, MapData *map) {
    TrnTerrainDestroy(map->terrain);
    map->terrain = nullptr;
}

// Takes Bloated data and nothing else, since TrnChunkImport reads fields at full width. Another
// stage or null data fails before map->terrain is touched; a malformed payload fails with
// map->terrain set to null.
bool LoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                 const wchar *dependencyNames, MsProgress *progress, MapData *map) {
    if (stage != MAP_STAGE_BLOAT || !data) return false;
    const TrnMapContext context = Context(map->params);
    map->terrain = TrnChunkImport(&context, map->params.flags, data, dataBytes, dependencyNames, progress);
    return map->terrain != nullptr;
}

// A stage other than Bloat counts as success and leaves dst and the state alone, while missing
// source data is a failure. TrnChunkBloat appends to dst and the import below reads dst from its
// first byte, so dst must come in empty or the signature check would meet older bytes.
bool BloatHandler(u32 stage, u32, u32 srcBytes, const void *srcData, const wchar *dependencyNames,
                  MapBloatState *state, MsProgress *progress, TArray<u8> *dst) {
    if (stage != MAP_STAGE_BLOAT) return true;
    if (!srcData) return false;
    const TrnMapContext context = Context(state->params);
    // The work is split into two equal shares of progress, one for the bloat and one for the
    // import. Each push is popped before its result is tested, so a failure cannot leave a task on
    // the stack.
    MsProgressPushTask(progress, 0.5f);
    const bool bloated = TrnChunkBloat(&context, srcData, srcBytes, progress, dst);
    MsProgressPopTask(progress);
    if (!bloated) return false;
    // The later components of the run (ground cover, paths) read the terrain just built.
    MsProgressPushTask(progress, 0.5f);
    // The state owns one terrain at a time, so the former one goes before its pointer is
    // overwritten. The import's source is the Bloated output, not srcData, which is still in the
    // Stripped form.
    TrnTerrainDestroy(state->terrain);
    state->terrain =
        TrnChunkImport(&context, state->params.flags, dst->Ptr(), dst->Count(), dependencyNames, progress);
    MsProgressPopTask(progress);
    return state->terrain != nullptr;
}

// Ends the life of the terrain that BloatHandler left in the state. That terrain is separate from
// map->terrain, which DestroyHandler takes care of.
void ReleaseHandler(MapBloatState *state) {
    TrnTerrainDestroy(state->terrain);
    state->terrain = nullptr;
}

// Entries are matched to the handler slots by position. The fourth slot is null because the
// terrain supplies no handler for it.
constexpr MapComponentHandlers TERRAIN{CreateHandler, DestroyHandler, LoadHandler,
                                       nullptr,       BloatHandler,   ReleaseHandler};

// The Map... functions below reach the terrain through here, so they need a current map whose
// create or load handler has succeeded.
TrnTerrain *CurrentTerrain() {
    MapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    ASSERTMSG(map->terrain, "terrain");
    return map->terrain;
}

// Tile flags belong to grid vertices, so the world point is first snapped to its nearest vertex.
// When there is none, *flags is left unwritten and the caller must look at the result.
bool NearestTileFlags(TrnTerrain *terrain, f32 x, f32 y, u32 *flags) {
    TrnCoord vertex;
    if (!TerrainNearestVertex(terrain, {x, y}, &vertex)) return false;
    *flags = TrnGetTileFlagsAt(terrain, vertex.x, vertex.y);
    return true;
}

// Fills a caller's array of 33 x 33 = 1089 heights, row by row. Neighbouring chunks share their
// edge points: column 32 of chunk 0 and column 0 of chunk 1 are both grid column 32. An index
// outside the terrain returns false with the array untouched.
bool ChunkHeights(TrnTerrain *terrain, u32 cx, u32 cy, f32 *heights) {
    if (cx >= terrain->chunkDims.x || cy >= terrain->chunkDims.y) return false;
    for (u32 j = 0; j <= CHUNK_SIZE; ++j)
        for (u32 i = 0; i <= CHUNK_SIZE; ++i)
            heights[j * (CHUNK_SIZE + 1) + i] =
                terrain->mapMgr.heights.At(cx * CHUNK_SIZE + i, cy * CHUNK_SIZE + j);
    return true;
}

// The visibility map's level-4 rows: one bit a chunk, the eye's chunk at bit 12 of row 12.
void VisChunkRows(u32 visType, u32 rows[25]) {
    const u32 *level = MapVisGetLevel(visType, 4, nullptr);
    for (u32 r = 0; r < 25; ++r) rows[r] = level[r];
}

// Adapts the unsigned mode of the map's call to the signed one that the texturing takes.
void SetDisplayMode(TrnTerrain *terrain, u32 mode) {
    TrnTexSetDisplayMode(terrain, (s32)mode);
}

} // namespace

void TerrainRegister() {
    // The entries fill MapTerrainProcs by position, so their order must follow its fields; two
    // entries of the same signature could be swapped without a compile error. Being static, the
    // table keeps its address after this function returns.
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
                                            TerrainToggleChunkBorders,
                                            ChunkHeights,
                                            TerrainQueryLine,
                                            TerrainSetViewScale,
                                            TerrainSetLodFactor,
                                            TrnTexTileColor,
                                            TrnTexSetEnvironmentLight,
                                            TerrainGeometryCircle,
                                            TerrainGeometryQuad,
                                            TrnTexSetOverlayTexture,
                                            SetDisplayMode};
    static const TrnVisProcs s_visProcs = {VisChunkRows};
    // The component row is added only if it is not there yet. The seams and tables below are set
    // without such a test.
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_TERRAIN))
        MapDataRegisterComponent(MAP_COMPONENT_TERRAIN, &TERRAIN);
    g_mapTerrainSeam.Register(&s_procs);
    g_trnVisSeam.Register(&s_visProcs);
    TrnGeometryRegister();
    TrnTextureRegister();
    TrnBlockTablesInit();
}

// The iterator is bound to the terrain that is current now; a later change of map does not rebind
// it.
void MapTerrainIterInit(TrnHeightIter *iterator, const TrnRect &rect) {
    TerrainMapIterInit(iterator, CurrentTerrain(), rect);
}

void MapTerrainTileIterInit(TrnTileIter *iterator, const TrnRect &rect) {
    TerrainTileIterInit(iterator, CurrentTerrain(), rect);
}

const u32 *MapGetTileFlags(u32 *count) {
    return TrnGetTileFlags(CurrentTerrain(), count);
}

// The light map lookup also reports a level, which callers of this function do not get.
HGrTexture MapGetTerrainLightTexture(const TrnCoord &point) {
    s32 level = 0;
    return TrnGetChunkLightMap(CurrentTerrain(), point.x, point.y, &level);
}

const u16 *MapGetTerrainTileColors(u32 *count) {
    return TrnTexGetTileColors(CurrentTerrain(), count);
}

void MapGetTerrainVertexRect(TrnRect *rect) {
    TerrainGetVertexRect(CurrentTerrain(), rect);
}

// Only vertexRect is asserted; centre and size are handed on as they come.
bool MapWorldRectToVertexRect(const TrnWorldRect &worldRect, u32 alignment, TrnRect *vertexRect,
                              TrnCoord *centre, TrnCoord *size) {
    ASSERTMSG(vertexRect, "vertexRect");
    return TerrainWorldRectToVertexRect(CurrentTerrain(), worldRect, alignment, vertexRect, centre, size);
}
