// The leaf list of a box map: box numbers in listing order, the first four inside the chain, the rest in
// 16-entry blocks of a buffer that all chains of a chunk grid share. Block 0 is the null link; freed blocks
// form a free list through their next fields.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct TrnChainBlock {
    u16 next;
    u16 entries[16];
};
static_assert(sizeof(TrnChainBlock) == 34);

struct TrnChainBuffer {
    TArray<TrnChainBlock> m_chunkBuffer{64};
    u16 freeList = 0;
};

struct TrnChain {
    TrnChainBuffer *m_allocator;
    u16 inlineEntries[4];
    u16 firstBlock;
    u32 cursor; // read position for Next
    u32 count;
    u32 inlineCount;
};

void TrnChainInit(TrnChain *chain, TrnChainBuffer *allocator);
// Returns the chain's blocks to the free list and empties it.
void TrnChainClear(TrnChain *chain);
// Replaces the chain's entries.
void TrnChainSet(TrnChain *chain, u32 count, const u16 *entries);
// Moves the entries of from into to (which is cleared first); from is left empty.
void TrnChainMove(TrnChain *to, TrnChain *from);
u16 TrnChainGet(const TrnChain *chain, u32 index);
// The entries in order into out (count entries).
void TrnChainRead(const TrnChain *chain, u16 *out);
