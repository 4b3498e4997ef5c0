#include "engine/map/map.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/mapvis.h"
#include "engine/map/sound/soundapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndmain.h"

#include <cmath>

namespace {

// The module's graphics preferences, shared by all maps.
u32 s_prefVisDebug = 0;
u32 s_prefReflections = 2;
bool s_highDetail = false;
// The high-detail mode's scales: environment haze, props and zones, terrain view and LOD factor.
constexpr f32 HIGH_DETAIL_HAZE_SCALE = 1.55f;
constexpr u32 HIGH_DETAIL_SCALE = 2;
constexpr f32 HIGH_DETAIL_LOD_FACTOR = 10.0f;

// The preview's clear colour when the map asks for none (opaque black).
constexpr u32 PREVIEW_CLEAR_COLOR = 0xff000000u;

// The listener stays this close to the target when the camera is farther.
constexpr f32 LISTENER_MAX_DISTANCE = 360.0f;

MapData *CurrentMap() {
    MapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    return map;
}

bool Finite(const MathVec3 &v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Same(const MathVec3 &a, const MathVec3 &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The occluder planes near the stored eye replace the last frame's in the graphics core's culling (the view
// needs a device: handed over when there are planes or models to draw).
void HandOccluders(MapData *map, u32 modelCount) {
    if (!map->occluders) return;
    TArray<GrVec3> vertices(21);
    const u32 planes = g_mapOccludersSeam.Get()->gatherVertices(map->occluders, map->eye, &vertices);
    if (planes || modelCount) GrViewAddOccluders(planes, (const GrVec3(*)[4])vertices.Ptr());
}

// Captures the view into the models appended since first (the view needs a device: only when there are any).
void CaptureFrom(TArray<HGrModel> *models, u32 first) {
    if (models->Count() > first) GrModelCaptureViewArray(models->Count() - first, models->Ptr() + first);
}

} // namespace

void MapRegister() {
    // The sound's sight test: the map's solids (none until the sight component registers).
    static SndMapProcs s_procs = [] {
        SndMapProcs procs = g_sndMapSeam.Defaults();
        procs.mapIsCreated = [] { return MapIsCreated() ? 1u : 0u; };
        procs.mapIntersectSolid = [](const MathVec3 &from, const MathVec3 &to, u32 flags, float *nearestHit,
                                     float radius) {
            return MapIntersectSolid(from, to, flags, nearestHit, radius) ? 1u : 0u;
        };
        return procs;
    }();
    g_sndMapSeam.Register(&s_procs);
}

bool MapAcceptPoint(const char *function, f32 x, f32 y, f32 radius) {
    if (std::isfinite(x) && std::isfinite(y) && radius >= 0) return true;
    LogPrintfAtA(2, __FILE__, __LINE__, "%s() refused point=(%f,%f) radius=%f", function, x, y, radius);
    return false;
}

bool MapLoad(const wchar *fileName, void *loadParam, MsProgressCallback progressCallback, void *userData) {
    ASSERTMSG(fileName, "filename");
    MapVisReset();
    MsProgress progress;
    MsProgressInit(&progress, progressCallback, userData);
    MapData *map = MapFileLoad(fileName, MAP_TYPE_CLIENT, loadParam, nullptr, &progress);
    const bool fromFile = map && StrCmp(fileName, u"(null)") != 0;
    if (!map) {
        if (!MapIsPlayback()) LogPrintfA(2, "Creating default map");
        MsProgressSet(&progress, 0);
        const f32 dims[2] = {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
        map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
        ASSERTMSG(map, "map");
    }
    map->fileLoaded = fromFile;
    if (MapData *previous = MapGetCurrent()) {
        MapDataDestroy(previous);
        // Destroying the previous map switched the model system's alternative materials off; the new map's
        // revision decides them.
        g_mapExternSeam.Get()->modelSetMaterialMode(MapParamsRevision(map->params) >= 3 ? 1 : 0);
    }
    PropSet(PROP_SLOT_MAP, map);
    return true;
}

void MapDestroy() {
    MapVisDebugRelease();
    SndStopAll(500);
    if (MapData *map = MapGetCurrent()) MapDataDestroy(map);
    PropSet(PROP_SLOT_MAP, nullptr);
}

bool MapIsCreated() {
    return MapGetCurrent() != nullptr;
}

bool MapLoadedFile() {
    MapData *map = MapGetCurrent();
    return map && map->fileLoaded;
}

void MapSetId(u32 id) {
    CurrentMap()->mapId = id;
}

u32 MapGetId() {
    return CurrentMap()->mapId;
}

void MapUpdate(f32 elapsed, const MathVec3 &eye, const MathVec3 &target, const MathVec3 &up,
               MathVec3 *viewDir) {
    MapData *map = CurrentMap();
    if (!Finite(eye) || !Finite(target) || !Finite(up)) {
        LogPrintfAtA(2, __FILE__, __LINE__, "MapUpdate() refused camera eye=(%f,%f,%f) target=(%f,%f,%f)",
                     eye.x, eye.y, eye.z, target.x, target.y, target.z);
        *viewDir = map->viewDir;
        return;
    }
    // 1.
    map->frameCount += 1;
    // 2. The map's ambient sounds and music around the target.
    if (map->sound) MapSoundUpdate(map->sound, target);
    // 3. The view direction; an eye on the target keeps the last one.
    const MathVec3 toTarget = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const f32 distance =
        std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z);
    if (distance > 0) map->viewDir = {toTarget.x / distance, toTarget.y / distance, toTarget.z / distance};
    *viewDir = map->viewDir;
    // 4. The environment around the target (haze, post-processing, wind, lights, sky, clouds, water).
    g_mapEnvSeam.Get()->update(elapsed, target, map->viewDir);
    // 5. The shore lines around the eye, at the water surface of this frame.
    g_mapEnvSeam.Get()->updateShore(elapsed, g_mapEnvSeam.Get()->getWaterHeight(), eye);
    // 6. The visibility map, with the water plane as a z value.
    bool visChanged = false, waterVisible = false;
    MapVisUpdate(eye, -g_mapEnvSeam.Get()->getWaterLevel(), &visChanged, &waterVisible);
    if (waterVisible)
        map->renderFlags |= MAP_RENDER_FLAG_WATER;
    else
        map->renderFlags &= ~MAP_RENDER_FLAG_WATER;
    // 7. The first frame of a map culls nothing.
    if (!(map->updateFlags & MAP_UPDATE_FLAG_UPDATED)) MapVisSetAllVisible();
    // 8. The device presents once for each map (the window shows what was drawn before the map's frames).
    if (!(map->updateFlags & MAP_UPDATE_FLAG_PRESENTED)) {
        g_mapExternSeam.Get()->devicePresent();
        map->updateFlags |= MAP_UPDATE_FLAG_PRESENTED;
    }
    // 9. The environment's light to the terrain texturing and the shore.
    MapEnvironmentInfo light;
    if (map->terrain && g_mapEnvSeam.Get()->getInfo(MAP_ENV_INFO_CURRENT, &light))
        g_mapTerrainSeam.Get()->setLight(map->terrain, light);
    g_mapEnvSeam.Get()->lightShore();
    // 10. The terrain skips its work in the frame the visibility changed (but not in a map's first).
    const u32 run = (map->updateFlags & MAP_UPDATE_FLAG_UPDATED) && visChanged ? 0 : 1;
    if (map->terrain) g_mapTerrainSeam.Get()->update(map->terrain, eye, target, run);
    // 11. The props of the visible cells near the eye.
    if (map->props) g_mapPropsSeam.Get()->update(map->props, eye, target, INFINITY);
    if (map->zones) g_mapZonesSeam.Get()->update(map->zones, eye, target);
    // 12. The sound listener: at the eye while suspended or within reach of the target, else that far from
    // the target towards the eye.
    if (map->suspended) {
        SndSetListener(eye, map->viewDir);
    } else {
        const f32 back = distance < LISTENER_MAX_DISTANCE ? distance : LISTENER_MAX_DISTANCE;
        const MathVec3 listener = {target.x - map->viewDir.x * back, target.y - map->viewDir.y * back,
                                   target.z - map->viewDir.z * back};
        SndSetListener(listener, map->viewDir);
    }
    SndUpdate();
    // 13. The stored camera; the overlays follow a moved one.
    if (!Same(eye, map->eye) || !Same(target, map->target) || !Same(up, map->up)) {
        map->overlays.cameraMoved = 1;
        map->eye = eye;
        map->target = target;
        map->up = up;
    }
    // 14.
    map->updateFlags |= MAP_UPDATE_FLAG_UPDATED;
    if (s_prefVisDebug == 1) MapVisDebugUpdate();
}

bool MapRender(f32 elapsed, TArray<HGrModel> *models, TArray<HGrModel> *extraModels, u32 *clear,
               u32 *clearColor) {
    ASSERTMSG(models, "models");
    ASSERTMSG(!clear || clearColor, "!clear || clearColor");
    MapData *map = CurrentMap();
    // 1. The props and the ground cover of the main view, with their frame stamp.
    if (map->props)
        g_mapPropsSeam.Get()->animate(map->props, 0, elapsed, map->frameCount, models, extraModels);
    if (map->zones) g_mapZonesSeam.Get()->render(map->zones, 0, elapsed, map->frameCount, models);
    // 2. The overlays.
    if (map->renderFlags & MAP_RENDER_FLAG_OVERLAYS) MapOverlaysRender(map, elapsed, models);
    // 3. The terrain's chunks seen in the main view.
    if (map->terrain) g_mapTerrainSeam.Get()->getModels(map->terrain, 0, models);
    // 4. The shore lines, when the water plane is seen.
    if (map->renderFlags & MAP_RENDER_FLAG_WATER) g_mapEnvSeam.Get()->addShoreModels(models);
    // 5. The visibility debug grid.
    if (s_prefVisDebug == 1) MapVisDebugAddGridModel(models);
    // 6. The path's debug view and the occluders' (none).
    if (map->path) g_mapPathSeam.Get()->addDebugModel(map->path, models);
    const MapOccludersProcs *occluders = g_mapOccludersSeam.Get();
    if (map->occluders) occluders->addDebugModels(map->occluders, models);
    // 7. The occluder planes near the eye.
    HandOccluders(map, models->Count());
    // 8. The current view into every model of both lists (the view needs a device: only when there are
    // models).
    if (models->Count()) GrModelCaptureViewArray(models->Count(), models->Ptr());
    if (extraModels && extraModels->Count())
        GrModelCaptureViewArray(extraModels->Count(), extraModels->Ptr());
    // 9. The sky pass: the environment's models drawn with the view moved horizontally to the eye (the sky
    // and the cloud discs stay centred on it), lit by the environment's own sun.
    const u32 first = models->Count();
    g_mapEnvSeam.Get()->addRenderModels(map->eye, models);
    if (map->renderFlags & MAP_RENDER_FLAG_WATER) g_mapEnvSeam.Get()->addWaterModel(models);
    const u32 added = models->Count() - first;
    if (added) {
        GrTransformPush(GR_TRANSFORM_VIEW);
        // A look-at appends to the current view: the sky pass's starts from the identity.
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, map->eye.z},
                          {map->target.x - map->eye.x, map->target.y - map->eye.y, map->target.z},
                          {map->up.x, map->up.y, map->up.z});
        GrModelCaptureViewArray(added, models->Ptr() + first);
        g_mapEnvSeam.Get()->bindLightZone(added, models->Ptr() + first);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }
    // 10. The visibility debug picture (its model holds a screen view of its own).
    if (s_prefVisDebug == 1) MapVisDebugAddScreenModel(models);
    // 11. The clear colour is the haze colour; without an environment nothing is cleared.
    const bool water = (map->renderFlags & MAP_RENDER_FLAG_WATER) != 0;
    u32 haze = 0;
    if (clear) {
        *clear = water && g_mapEnvSeam.Get()->getHazeColor(&haze) ? 1 : 0;
        if (*clear) *clearColor = haze;
    }
    return water;
}

void MapRenderReflection(f32 elapsed, u32 extraModelCount, const HGrModel *extraModels) {
    MapData *map = CurrentMap();
    const MapEnvProcs *env = g_mapEnvSeam.Get();
    u32 waterFlags = 0;
    if (!(map->renderFlags & MAP_RENDER_FLAG_WATER) || !env->getReflection(&waterFlags)) return;
    // 1. The camera mirrored in the water plane.
    const f32 h = env->getWaterHeight();
    const MathVec3 eye = {map->eye.x, map->eye.y, 2 * h - map->eye.z};
    const MathVec3 target = {map->target.x, map->target.y, 2 * h - map->target.z};
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {target.x, target.y, target.z}, {0, 0, -1});
    const MathVec3 toTarget = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    const f32 length = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z);
    const MathVec3 direction =
        length > 0 ? MathVec3{toTarget.x / length, toTarget.y / length, toTarget.z / length} : map->viewDir;
    g_mapExternSeam.Get()->modelSetView(eye, direction);
    // 2.
    TArray<HGrModel> &models = map->renderModels;
    ASSERTMSG(!models.Count(), "!map->renderModels.Count()");
    // 3. Agents, props and ground cover from reflection level 2 on, as the water asks; all of them at 3.
    const bool all = s_prefReflections == 3;
    if (s_prefReflections > 1) {
        if (extraModelCount && ((waterFlags & MAP_WATER_REFLECT_AGENTS) || all))
            models.AddCount(extraModels, extraModelCount);
        if ((waterFlags & MAP_WATER_REFLECT_PROPS) || all) {
            if (map->props)
                g_mapPropsSeam.Get()->animate(map->props, 1, elapsed, map->frameCount, &models, nullptr);
            if (map->zones) g_mapZonesSeam.Get()->render(map->zones, 1, elapsed, map->frameCount, &models);
        }
    }
    // 4. The terrain from level 1 on.
    if (((s_prefReflections > 0 && (waterFlags & MAP_WATER_REFLECT_TERRAIN)) || all) && map->terrain)
        g_mapTerrainSeam.Get()->getModels(map->terrain, 1, &models);
    // 5. The occluders of the real eye; the mirrored view into the models.
    HandOccluders(map, models.Count());
    CaptureFrom(&models, 0);
    // 6. The sky, mirrored.
    const u32 first = models.Count();
    env->addRenderModels(eye, &models);
    if (models.Count() > first) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, eye.z},
                          {map->target.x - map->eye.x, map->target.y - map->eye.y, target.z}, {0, 0, -1});
        CaptureFrom(&models, first);
    }
    // 7.
    env->renderWaterReflection(models.Count(), models.Ptr());
    models.SetCount(0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void MapRenderPreview(const MathVec3 &eye, const MathVec3 &target, const MathVec3 &up,
                      HGrTexture renderTarget) {
    MapData *map = CurrentMap();
    const MapExternProcs *model = g_mapExternSeam.Get();
    // 1.
    const MathVec3 savedEye = map->eye, savedTarget = map->target, savedUp = map->up;
    map->updateFlags &= ~MAP_UPDATE_FLAG_UPDATED;
    ASSERTMSG(!map->renderModels.Count(), "!map->renderModels.Count()");
    // 2. Everything at the preview's camera, without impostors and with every texture at hand.
    MathVec3 viewDir;
    MapUpdate(0, eye, target, up, &viewDir);
    model->modelDisableImpostors(1);
    model->modelForceMaterialsReady(1);
    // 3.
    MapRenderReflection(0, 0, nullptr);
    model->modelSetView(eye, viewDir);
    // 4. No overlays in the preview.
    const u32 renderFlags = map->renderFlags;
    map->renderFlags &= ~MAP_RENDER_FLAG_OVERLAYS;
    u32 clear = 0, clearColor = PREVIEW_CLEAR_COLOR;
    MapRender(0, &map->renderModels, nullptr, &clear, &clearColor);
    map->renderFlags = renderFlags;
    model->modelDisableImpostors(0);
    model->modelForceMaterialsReady(0);
    // 5.
    if (renderTarget) {
        GrDeviceSetRenderTarget(nullptr, renderTarget, true);
        GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, clearColor);
        if (map->renderModels.Count())
            GrDeviceRenderModels(nullptr, map->renderModels.Count(), map->renderModels.Ptr(), 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
    } else {
        PostProcRenderScene(map->renderModels.Count(), map->renderModels.Ptr(), 0, nullptr, true, clearColor);
    }
    // 6. Back to the game's camera.
    map->eye = savedEye;
    map->target = savedTarget;
    map->up = savedUp;
    map->updateFlags &= ~MAP_UPDATE_FLAG_UPDATED;
    map->renderModels.SetCount(0);
    MapUpdate(0, savedEye, savedTarget, savedUp, &viewDir);
}

u32 MapGetPref(u32 pref) {
    switch (pref) {
    case MAP_PREF_VIS_DEBUG: return s_prefVisDebug;
    case MAP_PREF_REFLECTIONS: return s_prefReflections;
    case MAP_PREF_TEX_QUALITY: return (u32)g_mapTerrainSeam.Get()->prefGet(MAP_PREF_TEX_QUALITY);
    default: FATAL("No valid case for switch variable 'pref'");
    }
}

void MapSetPref(u32 pref, u32 value) {
    switch (pref) {
    case MAP_PREF_VIS_DEBUG: s_prefVisDebug = value; break;
    case MAP_PREF_REFLECTIONS:
        s_prefReflections = value;
        g_mapTerrainSeam.Get()->prefSet(MAP_PREF_REFLECTIONS, (s32)value);
        break;
    case MAP_PREF_TEX_QUALITY: g_mapTerrainSeam.Get()->prefSet(MAP_PREF_TEX_QUALITY, (s32)value); break;
    case MAP_PREF_HIGH_DETAIL: {
        const bool on = value != 0;
        if (on == s_highDetail) break;
        s_highDetail = on;
        MapData *map = MapGetCurrent();
        g_mapEnvSeam.Get()->setHazeScale(on ? HIGH_DETAIL_HAZE_SCALE : 1.0f);
        g_mapZonesSeam.Get()->setDetailScale(on ? HIGH_DETAIL_SCALE : 1);
        g_mapPropsSeam.Get()->setDetailScale(on ? HIGH_DETAIL_SCALE : 1);
        g_mapTerrainSeam.Get()->setViewScale(on ? (f32)HIGH_DETAIL_SCALE : 1.0f);
        g_mapTerrainSeam.Get()->setLodFactor(map ? map->terrain : nullptr,
                                             on ? HIGH_DETAIL_LOD_FACTOR : 1.0f);
        // Counters in the model system: every on is matched by one off.
        g_mapExternSeam.Get()->modelForceFullDetail(on ? 1 : 0);
        g_mapExternSeam.Get()->modelDisableImpostors(on ? 1 : 0);
        break;
    }
    default: break;
    }
}

bool MapIsHighDetail() {
    return s_highDetail;
}

void MapApplyTerrainPrefs() {
    MapData *map = MapGetCurrent();
    if (map && map->terrain) g_mapTerrainSeam.Get()->applyPrefs(map->terrain);
}

void MapSetTerrainBudget(u32 budget) {
    ASSERTMSG(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    MapData *map = CurrentMap();
    if (map->terrain) g_mapTerrainSeam.Get()->setBudget(map->terrain, budget);
}

void MapEnableTerrainUpdates(u32 flag) {
    MapData *map = CurrentMap();
    if (map->terrain) g_mapTerrainSeam.Get()->enableUpdates(map->terrain, flag);
}

void MapSuspendUpdates() {
    MapData *map = CurrentMap();
    if (map->terrain) g_mapTerrainSeam.Get()->setBudget(map->terrain, MAP_TERRAIN_BUDGET_SUSPENDED);
    // Suspended, the map's ambient sounds fall silent; its music plays on.
    if (map->sound) MapSoundEnable(map->sound, 0, 1);
    if (map->props) g_mapPropsSeam.Get()->setUpdatesEnabled(map->props, false);
    if (map->zones) g_mapZonesSeam.Get()->enableUpdates(map->zones, 0);
    map->suspended = 1;
}

void MapResumeUpdates() {
    MapData *map = MapGetCurrent();
    if (!map) return;
    map->suspended = 0;
    if (map->sound) MapSoundEnable(map->sound, 1, 1);
    if (map->props) g_mapPropsSeam.Get()->setUpdatesEnabled(map->props, true);
    if (map->zones) g_mapZonesSeam.Get()->enableUpdates(map->zones, 1);
    if (map->terrain) {
        g_mapTerrainSeam.Get()->setBudget(map->terrain, MAP_TERRAIN_BUDGET_PLAYING);
        g_mapTerrainSeam.Get()->enableUpdates(map->terrain, 1);
    }
}

void MapGetRect(MapRect *rect) {
    const MapParams &params = CurrentMap()->params;
    *rect = {params.minX, params.minY, params.maxX, params.maxY};
}

void MapFadeEnvironment(u32 fromTag, u32 toTag, f32 seconds) {
    CurrentMap();
    g_mapEnvSeam.Get()->fade(fromTag, toTag, seconds);
}

void MapStartFireworks(const wchar *const textures[4], const wchar *skyTexture, const wchar *soundName,
                       u32 alternatePalette) {
    CurrentMap();
    g_mapEnvSeam.Get()->startFireworks(textures, skyTexture, soundName, alternatePalette);
}

void MapStopFireworks() {
    CurrentMap();
    g_mapEnvSeam.Get()->stopFireworks();
}

bool MapGetEnvironmentInfo(u32 kind, MapEnvironmentInfo *info) {
    CurrentMap();
    if (kind != MAP_ENV_INFO_CURRENT && kind != MAP_ENV_INFO_GLOBAL)
        FATAL("No valid case for switch variable 'type'");
    return g_mapEnvSeam.Get()->getInfo(kind, info);
}

void MapSelectLightZone(u32 zone) {
    CurrentMap();
    g_mapEnvSeam.Get()->selectLightZone(zone);
}

u32 MapGetWaterKind() {
    CurrentMap();
    return g_mapEnvSeam.Get()->getWaterKind();
}

f32 MapGetWaterLevel() {
    CurrentMap();
    return g_mapEnvSeam.Get()->getWaterHeight();
}

void MapGetMissionCamera(MathVec3 *eye, MathVec3 *target) {
    MapMissionGetCamera(&CurrentMap()->mission, eye, target);
}

const MapStartPoint *MapGetStartPoint(u32 type, u32 index) {
    return MapMissionGetStartPoint(&CurrentMap()->mission, type, index);
}

u32 MapGetStartPointCount(u32 type) {
    return MapMissionGetStartCount(&CurrentMap()->mission, type);
}
