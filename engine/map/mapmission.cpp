/*
 * Fills the map's mission data, either with defaults for a new map or from the binary payload of a
 * Bloated map, and answers queries about it. Loading reads the fixed header with the preview
 * camera, then walks the start lists in order of kind with one shared byte offset. Each list
 * begins where the one before it ended, so the kinds cannot be read out of order or skipped.
 */
#include "engine/map/mapmission.h"

#include "base/core/assert.h"
#include "engine/map/mapdata.h"
#include "engine/map/services/msbytes.h"

#include <cstring>
#include <numbers>

namespace {

MathVec3 ReadVec3(const u8 *p) {
    return {MsReadF32(p), MsReadF32(p + 4), MsReadF32(p + 8)};
}

// Reads the list of kind at *at when all of its records fit. False when its count or its records do not fit:
// the list is dropped, and so are the lists after it, whose bytes lie behind its records.
bool ReadList(MapMission *mission, u32 kind, const u8 *data, u32 bytes, u32 *at) {
    // The offset starts at the header size, which the caller has checked against bytes, and
    // advances only over bytes found to be there, so bytes - *at never wraps.
    if (bytes - *at < 2) return false;
    const u32 count = MsReadU16(data + *at);
    *at += 2;
    // The record size depends on the kind: three records need 39 bytes for kind 0 or 1 but 24 for
    // kind 2.
    const u32 recordBytes = kind == 2 ? MAP_MISSION_POINT_BYTES : MAP_MISSION_START_BYTES;
    if ((u64)count * recordBytes > bytes - *at) return false;
    TArray<MapStartPoint> &list = mission->starts[kind];
    list.Reserve(count);
    for (u32 i = 0; i < count; ++i, *at += recordBytes) {
        const u8 *r = data + *at;
        // Zeroed first because kind 2 stores no angle or value; its points keep 0 for both.
        MapStartPoint point{};
        if (kind == 2) {
            // Kind 2 stores the bit patterns of floats, so the bits are copied unchanged. The
            // other kinds store signed integers, which are converted by value.
            u32 x = MsReadU32(r), y = MsReadU32(r + 4);
            memcpy(&point.x, &x, 4);
            memcpy(&point.y, &y, 4);
        } else {
            point.x = (f32)MsReadI32(r);
            point.y = (f32)MsReadI32(r + 4);
            point.angle = MapMissionAngleFromByte((i8)r[8]);
            point.value = MsReadU32(r + 9);
        }
        list.Add(point);
    }
    return true;
}

} // namespace

// The divisor is 127, so 0 is exactly 0 and 64 is about 1.583. The byte -128 falls slightly beyond
// -pi, at about -3.166.
f32 MapMissionAngleFromByte(i8 angle) {
    return (f32)((f64)angle * std::numbers::pi / 127.0);
}

// The result points into the mission's own list, so it must not be kept across a change to that
// list.
const MapStartPoint *MapMissionGetStartPoint(const MapMission *mission, u32 kind, u32 index) {
    ASSERTMSG(kind < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    const TArray<MapStartPoint> &list = mission->starts[kind];
    return index < list.Count() ? &list[index] : nullptr;
}

u32 MapMissionGetStartCount(const MapMission *mission, u32 kind) {
    ASSERTMSG(kind < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    return mission->starts[kind].Count();
}

void MapMissionGetCamera(const MapMission *mission, MathVec3 *eye, MathVec3 *target) {
    *eye = mission->previewEye;
    *target = mission->previewTarget;
}

void MapMissionCreate(const f32 *, u32, u32, MsProgress *, MapData *map) {
    MapMission &mission = map->mission;
    // Each kind gets one start at the origin, so index 0 can be asked for on a new map. Emptying
    // the list first keeps a repeated create from piling up points.
    for (TArray<MapStartPoint> &list : mission.starts) {
        list.Truncate(0);
        list.Add({0, 0, 0, 0});
    }
    mission.previewEye = {0, 0, -7000};
    mission.previewTarget = {0, 1, 0};
}

bool MapMissionLoad(u32 stage, const wchar *, u32, void *, u32 dataBytes, const void *data, const wchar *,
                    MsProgress *, MapData *map) {
    ASSERTMSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    const u8 *p = (const u8 *)data;
    if (dataBytes < MAP_MISSION_HEADER_BYTES || MsReadU32(p) != MAP_MISSION_MAGIC ||
        MsReadU32(p + 4) != MAP_MISSION_VERSION)
        return false;
    MapMission &mission = map->mission;
    mission.previewEye = ReadVec3(p + 8);
    mission.previewTarget = ReadVec3(p + 20);
    u32 at = MAP_MISSION_HEADER_BYTES;
    for (u32 kind = 0; kind < MAP_MISSION_START_TYPES; ++kind)
        if (!ReadList(&mission, kind, p, dataBytes, &at)) break;
    // A list that does not fit ends the loop but not the load: the camera and the kinds already
    // read stay in use. Only a bad header or stage counts as failure.
    return true;
}
