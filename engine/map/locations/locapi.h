// The Locations chunk (component 10): two lists of marked points of the map, each with a facing angle and a
// value. The downloaded payload is quantised with tag-only record headers; the bloat expands it into the
// payload the loader reads.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct MapData;
struct MapBloatState;
class MsProgress;

constexpr u32 LOCATION_KINDS = 2;
constexpr u32 LOCATIONS_MAGIC = 0x090923f8;
constexpr u32 LOCATIONS_VERSION = 0;
constexpr u32 LOCATIONS_HEADER_BYTES = 8;
// A point of the Stripped payload {x, y, angle byte, value u16} and of the Bloated one {x, y, angle, value}.
constexpr u32 LOCATIONS_STRIPPED_POINT_BYTES = 11;
constexpr u32 LOCATIONS_BLOATED_POINT_BYTES = 16;

struct LocationPoint {
    f32 x, y;
    f32 angle; // radians
    f32 value;
};

struct LocationsSet {
    TArray<LocationPoint> points[LOCATION_KINDS] = {TArray<LocationPoint>(16), TArray<LocationPoint>(16)};
};

// The expanded forms of a stored angle byte and value.
f32 LocationsAngleFromByte(u8 angle);
f32 LocationsValueFromU16(u16 value);

LocationsSet *LocationsCreate();
void LocationsDestroy(LocationsSet *locations);
// The set of a Bloated payload, or null.
LocationsSet *LocationsLoad(u32 stage, u32 bytes, const void *data);
// Expands a Stripped payload into dst; false when it does not read.
bool LocationsBloat(u32 stage, u32 mapType, u32 srcBytes, const void *srcData, TArray<u8> *dst);

// Component handlers.
void LocationsCreateHandler(const f32 dims[2], u32 mapType, u32 stage, MsProgress *progress, MapData *map);
void LocationsDestroyHandler(u32 stage, MapData *map);
bool LocationsLoadHandler(u32 stage, const wchar *fileName, u32 mapType, void *loadParam, u32 dataBytes,
                          const void *data, const wchar *dependencyNames, MsProgress *progress, MapData *map);
bool LocationsBloatHandler(u32 stage, u32 mapType, u32 srcBytes, const void *srcData,
                           const wchar *dependencyNames, MapBloatState *state, MsProgress *progress,
                           TArray<u8> *dst);
