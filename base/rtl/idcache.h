// Compact set of non-zero 32-bit ids (file ids requested or loaded, for example): open addressing with
// linear probing over a power-of-two slot count, rebuilt larger before it would be more than two thirds
// full. 0 marks an empty slot, so the id 0 is never stored.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

class CIdCache {
public:
    // Sizes an empty set for n ids: the smallest power of two slots of at least 2 n. Ignored while the
    // set holds ids.
    void Init(u32 n);
    // 1 when the id was added, 0 when it was present already (or is 0). Leaves the count to the callers.
    u32 Add(u32 id);
    void AddArray(u32 n, const u32 *ids);
    bool Contains(u32 id) const;
    // Empties the set; the slot count stays.
    void Clear();

    u32 Count() const { return m_count; }
    u32 GetSlotCount() const { return m_slots.Count(); }

    u32 m_count = 0; // ids stored
    u32 m_mask = 0;  // slot count - 1
    TArray<u32> m_slots;

private:
    void SetSlotCount(u32 count);
};
