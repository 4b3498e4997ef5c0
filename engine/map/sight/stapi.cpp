// The sight instance: creation, destruction, the shared data's references and the placements' states.
#include "engine/map/sight/stapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"

SightInstance *SightCreate() {
    return NEW(SightInstance);
}

void SightDestroy(SightInstance *sight) {
    if (!sight) return;
    if (SightData *data = sight->data) {
        ASSERTMSG(data->m_refCount, "m_refCount");
        // Instances share the data by count; whichever releases it last frees it.
        if (!--data->m_refCount) delete data;
    }
    delete sight;
}

void SightSetPlacementState(SightInstance *sight, u32 key, u32 state) {
    ASSERTMSG(sight, "sight");
    const SightData *data = sight->data;
    if (!data) return;
    // Indexes in the chain are 1-based, so 0 marks both an empty slot and the end; the mask works
    // as a modulo because the slot count is a power of two.
    for (u32 at = data->keySlots[HashU32(key) & (SIGHT_KEY_SLOTS - 1)]; at; at = data->keys[at - 1].next) {
        const SightKeyEntry &entry = data->keys[at - 1];
        if (entry.key != key) continue;
        sight->states[entry.placement] = state;
        return;
    }
}
