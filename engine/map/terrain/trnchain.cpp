/*
 * Keeps lists of 16-bit numbers whose first four entries sit in the chain itself and whose rest
 * spill into linked 16-entry blocks of a shared buffer. Setting a list first returns its old
 * blocks to the free list, then draws blocks from there before growing the buffer. A chain must be
 * given its buffer before it is filled, and a block in use belongs to a single chain.
 */
#include "engine/map/terrain/trnchain.h"

#include "base/core/assert.h"

namespace {

constexpr u32 INLINE = 4;
constexpr u32 PER_BLOCK = 16;

TrnChainBlock &Block(TrnChainBuffer *buffer, u32 index) {
    ASSERTMSG(index < buffer->m_chunkBuffer.Count(), "index < m_chunkBuffer.Count()");
    return buffer->m_chunkBuffer[index];
}

// A recycled block keeps its old entries, so readers must stop at the chain's count. The limit
// below keeps new indices within 16 bits.
u16 AllocBlock(TrnChainBuffer *buffer) {
    if (!buffer->m_chunkBuffer.Count()) buffer->m_chunkBuffer.Add(TrnChainBlock{}); // the null block
    if (u16 index = buffer->freeList) {
        buffer->freeList = Block(buffer, index).next;
        Block(buffer, index).next = 0;
        return index;
    }
    ASSERTMSG(buffer->m_chunkBuffer.Count() < (1 << 16) - 1, "m_chunkBuffer.Count() < (1 << 16) - 1");
    buffer->m_chunkBuffer.Add(TrnChainBlock{});
    return (u16)(buffer->m_chunkBuffer.Count() - 1);
}

} // namespace

void TrnChainInit(TrnChain *chain, TrnChainBuffer *allocator) {
    *chain = TrnChain{};
    chain->m_allocator = allocator;
}

void TrnChainClear(TrnChain *chain) {
    u16 block = chain->firstBlock;
    while (block) {
        TrnChainBlock &b = Block(chain->m_allocator, block);
        // The link is read before the free list takes over the field. Blocks 3, 5, 7 end up on the
        // free list as 7, 5, 3.
        const u16 next = b.next;
        b.next = chain->m_allocator->freeList;
        chain->m_allocator->freeList = block;
        block = next;
    }
    chain->firstBlock = 0;
    chain->count = chain->inlineCount = chain->cursor = 0;
}

// For count 30, four entries stay inline and two blocks take 16 and 10.
void TrnChainSet(TrnChain *chain, u32 count, const u16 *entries) {
    TrnChainClear(chain);
    chain->count = count;
    chain->inlineCount = count < INLINE ? count : INLINE;
    for (u32 i = 0; i < chain->inlineCount; ++i) chain->inlineEntries[i] = entries[i];
    // Blocks are linked by index: appending a block may move the buffer.
    u16 previous = 0;
    for (u32 i = INLINE; i < count; i += PER_BLOCK) {
        const u16 block = AllocBlock(chain->m_allocator);
        if (previous)
            Block(chain->m_allocator, previous).next = block;
        else
            chain->firstBlock = block;
        TrnChainBlock &b = Block(chain->m_allocator, block);
        for (u32 k = 0; k < PER_BLOCK && i + k < count; ++k) b.entries[k] = entries[i + k];
        previous = block;
    }
}

void TrnChainMove(TrnChain *to, TrnChain *from) {
    ASSERTMSG(from != to, "rhs != this");
    // A block index has no meaning in another buffer.
    ASSERTMSG(from->m_allocator == to->m_allocator, "rhs->m_allocator == m_allocator");
    TrnChainClear(to);
    *to = *from;
    // The link is dropped without freeing, because the blocks now belong to the other chain.
    from->firstBlock = 0;
    from->count = from->inlineCount = from->cursor = 0;
}

u16 TrnChainGet(const TrnChain *chain, u32 index) {
    ASSERTMSG(index < chain->count, "index < count");
    if (index < INLINE) return chain->inlineEntries[index];
    index -= INLINE;
    u16 block = chain->firstBlock;
    // Index 25 becomes 21, follows one link and reads entry 5 of the second block.
    while (index >= PER_BLOCK) {
        block = Block(chain->m_allocator, block).next;
        index -= PER_BLOCK;
    }
    return Block(chain->m_allocator, block).entries[index];
}

void TrnChainRead(const TrnChain *chain, u16 *out) {
    for (u32 i = 0; i < chain->inlineCount; ++i) out[i] = chain->inlineEntries[i];
    u32 i = chain->inlineCount;
    for (u16 block = chain->firstBlock; block && i < chain->count;) {
        const TrnChainBlock &b = Block(chain->m_allocator, block);
        for (u32 k = 0; k < PER_BLOCK && i < chain->count; ++k) out[i++] = b.entries[k];
        block = b.next;
    }
}
