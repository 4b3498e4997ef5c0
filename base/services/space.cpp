/*
 * Hands out scratch memory from one global allocator that reuses freed blocks. Each block's record
 * sits in a hash table keyed by its memory address, and also in a priority queue while the block
 * is spare. Alloc takes the largest spare block or makes a new one; Free finds the record by
 * address and either queues or deletes it. The public methods take the lock, the private helpers
 * rely on their caller for it.
 */
#include "base/services/space.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

#include <cstring>

namespace {

// Built on the first call, and destroyed at program exit, when the destructor checks that every
// block came back.
CSpace &GlobalSpace() {
    static CSpace s_space;
    return s_space;
}

// RAII over the allocator's critical section.
struct SpaceLock {
    CritSect *m_cs;
    explicit SpaceLock(CritSect *lock) : m_cs(lock) { CritSectEnter(m_cs); }
    ~SpaceLock() { CritSectLeave(m_cs); }
};

} // namespace

namespace {

u32 SpaceHash(const void *memory) {
    return HashU64((u64)(unsigned_ptr)memory);
}

} // namespace

CSpace::CSpace() {
    CritSectInit(&m_lock);
}

CSpace::~CSpace() {
    while (SpaceBlock *block = m_blocks.Head()) {
        ASSERTMSG(block->spareLink.IsLinked(), "spaceReleased");
        SpaceBlockDelete(block);
    }
    CritSectDestroy(&m_lock);
}

void CSpace::TableAdd(SpaceBlock *block) {
    m_blocks.Add(block, SpaceHash(block->memory));
}

// Frees the block's memory and its record, which leaves the table and the queue with it.
void CSpace::SpaceBlockDelete(SpaceBlock *block) {
    FREE(block->memory);
    delete block;
}

void *CSpace::Alloc(u32 bytes) {
    ASSERT(bytes > 0);
    SpaceLock lock(&m_lock);
    if (m_spare.Count() && bytes <= SPACE_KEEP_MAX) {
        SpaceBlock *block = m_spare.Dequeue();
        // The largest spare comes first, so if it is too small no other would fit. With spares of
        // 100 and 400 bytes, a request for 300 gets the 400 block, and one for 500 grows it.
        if (block->size >= bytes) return block->memory;
        // Grown where it lies when the heap can; the old content does not matter, so a block that cannot
        // grow in place is replaced rather than copied.
        m_blocks.Unlink(block);
        void *grown = MemRealloc(block->memory, bytes, MEM_REALLOC_IN_PLACE, __FILE__, __LINE__);
        if (!grown) {
            FREE(block->memory);
            grown = ALLOC(bytes);
        }
        block->memory = grown;
        block->size = bytes;
        // The address is the table key, so the record had to leave before the memory could move
        // and is filed again under the new one.
        TableAdd(block);
        return grown;
    }
    auto *block = NEW(SpaceBlock);
    block->memory = ALLOC(bytes);
    block->size = bytes;
    TableAdd(block);
    return block->memory;
}

void CSpace::Free(void *memory) {
    SpaceLock lock(&m_lock);
    SpaceBlock *block = m_blocks.Find((u64)(unsigned_ptr)memory);
    // A missing record means the address did not come from here; a linked one means it was already
    // freed.
    ASSERTMSG(block && !block->spareLink.IsLinked(), "space");
    if (block->size <= SPACE_KEEP_MAX) {
        block->spareLink.SetPriority(block->size);
        m_spare.Add(block);
        return;
    }
    SpaceBlockDelete(block);
}

u32 CSpace::BlockCount() {
    SpaceLock lock(&m_lock);
    u32 count = 0;
    for (SpaceBlock *block = m_blocks.Head(); block; block = m_blocks.Next(block)) ++count;
    return count;
}

u32 CSpace::SpareCount() {
    SpaceLock lock(&m_lock);
    return m_spare.Count();
}

u32 CSpace::BlockSize(const void *memory) {
    SpaceLock lock(&m_lock);
    SpaceBlock *block = m_blocks.Find((u64)(unsigned_ptr)memory);
    return block ? block->size : 0;
}

void *SpaceAlloc(u32 bytes, bool zeroFill) {
    void *memory = GlobalSpace().Alloc(bytes);
    // Reused memory still holds its old content. The block belongs to the caller by now, so
    // clearing needs no lock.
    if (zeroFill) memset(memory, 0, bytes);
    return memory;
}

void SpaceFree(void *memory) {
    GlobalSpace().Free(memory);
}
