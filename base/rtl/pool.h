// Fixed-size element pool: elements are carved from blocks that double in size up to a cap and are
// recycled through a free list. Every block carries the caller's allocation tag.
#pragma once

#include "base/core/types.h"

class CPool {
public:
    CPool() = default;
    CPool(const CPool &) = delete;
    CPool &operator=(const CPool &) = delete;

    // Every call on one pool passes the same element size. Elements smaller than a pointer take a
    // pointer's room (a free element links to the next through its first word).
    void *Alloc(u32 elementBytes, const char *allocTag);
    void Free(void *element);
    // Frees every block; elements still handed out become invalid.
    void FreeAll(const char *allocTag);

    u32 GetGrowthCount() const { return m_growthCount; }

    void *m_freeList = nullptr; // first free element; each links to the next through its first word
    void *m_blocks = nullptr;   // first block; each block's first word links to the next
    u32 m_growthCount = 0;      // elements in the last block allocated
};
