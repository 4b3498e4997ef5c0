/*
 * Turns a byte stream into an SHA-1 or SHA-256 digest, one 64-byte block at a time. Init loads the
 * starting words, Update sends whole blocks to a transform and keeps the remainder in the state,
 * and Final pads, transforms what is left and writes the digest. Both algorithms share the state
 * layout, Update and Finish, and differ in their starting words, transform and digest byte order,
 * so a state must stay with the algorithm that initialised it. Final leaves the padded state
 * behind, and a new message needs Init again. The transform is chosen at each call, either
 * portable code or the processor's SHA instructions, with equal results.
 */
#include "base/crypt/cryptsha.h"

#include "base/core/assert.h"
#include "base/rtl/cpu.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CRYPT_SHA_NI 1
#endif

namespace {

// Reads single bytes, so p needs no alignment and the host's byte order does not matter.
u32 LoadBig(const u8 *p) {
    return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3];
}

void StoreBig(u8 *p, u32 v) {
    p[0] = (u8)(v >> 24);
    p[1] = (u8)(v >> 16);
    p[2] = (u8)(v >> 8);
    p[3] = (u8)v;
}

void StoreLittle(u8 *p, u32 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

// Transforms the chaining state over whole 64-byte blocks.
using BlocksFn = void (*)(u32 *h, const u8 *data, u32 blocks);

// One SHA-1 round; the schedule is kept as a ring of 16 words.
#define SHA1_ROUND(f, k)                                                                                     \
    do {                                                                                                     \
        u32 wt;                                                                                              \
        if (t < 16) {                                                                                        \
            wt = w[t];                                                                                       \
        } else {                                                                                             \
            wt = std::rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);             \
            w[t & 15] = wt;                                                                                  \
        }                                                                                                    \
        u32 temp = std::rotl(a, 5) + (f) + e + (k) + wt;                                                     \
        e = d;                                                                                               \
        d = c;                                                                                               \
        c = std::rotl(b, 30);                                                                                \
        b = a;                                                                                               \
        a = temp;                                                                                            \
    } while (0)

// The ring holds the last 16 schedule words. At t = 16 the new word comes from w[13], w[8], w[2]
// and w[0], which are the words 3, 8, 14 and 16 back, and replaces w[0], the oldest and no longer
// needed.
void Sha1Block(u32 *h, const u8 *block) {
    u32 w[16];
    for (u32 t = 0; t < 16; ++t) w[t] = LoadBig(block + 4 * t);
    u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // Declared outside the loops because the round number runs on through all four, and SHA1_ROUND
    // reads it by name.
    u32 t = 0;
    // Bitwise choice with one operation fewer than the usual form: where a bit of b is 1 the
    // result is c's bit, where it is 0 it is d's.
    for (; t < 20; ++t) SHA1_ROUND(d ^ (b & (c ^ d)), 0x5A827999);
    for (; t < 40; ++t) SHA1_ROUND(b ^ c ^ d, 0x6ED9EBA1);
    // Bitwise majority of b, c and d.
    for (; t < 60; ++t) SHA1_ROUND((b & c) | (d & (b | c)), 0x8F1BBCDC);
    for (; t < 80; ++t) SHA1_ROUND(b ^ c ^ d, 0xCA62C1D6);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#undef SHA1_ROUND

constexpr u32 SHA256_K[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

void Sha256Block(u32 *h, const u8 *block) {
    u32 w[64];
    for (u32 t = 0; t < 16; ++t) w[t] = LoadBig(block + 4 * t);
    // Unlike the SHA-1 ring, the schedule is expanded in full before the rounds start.
    for (u32 t = 16; t < 64; ++t) {
        u32 s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        u32 s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (u32 t = 0; t < 64; ++t) {
        u32 s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        u32 ch = (e & f) ^ (~e & g);
        u32 t1 = hh + s1 + ch + SHA256_K[t] + w[t];
        u32 s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        u32 maj = (a & b) ^ (a & c) ^ (b & c);
        u32 t2 = s0 + maj;
        hh = g;
        g = f;
        f = e;
        // Must come before d is overwritten by c in the next statement, since it needs the old d.
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

// Blocks must go in order, as each starts from the state the one before left in h. A count of 0
// leaves h alone.
void Sha1Blocks(u32 *h, const u8 *data, u32 blocks) {
    for (; blocks; --blocks, data += 64) Sha1Block(h, data);
}

void Sha256Blocks(u32 *h, const u8 *data, u32 blocks) {
    for (; blocks; --blocks, data += 64) Sha256Block(h, data);
}

#ifdef CRYPT_SHA_NI

// The processor's SHA instructions. Message words are kept four to a register, the first word in the
// highest lane for SHA-1 and in the lowest for SHA-256, as the instructions expect.

__attribute__((target("sha,sse4.1"))) void Sha1BlocksNi(u32 *h, const u8 *data, u32 blocks) {
    // Reverses all 16 bytes: big-endian words, the first in the highest lane.
    const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607, 0x08090A0B0C0D0E0F);
    // Shuffle 0x1B reverses the four lanes, so that A, loaded from h[0] into the lowest lane, ends
    // in the highest.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)h), 0x1B);
    __m128i e = _mm_set_epi32((int)h[4], 0, 0, 0);
    for (; blocks; --blocks, data += 64) {
        const __m128i abcdSaved = abcd, eSaved = e;
        __m128i w[4]; // the last four groups of four message words
        // The state before the latest group of four rounds. Four rounds on, E is that older A
        // rotated left by 30, which the sha1nexte instruction works out from this register.
        __m128i abcdPrev = abcd;
        // E plus the group's message words, for the next four rounds.
        __m128i ew;
#pragma GCC unroll 20
        for (int i = 0; i < 20; ++i) {
            __m128i group;
            if (i < 4) {
                group = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(data + 16 * i)), byteOrder);
            } else {
                // In group 4 the ring holds words 0 to 15. The first instruction combines the
                // words 16 and 14 back, the XOR brings in those 8 back, and the last one adds
                // those 3 back and rotates by 1. It also handles the fourth new word, which
                // depends on the first new one.
                group = _mm_sha1msg1_epu32(w[i & 3], w[(i + 1) & 3]);
                group = _mm_xor_si128(group, w[(i + 2) & 3]);
                group = _mm_sha1msg2_epu32(group, w[(i + 3) & 3]);
            }
            w[i & 3] = group;
            // The first group has no earlier rounds to derive E from, so the E of the chaining
            // state is added directly.
            ew = i == 0 ? _mm_add_epi32(e, group) : _mm_sha1nexte_epu32(abcdPrev, group);
            abcdPrev = abcd;
            // Twenty groups of four rounds make 80, and every five groups change the round
            // function and constant. The instruction takes that choice as an immediate operand,
            // which has to be a compile-time constant, hence the switch.
            switch (i / 5) {
            case 0: abcd = _mm_sha1rnds4_epu32(abcd, ew, 0); break;
            case 1: abcd = _mm_sha1rnds4_epu32(abcd, ew, 1); break;
            case 2: abcd = _mm_sha1rnds4_epu32(abcd, ew, 2); break;
            default: abcd = _mm_sha1rnds4_epu32(abcd, ew, 3); break;
            }
        }
        // Derives the final E from the A of four rounds ago and adds the saved E in the same step.
        e = _mm_sha1nexte_epu32(abcdPrev, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128((__m128i *)h, _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = (u32)_mm_extract_epi32(e, 3);
}

__attribute__((target("sha,sse4.1"))) void Sha256BlocksNi(u32 *h, const u8 *data, u32 blocks) {
    // Swaps the bytes of each word: big-endian words, the first in the lowest lane.
    const __m128i byteOrder = _mm_set_epi64x(0x0C0D0E0F08090A0B, 0x0405060700010203);
    // The instructions keep the state as (A, B, E, F) and (C, D, G, H), A and C in the highest lanes.
    __m128i abcd = _mm_loadu_si128((const __m128i *)h);       // A in the lowest lane
    __m128i efgh = _mm_loadu_si128((const __m128i *)(h + 4)); // E in the lowest lane
    // From the lowest lane up, badc holds B, A, D, C and hgfe holds H, G, F, E. Joining the upper
    // half of hgfe with the lower half of badc gives F, E, B, A; the blend gives H, G, D, C.
    __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
    __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);
    for (; blocks; --blocks, data += 64) {
        const __m128i abefSaved = abef, cdghSaved = cdgh;
        __m128i w[4]; // the last four groups of four message words
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            __m128i group;
            if (i < 4) {
                group = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(data + 16 * i)), byteOrder);
            } else {
                group = _mm_sha256msg1_epu32(w[i & 3], w[(i + 1) & 3]);
                // The shift by one word across two groups picks the words 7 back: for new words 16
                // to 19 these are words 9 to 12. The instruction after it adds the part that
                // depends on the words 2 back.
                group = _mm_add_epi32(group, _mm_alignr_epi8(w[(i + 3) & 3], w[(i + 2) & 3], 4));
                group = _mm_sha256msg2_epu32(group, w[(i + 3) & 3]);
            }
            w[i & 3] = group;
            __m128i wk = _mm_add_epi32(group, _mm_loadu_si128((const __m128i *)(SHA256_K + 4 * i)));
            // Each instruction does two rounds; the old (A, B, E, F) becomes the new (C, D, G, H).
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            // The rounds instruction reads just the two low lanes of its last operand, so the
            // upper two sums are moved down for the second pair of rounds.
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }
    // Back to A..D and E..H, A and E in the lowest lanes.
    __m128i abLow = _mm_shuffle_epi32(abef, 0x1B);  // A B E F from the lowest lane up
    __m128i cdHigh = _mm_shuffle_epi32(cdgh, 0xB1); // G H C D
    _mm_storeu_si128((__m128i *)h, _mm_blend_epi16(abLow, cdHigh, 0xF0));
    _mm_storeu_si128((__m128i *)(h + 4), _mm_alignr_epi8(cdHigh, abLow, 8));
}

#endif

// The road for this processor: its SHA instructions when it has them.
BlocksFn Sha1Road() {
#ifdef CRYPT_SHA_NI
    // The target attribute lets the compiler use these instructions whatever the build flags, so
    // calling that function without this check could fault on an older processor.
    if (CpuHas(CPU_FEATURE_SHA)) return Sha1BlocksNi;
#endif
    return Sha1Blocks;
}

BlocksFn Sha256Road() {
#ifdef CRYPT_SHA_NI
    if (CpuHas(CPU_FEATURE_SHA)) return Sha256BlocksNi;
#endif
    return Sha256Blocks;
}

void Update(CryptShaState *state, u32 bytes, const void *data, BlocksFn blocksFn) {
    ASSERT(state);
    ASSERTMSG(data || !bytes, "buffer || !bytes");
    if (!bytes) return;
    auto src = (const u8 *)data;
    // The fill of the partial block is not stored but follows from the bit count, so it has to be
    // read before the count is raised.
    u32 used = (u32)(state->bitCount / 8) % 64;
    state->bitCount += (u64)bytes * 8;
    if (used) {
        // With 60 bytes held and 10 arriving, 4 complete the block, which is transformed, and the
        // other 6 start the next one.
        u32 take = 64 - used < bytes ? 64 - used : bytes;
        memcpy(state->block + used, src, take);
        src += take;
        bytes -= take;
        if (used + take < 64) return;
        blocksFn(state->h, state->block, 1);
    }
    if (bytes >= 64) {
        // Whole blocks are transformed straight from the caller's memory. Of 200 bytes, 3 blocks
        // take 192 and 8 are kept.
        blocksFn(state->h, src, bytes / 64);
        src += bytes & ~63u;
        bytes &= 63;
    }
    if (bytes) memcpy(state->block, src, bytes);
}

// Appends 0x80, zero-fills to 56 bytes of a block (one more block when fewer than 9 bytes remain) and
// stores the bit count big-endian in the last 8 bytes.
void Finish(CryptShaState *state, BlocksFn blocksFn) {
    u32 used = (u32)(state->bitCount / 8) % 64;
    // Update never leaves a full block, so used is at most 63 and there is room for this byte.
    // With 55 bytes held the padding fits in this block; with 56 it takes a second one.
    state->block[used++] = 0x80;
    if (used > 56) {
        memset(state->block + used, 0, 64 - used);
        blocksFn(state->h, state->block, 1);
        used = 0;
    }
    memset(state->block + used, 0, 56 - used);
    StoreBig(state->block + 56, (u32)(state->bitCount >> 32));
    StoreBig(state->block + 60, (u32)state->bitCount);
    blocksFn(state->h, state->block, 1);
}

} // namespace

void CryptSha1Init(CryptShaState *state) {
    ASSERT(state);
    static constexpr u32 init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // Clears the bit count as well, which makes the partial block empty; for SHA-1 the last three
    // state words simply stay 0.
    memset(state, 0, sizeof(*state));
    memcpy(state->h, init, sizeof(init));
}

void CryptSha1Update(CryptShaState *state, u32 bytes, const void *data) {
    Update(state, bytes, data, Sha1Road());
}

void CryptSha1Final(CryptShaState *state, void *digest) {
    ASSERT(state);
    ASSERT(digest);
    Finish(state, Sha1Road());
    for (u32 i = 0; i < 5; ++i) StoreLittle((u8 *)digest + 4 * i, state->h[i]);
}

void CryptSha256Init(CryptShaState *state) {
    ASSERT(state);
    static constexpr u32 init[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                    0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
    memset(state, 0, sizeof(*state));
    memcpy(state->h, init, sizeof(init));
}

void CryptSha256Update(CryptShaState *state, u32 bytes, const void *data) {
    Update(state, bytes, data, Sha256Road());
}

void CryptSha256Final(CryptShaState *state, void *digest) {
    ASSERT(state);
    ASSERT(digest);
    Finish(state, Sha256Road());
    for (u32 i = 0; i < 8; ++i) StoreBig((u8 *)digest + 4 * i, state->h[i]);
}
