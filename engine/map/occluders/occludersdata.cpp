// The Occluders chunk: a header ("BCUF", version 1), record 0 with the planes (a vertex count, a value and
// the corners of each), and the end record; tags in the stripped form (a byte without length).
#include "base/core/assert.h"
#include "engine/map/mapdef.h"
#include "engine/map/occluders/occludersapi.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr u32 OCCLUDERS_TAG_PLANES = 0;
constexpr u32 OCCLUDERS_HEADER_BYTES = 8;
constexpr u32 OCCLUDERS_ENTRY_HEAD_BYTES = 5;
constexpr u32 OCCLUDERS_VERTEX_BYTES = 12;

bool ReadPlanes(OccluderSet *set, const u8 **cursor, const u8 *end) {
    if (end - *cursor < (ptrdiff_t)OCCLUDERS_HEADER_BYTES) return false;
    if (MsReadU32(*cursor) != OCCLUDERS_MAGIC || MsReadU32(*cursor + 4) != OCCLUDERS_VERSION) return false;
    *cursor += OCCLUDERS_HEADER_BYTES;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, OCCLUDERS_TAG_PLANES, nullptr)) return false;
    if (end - *cursor < 2) return false;
    const u32 count = MsReadU16(*cursor);
    *cursor += 2;
    set->planes.Reserve(count);
    for (u32 i = 0; i < count; ++i) {
        if (end - *cursor < (ptrdiff_t)OCCLUDERS_ENTRY_HEAD_BYTES) return false;
        const u32 n = (*cursor)[0], value = MsReadU32(*cursor + 1);
        *cursor += OCCLUDERS_ENTRY_HEAD_BYTES;
        if ((u64)(end - *cursor) < (u64)n * OCCLUDERS_VERTEX_BYTES) return false;
        GrVec3 vertices[255];
        for (u32 v = 0; v < n; ++v, *cursor += OCCLUDERS_VERTEX_BYTES)
            vertices[v] = {MsReadF32(*cursor), MsReadF32(*cursor + 4), MsReadF32(*cursor + 8)};
        // The graphics core reads four corners per plane; other planes are left out.
        if (n == OCCLUDER_PLANE_VERTICES) OccludersAddPlane(set, value, n, vertices);
    }
    return MsChunkReadTag(MAP_STAGE_STRIP, cursor, end, MS_CHUNK_TAG_END, nullptr);
}

} // namespace

OccluderSet *OccludersLoad(u32 dataBytes, const void *data, const wchar *) {
    OccluderSet *set = OccludersCreateDefault();
    const u8 *cursor = (const u8 *)data;
    if (data && ReadPlanes(set, &cursor, cursor + dataBytes)) return set;
    OccludersDestroy(set);
    return nullptr;
}
