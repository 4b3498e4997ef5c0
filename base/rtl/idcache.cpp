/*
 * Keeps a set of u32 ids in an open-addressed table where 0 marks an empty slot. A colliding id
 * takes the next empty slot, wrapping at the end. AddArray rebuilds before the table reaches two
 * thirds full, which leaves gaps that end a probe.
 */
#include "base/rtl/idcache.h"

#include "base/core/assert.h"

namespace {

// The smallest power of two that is at least 2 n.
u32 SlotCountFor(u32 n) {
    u64 wanted = 2 * (u64)n;
    u64 count = 1;
    while (count < wanted) count <<= 1;
    ASSERT(count <= 0x80000000u);
    return (u32)count;
}

} // namespace

void CIdCache::SetSlotCount(u32 count) {
    m_slots.SetCount(count);
    m_slots.ZeroRange(0, count);
    m_mask = count - 1;
}

void CIdCache::Init(u32 n) {
    // Resizing zeroes the slots, so a table already holding ids is left alone.
    if (m_count) return;
    SetSlotCount(SlotCountFor(n));
}

// Returns 1 only for a newly stored id; the caller must add that to m_count.
u32 CIdCache::Add(u32 id) {
    if (!id) return 0;
    u32 start = id & m_mask;
    u32 index = start;
    for (;;) {
        u32 &slot = m_slots[index];
        if (!slot) {
            slot = id;
            return 1;
        }
        if (slot == id) return 0;
        index = (index + 1) & m_mask;
        ASSERT(index != start);
    }
}

void CIdCache::AddArray(u32 n, const u32 *ids) {
    // Duplicates count too: with 3 ids in 8 slots, 2 more fit (15 < 16), while 3 more (18) rebuild
    // to 16 slots.
    if ((u64)(m_count + (u64)n) * 3 < (u64)m_slots.Count() * 2) {
        for (u32 i = 0; i < n; ++i) m_count += Add(ids[i]);
        return;
    }
    // Rebuild: the stored ids in slot order, then the new ones, into at least twice as many slots.
    TArray<u32> all;
    all.Reserve(m_count + n);
    for (u32 i = 0; i < m_slots.Count(); ++i) {
        if (m_slots[i]) all.Add(m_slots[i]);
    }
    u32 stored = all.Count();
    all.AddCount(ids, n);
    m_count = 0;
    SetSlotCount(SlotCountFor(stored + n));
    for (u32 i = 0; i < all.Count(); ++i) m_count += Add(all[i]);
}

bool CIdCache::Contains(u32 id) const {
    if (!m_count || !id) return false;
    u32 start = id & m_mask;
    u32 index = start;
    do {
        u32 slot = m_slots[index];
        // Ids are never removed singly, so a gap proves absence.
        if (!slot) return false;
        if (slot == id) return true;
        index = (index + 1) & m_mask;
    } while (index != start);
    return false;
}

void CIdCache::Clear() {
    m_count = 0;
    m_slots.ZeroRange(0, m_slots.Count());
}
