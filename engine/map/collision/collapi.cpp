/*
 * Reads the binary collision payload into polygons over one shared vertex array, and turns such a
 * set into the polylines and portal edges of path building. The bloat handler parses the payload
 * at the bloat stage and leaves the set in the bloat state, which owns it until a later bloat
 * replaces it or the release handler deletes it. The map's own set is a separate object with its
 * own handlers, so the two lifetimes do not meet.
 */
#include "engine/map/collision/collapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/map/mapdata.h"
#include "engine/map/services/msbytes.h"

CollisionSet *CollisionParse(u32 bytes, const void *data) {
    const u8 *p = (const u8 *)data;
    if (bytes < COLLISION_HEADER_BYTES || MsReadU32(p) != COLLISION_MAGIC || p[4] != COLLISION_VERSION)
        return nullptr;
    const u32 polygonCount = MsReadU16(p + 5);
    const u32 vertexTotal = MsReadU16(p + 7);
    CollisionSet *set = NEW(CollisionSet);
    set->polygons.Reserve(polygonCount);
    // The header's vertex total is an upper bound on what follows: fewer vertices are accepted,
    // more are refused below.
    set->vertices.Reserve(vertexTotal);
    u32 at = COLLISION_HEADER_BYTES;
    for (u32 i = 0; i < polygonCount; ++i) {
        if (at >= bytes) {
            CollisionDestroy(set);
            return nullptr;
        }
        const u32 count = p[at++];
        // The index i still advances, so a stored polygon's index can differ from its place in the
        // array: with counts 3, 0, 4 the set holds indices 0 and 2.
        if (!count) continue; // a polygon without a vertex has no edge to build
        const u32 first = set->vertices.Count();
        // The position is at most bytes here, so the subtraction cannot wrap. With 20 bytes left,
        // a count of 2 needs 18 and passes, while a count of 3 needs 27 and fails.
        if (first + count > vertexTotal || (u64)count * COLLISION_VERTEX_BYTES > bytes - at) {
            CollisionDestroy(set);
            return nullptr;
        }
        set->polygons.Add({i, count, first, 1});
        for (u32 v = 0; v < count; ++v, at += COLLISION_VERTEX_BYTES)
            set->vertices.Add({(f32)MsReadI32(p + at), (f32)MsReadI32(p + at + 4), p[at + 8]});
    }
    return set;
}

void CollisionDestroy(CollisionSet *set) {
    delete set;
}

void CollisionToPathInput(const CollisionSet *set, TArray<PathSourceRecord> *vertices,
                          TArray<MathVec2> *edges) {
    u16 pairId = COLLISION_FIRST_PAIR_ID;
    bool pairOpen = false;
    for (u32 i = 0; i < set->polygons.Count(); ++i) {
        const CollisionPolygon &polygon = set->polygons[i];
        for (u32 v = 0; v < polygon.count; ++v) {
            const CollisionVertex &vertex = set->vertices[polygon.first + v];
            PathSourceRecord record{vertex.x, vertex.y, 0, 0, 0, 0, 0};
            if (vertex.flags & COLLISION_VERTEX_PORTAL_A)
                record.flags |= PATH_SOURCE_PORTAL | PATH_SOURCE_OPEN_A;
            if (vertex.flags & COLLISION_VERTEX_PORTAL_B)
                record.flags |= PATH_SOURCE_PORTAL | PATH_SOURCE_OPEN_B;
            if (v + 1 == polygon.count) record.flags |= PATH_SOURCE_LAST;
            // The vertex after a portal vertex completes its edge.
            if (pairOpen) {
                edges->Add({vertex.x, vertex.y});
                pairOpen = false;
            }
            // A vertex can close one edge and open the next: portal vertices P and Q followed by R
            // give the points P, Q, Q, R, which is why closing is handled first.
            if (record.flags & PATH_SOURCE_PORTAL) {
                record.pair = pairId++;
                edges->Add({vertex.x, vertex.y});
                pairOpen = true;
            }
            vertices->Add(record);
        }
    }
}

void CollisionCreateHandler(const f32 *, u32, u32, MsProgress *, MapData *map) {
    map->collision = NEW(CollisionSet);
}

void CollisionDestroyHandler(u32, MapData *map) {
    if (map->collision) CollisionDestroy(map->collision);
    map->collision = nullptr;
}

bool CollisionLoadHandler(u32, const wchar *, u32, void *, u32, const void *, const wchar *, MsProgress *,
                          MapData *map) {
    // The client needs collision polygons only while it bloats.
    map->collision = NEW(CollisionSet);
    return true;
}

bool CollisionBloatHandler(u32 stage, u32 mapType, u32 srcBytes, const void *srcData, const wchar *,
                           MapBloatState *state, MsProgress *, TArray<u8> *dst) {
    ASSERTMSG(mapType == MAP_TYPE_CLIENT || mapType == MAP_TYPE_FULL, "Cannot bloat server collision data");
    if (stage != MAP_STAGE_BLOAT || !srcData) return true;
    // The payload goes out unchanged and before the parse, so dst has grown even when the chunk
    // then fails.
    MsAppendBytes(dst, srcData, srcBytes);
    // The path bloat reads the polygons: a payload that does not parse fails the chunk.
    if (state->collision) CollisionDestroy(state->collision);
    state->collision = CollisionParse(srcBytes, srcData);
    return state->collision != nullptr;
}

void CollisionReleaseHandler(MapBloatState *state) {
    if (state->collision) CollisionDestroy(state->collision);
    state->collision = nullptr;
}
