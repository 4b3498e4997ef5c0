// The CubeMap row of the map's component table, and the map's calls into the current map's cube maps.
#include "engine/map/cubemap/cubemapapi.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"

namespace {

void CreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->cubeMap = CubeMapCreateDefault();
}

void DestroyHandler(u32, MapData *map) {
    CubeMapDestroy(map->cubeMap);
    map->cubeMap = nullptr;
}

bool LoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                 const wchar *dependencyNames, MsProgress *, MapData *map) {
    if (stage != MAP_STAGE_BLOAT || !data) return false;
    map->cubeMap = CubeMapLoad(dataBytes, data, dependencyNames);
    return map->cubeMap != nullptr;
}

// The payload is the same at every stage: the driver copies it.
bool BloatHandler(u32, u32, u32, const void *, const wchar *, MapBloatState *, MsProgress *, TArray<u8> *) {
    return true;
}

constexpr MapComponentHandlers CUBEMAP_HANDLERS{CreateHandler, DestroyHandler, LoadHandler,
                                                nullptr,       BloatHandler,   nullptr};

} // namespace

void CubeMapRegister() {
    static const MapCubeMapProcs s_procs{CubeMapGetNearest, CubeMapGetByKind};
    if (!MapDataIsComponentRegistered(MAP_COMPONENT_CUBEMAP))
        MapDataRegisterComponent(MAP_COMPONENT_CUBEMAP, &CUBEMAP_HANDLERS);
    g_mapCubeMapSeam.Register(&s_procs);
}
