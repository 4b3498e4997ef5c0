#include "base/services/space.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeheap.h"

#include <cstring>

namespace {

CSpace &GlobalSpace() {
    static CSpace s_space;
    return s_space;
}

// RAII over the allocator's critical section.
struct SpaceLock {
    CritSect *cs;
    explicit SpaceLock(CritSect *lock) : cs(lock) { CritSectEnter(cs); }
    ~SpaceLock() { CritSectLeave(cs); }
};

} // namespace

CSpace::CSpace() {
    CritSectInit(&m_lock);
}

CSpace::~CSpace() {
    for (auto &entry : m_blocks) {
        ASSERTMSG(entry.second->spare, "spaceReleased");
        FREE(entry.second->memory);
        delete entry.second;
    }
    m_blocks.clear();
    m_spare.Clear();
    CritSectDestroy(&m_lock);
}

void CSpace::SpareAdd(SpaceBlock *block) {
    block->spare = true;
    u32 i = m_spare.Add(block);
    while (i) {
        u32 parent = (i - 1) / 2;
        if (m_spare[parent]->size >= block->size) break;
        m_spare[i] = m_spare[parent];
        m_spare[i]->heapIndex = i;
        i = parent;
    }
    m_spare[i] = block;
    block->heapIndex = i;
}

SpaceBlock *CSpace::SparePopLargest() {
    SpaceBlock *top = m_spare[0];
    SpaceBlock *last = m_spare.Pop();
    u32 count = m_spare.Count();
    if (count) {
        u32 i = 0;
        for (;;) {
            u32 child = 2 * i + 1;
            if (child >= count) break;
            if (child + 1 < count && m_spare[child + 1]->size > m_spare[child]->size) ++child;
            if (m_spare[child]->size <= last->size) break;
            m_spare[i] = m_spare[child];
            m_spare[i]->heapIndex = i;
            i = child;
        }
        m_spare[i] = last;
        last->heapIndex = i;
    }
    top->spare = false;
    top->heapIndex = 0;
    return top;
}

void *CSpace::Alloc(u32 bytes) {
    ASSERT(bytes > 0);
    SpaceLock lock(&m_lock);
    if (m_spare.Count() && bytes <= SPACE_KEEP_MAX) {
        SpaceBlock *block = SparePopLargest();
        if (block->size >= bytes) return block->memory;
        // Grown where it lies when the heap can; the old content does not matter, so a block that cannot
        // grow in place is replaced rather than copied.
        m_blocks.erase(block->memory);
        void *grown = MemRealloc(block->memory, bytes, MEM_REALLOC_IN_PLACE, __FILE__, __LINE__);
        if (!grown) {
            FREE(block->memory);
            grown = ALLOC(bytes);
        }
        block->memory = grown;
        block->size = bytes;
        m_blocks[grown] = block;
        return grown;
    }
    auto *block = new SpaceBlock{ALLOC(bytes), bytes, 0, false};
    m_blocks[block->memory] = block;
    return block->memory;
}

void CSpace::Free(void *memory) {
    SpaceLock lock(&m_lock);
    auto found = m_blocks.find(memory);
    SpaceBlock *block = found == m_blocks.end() ? nullptr : found->second;
    ASSERTMSG(block && !block->spare, "space");
    if (block->size <= SPACE_KEEP_MAX) {
        SpareAdd(block);
        return;
    }
    m_blocks.erase(found);
    FREE(block->memory);
    delete block;
}

u32 CSpace::BlockCount() {
    SpaceLock lock(&m_lock);
    return (u32)m_blocks.size();
}

u32 CSpace::SpareCount() {
    SpaceLock lock(&m_lock);
    return m_spare.Count();
}

u32 CSpace::BlockSize(const void *memory) {
    SpaceLock lock(&m_lock);
    auto found = m_blocks.find(memory);
    return found == m_blocks.end() ? 0 : found->second->size;
}

void *SpaceAlloc(u32 bytes, bool zeroFill) {
    void *memory = GlobalSpace().Alloc(bytes);
    if (zeroFill) memset(memory, 0, bytes);
    return memory;
}

void SpaceFree(void *memory) {
    GlobalSpace().Free(memory);
}
