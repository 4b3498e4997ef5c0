// What the map's core asks of modules it cannot include. The model system lies below the map in the layers
// but is not built yet: its calls go through g_mapExternSeam, whose defaults do nothing, until it registers
// (or the map calls it directly). Whether recorded events are being played back is the event system's, which
// lies above the map: g_mapEventSeam, filled by the game start. The sound system is called directly.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

struct MapExternProcs {
    // ModelSetMaterialMode: the model system's alternative-material mode on (1) or off (0). Default: nothing.
    void (*modelSetMaterialMode)(u32 on);
    // ModelSetWind: the wind the models sway in (direction times speed). Default: nothing.
    void (*modelSetWind)(const MathVec3 &wind);
    // ModelForceFullDetail, ModelDisableImpostors: counters of the model system (the high-detail mode and
    // its end stay balanced). Defaults: nothing.
    void (*modelForceFullDetail)(u32 on) = [](u32) {};
    void (*modelDisableImpostors)(u32 on) = [](u32) {};
    // ModelForceMaterialsReady: a counter; while on, model materials count as ready without waiting for their
    // textures (the loading screen's preview). Default: nothing.
    void (*modelForceMaterialsReady)(u32 on) = [](u32) {};
    // ModelSetView: the model view from the eye along the direction. Default: nothing.
    void (*modelSetView)(const MathVec3 &eye, const MathVec3 &direction) = [](const MathVec3 &,
                                                                              const MathVec3 &) {};
    // The graphics device presents its frame (GrDeviceEndFrame of the default device, when there is one).
    // Default: nothing.
    void (*devicePresent)() = [] {};
};
extern TSeam<MapExternProcs> g_mapExternSeam;

struct MapEventProcs {
    // EventIsPlayback: whether the calling thread's event context plays recorded events back (the map's
    // warnings are not written then). Default: 0.
    int (*isPlayback)();
};
extern TSeam<MapEventProcs> g_mapEventSeam;

inline bool MapIsPlayback() {
    return g_mapEventSeam.Get()->isPlayback() != 0;
}

// The terrain lies above the map's core; it registers these from TerrainRegister. Defaults: no terrain work
// (the map has no terrain until then), the texture quality preference reads 2 and is not stored.
struct TrnTerrain;
struct MapEnvironmentInfo;
struct MapTerrainProcs {
    // TerrainUpdate. Default: nothing.
    void (*update)(TrnTerrain *terrain, const MathVec3 &eye, const MathVec3 &target, u32 run);
    // TerrainGetModels. Default: nothing appended.
    void (*getModels)(TrnTerrain *terrain, u32 visType, TArray<HGrModel> *models);
    // TerrainSetBudget, TerrainEnableUpdates, TerrainApplyPrefs. Defaults: nothing.
    void (*setBudget)(TrnTerrain *terrain, u32 budget);
    void (*enableUpdates)(TrnTerrain *terrain, u32 enable);
    void (*applyPrefs)(TrnTerrain *terrain);
    // TerrainPrefGet, TerrainPrefSet (1 reflections, 2 texture quality). Defaults: 1 and 2; nothing stored.
    s32 (*prefGet)(u32 pref);
    void (*prefSet)(u32 pref, s32 value);
    // TerrainQueryAltitude under the circle, the normal when asked. Default: nothing found, altitude 0.
    bool (*queryAltitude)(TrnTerrain *terrain, const MathCircle &circle, f32 *altitude, MathVec3 *normal);
    // TerrainQueryNormal. Default: (0, 0, -1).
    void (*queryNormal)(TrnTerrain *terrain, const MathCircle &circle, MathVec3 *normal);
    // The tile flags of the vertex nearest the point (TerrainNearestVertex, TrnGetTileFlagsAt); false when
    // the point is off the terrain. Default: false.
    bool (*nearestTileFlags)(TrnTerrain *terrain, f32 x, f32 y, u32 *flags);
    // TerrainIntersectRay, TerrainIntersectSegment. Defaults: no hit.
    bool (*intersectRay)(TrnTerrain *terrain, const MathVec3 &start, const MathVec3 &direction, f32 *length);
    bool (*intersectSegment)(TrnTerrain *terrain, const MathVec3 &start, const MathVec3 &end, f32 *t);
    // TerrainToggleChunkBorders. Default: nothing.
    void (*toggleChunkBorders)(TrnTerrain *terrain);
    // The 33 x 33 point heights of chunk (cx, cy), rows from the north; false when the terrain has no such
    // chunk. Default: false.
    bool (*chunkHeights)(TrnTerrain *terrain, u32 cx, u32 cy, f32 *heights);
    // TerrainQueryLine. Default: the two end points at z 0, false.
    bool (*queryLine)(TrnTerrain *terrain, const MathVec3 &from, const MathVec3 &to,
                      TArray<MathVec3> *vertices);
    // TerrainSetViewScale (module-wide) and TerrainSetLodFactor (terrain may be null). Defaults: nothing.
    void (*setViewScale)(f32 scale) = [](f32) {};
    void (*setLodFactor)(TrnTerrain *terrain, f32 factor) = [](TrnTerrain *, f32) {};
    // The average colour (RGB 565) of the tile type at world tile (column from minX, row from maxY); false
    // when the terrain has no colour for it. Default: false.
    bool (*tileColor)(TrnTerrain *terrain, u32 tileX, u32 tileY, u16 *color) = [](TrnTerrain *, u32, u32,
                                                                                  u16 *) { return false; };
    // TrnTexSetLight with the environment's light information and its sun direction. Default: nothing.
    void (*setLight)(TrnTerrain *terrain,
                     const MapEnvironmentInfo &light) = [](TrnTerrain *, const MapEnvironmentInfo &) {};
    // TerrainGeometryCircle, TerrainGeometryQuad (corners clockwise seen from above): the decal geometry
    // under the shape; *changed tells whether the geoset changed. Defaults: nothing changes.
    void (*geometryCircle)(TrnTerrain *terrain, const MathCircle &circle, HGrGeoset *geoset, u32 *checksum,
                           bool *changed) = [](TrnTerrain *, const MathCircle &, HGrGeoset *, u32 *,
                                               bool *changed) { *changed = false; };
    void (*geometryQuad)(TrnTerrain *terrain, const MathVec2 corners[4], HGrGeoset *geoset, u32 *checksum,
                         bool *changed) = [](TrnTerrain *, const MathVec2 *, HGrGeoset *, u32 *,
                                             bool *changed) { *changed = false; };
    // The path map's walkability as the terrain's overlay texture (null: none) and the terrain's display mode
    // (1 shows it). Defaults: nothing.
    void (*setOverlayTexture)(TrnTerrain *terrain, HGrTexture texture) = [](TrnTerrain *, HGrTexture) {};
    void (*setDisplayMode)(TrnTerrain *terrain, u32 mode) = [](TrnTerrain *, u32) {};
};
extern TSeam<MapTerrainProcs> g_mapTerrainSeam;

// The environment lies above the map's core; EnvRegister registers these. Defaults: no environment (water
// level 0, nothing updated or drawn, no haze colour, light information of the built-in record's values 0).
struct MapEnvProcs {
    // EnvGetWaterLevel of the current map's environment: the water plane's altitude (up positive).
    f32 (*getWaterLevel)();
    // EnvUpdate with the camera's target as focus; EnvAddRenderModels from the eye.
    void (*update)(f32 elapsed, const MathVec3 &focus, const MathVec3 &viewDir);
    void (*addRenderModels)(const MathVec3 &eye, TArray<HGrModel> *models);
    // The models lit by the environment's own sun (light zone 2).
    void (*bindLightZone)(u32 count, const HGrModel *models);
    // EnvGetHazeColor as ARGB with alpha 255; false without an environment.
    bool (*getHazeColor)(u32 *color);
    // EnvFade, EnvStartFireworks, EnvStopFireworks, EnvSelectLightZone, EnvGetWaterKind.
    void (*fade)(u32 fromTag, u32 toTag, f32 seconds);
    void (*startFireworks)(const wchar *const textures[4], const wchar *skyTexture, const wchar *soundName,
                           u32 alternatePalette);
    void (*stopFireworks)();
    void (*selectLightZone)(u32 zone);
    u32 (*getWaterKind)();
    // EnvGetLightInfo (kind 0) or EnvGetGlobalLightInfo (kind 1); false without an environment.
    bool (*getInfo)(u32 kind, MapEnvironmentInfo *info);
    // EnvSetHazeScale: the haze distances' scale of the high-detail mode. Default: nothing.
    void (*setHazeScale)(f32 scale) = [](f32) {};
    // MapWaterGetLevel: the water surface's world z of the last update. Default: 0.
    f32 (*getWaterHeight)() = [] { return 0.0f; };
    // MapWaterAddRenderModel of the current map's water. Default: nothing appended.
    void (*addWaterModel)(TArray<HGrModel> *models) = [](TArray<HGrModel> *) {};
    // EnvGetWindStrength of the current map's environment. Default: 0.
    f32 (*getWindStrength)() = [] { return 0.0f; };
    // The current map's shore lines: ShoreUpdate (waterHeight: MapWaterGetLevel), ShoreSetLight from the
    // environment's light and sun direction, ShoreGetModels. Defaults: nothing.
    void (*updateShore)(f32 elapsed, f32 waterHeight, const MathVec3 &eye) = [](f32, f32, const MathVec3 &) {
    };
    void (*lightShore)() = [] {};
    void (*addShoreModels)(TArray<HGrModel> *models) = [](TArray<HGrModel> *) {};
    // EnvGetReflectionWanted with EnvGetWaterFlags in *waterFlags (bit 0 agents, 1 props and zones, 2
    // terrain). Default: no reflection.
    bool (*getReflection)(u32 *waterFlags) = [](u32 *waterFlags) {
        *waterFlags = 0;
        return false;
    };
    // MapWaterRenderReflection: draws the models into the water's reflection. Default: nothing.
    void (*renderWaterReflection)(u32 count, const HGrModel *models) = [](u32, const HGrModel *) {};
};
extern TSeam<MapEnvProcs> g_mapEnvSeam;
// The props (engine/map/props) register these from PropsRegister; the ground-cover zones (engine/map/zones)
// are not built yet. Defaults: nothing (a map without props has no props record, so the calls that take one
// are not reached).
struct Props;
struct MapPropsProcs {
    // PropsSetDetailScale: the props' detail distance scale (1 normal, 2 in the high-detail mode).
    void (*setDetailScale)(u32 scale);
    // PropsSetUpdatesEnabled, PropsUpdate (eye, target, distance limit), PropsAnimate (pass 0 main, 1
    // reflection).
    void (*setUpdatesEnabled)(Props *props, bool enabled) = [](Props *, bool) {};
    void (*update)(Props *props, const MathVec3 &eye, const MathVec3 &target,
                   f32 limit) = [](Props *, const MathVec3 &, const MathVec3 &, f32) {};
    void (*animate)(Props *props, u32 pass, f32 elapsed, u32 frame, TArray<HGrModel> *models,
                    TArray<HGrModel> *extra) = [](Props *, u32, f32, u32, TArray<HGrModel> *,
                                                  TArray<HGrModel> *) {};
    // PropsGetCount, PropsFindIndex (-1 for none), PropsGetModelName (null before the prop is drawn).
    u32 (*getCount)(const Props *props) = [](const Props *) { return 0u; };
    u32 (*findIndex)(const Props *props, u32 key) = [](const Props *, u32) { return (u32)-1; };
    const wchar *(*getModelName)(const Props *props, u32 index) = [](const Props *, u32) -> const wchar * {
        return nullptr;
    };
    // The prop's class flags (ModelGetClassFlags of its model), false without a model.
    bool (*getClassFlags)(const Props *props, u32 index, u32 *flags) = [](const Props *, u32, u32 *) {
        return false;
    };
    // PropsRestoreTexture, PropsPlaySequence, PropsSetColorAdjust (five values), PropsSetTextureProc,
    // PropsCycleViewMode.
    void (*restoreTexture)(Props *props, u32 index, u32 blitId) = [](Props *, u32, u32) {};
    void (*playSequence)(Props *props, u32 index, u32 sequence, u32 flags) = [](Props *, u32, u32, u32) {};
    void (*setColorAdjust)(Props *props, u32 index, const f32 *values) = [](Props *, u32, const f32 *) {};
    void (*setTextureProc)(Props *props, u32 index, u32 parameter, void (*proc)(HGrTexture, u32, bool)) =
        [](Props *, u32, u32, void (*)(HGrTexture, u32, bool)) {};
    void (*cycleViewMode)(Props *props) = [](Props *) {};
    // PropsIntersectRay (nearest gathered prop and its 1-based layer), PropIntersectBounds,
    // PropIntersectModels, PropsQueryAltitude (0-based layer). Defaults: no hit.
    bool (*intersectRay)(Props *props, const MathVec3 &start, const MathVec3 &direction, f32 *dist,
                         u32 *index, u32 *layer) = [](Props *, const MathVec3 &, const MathVec3 &, f32 *,
                                                      u32 *, u32 *) { return false; };
    bool (*intersectBounds)(Props *props, u32 index, const MathVec3 &start, const MathVec3 &direction,
                            f32 *dist) = [](Props *, u32, const MathVec3 &, const MathVec3 &, f32 *) {
        return false;
    };
    bool (*intersectModels)(Props *props, u32 index, const MathVec3 &start, const MathVec3 &direction,
                            f32 *dist) = [](Props *, u32, const MathVec3 &, const MathVec3 &, f32 *) {
        return false;
    };
    bool (*queryAltitude)(Props *props, u32 index, u32 layer, const MathVec3 &point, f32 radius,
                          f32 *altitude) = [](Props *, u32, u32, const MathVec3 &, f32, f32 *) {
        return false;
    };
    // The walking surface of the prop's model layer (1-based) within the radius around the point, into the
    // geoset (ModelGetCollisionGeoset of the prop's model); false when the prop has no model. Default: false.
    bool (*collectLayerGeometry)(Props *props, u32 index, const MathVec3 &point, u32 layer, f32 radius,
                                 HGrGeoset *geoset, u32 *checksum, bool *changed) =
        [](Props *, u32, const MathVec3 &, u32, f32, HGrGeoset *, u32 *, bool *) { return false; };
};
// The cube maps of the map. Defaults: none.
struct CubeMapData;
struct MapCubeMapProcs {
    // A new handle on the cube map nearest the point, or on the first of the kind; null when there is none.
    HGrTextureCube (*nearest)(CubeMapData *cubeMap, const MathVec3 &point);
    HGrTextureCube (*byKind)(CubeMapData *cubeMap, u32 kind);
};
extern TSeam<MapCubeMapProcs> g_mapCubeMapSeam;
extern TSeam<MapPropsProcs> g_mapPropsSeam;
struct ZonesData;
struct MapZonesProcs {
    // ZonesSetDetailScale: the zones' detail scale, read by zone records created afterwards.
    void (*setDetailScale)(u32 scale);
    // ZonesUpdate, ZonesRender (pass 0 main, 1 reflection; the wind from the environment),
    // ZonesEnableUpdates. Defaults: nothing (a map without zones has no zones record, so they are not
    // reached).
    void (*update)(ZonesData *zones, const MathVec3 &eye,
                   const MathVec3 &target) = [](ZonesData *, const MathVec3 &, const MathVec3 &) {};
    void (*render)(ZonesData *zones, u32 pass, f32 elapsed, u32 frame,
                   TArray<HGrModel> *models) = [](ZonesData *, u32, f32, u32, TArray<HGrModel> *) {};
    void (*enableUpdates)(ZonesData *zones, u32 enabled) = [](ZonesData *, u32) {};
};
extern TSeam<MapZonesProcs> g_mapZonesSeam;
// The path maps lie above the map's core; PathRegister registers these. Default: nothing (no debug view).
struct PathState;
struct MapRect;
struct MapPathProcs {
    // PathAddDebugModel: appends the path's debug model when it exists (MapTogglePathDebug, engine/map/path).
    void (*addDebugModel)(PathState *path, TArray<HGrModel> *models);
    // PathGetProp: the prop index and layer of a plane (-1, -1 the ground); PathFindPropPlane: the plane of a
    // prop's layer (0 for none). Defaults: the ground.
    void (*getProp)(const PathState *path, u32 plane, i32 *propIndex, i32 *propLayer) =
        [](const PathState *, u32, i32 *propIndex, i32 *propLayer) { *propIndex = *propLayer = -1; };
    u32 (*findPropPlane)(const PathState *path, i32 propIndex, i32 layer) = [](const PathState *, i32, i32) {
        return 0u;
    };
    // PathGetTileMap: walkability per 96-unit tile of the rectangle (0 walkable), rows from its maximum y;
    // tileDims {columns, rows}. Default: no tiles.
    void (*getTileMap)(const PathState *path, const MapRect &rect, u32 tileDims[2],
                       TArray<u8> *tileMap) = [](const PathState *, const MapRect &, u32 tileDims[2],
                                                 TArray<u8> *) { tileDims[0] = tileDims[1] = 0; };
};
extern TSeam<MapPathProcs> g_mapPathSeam;
// The line-of-sight solids (engine/map/sight) register these from SightRegister. Defaults: nothing blocks,
// no state is kept.
struct SightInstance;
struct MapSightProcs {
    // SightIntersect: the smallest hit fraction along from -> to in *fraction (1 when nothing is hit); mask
    // selects the solid classes (0 means 8).
    bool (*intersect)(SightInstance *sight, const MathVec3 &from, const MathVec3 &to, u32 mask, f32 *fraction,
                      f32 radius) = [](SightInstance *, const MathVec3 &, const MathVec3 &, u32,
                                       f32 *fraction, f32) {
        *fraction = 1;
        return false;
    };
    // SightSetPlacementState: state 1 or 2 of the placement registered under the key.
    void (*setPlacementState)(SightInstance *sight, u32 key, u32 state) = [](SightInstance *, u32, u32) {};
};
extern TSeam<MapSightProcs> g_mapSightSeam;
// The occluders (engine/map/occluders) register these from OccludersRegister. Defaults: no planes.
struct OccluderSet;
struct MapOccludersProcs {
    // OccludersGatherVertices: the corners of the planes near the point, four per plane; returns the planes.
    u32 (*gatherVertices)(OccluderSet *set, const MathVec3 &point, TArray<GrVec3> *vertices) =
        [](OccluderSet *, const MathVec3 &, TArray<GrVec3> *) { return 0u; };
    // OccludersAddDebugModels, OccludersShowPlanes (set may be null).
    void (*addDebugModels)(OccluderSet *set, TArray<HGrModel> *models) = [](OccluderSet *,
                                                                            TArray<HGrModel> *) {};
    void (*showPlanes)(OccluderSet *set) = [](OccluderSet *) {};
};
extern TSeam<MapOccludersProcs> g_mapOccludersSeam;
