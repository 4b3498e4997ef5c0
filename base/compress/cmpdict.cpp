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

} // namespace

void CmpWindowDict::Init(const u8 *source, u32 bytes) {
    ASSERT(bytes < 0x80000000);
    m_source = source;
    m_bytes = bytes;
    // Zero-filled heads are empty: 0 stands for a position never within reach.
    m_head = (u32 *)ALLOCZERO(CMP_DICT_SIZE * sizeof(u32));
    m_chain = (u32 *)ALLOC(CMP_DICT_SIZE * sizeof(u32));
}

void CmpWindowDict::Destroy() {
    FREE(m_head);
    FREE(m_chain);
    m_head = m_chain = nullptr;
}

u32 CmpWindowDict::Hash(u32 p) const {
    const u32 *t = CmpDictByteTable();
    const u8 *s = m_source + p;
    return (t[s[0]] + t[s[1]] + t[s[2]]) & CMP_DICT_HASH_MASK;
}

CmpMatch CmpWindowDict::Find(u32 p) const {
    CmpMatch best = {MIN_LENGTH - 1, 0};
    const u32 n = m_bytes;
    if (p + best.length >= n) return {0, 0};
    const u8 *s = m_source;
    const u32 limit = std::min(n - p, CMP_WINDOW_MAX_LENGTH);
    // Entries are positions plus CMP_DICT_BIAS; a candidate is within reach while p - q <= 32768.
    u32 entry = m_head[Hash(p)];
    for (u32 i = 0; p + CMP_DICT_BIAS - entry <= CMP_DICT_SIZE; ++i) {
        u32 q = entry - CMP_DICT_BIAS;
        entry = m_chain[q & (CMP_DICT_SIZE - 1)];
        if ((i == 63 || i == 127 || i == 191) && best.length > CMP_WINDOW_GOOD_LENGTH) break;
        if (i == CMP_MAX_CANDIDATES) break;
        if (p + best.length >= n) break;
        if (s[q + best.length] != s[p + best.length] || s[q] != s[p] || s[q + 1] != s[p + 1] ||
            s[q + 2] != s[p + 2]) {
            continue;
        }
        u32 length = MIN_LENGTH + MatchLength(s + q + MIN_LENGTH, s + p + MIN_LENGTH, limit - MIN_LENGTH);
        if (length > best.length) {
            best = {length, p - q - 1};
            if (length == CMP_WINDOW_MAX_LENGTH) break;
        }
    }
    if (best.length < MIN_LENGTH) return {0, 0};
    return best;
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
