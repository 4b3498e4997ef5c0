#include "base/crypt/cryptsha.h"

#include "base/core/assert.h"

#include <bit>
#include <cstring>

namespace {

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

using BlockFn = void (*)(u32 *h, const u8 *block);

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

void Sha1Block(u32 *h, const u8 *block) {
    u32 w[16];
    for (u32 t = 0; t < 16; ++t) w[t] = LoadBig(block + 4 * t);
    u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    u32 t = 0;
    for (; t < 20; ++t) SHA1_ROUND(d ^ (b & (c ^ d)), 0x5A827999);
    for (; t < 40; ++t) SHA1_ROUND(b ^ c ^ d, 0x6ED9EBA1);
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

void Update(CryptShaState *state, u32 bytes, const void *data, BlockFn blockFn) {
    ASSERT(state);
    ASSERTMSG(data || !bytes, "buffer || !bytes");
    if (!bytes) return;
    auto src = (const u8 *)data;
    u32 used = (u32)(state->bitCount / 8) % 64;
    state->bitCount += (u64)bytes * 8;
    if (used) {
        u32 take = 64 - used < bytes ? 64 - used : bytes;
        memcpy(state->block + used, src, take);
        src += take;
        bytes -= take;
        if (used + take < 64) return;
        blockFn(state->h, state->block);
    }
    for (; bytes >= 64; src += 64, bytes -= 64) blockFn(state->h, src);
    if (bytes) memcpy(state->block, src, bytes);
}

// Appends 0x80, zero-fills to 56 bytes of a block (one more block when fewer than 9 bytes remain) and
// stores the bit count big-endian in the last 8 bytes.
void Finish(CryptShaState *state, BlockFn blockFn) {
    u32 used = (u32)(state->bitCount / 8) % 64;
    state->block[used++] = 0x80;
    if (used > 56) {
        memset(state->block + used, 0, 64 - used);
        blockFn(state->h, state->block);
        used = 0;
    }
    memset(state->block + used, 0, 56 - used);
    StoreBig(state->block + 56, (u32)(state->bitCount >> 32));
    StoreBig(state->block + 60, (u32)state->bitCount);
    blockFn(state->h, state->block);
}

} // namespace

void CryptSha1Init(CryptShaState *state) {
    ASSERT(state);
    static constexpr u32 init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    memset(state, 0, sizeof(*state));
    memcpy(state->h, init, sizeof(init));
}

void CryptSha1Update(CryptShaState *state, u32 bytes, const void *data) {
    Update(state, bytes, data, Sha1Block);
}

void CryptSha1Final(CryptShaState *state, void *digest) {
    ASSERT(state);
    ASSERT(digest);
    Finish(state, Sha1Block);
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
    Update(state, bytes, data, Sha256Block);
}

void CryptSha256Final(CryptShaState *state, void *digest) {
    ASSERT(state);
    ASSERT(digest);
    Finish(state, Sha256Block);
    for (u32 i = 0; i < 8; ++i) StoreBig((u8 *)digest + 4 * i, state->h[i]);
}
