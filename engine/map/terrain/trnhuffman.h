// The terrain Huffman code: a canonical code whose description (length counts, then the symbols in code
// order) travels in the stream, and its table-driven decoder (an 8-bit fast table, then one bit per length).
#pragma once

#include "base/core/types.h"

struct TrnBitReader;

struct TrnHuffmanTable {
    u32 symbolCount;
    u32 totalCoded; // the sum of the length counts
    u32 maxLength;
    u32 *counts;  // maxLength + 1 entries; counts[L] symbols have codes of L bits
    u32 *symbols; // totalCoded symbols, by code length and, within a length, in code order
};

struct TrnHuffmanCode {
    u32 symbol, code, length;
};

struct TrnHuffmanDecoder {
    const TrnHuffmanTable *table;
    TrnHuffmanCode *codes; // one per coded symbol
    s32 *symbolToCode;     // symbolCount entries: the first listed code of each symbol, or -1
    s32 *firstIndex, *firstCode, *lastCode; // maxLength + 1 entries each; lastCode -1: no code of that length
    u32 fastSymbol[256];
    u32 fastLength[256]; // 0: the code is longer than 8 bits
};

void TrnHuffmanInit(TrnHuffmanTable *table, u32 symbolCount, u32 maxLength);
// Reads the code description. False for a stream that ends after the counts, a count width of 31 or more,
// more coded symbols than symbols, or lengths no prefix code can have (their Kraft sum exceeds 1).
bool TrnHuffmanReadTable(TrnHuffmanTable *table, TrnBitReader *reader, u32 countWidthBits = 8);
void TrnHuffmanBuildDecoder(TrnHuffmanDecoder *decoder, const TrnHuffmanTable *table);
// The next symbol; a code of no length decodes as symbol 0.
u32 TrnHuffmanDecode(const TrnHuffmanDecoder *decoder, TrnBitReader *reader);
void TrnHuffmanFreeDecoder(TrnHuffmanDecoder *decoder);
void TrnHuffmanFreeTable(TrnHuffmanTable *table);
