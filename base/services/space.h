// Scratch space: buffers needed briefly and repeatedly (texture preloads, map and model decoding). Freed
// buffers of up to SPACE_KEEP_MAX bytes are kept and handed out again, largest first, so that the same
// large temporary allocations are not made again and again. Safe from any thread.
#pragma once

#include "base/os/osansi.h"
#include "base/rtl/array.h"
#include "base/rtl/types.h"

#include <unordered_map>

constexpr u32 SPACE_KEEP_MAX = 65536;

// At least `bytes` (> 0) bytes; with zeroFill the requested bytes are zeroed.
void *SpaceAlloc(u32 bytes, bool zeroFill);
// Memory from SpaceAlloc that was not freed yet.
void SpaceFree(void *memory);

struct SpaceBlock {
    void *memory;
    u32 size;      // bytes the memory holds; never shrinks while the block is kept
    u32 heapIndex; // position in the spare queue while spare
    bool spare;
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
    void SpareAdd(SpaceBlock *block);
    SpaceBlock *SparePopLargest();

    CritSect m_lock;
    TArray<SpaceBlock *> m_spare{64}; // max-heap by size
    std::unordered_map<const void *, SpaceBlock *> m_blocks;
};
