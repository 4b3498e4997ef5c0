#include "base/compress/cmpdict.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"

#include <algorithm>
#include <cstring>

namespace {

// The compressor hashes with the byte table of HashBytes: summing three (or six) of its words gives a
// well-spread hash of the bytes.
const u32 *CmpDictByteTable() {
    return HashGetByteTable();
}

// Length of the common run of a and b, up to limit bytes.
inline u32 MatchLength(const u8 *a, const u8 *b, u32 limit) {
    u32 n = 0;
    while (n + 8 <= limit) {
        u64 x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y) return n + (u32)(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// A little-endian load of the word at p.
inline u16 Load16(const u8 *p) {
    u16 v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline u32 Load32(const u8 *p) {
    u32 v;
    memcpy(&v, p, sizeof(v));
    return v;
}

} // namespace

void CmpWindowDict::Init(const u8 *source, u32 bytes) {
    ASSERT(bytes < 0x80000000);
    m_source = source;
    m_bytes = bytes;
    m_byteTable = CmpDictByteTable();
    // Zero-filled heads are empty: 0 stands for a position never within reach.
    m_head = (u32 *)ALLOCZERO(CMP_DICT_SIZE * sizeof(u32));
    m_chain = (u16 *)ALLOC(CMP_DICT_SIZE * sizeof(u16));
    m_chain2 = (u16 *)ALLOC(CMP_DICT_SIZE * sizeof(u16));
}

void CmpWindowDict::Destroy() {
    FREE(m_head);
    FREE(m_chain);
    FREE(m_chain2);
    m_head = nullptr;
    m_chain = nullptr;
    m_chain2 = nullptr;
}

CmpMatch CmpWindowDict::Find(u32 p, u32 beat) const {
    const u32 n = m_bytes;
    if (p + MIN_LENGTH - 1 >= n) return {0, 0};
    const u8 *sp = m_source + p;
    const u32 limit = std::min(n - p, CMP_WINDOW_MAX_LENGTH);
    // No match here can be longer than `beat`: the result would not be used.
    if (limit <= beat) return {0, 0};
    // Entries are positions plus CMP_DICT_BIAS; a candidate is within reach while p - q <= 32768.
    const u32 entry = m_head[Hash(p)];
    if (p + CMP_DICT_BIAS - entry > CMP_DICT_SIZE) return {0, 0};
    // The first three bytes at p; four bytes are always readable at a candidate, which lies before p.
    const u32 first = sp[0] | (u32)sp[1] << 8 | (u32)sp[2] << 16;
    u32 best = MIN_LENGTH - 1, bestDistance = 0;
    // Only a candidate that agrees up to the byte at the best length can beat it: the two bytes ending
    // there reject most others with one compare, before the first three bytes are compared.
    u16 bestEnd = Load16(sp + best - 1);
    // Examines candidate q; true when nothing can beat the best any more (the longest match, or one that
    // reaches the end of the data).
    auto examine = [&](u32 q) {
        const u8 *sq = m_source + q;
        if (Load16(sq + best - 1) != bestEnd || (Load32(sq) & 0xFFFFFF) != first) return false;
        u32 length = MIN_LENGTH + MatchLength(sq + MIN_LENGTH, sp + MIN_LENGTH, limit - MIN_LENGTH);
        if (length <= best) return false;
        best = length;
        bestDistance = p - q - 1;
        if (length == CMP_WINDOW_MAX_LENGTH || p + best >= n) return true;
        bestEnd = Load16(sp + best - 1);
        return false;
    };
    // Candidates are counted from 0; the limits apply before candidate 63, 127, 191 (once the best is
    // longer than the good length) and 255, so they are checked only at those counts. True when the
    // next candidate is not to be examined.
    u32 i = 0, nextCheck = 63;
    auto limitReached = [&] {
        if (++i != nextCheck) return false;
        if (i == CMP_MAX_CANDIDATES || best > CMP_WINDOW_GOOD_LENGTH) return true;
        nextCheck += 64;
        return false;
    };
    // Candidate a is an even one of the chain, b the odd one after it; each walk steps two links.
    u32 a = entry - CMP_DICT_BIAS;
    // A link of `back` from a position d before p leads to a candidate in reach when 0 < back and
    // d + back <= 32768: one compare, as back - 1 wraps for 0.
    auto inReach = [p](u32 q, u32 back) { return (u32)(back - 1) < CMP_DICT_SIZE - (p - q); };
    u32 back = m_chain[a & (CMP_DICT_SIZE - 1)];
    bool hasB = inReach(a, back);
    u32 b = a - back;
    for (;;) {
        const u32 skipA = m_chain2[a & (CMP_DICT_SIZE - 1)];
        const u32 skipB = m_chain2[b & (CMP_DICT_SIZE - 1)];
        if (examine(a) || !hasB || limitReached() || examine(b)) break;
        if (!inReach(a, skipA)) break;
        a -= skipA;
        if (limitReached()) break;
        hasB = inReach(b, skipB);
        b -= skipB;
    }
    if (best < MIN_LENGTH) return {0, 0};
    return {best, bestDistance};
}

void CmpDeltaIndex::Init(const u8 *old, u32 oldBytes) {
    ASSERT(oldBytes < 0x7FFFFFFF);
    m_old = old;
    m_oldBytes = oldBytes;
    // Entries are positions plus 1; zero-filled heads are empty.
    m_head = (u32 *)ALLOCZERO(CMP_DELTA_HASH_SIZE * sizeof(u32));
    m_chain = (u32 *)ALLOC(std::max(oldBytes, 1u) * sizeof(u32));
    const u32 *t = CmpDictByteTable();
    for (u32 q = 0; q + CMP_DELTA_HASH_BYTES < oldBytes; ++q) {
        const u8 *b = old + q;
        u32 h = (t[b[0]] + t[b[1]] + t[b[2]] + t[b[3]] + t[b[4]] + t[b[5]]) & CMP_DELTA_HASH_MASK;
        m_chain[q] = m_head[h];
        m_head[h] = q + 1;
    }
}

void CmpDeltaIndex::Destroy() {
    FREE(m_head);
    FREE(m_chain);
    m_head = m_chain = nullptr;
}

CmpMatch CmpDeltaIndex::Find(const u8 *source, u32 n, u32 p) const {
    CmpMatch best = {MIN_DELTA_LENGTH - 1, 0};
    if (p + best.length >= n) return {0, 0};
    const u32 *t = CmpDictByteTable();
    const u8 *s = source + p;
    u32 h = (t[s[0]] + t[s[1]] + t[s[2]] + t[s[3]] + t[s[4]] + t[s[5]]) & CMP_DELTA_HASH_MASK;
    const u32 end = std::min(m_oldBytes, n);
    const u8 *old = m_old;
    for (u32 i = 0, entry = m_head[h]; entry; ++i, entry = m_chain[entry - 1]) {
        u32 q = entry - 1;
        if ((i == 63 || i == 127 || i == 191) && best.length > CMP_DELTA_GOOD_LENGTH) break;
        if (i == CMP_MAX_CANDIDATES) break;
        if (p + best.length >= n) break;
        const u8 *o = old + q;
        if (q + best.length >= end || o[best.length] != s[best.length]) continue;
        if (memcmp(o, s, MIN_DELTA_LENGTH) != 0) continue;
        u32 limit = std::min({m_oldBytes - q, n - p, CMP_DELTA_MAX_LENGTH});
        u32 length = MIN_DELTA_LENGTH +
                     MatchLength(o + MIN_DELTA_LENGTH, s + MIN_DELTA_LENGTH, limit - MIN_DELTA_LENGTH);
        if (length > best.length) {
            best = {length, q};
            if (length == CMP_DELTA_MAX_LENGTH) break;
        }
    }
    if (best.length < MIN_DELTA_LENGTH) return {0, 0};
    return best;
}
