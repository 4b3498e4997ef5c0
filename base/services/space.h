// Scratch space: buffers needed briefly and repeatedly (texture preloads, map and model decoding). Freed
// buffers of up to SPACE_KEEP_MAX bytes are kept and handed out again, largest first, so that the same
// large temporary allocations are not made again and again. Safe from any thread.
#pragma once

#include "base/core/types.h"
#include "base/os/osansi.h"
#include "base/rtl/hash.h"
#include "base/rtl/priq.h"

#include <cstddef>

constexpr u32 SPACE_KEEP_MAX = 65536;

// At least `bytes` (> 0) bytes; with zeroFill the requested bytes are zeroed.
void *SpaceAlloc(u32 bytes, bool zeroFill);
// Memory from SpaceAlloc that was not freed yet.
void SpaceFree(void *memory);

// Spare blocks come off the queue largest first.
struct SpaceOrderLargest {
    using Value = u32;
    static bool Before(u32 a, u32 b) { return a > b; }
};

struct SpaceBlock {
    void *memory; // first: the block table's key
    u32 size;     // bytes the memory holds; never shrinks while the block is kept
    TPriorityLink<SpaceBlock, SpaceOrderLargest> spareLink;
    THashLink tableLink;
};

// The allocator behind SpaceAlloc; one global instance. Every block must be spare again when it is
// destroyed.
class CSpace {
public:
    CSpace();
    ~CSpace();
    CSpace(const CSpace &) = delete;
    CSpace &operator=(const CSpace &) = delete;

    void *Alloc(u32 bytes);
    void Free(void *memory);

    // Inspection: blocks known (spare or in use), blocks spare, and the recorded size of a block.
    u32 BlockCount();
    u32 SpareCount();
    u32 BlockSize(const void *memory);

private:
    void TableAdd(SpaceBlock *block);
    void SpaceBlockDelete(SpaceBlock *block);

    CritSect m_lock;
    TPriQDeclare<SpaceBlock, SpaceOrderLargest, offsetof(SpaceBlock, spareLink)> m_spare;
    THashDeclare<SpaceBlock, HashKeyU64, offsetof(SpaceBlock, tableLink)> m_blocks;
};
