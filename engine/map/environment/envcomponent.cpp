// The Environment, Water and Shore rows of the map's component table, and the map's calls into the current
// map's environment, water and shore.
#include "base/core/assert.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envimport.h"
#include "engine/map/environment/mapwater.h"
#include "engine/map/environment/shore.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"

#include <cstring>

namespace {

// Builds the default environment from the map's rectangle alone, so a new map has one before any
// payload is read.
void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    f32 rect[4];
    MapParamsGetRect(map->params, rect);
    map->environment = EnvCreateDefault(rect);
}

void DestroyHandler(u32, MapData *map) {
    EnvDestroy(map->environment);
    map->environment = nullptr;
}

// Accepts a payload only at stage Bloated. Any other stage, or a missing payload, returns false
// and leaves map->environment as it was. The terrain and water are taken from the map as they
// stand at this moment, so the environment is set up with whatever those rows have produced so
// far.
bool LoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                 const wchar *dependencyNames, MsProgress *, MapData *map) {
    if (stage != MAP_STAGE_BLOAT || !data) return false;
    f32 rect[4];
    MapParamsGetRect(map->params, rect);
    map->environment = EnvLoad(rect, dataBytes, data, dependencyNames, map->terrain, map->water);
    // A refused payload leaves map->environment null and is reported as a failed load. The calls
    // further down therefore test for null before each use.
    return map->environment != nullptr;
}

// The payload is the same at every stage: the driver copies it.
bool BloatHandler(u32, u32, u32, const void *, const wchar *, MapBloatState *, MsProgress *, TArray<u8> *) {
    return true;
}

constexpr MapComponentHandlers ENVIRONMENT{CreateHandler, DestroyHandler, LoadHandler,
                                           nullptr,       BloatHandler,   nullptr};

// The Water row: its payload (the reflection quality) and its dependencies (the noise textures) are the same at
// every stage.
void WaterCreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->water = MapWaterCreateDefault();
}

void WaterDestroyHandler(u32, MapData *map) {
    MapWaterDestroy(map->water);
    map->water = nullptr;
}

// Ignores the stage and reports success in every case, unlike the other two load handlers, which
// can fail the load.
bool WaterLoadHandler(u32, const wchar *, u32, void *, u32 dataBytes, const void *data,
                      const wchar *dependencyNames, MsProgress *, MapData *map) {
    // The size is forced to 0 when there is no payload, so the pair never describes bytes behind a
    // null pointer.
    map->water = MapWaterCreate(data ? dataBytes : 0, data, dependencyNames);
    return true;
}

constexpr MapComponentHandlers WATER{WaterCreateHandler, WaterDestroyHandler, WaterLoadHandler,
                                     nullptr,            BloatHandler,        nullptr};

// The Shore row: its payload is the same at every stage; only the load of stage Bloated reads it.
void ShoreCreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    f32 rect[4];
    MapParamsGetRect(map->params, rect);
    map->shore = ShoreCreate(rect);
}

void ShoreDestroyHandler(u32, MapData *map) {
    ShoreDestroy(map->shore);
    map->shore = nullptr;
}

// Falls back to a shore built from the rectangle when the stage is not Bloated or there is no
// payload. The environment's handler fails in the same situation.
bool ShoreLoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                      const wchar *dependencyNames, MsProgress *, MapData *map) {
    f32 rect[4];
    MapParamsGetRect(map->params, rect);
    // The condition groups as (stage is Bloated and data is present). Only then is the payload
    // imported, and a failed import does not fall back to ShoreCreate: it gives null and the load
    // fails.
    map->shore = stage == MAP_STAGE_BLOAT && data ? ShoreImport(rect, dataBytes, data, dependencyNames)
                                                  : ShoreCreate(rect);
    return map->shore != nullptr;
}

constexpr MapComponentHandlers SHORE{ShoreCreateHandler, ShoreDestroyHandler, ShoreLoadHandler,
                                     nullptr,            BloatHandler,        nullptr};

// Null both when no map is current and when the current map has no environment, so one test in the
// callers covers both cases.
Environment *Current() {
    MapData *map = MapGetCurrent();
    return map ? map->environment : nullptr;
}

// The level as the environment knows it, while WaterHeight asks the water object. Both give 0 when
// their source is absent, which a caller cannot tell from a real level of 0.
f32 WaterLevel() {
    Environment *environment = Current();
    return environment ? EnvGetWaterLevel(environment) : 0;
}

// Needs an environment but not water: map->water is passed on as it stands, null included.
void Update(f32 elapsed, const MathVec3 &focus, const MathVec3 &viewDir) {
    MapData *map = MapGetCurrent();
    if (map && map->environment) EnvUpdate(map->environment, map->water, elapsed, focus, viewDir);
}

void AddModels(const MathVec3 &eye, TArray<HGrModel> *models) {
    if (Environment *environment = Current()) EnvAddRenderModels(environment, eye, models);
}

// Puts the models into the environment's zoneB light zone. Without an environment nothing is
// called and the models keep the zone they had.
void BindZone(u32 count, const HGrModel *models) {
    if (Environment *environment = Current()) GrModelSetLightZone(count, models, environment->lights.zoneB);
}

// On false the colour is left unwritten, so the caller must test the result before using it.
bool HazeColor(u32 *color) {
    Environment *environment = Current();
    if (!environment) return false;
    *color = EnvColorFromBytes(EnvGetHazeColor(environment));
    return true;
}

void Fade(u32 fromTag, u32 toTag, f32 seconds) {
    if (Environment *environment = Current()) EnvFade(environment, fromTag, toTag, seconds);
}

// Spreads the array over separate arguments, so textures must have four readable entries.
void StartFireworks(const wchar *const textures[4], const wchar *sky, const wchar *sound, u32 palette) {
    if (Environment *environment = Current())
        EnvStartFireworks(environment, textures[0], textures[1], textures[2], textures[3], sky, sound,
                          palette);
}

void StopFireworks() {
    if (Environment *environment = Current()) EnvStopFireworks(environment);
}

void SelectZone(u32 zone) {
    if (Environment *environment = Current()) EnvSelectLightZone(environment, zone);
}

f32 WaterHeight() {
    MapData *map = MapGetCurrent();
    return map && map->water ? MapWaterGetLevel(map->water) : 0;
}

// Water can exist without a model, in which case nothing is added to the list.
void AddWaterModel(TArray<HGrModel> *models) {
    MapData *map = MapGetCurrent();
    if (map && map->water && map->water->m_model) MapWaterAddRenderModel(map->water, models);
}

void UpdateShore(f32 elapsed, f32 waterHeight, const MathVec3 &eye) {
    MapData *map = MapGetCurrent();
    if (map && map->shore) ShoreUpdate(map->shore, elapsed, waterHeight, eye);
}

// Copies the sun direction and the current light from the environment to the shore. It needs both
// objects and does nothing if either is absent.
void LightShore() {
    MapData *map = MapGetCurrent();
    if (!map || !map->shore || !map->environment) return;
    const EnvLightInfo &light = EnvGetLightInfo(map->environment);
    ShoreSetLight(map->shore, EnvGetSunDirection(map->environment), light.diffuse, light.diffuseIntensity,
                  light.ambient, light.ambientIntensity);
}

void AddShoreModels(TArray<HGrModel> *models) {
    MapData *map = MapGetCurrent();
    if (map && map->shore) ShoreGetModels(map->shore, models);
}

u32 WaterKind() {
    Environment *environment = Current();
    return environment ? EnvGetWaterKind(environment) : 0;
}

// Any kind other than MAP_ENV_INFO_GLOBAL gets the light from EnvGetLightInfo. On false, info is
// left untouched.
bool Info(u32 kind, MapEnvironmentInfo *info) {
    Environment *environment = Current();
    if (!environment) return false;
    const EnvLightInfo &light =
        kind == MAP_ENV_INFO_GLOBAL ? EnvGetGlobalLightInfo(environment) : EnvGetLightInfo(environment);
    // Colours are three bytes each, copied in the order in which the record stores them.
    memcpy(info->ambient, light.ambient, 3);
    info->ambientIntensity = light.ambientIntensity;
    memcpy(info->diffuse, light.diffuse, 3);
    info->diffuseIntensity = light.diffuseIntensity;
    info->sunAngle = light.sunAngle;
    return true;
}

// The flags are written even when the result is false: 0 without an environment, otherwise the
// real flags, whether or not a reflection is wanted.
bool Reflection(u32 *waterFlags) {
    Environment *environment = Current();
    *waterFlags = environment ? EnvGetWaterFlags(environment) : 0;
    return environment && EnvGetReflectionWanted(environment);
}

void RenderWaterReflection(u32 count, const HGrModel *models) {
    MapData *map = MapGetCurrent();
    if (map && map->water) MapWaterRenderReflection(map->water, count, models);
}

f32 WindStrength() {
    Environment *environment = Current();
    return environment ? EnvGetWindStrength(environment) : 0.0f;
}

} // namespace

// Parsing comes first and setup second, because setup needs a complete environment. A refused
// payload skips setup and returns null.
Environment *EnvLoad(const f32 mapRect[4], u32 payloadBytes, const void *payload, const wchar *names,
                     TrnTerrain *terrain, MapWater *water) {
    Environment *environment = EnvImport(payloadBytes, payload, names);
    if (environment) EnvSetup(environment, mapRect, terrain, water);
    return environment;
}

void EnvRegister() {
    // The entries are matched by position, so their order must follow MapEnvProcs. WaterLevel,
    // WaterHeight and WindStrength have the same signature, so swapping them would compile without
    // complaint. The table is static because the seam is given its address.
    static const MapEnvProcs s_procs = {WaterLevel,     Update,        AddModels,  BindZone,  HazeColor, Fade,
                                        StartFireworks, StopFireworks, SelectZone, WaterKind, Info,
                                        EnvSetHazeScale, WaterHeight,   AddWaterModel, WindStrength,
                                        UpdateShore,     LightShore,      AddShoreModels,
                                        Reflection,      RenderWaterReflection};
    // Each row is registered only if its component has none yet, so a repeated call adds no second
    // row. The seam below is registered on every call.
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_ENVIRONMENT))
        MapDataRegisterComponent(MAP_COMPONENT_ENVIRONMENT, &ENVIRONMENT);
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_WATER)) MapDataRegisterComponent(MAP_COMPONENT_WATER, &WATER);
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_SHORE)) MapDataRegisterComponent(MAP_COMPONENT_SHORE, &SHORE);
    g_mapEnvSeam.Register(&s_procs);
}
