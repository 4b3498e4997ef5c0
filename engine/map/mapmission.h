// The Mission chunk (component 7): the loading screen's camera and the map's start points, three kinds of
// them.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

struct MapData;
class MsProgress;

constexpr u32 MAP_MISSION_START_TYPES = 3;
constexpr u32 MAP_MISSION_MAGIC = 0x40010020;
constexpr u32 MAP_MISSION_VERSION = 10;
// Bytes before the first start list: magic, version, preview eye and target.
constexpr u32 MAP_MISSION_HEADER_BYTES = 32;
// A start record of kinds 0 and 1 {x, y, angle byte, value}, and of kind 2 {x, y}.
constexpr u32 MAP_MISSION_START_BYTES = 13;
constexpr u32 MAP_MISSION_POINT_BYTES = 8;

struct MapStartPoint {
    f32 x, y;
    f32 angle; // radians
    u32 value;
};

struct MapMission {
    TArray<MapStartPoint> starts[MAP_MISSION_START_TYPES] = {
        TArray<MapStartPoint>(16), TArray<MapStartPoint>(16), TArray<MapStartPoint>(16)};
    MathVec3 previewEye;
    MathVec3 previewTarget;
};

// Null when index is not below the kind's count.
const MapStartPoint *MapMissionGetStartPoint(const MapMission *mission, u32 kind, u32 index);
u32 MapMissionGetStartCount(const MapMission *mission, u32 kind);
void MapMissionGetCamera(const MapMission *mission, MathVec3 *eye, MathVec3 *target);
// The angle of a stored angle byte: -127 is -pi, 127 is pi.
f32 MapMissionAngleFromByte(i8 angle);

// Component handlers.
void MapMissionCreate(const f32 dims[2], u32 mapType, u32 stage, MsProgress *progress, MapData *map);
bool MapMissionLoad(u32 stage, const wchar *fileName, u32 mapType, void *loadParam, u32 dataBytes,
                    const void *data, const wchar *dependencyNames, MsProgress *progress, MapData *map);
