#include "base/rtl/crc.h"

#include "base/core/assert.h"
#include "base/rtl/cpu.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CRC_CLMUL 1
#endif

namespace {

// The routines below work on the CRC register: the value between the complement on entry and the one on
// exit. Processing bytes B from register r gives (r x^(8|B|) + B x^32) mod P, in reflected bit order.

// s_crcTable[k][b]: the CRC contribution of byte b followed by k zero bytes, so that eight bytes are
// folded in per step.
struct CrcTables {
    u32 t[8][256];
};

constexpr u32 CrcByteStep(u32 c) {
    for (int i = 0; i < 8; ++i) c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
    return c;
}

constexpr CrcTables CrcBuildTables() {
    CrcTables tables{};
    for (u32 b = 0; b < 256; ++b) tables.t[0][b] = CrcByteStep(b);
    for (u32 b = 0; b < 256; ++b) {
        for (int k = 1; k < 8; ++k) {
            u32 prev = tables.t[k - 1][b];
            tables.t[k][b] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
        }
    }
    return tables;
}

constexpr CrcTables s_crcTables = CrcBuildTables();

// The eight-byte step loads words in memory order.
static_assert(std::endian::native == std::endian::little);

inline u32 CrcStep8(u32 reg, const u8 *p) {
    const auto &t = s_crcTables.t;
    // Little-endian loads: the first byte of the block sits in the low bits.
    u32 lo, hi;
    memcpy(&lo, p, 4);
    memcpy(&hi, p + 4, 4);
    lo ^= reg;
    return t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
           t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
}

u32 CrcTableRoad(u32 reg, const u8 *p, u32 bytes) {
    for (; bytes >= 8; bytes -= 8, p += 8) reg = CrcStep8(reg, p);
    for (; bytes; --bytes, ++p) reg = (reg >> 8) ^ s_crcTables.t[0][(reg ^ *p) & 0xFF];
    return reg;
}

// The portable road for longer data runs three independent streams over consecutive stretches, so that
// their table loads overlap, and joins them by advancing the earlier registers over the later stretches.
constexpr u32 CRC_STREAMS = 3;
constexpr u32 CRC_STRETCH_BYTES = 256;

// s_crcSkip[k][b]: byte k of a register (b) advanced over CRC_STRETCH_BYTES zero bytes. Advancing is
// linear, so the four bytes' contributions combine by XOR.
struct CrcSkipTable {
    u32 t[4][256];
};

constexpr CrcSkipTable CrcBuildSkipTable() {
    u32 bit[32] = {};
    for (u32 i = 0; i < 32; ++i) {
        u32 reg = 1u << i;
        for (u32 n = 0; n < CRC_STRETCH_BYTES; ++n) reg = (reg >> 8) ^ s_crcTables.t[0][reg & 0xFF];
        bit[i] = reg;
    }
    CrcSkipTable skip{};
    for (u32 k = 0; k < 4; ++k) {
        for (u32 b = 0; b < 256; ++b) {
            u32 v = 0;
            for (u32 i = 0; i < 8; ++i) {
                if (b >> i & 1) v ^= bit[8 * k + i];
            }
            skip.t[k][b] = v;
        }
    }
    return skip;
}

constexpr CrcSkipTable s_crcSkip = CrcBuildSkipTable();

inline u32 CrcSkipStretch(u32 reg) {
    const auto &t = s_crcSkip.t;
    return t[0][reg & 0xFF] ^ t[1][(reg >> 8) & 0xFF] ^ t[2][(reg >> 16) & 0xFF] ^ t[3][reg >> 24];
}

u32 CrcPortableRoad(u32 reg, const u8 *p, u32 bytes) {
    static_assert(CRC_STREAMS == 3 && CRC_STRETCH_BYTES % 8 == 0);
    for (; bytes >= CRC_STREAMS * CRC_STRETCH_BYTES; bytes -= CRC_STREAMS * CRC_STRETCH_BYTES) {
        u32 a = reg, b = 0, c = 0;
        for (u32 i = 0; i < CRC_STRETCH_BYTES; i += 8) {
            a = CrcStep8(a, p + i);
            b = CrcStep8(b, p + CRC_STRETCH_BYTES + i);
            c = CrcStep8(c, p + 2 * CRC_STRETCH_BYTES + i);
        }
        reg = CrcSkipStretch(CrcSkipStretch(a) ^ b) ^ c;
        p += CRC_STREAMS * CRC_STRETCH_BYTES;
    }
    return CrcTableRoad(reg, p, bytes);
}

#ifdef CRC_CLMUL

// Carry-less multiplication folds 16-byte chunks forward: a chunk X, taken as two 64-bit halves, times
// x^D equals (modulo P) its first half times x^(D + 32) plus its second half times x^(D - 32), each
// constant a 32-bit remainder in reflected order. The product of two reflected values comes out one bit
// low, hence the shift.
constexpr u32 CrcReflect(u32 v) {
    u32 r = 0;
    for (u32 i = 0; i < 32; ++i) r |= ((v >> i) & 1) << (31 - i);
    return r;
}

constexpr u64 CrcFoldConstant(u32 n) {
    u64 r = 1; // x^n mod P, unreflected, P = 0x104C11DB7
    for (u32 i = 0; i < n; ++i) {
        r <<= 1;
        if (r >> 32) r ^= 0x104C11DB7ull;
    }
    return (u64)CrcReflect((u32)r) << 1;
}

// Constants for folding by 64 and by 16 bytes: the first half's, then the second half's.
constexpr u64 CRC_FOLD_64[2] = {CrcFoldConstant(512 + 32), CrcFoldConstant(512 - 32)};
constexpr u64 CRC_FOLD_16[2] = {CrcFoldConstant(128 + 32), CrcFoldConstant(128 - 32)};

__attribute__((target("pclmul,sse4.1"))) inline __m128i CrcFold(__m128i x, __m128i k, __m128i next) {
    __m128i first = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i second = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

// At least 64 bytes. Four chunks in flight fold over 64 bytes at a time, then into one; the last chunk
// and the bytes after it go through the table, from a zero register (the chunk stands for everything
// before it).
__attribute__((target("pclmul,sse4.1"))) u32 CrcClmulRoad(u32 reg, const u8 *p, u32 bytes) {
    const __m128i by64 = _mm_set_epi64x((i64)CRC_FOLD_64[1], (i64)CRC_FOLD_64[0]);
    const __m128i by16 = _mm_set_epi64x((i64)CRC_FOLD_16[1], (i64)CRC_FOLD_16[0]);
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128((const __m128i *)p), _mm_cvtsi32_si128((int)reg));
    __m128i x1 = _mm_loadu_si128((const __m128i *)(p + 16));
    __m128i x2 = _mm_loadu_si128((const __m128i *)(p + 32));
    __m128i x3 = _mm_loadu_si128((const __m128i *)(p + 48));
    p += 64;
    bytes -= 64;
    for (; bytes >= 64; p += 64, bytes -= 64) {
        x0 = CrcFold(x0, by64, _mm_loadu_si128((const __m128i *)p));
        x1 = CrcFold(x1, by64, _mm_loadu_si128((const __m128i *)(p + 16)));
        x2 = CrcFold(x2, by64, _mm_loadu_si128((const __m128i *)(p + 32)));
        x3 = CrcFold(x3, by64, _mm_loadu_si128((const __m128i *)(p + 48)));
    }
    __m128i x = CrcFold(CrcFold(CrcFold(x0, by16, x1), by16, x2), by16, x3);
    for (; bytes >= 16; p += 16, bytes -= 16) x = CrcFold(x, by16, _mm_loadu_si128((const __m128i *)p));
    u8 last[16];
    _mm_storeu_si128((__m128i *)last, x);
    return CrcTableRoad(CrcTableRoad(0, last, 16), p, bytes);
}

#endif

} // namespace

u32 CrcCompute(u32 crc, const void *data, u32 bytes) {
    ASSERT(data || !bytes);
    const u8 *p = (const u8 *)data;
#ifdef CRC_CLMUL
    if (bytes >= 64 && CpuHas(CPU_FEATURE_PCLMUL)) return ~CrcClmulRoad(~crc, p, bytes);
#endif
    return ~CrcPortableRoad(~crc, p, bytes);
}
