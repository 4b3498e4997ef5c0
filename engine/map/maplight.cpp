/*
 * Turns the map's light payload into omni lights of the graphics core and keeps them until the
 * map's light component is destroyed. The load handler passes the payload to the parser, which
 * checks header and size, then decodes one record after another and hands each description to the
 * function that creates the light. A set holds descriptions and light handles in two arrays that
 * grow together, so one index serves both. The set owns the handles, and map->light owns the set.
 */
#include "engine/map/maplight.h"

#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "engine/map/mapdata.h"
#include "engine/map/services/msbytes.h"

// One step is 30/128 = 0.234375, so the largest byte, 255, gives 29.765625, just short of 30.
f32 MapLightIntensityFromByte(u8 value) {
    return (f32)value * 0.234375f - 30.0f;
}

void MapLightAdd(MapLightSet *set, const MapLightDesc &desc) {
    set->descs.Add(desc);
    // Blue lands in the low byte and alpha is forced to opaque: blue 0x10, green 0x20, red 0x30
    // pack to 0xFF302010.
    const u32 color = desc.color[0] | desc.color[1] << 8 | desc.color[2] << 16 | 0xFF000000u;
    HGrLight light = GrLightCreate(GR_LIGHT_OMNI, color, desc.intensity);
    GrLightSetDiffuse(light, color, desc.intensity);
    GrLightSetPosition(light, {desc.position[0], desc.position[1], desc.position[2]}, false);
    GrLightSetRange(light, desc.nearDist, desc.farDist);
    set->handles.Add(light);
}

MapLightSet *MapLightLoad(u32 bytes, const void *data) {
    const u8 *p = (const u8 *)data;
    // The length test comes first, so the magic and version are read only when seven bytes exist.
    if (bytes < MAP_LIGHT_HEADER_BYTES || MsReadU32(p) != MAP_LIGHT_MAGIC || p[4] != MAP_LIGHT_VERSION)
        return nullptr;
    const u32 count = MsReadU16(p + 5);
    // The subtraction cannot wrap after the header test. Two records need 48 bytes behind the
    // header, 55 in all; surplus bytes are accepted.
    if ((u64)count * MAP_LIGHT_RECORD_BYTES > bytes - MAP_LIGHT_HEADER_BYTES) return nullptr;
    MapLightSet *set = NEW(MapLightSet);
    for (u32 i = 0; i < count; ++i) {
        const u8 *r = p + MAP_LIGHT_HEADER_BYTES + i * MAP_LIGHT_RECORD_BYTES;
        MapLightDesc desc;
        for (u32 axis = 0; axis < 3; ++axis) desc.position[axis] = (f32)MsReadI32(r + 4 * axis);
        desc.nearDist = (f32)MsReadU32(r + 12);
        desc.farDist = (f32)MsReadU32(r + 16);
        desc.color[0] = r[20], desc.color[1] = r[21], desc.color[2] = r[22];
        desc.intensity = MapLightIntensityFromByte(r[23]);
        MapLightAdd(set, desc);
    }
    return set;
}

void MapLightSetDestroy(MapLightSet *set) {
    for (u32 i = 0; i < set->handles.Count(); ++i) HandleClose(set->handles[i]);
    delete set;
}

void MapLightCreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->light = NEW(MapLightSet);
}

void MapLightDestroyHandler(u32, MapData *map) {
    if (map->light) MapLightSetDestroy(map->light);
    // Clearing the pointer makes a repeated destroy do nothing.
    map->light = nullptr;
}

bool MapLightLoadHandler(u32, const wchar *, u32, void *, u32 dataBytes, const void *data, const wchar *,
                         MsProgress *, MapData *map) {
    // A payload that does not read leaves map->light null, which the destroy handler accepts.
    map->light = MapLightLoad(dataBytes, data);
    return map->light != nullptr;
}
