// The Zones row of the map's component table, the map's calls into the current map's ground cover and the
// path and sight builds' exports of placements.
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathmap.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/zones/znint.h"

namespace {

void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    f32 rect[4];
    MapParamsGetRect(map->params, rect);
    map->zones = ZonesCreateDefault(rect, map->params.flags);
}

void DestroyHandler(u32, MapData *map) {
    if (map->zones) ZonesDestroy(map->zones);
    map->zones = nullptr;
}

bool LoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                 const wchar *dependencyNames, MsProgress *, MapData *map) {
    if (stage != MAP_STAGE_BLOAT || !data || !dataBytes) return false;
    f32 rect[4];
    MapParamsGetRect(map->params, rect);
    if (map->zones) ZonesDestroy(map->zones);
    map->zones = ZonesLoad(rect, map->params.flags, dataBytes, data, dependencyNames);
    return map->zones != nullptr;
}

// The bloated zones stay in the bloat state for the components bloated after them (the path build).
bool BloatHandler(u32 stage, u32, u32 srcBytes, const void *srcData, const wchar *dependencyNames,
                  MapBloatState *state, MsProgress *progress, TArray<u8> *dst) {
    if (stage != MAP_STAGE_BLOAT) return true;
    if (!srcData || !srcBytes) return false;
    f32 rect[4];
    MapParamsGetRect(state->params, rect);
    const u32 first = dst->Count();
    if (!ZonesBloat(rect, state->params.flags, srcBytes, srcData, dst)) return false;
    if (state->zones) ZonesDestroy(state->zones);
    state->zones =
        ZonesLoad(rect, state->params.flags, dst->Count() - first, dst->Ptr() + first, dependencyNames);
    MsProgressSet(progress, 1.0f);
    return state->zones != nullptr;
}

void ReleaseHandler(MapBloatState *state) {
    if (state->zones) ZonesDestroy(state->zones);
    state->zones = nullptr;
}

constexpr MapComponentHandlers ZONES_HANDLERS{CreateHandler, DestroyHandler, LoadHandler,
                                              nullptr,       BloatHandler,   ReleaseHandler};

// The terrain and the environment load after the zones; the zones take them from the current map before
// they populate anything.
void Attach(ZonesData *zones) {
    MapData *map = MapGetCurrent();
    if (!map || map->zones != zones) return;
    if (zones->store.terrain != map->terrain) ZonesSetTerrain(zones, map->terrain);
    if (zones->store.environment != map->environment) ZonesSetEnvironment(zones, map->environment);
}

void Update(ZonesData *zones, const MathVec3 &eye, const MathVec3 &target) {
    Attach(zones);
    ZonesUpdate(zones, eye, target);
}

void Render(ZonesData *zones, u32 pass, f32 elapsed, u32 frame, TArray<HGrModel> *models) {
    ZonesRender(zones, pass, elapsed, g_mapEnvSeam.Get()->getWindStrength(), frame, models);
}

// The obstacle grid: levels 2 and up, placements of zero scale left out.
void ExportForPath(ZonesData *zones, TrnTerrain *terrain, TArray<PathPlacement> *placements) {
    ZonesSetTerrain(zones, terrain);
    TArray<ZoneExportRecord> records(1024);
    ZonesExportPlacements(zones, 2, 1, &records);
    for (u32 i = 0; i < records.Count(); ++i)
        placements->Add({records[i].position.x, records[i].position.y, records[i].radius});
}

// The sight build: levels 1 and up, zero scales left out, each a source facing (0, 1, 0) without a key. A
// map without terrain keeps the ground the record has.
void ExportForSight(ZonesData *zones, TrnTerrain *terrain, TArray<SightSourceRecord> *sources) {
    if (terrain) ZonesSetTerrain(zones, terrain);
    TArray<ZoneExportRecord> records(1024);
    ZonesExportPlacements(zones, 1, 1, &records);
    for (u32 i = 0; i < records.Count(); ++i) {
        const ZoneExportRecord &r = records[i];
        sources->Add({r.fileName, r.position, {0, 1, 0}, r.up, r.scale, -1});
    }
}

} // namespace

void ZonesRegister() {
    static const MapZonesProcs s_procs = [] {
        MapZonesProcs procs = g_mapZonesSeam.Defaults();
        procs.setDetailScale = ZonesSetDetailScale;
        procs.update = Update;
        procs.render = Render;
        procs.enableUpdates = ZonesEnableUpdates;
        return procs;
    }();
    static const PathZonesProcs s_path = {ExportForPath};
    static const SightZonesProcs s_sight = {ExportForSight};
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_ZONES))
        MapDataRegisterComponent(MAP_COMPONENT_ZONES, &ZONES_HANDLERS);
    g_mapZonesSeam.Register(&s_procs);
    g_pathZonesSeam.Register(&s_path);
    g_sightZonesSeam.Register(&s_sight);
}
