// The Sight row of the map's component table, and the map's calls into the current map's sight solids.
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/sight/stapi.h"

namespace {

void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->sight = SightCreate();
}

void DestroyHandler(u32, MapData *map) {
    SightDestroy(map->sight);
    map->sight = nullptr;
}

bool LoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data, const wchar *,
                 MsProgress *, MapData *map) {
    if (stage != MAP_STAGE_BLOAT) return false;
    SightDestroy(map->sight);
    map->sight = SightLoad(dataBytes, data);
    return map->sight != nullptr;
}

// The geometry is built from the props and zones bloated before (they stay in the bloat state).
bool BloatHandler(u32 stage, u32, u32 srcBytes, const void *srcData, const wchar *, MapBloatState *state,
                  MsProgress *progress, TArray<u8> *dst) {
    if (stage != MAP_STAGE_BLOAT) return true;
    f32 rect[4];
    MapParamsGetRect(state->params, rect);
    return SightBloat(rect, state->props, state->zones, state->terrain, srcBytes, srcData, progress, dst);
}

constexpr MapComponentHandlers SIGHT_HANDLERS{CreateHandler, DestroyHandler, LoadHandler,
                                              nullptr,       BloatHandler,   nullptr};

} // namespace

void SightRegister() {
    static const MapSightProcs s_procs{SightIntersect, SightSetPlacementState};
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_SIGHT))
        MapDataRegisterComponent(MAP_COMPONENT_SIGHT, &SIGHT_HANDLERS);
    g_mapSightSeam.Register(&s_procs);
}
