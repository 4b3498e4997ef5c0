/*
 * Expands and parses payloads that share one layout: an 8-byte header, then tagged records of a
 * u16 count and its points, closed by an end tag. LocationsBloat turns 11-byte points into 16-byte
 * ones, and LocationsLoad reads that result into a set, the tag choosing the list.
 */
#include "base/core/assert.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

namespace {

// The size is tested first, so both reads stay inside the payload.
bool HeaderValid(const u8 *p, u32 bytes) {
    return bytes >= LOCATIONS_HEADER_BYTES && MsReadU32(p) == LOCATIONS_MAGIC &&
           MsReadU32(p + 4) == LOCATIONS_VERSION;
}

} // namespace

f32 LocationsAngleFromByte(u8 angle) {
    // The factor is 2*pi/256: 64 gives about 1.571, a quarter turn, and 255 stays just short of a
    // full one.
    return (f32)angle * 0.024543693f;
}

f32 LocationsValueFromU16(u16 value) {
    // The factor is 65535/65536, so 32768 becomes 32767.5.
    return (f32)value * 0.9999847412109375f;
}

bool LocationsBloat(u32 stage, u32 mapType, u32 srcBytes, const void *srcData, TArray<u8> *dst) {
    if (mapType == MAP_TYPE_SERVER) {
        ASSERTMSG(false, "Only servers can bloat server maps");
        return false;
    }
    const u8 *p = (const u8 *)srcData;
    if (!HeaderValid(p, srcBytes)) return false;
    MsAppendBytes(dst, p, LOCATIONS_HEADER_BYTES);
    const u8 *cursor = p + LOCATIONS_HEADER_BYTES, *end = p + srcBytes;
    for (;;) {
        u32 tag;
        if (!MsChunkReadHeader(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr)) return false;
        if (tag >= LOCATION_KINDS && tag != MS_CHUNK_TAG_END) return false;
        u32 lengthOffset;
        // The length goes in as 0; its offset is kept for MsChunkEndTag, called once the points
        // are appended.
        MsChunkWriteTag(stage, tag, 0, &lengthOffset, dst);
        if (tag == MS_CHUNK_TAG_END) return true;
        if (end - cursor < 2) return false;
        const u32 count = MsReadU16(cursor);
        cursor += 2;
        MsAppendU16(dst, count);
        for (u32 i = 0; i < count; ++i, cursor += LOCATIONS_STRIPPED_POINT_BYTES) {
            // Checked per point: a count of 3 with 30 bytes left converts two points, then fails
            // with 8 left, and dst keeps the partial output.
            if (end - cursor < (ptrdiff_t)LOCATIONS_STRIPPED_POINT_BYTES) return false;
            MsAppendF32(dst, MsReadF32(cursor));
            MsAppendF32(dst, MsReadF32(cursor + 4));
            MsAppendF32(dst, LocationsAngleFromByte(cursor[8]));
            MsAppendF32(dst, LocationsValueFromU16(MsReadU16(cursor + 9)));
        }
        MsChunkEndTag(stage, lengthOffset, dst);
    }
}

LocationsSet *LocationsLoad(u32 stage, u32 bytes, const void *data) {
    ASSERTMSG(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    const u8 *p = (const u8 *)data;
    if (!HeaderValid(p, bytes)) return nullptr;
    LocationsSet *set = LocationsCreate();
    const u8 *cursor = p + LOCATIONS_HEADER_BYTES, *end = p + bytes;
    for (;;) {
        u32 tag;
        if (!MsChunkReadHeader(MAP_STAGE_BLOAT, &cursor, end, &tag, nullptr)) break;
        if (tag == MS_CHUNK_TAG_END) return set;
        if (tag >= LOCATION_KINDS || end - cursor < 2) break;
        const u32 count = MsReadU16(cursor);
        cursor += 2;
        // A repeated tag appends to the same list.
        TArray<LocationPoint> &list = set->points[tag];
        list.Reserve(count);
        bool fits = true;
        for (u32 i = 0; i < count; ++i, cursor += LOCATIONS_BLOATED_POINT_BYTES) {
            if (end - cursor < (ptrdiff_t)LOCATIONS_BLOATED_POINT_BYTES) {
                fits = false;
                break;
            }
            list.Add(
                {MsReadF32(cursor), MsReadF32(cursor + 4), MsReadF32(cursor + 8), MsReadF32(cursor + 12)});
        }
        if (!fits) break;
        list.SetAlloc(list.Count(), list.Count());
    }
    // Every break ends here, so a partly filled set is freed and never returned.
    LocationsDestroy(set);
    return nullptr;
}
