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

// Decoding table of one code. Its fast lookup, indexed by the next 8 bits, gives for every code of up
// to 8 bits its length and symbol; under 8 bits that only codes of one longer length share, it gives
// that length and where its symbols lie; other entries are marked. An entry holds:
// - bits 0-15: an index into `symbols`, from which the code's bits beyond the first 8 are subtracted;
// - bits 16-23: the code length; bits 24-27: the number of bits beyond the first 8; bit 28
//   (CMP_FAST_LITERALS): every symbol under these bits is below 256;
// - or CMP_FAST_SEARCH with the first entry of `longCodes` that can match in bits 0-15 (codes of
//   several longer lengths, or free code space, start with these bits), or CMP_FAST_NONE (no code
//   starts with them).
constexpr u32 CMP_FAST_SEARCH = 0x80000000;
constexpr u32 CMP_FAST_NONE = 0xC0000000;
constexpr u32 CMP_FAST_LITERALS = 0x10000000;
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

// Codes longer than 8 bits: the first length (from `first` up) whose smallest code the left-aligned
// window reaches gives the code. Returns (length << 16) | symbol, or CMP_SYMBOL_NONE in the free code
// space below the longest codes.
inline u32 CmpHuffDecodeLong(u32 window, const CmpDecodeTable *table, u32 first) {
    for (const CmpLongCode *code = table->longCodes + first, *end = table->longCodes + table->longCount;
         code < end; ++code) {
        if (window >= code->minCode) {
            return (code->bits << 16) | table->symbols[code->offset - (window >> (32 - code->bits))];
        }
    }
    return CMP_SYMBOL_NONE;
}

// The next symbol, or CMP_SYMBOL_NONE. The reader must hold at least 32 bits. Codes of up to 8 bits and
// codes under uniform prefixes take the same branch-free road, which matters for data whose literal
// codes mix 7 to 12 bits at random. *literal is set when the fast entry alone shows that the symbol is
// below 256, so that a caller can branch on it before the symbol itself is loaded.
inline u32 CmpHuffDecode(CmpBitReader *reader, const CmpDecodeTable *table, bool *literal) {
    u64 rack = reader->m_rackData;
    u32 entry = table->fast[rack >> (64 - HASH_BITS)];
    if (entry & CMP_FAST_SEARCH) [[unlikely]] {
        *literal = false;
        if (entry == CMP_FAST_NONE) return CMP_SYMBOL_NONE;
        u32 found = CmpHuffDecodeLong((u32)(rack >> 32), table, entry & 0xFFFF);
        if (found == CMP_SYMBOL_NONE) return CMP_SYMBOL_NONE;
        reader->Consume(found >> 16);
        return found & 0xFFFF;
    }
    *literal = (entry & CMP_FAST_LITERALS) != 0;
    u32 extra = (entry >> 24) & 0xF;
    u32 suffix = (u32)(rack >> (64 - HASH_BITS - extra)) & ((1u << extra) - 1);
    reader->Consume((entry >> 16) & 0xFF);
    return table->symbols[(entry & 0xFFFF) - suffix];
}

inline u32 CmpHuffDecode(CmpBitReader *reader, const CmpDecodeTable *table) {
    bool literal;
    return CmpHuffDecode(reader, table, &literal);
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
