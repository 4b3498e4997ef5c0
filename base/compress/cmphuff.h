// Canonical Huffman codes of the compressed format: reading and decoding code tables, and building
// and writing them from symbol frequencies.
//
// The code written for a symbol is the bitwise complement of its canonical (DEFLATE-style) code within
// its length: the first symbol of the shortest length has the all-ones code, and longer codes lie
// below shorter ones.
#pragma once

#include "base/compress/cmpint.h"
#include "base/compress/cmpio.h"

// The largest table a stream may carry for one alphabet; symbols beyond an alphabet are corrupt data
// when they have a code.
constexpr u32 CMP_MAX_TABLE_SYMBOLS = CMP_LITLEN_SYMBOLS_DELTA;

// Decoding table of one code. A fast entry holds the symbol in its low 16 bits and the code length in
// bits 16-23; the lengths CMP_FAST_LONG (a code longer than 8 bits starts with these bits) and
// CMP_FAST_NONE (no code starts with them) are markers.
constexpr u32 CMP_FAST_LONG = 0xFF;
constexpr u32 CMP_FAST_NONE = 0xFE;
// Returned by CmpHuffDecode for bits that decode to no symbol.
constexpr u32 CMP_SYMBOL_NONE = 0xFFFFFFFF;

struct CmpLongCode {
    u32 minCode; // smallest left-aligned 32-bit code of this length
    u32 offset;  // symbol index = offset - code
    u32 bits;
};

struct CmpDecodeTable {
    u32 fast[HASH_SIZE];
    CmpLongCode longCodes[MAX_CODE_BITS - HASH_BITS]; // lengths above 8 that have codes, increasing
    u32 longCount;
    u16 symbols[CMP_MAX_TABLE_SYMBOLS]; // coded symbols ordered by (length, value)
};

// Builds a decoding table from per-symbol code lengths (0 = no code). A single symbol listed alone
// has a code of 0 bits: pass it with lengths all zero and singleSymbol set. Returns false when the
// lengths over-subscribe the code space.
bool CmpHuffBuildDecodeTable(CmpDecodeTable *table, const u8 *lengths, u32 symbols, u32 singleSymbol);
// An empty table: every bit pattern decodes to no symbol.
void CmpHuffClearDecodeTable(CmpDecodeTable *table);

// Reads a code table of the stream; at most maxSymbols may have a code. Returns false on corrupt data.
bool CmpHuffReadTable(CmpBitReader *reader, CmpDecodeTable *table, u32 maxSymbols);

u32 CmpHuffDecodeLong(CmpBitReader *reader, const CmpDecodeTable *table);

// The next symbol, or CMP_SYMBOL_NONE. The reader must hold at least 32 bits.
inline u32 CmpHuffDecode(CmpBitReader *reader, const CmpDecodeTable *table) {
    u32 entry = table->fast[reader->m_rackData >> (64 - HASH_BITS)];
    u32 bits = entry >> 16;
    if (bits <= HASH_BITS) {
        reader->Consume(bits);
        return entry & 0xFFFF;
    }
    if (bits == CMP_FAST_LONG) return CmpHuffDecodeLong(reader, table);
    return CMP_SYMBOL_NONE;
}

// A code built for writing.
struct CmpEncodeCode {
    u32 symbols; // n: one more than the highest symbol with a non-zero frequency
    u8 lengths[CMP_MAX_TABLE_SYMBOLS];
    u32 codes[CMP_MAX_TABLE_SYMBOLS]; // as written, `lengths` bits each
};

// Builds the code of a frequency table of `symbols` entries.
void CmpHuffBuildCode(CmpEncodeCode *code, const u32 *freq, u32 symbols);
// Writes the code's table: 16 bits n, then the run bytes with the fixed code.
void CmpHuffWriteTable(CmpBitWriter *writer, const CmpEncodeCode *code);

inline void CmpHuffWriteSymbol(CmpBitWriter *writer, const CmpEncodeCode *code, u32 symbol) {
    writer->Write(code->codes[symbol], code->lengths[symbol]);
}

// Written codes of the canonical code given by lengths (symbols without a length get none).
void CmpHuffAssignCodes(const u8 *lengths, u32 symbols, u32 *codes);
