/*
 * Keeps the tables through which the map core calls other modules, filled at first with functions
 * that do nothing or report nothing found. A caller fetches a table from its seam and calls
 * through it without a null test; a module that registers puts its own functions in place. The
 * tables are constinit, so they are ready before any dynamic initializer runs and start-up order
 * does not matter.
 */
#include "engine/map/mapseam.h"

namespace {

void NoMaterialMode(u32) {}
void NoWind(const MathVec3 &) {}
int NotPlayback() {
    return 0;
}

void NoTerrainUpdate(TrnTerrain *, const MathVec3 &, const MathVec3 &, u32) {}
void NoTerrainModels(TrnTerrain *, u32, TArray<HGrModel> *) {}
void NoTerrainValue(TrnTerrain *, u32) {}
void NoTerrainPrefs(TrnTerrain *) {}
s32 TerrainPrefDefault(u32 pref) {
    return pref == 1 ? 1 : 2;
}
void NoTerrainPrefSet(u32, s32) {}
// The altitude is optional and set to 0, but the normal is left unwritten, so it may be read only
// after true.
bool NoTerrainAltitude(TrnTerrain *, const MathCircle &, f32 *altitude, MathVec3 *) {
    if (altitude) *altitude = 0;
    return false;
}
void UpNormal(TrnTerrain *, const MathCircle &, MathVec3 *normal) {
    *normal = {0, 0, -1};
}
bool NoTileFlags(TrnTerrain *, f32, f32, u32 *) {
    return false;
}
bool NoRayHit(TrnTerrain *, const MathVec3 &, const MathVec3 &, f32 *) {
    return false;
}
void NoTerrainToggle(TrnTerrain *) {}
bool NoChunkHeights(TrnTerrain *, u32, u32, f32 *) {
    return false;
}
// Appends without clearing, so points already in the array stay in front, and false comes back
// although two points were added.
bool StraightLine(TrnTerrain *, const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices) {
    vertices->Add({from.x, from.y, 0});
    vertices->Add({to.x, to.y, 0});
    return false;
}
f32 NoWater() {
    return 0;
}
void NoEnvUpdate(f32, const MathVec3 &, const MathVec3 &) {}
void NoEnvModels(const MathVec3 &, TArray<HGrModel> *) {}
void NoBind(u32, const HGrModel *) {}
bool NoHaze(u32 *) {
    return false;
}
void NoFade(u32, u32, f32) {}
void NoFireworks(const wchar *const *, const wchar *, const wchar *, u32) {}
void NoStop() {}
void NoLightZone(u32) {}
u32 NoWaterKind() {
    return 0;
}
bool NoInfo(u32, MapEnvironmentInfo *) {
    return false;
}
void NoPathDebugModel(PathState *, TArray<HGrModel> *) {}
void NoDetailScale(u32) {}
HGrTextureCube NoCubeMap(CubeMapData *, const MathVec3 &) {
    return nullptr;
}
HGrTextureCube NoCubeMapKind(CubeMapData *, u32) {
    return nullptr;
}

} // namespace

constinit TSeam<MapExternProcs> g_mapExternSeam{MapExternProcs{NoMaterialMode, NoWind}};
constinit TSeam<MapEventProcs> g_mapEventSeam{MapEventProcs{NotPlayback}};
// Initializers go by position and must follow the member order. NoTerrainValue fills setBudget and
// enableUpdates, NoRayHit the ray and segment tests; members after queryLine keep their header
// defaults.
constinit TSeam<MapTerrainProcs> g_mapTerrainSeam{
    MapTerrainProcs{NoTerrainUpdate, NoTerrainModels, NoTerrainValue, NoTerrainValue, NoTerrainPrefs,
                    TerrainPrefDefault, NoTerrainPrefSet, NoTerrainAltitude, UpNormal, NoTileFlags, NoRayHit,
                    NoRayHit, NoTerrainToggle, NoChunkHeights, StraightLine}};
constinit TSeam<MapEnvProcs> g_mapEnvSeam{MapEnvProcs{NoWater, NoEnvUpdate, NoEnvModels, NoBind, NoHaze,
                                                      NoFade, NoFireworks, NoStop, NoLightZone, NoWaterKind,
                                                      NoInfo}};
constinit TSeam<MapPathProcs> g_mapPathSeam{MapPathProcs{NoPathDebugModel}};
constinit TSeam<MapPropsProcs> g_mapPropsSeam{MapPropsProcs{NoDetailScale}};
constinit TSeam<MapZonesProcs> g_mapZonesSeam{MapZonesProcs{NoDetailScale}};
constinit TSeam<MapCubeMapProcs> g_mapCubeMapSeam{MapCubeMapProcs{NoCubeMap, NoCubeMapKind}};
constinit TSeam<MapSightProcs> g_mapSightSeam{MapSightProcs{}};
constinit TSeam<MapOccludersProcs> g_mapOccludersSeam{MapOccludersProcs{}};
