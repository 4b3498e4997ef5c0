// The Light chunk (component 15): the map's static omni lights, placed in the graphics core's default light
// zone while the map lives.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grlight.h"

struct MapData;
class MsProgress;

constexpr u32 MAP_LIGHT_MAGIC = 'L' | 'I' << 8 | 'T' << 16 | (u32)'E' << 24; // the bytes "LITE"
constexpr u32 MAP_LIGHT_VERSION = 2;
constexpr u32 MAP_LIGHT_HEADER_BYTES = 7;
constexpr u32 MAP_LIGHT_RECORD_BYTES = 24;

struct MapLightDesc {
    f32 position[3];
    u8 color[3]; // blue, green, red
    f32 intensity;
    f32 nearDist, farDist;
};

struct MapLightSet {
    TArray<MapLightDesc> descs{9};
    TArray<HGrLight> handles{64}; // one per description
};

// The intensity of a stored intensity byte: 128 is 0, 0 is -30.
f32 MapLightIntensityFromByte(u8 value);
// A new set with every light of the payload, or null (and no light made) when the payload does not read.
MapLightSet *MapLightLoad(u32 bytes, const void *data);
// Appends the description and makes its omni light.
void MapLightAdd(MapLightSet *set, const MapLightDesc &desc);
void MapLightSetDestroy(MapLightSet *set);

// Component handlers.
void MapLightCreateHandler(const f32 dims[2], u32 mapType, u32 stage, MsProgress *progress, MapData *map);
void MapLightDestroyHandler(u32 stage, MapData *map);
bool MapLightLoadHandler(u32 stage, const wchar *fileName, u32 mapType, void *loadParam, u32 dataBytes,
                         const void *data, const wchar *dependencyNames, MsProgress *progress, MapData *map);
