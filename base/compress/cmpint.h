// Constants and code tables shared by the compressor and the decompressor.
#pragma once

#include "base/core/types.h"

#include <array>

constexpr u32 CMP_METHOD_WINDOW = 0; // LZ77 window coding
constexpr u32 CMP_METHOD_DELTA = 1;  // window coding plus copies from the old version of the data

constexpr u32 MIN_LENGTH = 3;       // shortest window match the compressor writes
constexpr u32 MIN_DELTA_LENGTH = 6; // shortest delta match the compressor writes
constexpr u32 CMP_MAX_LENGTH_VALUE = 255;
constexpr u32 CMP_WINDOW_MAX_LENGTH = MIN_LENGTH + CMP_MAX_LENGTH_VALUE;      // 258
constexpr u32 CMP_DELTA_MAX_LENGTH = MIN_DELTA_LENGTH + CMP_MAX_LENGTH_VALUE; // 261
constexpr u32 CMP_WINDOW_BYTES = 32768; // distances are 0-based and reach back this far

// Symbols per block: (k + 1) * 4096 with a 4-bit k.
constexpr u32 CMP_BLOCK_SYMBOL_UNIT = 4096;
constexpr u32 CMP_BLOCK_MAX_SYMBOLS = 16 * CMP_BLOCK_SYMBOL_UNIT;

// Alphabets. Literal/length: 256 literals, 29 window length codes, and in delta coding 29 more for
// delta lengths.
constexpr u32 CMP_LITERALS = 256;
constexpr u32 CMP_LENGTH_CODES = 29;
constexpr u32 CMP_LITLEN_SYMBOLS_WINDOW = CMP_LITERALS + CMP_LENGTH_CODES;    // 285
constexpr u32 CMP_LITLEN_SYMBOLS_DELTA = CMP_LITERALS + 2 * CMP_LENGTH_CODES; // 314
constexpr u32 CMP_DISTANCE_CODES = 30;   // codes in use; a table may describe 32
constexpr u32 CMP_DISTANCE_SYMBOLS = 32; // size of the distance table and its frequencies
constexpr u32 CMP_DELTA_MAGNITUDE_CODES = 62;
constexpr u32 CMP_DELTA_SYMBOLS = 2 * CMP_DELTA_MAGNITUDE_CODES; // 124: magnitude code * 2 + sign

// Code lengths: at most 31 bits in a stream; the tree builder may go to 48 before limiting.
constexpr u32 MAX_CODE_BITS = 31;
constexpr u32 MAX_POSSIBLE_BITS = 48;
// Entries of a code table's fast lookup, indexed by the next 8 bits.
constexpr u32 HASH_BITS = 8;
constexpr u32 HASH_SIZE = 1 << HASH_BITS;

struct CmpLengthTables {
    u8 extra[CMP_LENGTH_CODES];
    u8 base[CMP_LENGTH_CODES];
    u8 code[CMP_MAX_LENGTH_VALUE + 1]; // length value -> largest code whose base does not exceed it
};

constexpr CmpLengthTables CmpBuildLengthTables() {
    CmpLengthTables t{};
    u32 base = 0;
    for (u32 c = 0; c < CMP_LENGTH_CODES - 1; ++c) {
        u32 extra = c < 8 ? 0 : (c - 4) / 4;
        t.extra[c] = (u8)extra;
        t.base[c] = (u8)base;
        base += 1u << extra;
    }
    // The last code stands alone for the longest length.
    t.extra[CMP_LENGTH_CODES - 1] = 0;
    t.base[CMP_LENGTH_CODES - 1] = CMP_MAX_LENGTH_VALUE;
    for (u32 v = 0, c = 0; v <= CMP_MAX_LENGTH_VALUE; ++v) {
        while (c + 1 < CMP_LENGTH_CODES && t.base[c + 1] <= v) ++c;
        t.code[v] = (u8)c;
    }
    return t;
}

inline constexpr CmpLengthTables s_lengthTables = CmpBuildLengthTables();
inline constexpr const u8 *s_extraBitsLength = s_lengthTables.extra;
inline constexpr const u8 *s_baseLength = s_lengthTables.base;
inline constexpr const u8 *s_codeLength = s_lengthTables.code;

// Distance (magnitude) codes: d < 4 stands for d; above, the code holds the position of the highest
// set bit and the bit below it, and the rest follows as d / 2 - 1 extra bits. Window distances use
// codes 0-29, delta magnitudes 0-61.
struct CmpDistanceTables {
    u8 extra[CMP_DELTA_MAGNITUDE_CODES];
    u32 base[CMP_DELTA_MAGNITUDE_CODES];
};

constexpr CmpDistanceTables CmpBuildDistanceTables() {
    CmpDistanceTables t{};
    for (u32 d = 0; d < CMP_DELTA_MAGNITUDE_CODES; ++d) {
        if (d < 4) {
            t.extra[d] = 0;
            t.base[d] = d;
        } else {
            t.extra[d] = (u8)(d / 2 - 1);
            t.base[d] = (2 + (d & 1)) << (d / 2 - 1);
        }
    }
    return t;
}

inline constexpr CmpDistanceTables s_distanceTables = CmpBuildDistanceTables();
inline constexpr const u8 *s_extraBitsDistance = s_distanceTables.extra;
inline constexpr const u32 *s_baseDistance = s_distanceTables.base;

// Extra bits of each delta code (magnitude code * 2 + sign).
constexpr std::array<u8, CMP_DELTA_SYMBOLS> CmpBuildDeltaExtraBits() {
    std::array<u8, CMP_DELTA_SYMBOLS> t{};
    for (u32 q = 0; q < CMP_DELTA_SYMBOLS; ++q) t[q] = s_distanceTables.extra[q >> 1];
    return t;
}
inline constexpr std::array<u8, CMP_DELTA_SYMBOLS> s_extraBitsDistanceDelta = CmpBuildDeltaExtraBits();

// The code of a distance or delta magnitude x.
inline u32 CmpDistanceCode(u32 x) {
    if (x < 4) return x;
    u32 high = 31 - (u32)__builtin_clz(x);
    return 2 * high + ((x >> (high - 1)) & 1);
}
