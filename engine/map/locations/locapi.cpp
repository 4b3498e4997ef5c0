/*
 * Ties the Locations chunk to a map: the handlers keep the set in map->locations and leave the
 * parsing and expanding of payloads to LocationsLoad and LocationsBloat.
 */
#include "engine/map/locations/locapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/map/mapdata.h"

LocationsSet *LocationsCreate() {
    return NEW(LocationsSet);
}

void LocationsDestroy(LocationsSet *locations) {
    ASSERTMSG(locations, "locations");
    delete locations;
}

void LocationsCreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->locations = LocationsCreate();
}

// The map must hold a set here, since LocationsDestroy asserts on null.
void LocationsDestroyHandler(u32, MapData *map) {
    LocationsDestroy(map->locations);
    map->locations = nullptr;
}

bool LocationsLoadHandler(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data,
                          const wchar *, MsProgress *, MapData *map) {
    ASSERTMSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    // Missing data and a malformed payload both leave null on the map and report failure.
    map->locations = data ? LocationsLoad(stage, dataBytes, data) : nullptr;
    return map->locations != nullptr;
}

bool LocationsBloatHandler(u32 stage, u32 mapType, u32 srcBytes, const void *srcData, const wchar *,
                           MapBloatState *, MsProgress *, TArray<u8> *dst) {
    // Other stages succeed with dst untouched.
    if (stage != MAP_STAGE_BLOAT) return true;
    return srcData && LocationsBloat(stage, mapType, srcBytes, srcData, dst);
}
