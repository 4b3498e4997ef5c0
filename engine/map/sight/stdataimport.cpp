// The Sight chunk's loaded form: the header, the nodes, the placements and the models, each record checked so
// that no query reads outside it.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/sight/stint.h"

#include <cstring>

namespace {

// Copies the payload out, so the loaded data does not depend on the caller's bytes, and leaves the
// cursor at the next tag.
bool ReadRecord(const u8 **cursor, const u8 *end, u32 tag, TArray<u8> *out) {
    u32 length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, tag, &length)) return false;
    out->SetCount(length);
    if (length) memcpy(out->Ptr(), *cursor, length);
    *cursor += length;
    return true;
}

// A model record and its solids lie inside the models buffer.
bool ModelIsValid(const TArray<u8> &models, u32 offset) {
    const u32 bytes = models.Count();
    // The first test keeps bytes - offset from wrapping below zero in the second.
    if (offset > bytes || bytes - offset < 4) return false;
    const u32 solids = MsReadU32(models.Ptr() + offset);
    // The product is taken in 64 bits: 0x40000000 solids times 4 would wrap to 0 in 32 bits and
    // pass.
    if ((u64)solids * 4 > bytes - offset - 4) return false;
    for (u32 s = 0; s < solids; ++s) {
        // Solid offsets count from the start of the buffer, not from the model.
        const u32 solid = MsReadU32(models.Ptr() + offset + 4 + 4 * s);
        if (solid > bytes || bytes - solid < SIGHT_SOLID_HEAD_BYTES) return false;
        const u32 planes = MsReadU32(models.Ptr() + solid + 4);
        if ((u64)planes * SIGHT_PLANE_BYTES > bytes - solid - SIGHT_SOLID_HEAD_BYTES) return false;
    }
    return true;
}

// Every node reached from the root lies inside the buffer, is reached once, through a child offset beyond its
// parent's, and names placements that exist.
bool NodesAreValid(const TArray<u8> &nodes, u32 placementCount) {
    const u32 bytes = nodes.Count();
    // An empty record is valid, as the query returns before it reads a root.
    if (!bytes) return true;
    TArray<u32> pending(32);
    pending.Add(0);
    // One mark per byte offset, so a node with two parents is caught on its second visit; offsets
    // that only grow already exclude loops.
    TArray<u8> reached;
    reached.SetCount(bytes);
    memset(reached.Ptr(), 0, bytes);
    while (pending.Count()) {
        const u32 at = pending.Pop();
        if (at > bytes || bytes - at < SIGHT_NODE_HEAD_BYTES || reached[at]) return false;
        reached[at] = 1;
        const u8 *node = nodes.Ptr() + at;
        const u32 count = MsReadU32(node + 12);
        if ((u64)count * 4 > bytes - at - SIGHT_NODE_HEAD_BYTES) return false;
        for (u32 i = 0; i < count; ++i)
            if (MsReadU32(node + SIGHT_NODE_HEAD_BYTES + 4 * i) >= placementCount) return false;
        for (u32 child : {MsReadU32(node), MsReadU32(node + 4)}) {
            if (!child) continue;
            if (child <= at) return false;
            pending.Add(child);
        }
    }
    return true;
}

bool ReadData(SightData *data, const u8 *cursor, const u8 *end) {
    // 1. The header.
    if (end - cursor < 8 || MsReadU32(cursor) != SIGHT_MAGIC || MsReadU32(cursor + 4) != SIGHT_VERSION)
        return false;
    cursor += 8;
    // 2. Nodes, placements, models.
    TArray<u8> placements(64);
    // Placements go through a byte array first, since they can only be copied into typed records
    // once the length proves a multiple of 56.
    if (!ReadRecord(&cursor, end, SIGHT_TAG_NODES, &data->nodes) ||
        !ReadRecord(&cursor, end, SIGHT_TAG_PLACEMENTS, &placements) ||
        placements.Count() % sizeof(StPlacement) ||
        !ReadRecord(&cursor, end, SIGHT_TAG_MODELS, &data->models))
        return false;
    const u32 count = placements.Count() / (u32)sizeof(StPlacement);
    data->placements.SetCount(count);
    if (count) memcpy(data->placements.Ptr(), placements.Ptr(), placements.Count());
    for (u32 i = 0; i < count; ++i) {
        const StPlacement &p = data->placements[i];
        if (!ModelIsValid(data->models, p.modelOffset)) return false;
        if (p.key == -1) continue;
        const u32 slot = HashU32((u32)p.key) & (SIGHT_KEY_SLOTS - 1);
        // The new entry links to the slot's former head and then becomes the head, so the last
        // placement of a duplicate key is the one found. The first entry of a slot gets next 0; if
        // it is entry 1, the second in that slot gets next 1.
        data->keys.Add({(u32)p.key, i, data->keySlots[slot]});
        data->keySlots[slot] = data->keys.Count();
    }
    if (!NodesAreValid(data->nodes, count)) return false;
    // 3. The end record.
    return MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, MS_CHUNK_TAG_END, nullptr);
}

} // namespace

SightInstance *SightLoad(u32 bloatDataLength, const void *bloatData) {
    ASSERTMSG(bloatData || !bloatDataLength, "bloatData || !bloatDataLength");
    SightInstance *sight = SightCreate();
    sight->data = NEW(SightData);
    const u8 *cursor = (const u8 *)bloatData;
    // On failure SightDestroy frees the half-filled data too, as its count starts at 1.
    if (!bloatData || !ReadData(sight->data, cursor, cursor + bloatDataLength)) {
        SightDestroy(sight);
        return nullptr;
    }
    const u32 count = sight->data->placements.Count();
    sight->stamps.SetCount(count);
    sight->states.SetCount(count);
    // SightIntersect raises its counter before testing, so stamp 0 hides no placement from the
    // first query. State 0 leaves solids flagged for state 1 or 2 inactive until
    // SightSetPlacementState is called.
    for (u32 i = 0; i < count; ++i) sight->stamps[i] = sight->states[i] = 0;
    return sight;
}
