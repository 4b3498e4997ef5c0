// Two-dimensional table of small bit fields that grows in both directions: a chain of row blocks, each a
// growable array of 32-bit words, one word per column. The array does not interpret the bits of a word; an
// owner that keeps 2-bit fields stores the field of row r and column c in bits 2 (r mod 16) and
// 2 (r mod 16) + 1 of word c of row block r / 16. New words always read as zero.
//
// An owner that adds index i calls BitArray2dEnsureColumn(i) and then BitArray2dAddRowBlocks(i / 16), so
// that both the column and the row of the new index exist in every block.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct BitArray2dRowBlock {
    TArray<u32> words{64};
    BitArray2dRowBlock *next = nullptr; // owned by the chain
};

struct BitArray2d {
    BitArray2dRowBlock first; // embedded; block 0
    BitArray2d() = default;
    BitArray2d(const BitArray2d &) = delete;
    BitArray2d &operator=(const BitArray2d &) = delete;
    ~BitArray2d();
};

// The words of row block n (0 is the embedded first block), reached by following n links; a missing block
// is fatal.
TArray<u32> *BitArray2dGetRowBlock(BitArray2d *array, u32 n);
// Makes row blocks 1 ... n exist; each block made here gets as many words as the first block has now.
void BitArray2dAddRowBlocks(BitArray2d *array, u32 n);
// Every existing row block grows to at least c + 1 words.
void BitArray2dEnsureColumn(BitArray2d *array, u32 c);
