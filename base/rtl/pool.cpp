/*
 * Hands out elements from a free list threaded through the free elements themselves. An empty list
 * makes Alloc carve a new block, and blocks are released only together, by FreeAll.
 */
#include "base/rtl/pool.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

#include <cstring>

namespace {

// A block is one link word, one spare word, then the elements.
constexpr u32 POOL_BLOCK_HEADER = 2 * sizeof(void *);

// memcpy lets the link sit in raw element bytes without alignment or aliasing trouble.
void *LoadLink(const void *at) {
    void *link;
    memcpy(&link, at, sizeof(link));
    return link;
}

void StoreLink(void *at, void *link) {
    memcpy(at, &link, sizeof(link));
}

} // namespace

void *CPool::Alloc(u32 elementBytes, const char *allocTag) {
    ASSERT(elementBytes);
    if (!m_freeList) {
        u32 stride = elementBytes < sizeof(void *) ? (u32)sizeof(void *) : elementBytes;
        u32 count = 2 * m_growthCount;
        // For 16-byte elements the limits are 16 and 2048, so blocks hold 16, 32, 64 and so on up
        // to 2048.
        u32 least = 256 / elementBytes ? 256 / elementBytes : 1;
        u32 most = 32768 / elementBytes > 512 ? 32768 / elementBytes : 512;
        if (count < least) count = least;
        if (count > most) count = most;
        auto *block = (u8 *)MemAlloc(POOL_BLOCK_HEADER + count * stride, 0, allocTag, 0);
        StoreLink(block, m_blocks);
        m_blocks = block;
        u8 *elements = block + POOL_BLOCK_HEADER;
        // Linking from last to first makes Alloc hand out ascending addresses.
        for (u32 i = count; i > 0; --i) {
            u8 *element = elements + (i - 1) * stride;
            StoreLink(element, m_freeList);
            m_freeList = element;
        }
        m_growthCount = count;
    }
    void *element = m_freeList;
    m_freeList = LoadLink(element);
    return element;
}

void CPool::Free(void *element) {
    ASSERT(element);
    StoreLink(element, m_freeList);
    m_freeList = element;
}

void CPool::FreeAll(const char *allocTag) {
    while (void *block = m_blocks) {
        // The link must be read before its block is freed.
        m_blocks = LoadLink(block);
        FREE(block);
    }
    m_freeList = nullptr;
    m_growthCount = 0;
}
