/*
 * Keeps a chain of row blocks behind an embedded first block, whose word count sets the width of
 * blocks added later. Columns therefore have to grow before rows are added.
 */
#include "engine/services/grid/bitarray2d.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

namespace {

// Grows the words to count, the new ones zero.
void GrowZero(TArray<u32> *words, u32 count) {
    u32 old = words->Count();
    if (count <= old) return;
    words->SetCount(count);
    words->ZeroRange(old, count - old);
}

} // namespace

BitArray2d::~BitArray2d() {
    // The walk starts at the second block because the first is a member and goes with the array
    // itself.
    BitArray2dRowBlock *block = first.next;
    while (block) {
        BitArray2dRowBlock *next = block->next;
        delete block;
        block = next;
    }
    first.next = nullptr;
}

TArray<u32> *BitArray2dGetRowBlock(BitArray2d *array, u32 n) {
    BitArray2dRowBlock *block = &array->first;
    for (u32 i = 0; i < n; ++i) {
        block = block->next;
        ASSERTMSG(block, "array");
    }
    return &block->words;
}

void BitArray2dAddRowBlocks(BitArray2d *array, u32 n) {
    const u32 width = array->first.words.Count();
    BitArray2dRowBlock *block = &array->first;
    // Blocks that already exist are only stepped over and keep their words, so repeating a call
    // with the same n adds nothing.
    for (u32 i = 1; i <= n; ++i) {
        if (!block->next) {
            block->next = NEW(BitArray2dRowBlock);
            GrowZero(&block->next->words, width);
        }
        block = block->next;
    }
}

void BitArray2dEnsureColumn(BitArray2d *array, u32 c) {
    for (BitArray2dRowBlock *block = &array->first; block; block = block->next)
        GrowZero(&block->words, c + 1);
}
