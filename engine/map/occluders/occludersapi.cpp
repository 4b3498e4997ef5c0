// The Occluders row of the map's component table, and the map's calls into the current map's occluders.
#include "engine/map/occluders/occludersapi.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"

namespace {

void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->occluders = OccludersCreateDefault();
}

void DestroyHandler(u32, MapData *map) {
    OccludersDestroy(map->occluders);
    map->occluders = nullptr;
}

bool LoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                 const wchar *dependencyNames, MsProgress *, MapData *map) {
    if (stage != MAP_STAGE_BLOAT || !data) return false;
    map->occluders = OccludersLoad(dataBytes, data, dependencyNames);
    return map->occluders != nullptr;
}

// The payload is the same at every stage: the driver copies it.
bool BloatHandler(u32, u32, u32, const void *, const wchar *, MapBloatState *, MsProgress *, TArray<u8> *) {
    return true;
}

constexpr MapComponentHandlers OCCLUDERS_HANDLERS{CreateHandler, DestroyHandler, LoadHandler,
                                                  nullptr,       BloatHandler,   nullptr};

} // namespace

void OccludersRegister() {
    static const MapOccludersProcs s_procs{OccludersGatherVertices, OccludersAddDebugModels,
                                           OccludersShowPlanes};
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_OCCLUDERS))
        MapDataRegisterComponent(MAP_COMPONENT_OCCLUDERS, &OCCLUDERS_HANDLERS);
    g_mapOccludersSeam.Register(&s_procs);
}
