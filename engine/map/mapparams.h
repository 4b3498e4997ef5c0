// The Map Parameters chunk (component 12): the world rectangle, a flags word whose top byte is the map's
// revision, and the map's GUID. The payload is the same in every stage; the GUID is stored XOR-ed with a key
// made from the map file's name.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct MapData;
struct MapBloatState;
class MsProgress;

struct MapParams {
    f32 minX, minY, maxX, maxY;
    u32 flags; // bits 0-23 flags, 24-31 the revision
    u32 guid[4];
};

constexpr u32 MAP_PARAMS_MAGIC = 0x5943eeef;
constexpr u32 MAP_PARAMS_VERSION = 2;
constexpr u32 MAP_PARAMS_BYTES = 41;
constexpr u32 MAP_PARAMS_REVISION_SHIFT = 24;
// Set whenever the revision is 3 or more.
constexpr u32 MAP_PARAMS_FLAG_REVISION_3 = 0x20;

inline u32 MapParamsRevision(const MapParams &params) {
    return params.flags >> MAP_PARAMS_REVISION_SHIFT;
}
// The map's rectangle as the components take it: min x, min y, max x, max y.
inline void MapParamsGetRect(const MapParams &params, f32 rect[4]) {
    rect[0] = params.minX, rect[1] = params.minY, rect[2] = params.maxX, rect[3] = params.maxY;
}

// The key the stored GUID words are XOR-ed with; the name must not be empty.
u32 MapParamsFileKey(const wchar *fileName);
// Parses the payload into *params: at least 41 bytes with the magic and version 2, a finite, ordered
// rectangle whose width and height are whole multiples of the chunk size and at most 127 chunks; a
// revision of 0 reads as 1; the revision flag follows the revision; the GUID is un-XOR-ed. False otherwise.
bool MapParamsRead(const wchar *fileName, u32 bytes, const void *data, MapParams *params);
// The rectangle of a map of width dims[0] and height dims[1] (both multiples of the chunk size), around the
// origin, with revision 3.
void MapParamsDefault(const f32 dims[2], MapParams *params);

// Component handlers.
void MapParamsCreate(const f32 dims[2], u32 mapType, u32 stage, MsProgress *progress, MapData *map);
bool MapParamsLoad(u32 stage, const wchar *fileName, u32 mapType, void *loadParam, u32 dataBytes,
                   const void *data, const wchar *dependencyNames, MsProgress *progress, MapData *map);
bool MapParamsBloat(u32 stage, u32 mapType, u32 srcBytes, const void *srcData, const wchar *dependencyNames,
                    MapBloatState *state, MsProgress *progress, TArray<u8> *dst);
