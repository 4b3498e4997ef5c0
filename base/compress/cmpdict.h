// Match finders of the compressor: hash chains over the window of the data being compressed, and an
// index of the old version of the data for delta coding.
#pragma once

#include "base/compress/cmpint.h"

constexpr u32 CMP_DICT_SIZE = 32768;       // window dictionary: head and chain entries
constexpr u32 CMP_DICT_HASH_MASK = 0x7FFF; // 15-bit hash of 3 bytes
// Added to positions in the window dictionary, so that a zero entry is never within reach.
constexpr u32 CMP_DICT_BIAS = CMP_DICT_SIZE + 1;
constexpr u32 CMP_DELTA_HASH_SIZE = 262144;
constexpr u32 CMP_DELTA_HASH_MASK = 0x3FFFF; // 18-bit hash of 6 bytes
constexpr u32 CMP_DELTA_HASH_BYTES = 6;

// Candidate limits per position: stop at 255 candidates, or at 63, 127 or 191 once the best match is
// longer than the "good" length (9 for window matches, 12 for delta matches).
constexpr u32 CMP_MAX_CANDIDATES = 255;
constexpr u32 CMP_WINDOW_GOOD_LENGTH = 9;
constexpr u32 CMP_DELTA_GOOD_LENGTH = 12;

struct CmpMatch {
    u32 length;   // 0 = none
    u32 distance; // window: 0-based distance (the copy starts distance + 1 back); delta: old position
};

// Window dictionary over source[0, bytes).
struct CmpWindowDict {
    const u8 *m_source = nullptr;
    u32 m_bytes = 0;
    const u32 *m_byteTable = nullptr; // the hash's word per byte value
    u32 *m_head = nullptr;            // latest position of each hash, plus CMP_DICT_BIAS (0 = none)
    // By position mod CMP_DICT_SIZE: how far back the previous position with the same hash lies, 0 when
    // there is none within reach. Two bytes an entry keep the table small enough to stay in the cache
    // while the search walks it.
    u16 *m_chain = nullptr;
    // The same two links on: how far back the position before the previous one lies (0: none within
    // reach). The search follows the even and the odd candidates of a chain as two separate walks, so
    // that their loads overlap instead of waiting on each other.
    u16 *m_chain2 = nullptr;

    void Init(const u8 *source, u32 bytes);
    void Destroy();
    // Adds position p; positions within the last 3 bytes are never added.
    void Insert(u32 p) {
        if (p + MIN_LENGTH >= m_bytes) return;
        u32 h = Hash(p);
        // Without branches: on data that does not compress, whether the previous position is in reach
        // cannot be predicted.
        u32 back = p + CMP_DICT_BIAS - m_head[h]; // huge for an empty head
        back = back <= CMP_DICT_SIZE ? back : 0;
        // Read before p's entry is written: at 32768 back the previous position has the same slot. With
        // no previous position this reads p's own stale slot, which is not used.
        Link(p, h, back, m_chain[(p - back) & (CMP_DICT_SIZE - 1)]);
    }
    // Adds the positions [from, end) as Insert one by one would. Inside a run of one byte value every
    // position has the hash of the one before, whose links are still in registers: the loop then waits
    // on no load of the tables it has just written.
    void InsertRange(u32 from, u32 end) {
        if (end + MIN_LENGTH > m_bytes) end = m_bytes > MIN_LENGTH ? m_bytes - MIN_LENGTH : 0;
        u32 lastHash = ~0u, lastBack = 0;
        for (u32 p = from; p < end; ++p) {
            u32 h = Hash(p);
            if (h == lastHash) {
                // The previous position is 1 back, and its own link is the one just written.
                lastBack = Link(p, h, 1, lastBack);
                continue;
            }
            u32 back = p + CMP_DICT_BIAS - m_head[h];
            back = back <= CMP_DICT_SIZE ? back : 0;
            lastBack = Link(p, h, back, m_chain[(p - back) & (CMP_DICT_SIZE - 1)]);
            lastHash = h;
        }
    }
    // Longest match at p among the earlier positions added (length 0 when none of 3 bytes or more).
    // When the data left at p cannot hold a match longer than `beat`, none is searched for.
    CmpMatch Find(u32 p, u32 beat = 0) const;

    // Writes p's links, given how far back the previous position with p's hash lies (0: none in reach)
    // and that position's own link; returns p's link.
    u32 Link(u32 p, u32 h, u32 back, u32 previousBack) {
        // Both links present and the second position in reach (previousBack - 1 wraps when it is 0).
        u32 linked = (back != 0) & ((u32)(previousBack - 1) < CMP_DICT_SIZE - back);
        u32 back2 = (back + previousBack) & (0u - linked);
        m_chain[p & (CMP_DICT_SIZE - 1)] = (u16)back;
        m_chain2[p & (CMP_DICT_SIZE - 1)] = (u16)back2;
        m_head[h] = p + CMP_DICT_BIAS;
        return back;
    }

    u32 Hash(u32 p) const {
        const u8 *s = m_source + p;
        return (m_byteTable[s[0]] + m_byteTable[s[1]] + m_byteTable[s[2]]) & CMP_DICT_HASH_MASK;
    }
};

// Index of every old position q with q + 6 < oldBytes, built before encoding.
struct CmpDeltaIndex {
    const u8 *m_old = nullptr;
    u32 m_oldBytes = 0;
    u32 *m_head = nullptr;  // latest old position of each hash, plus 1 (0 = none)
    u32 *m_chain = nullptr; // by old position: the previous entry with the same hash

    void Init(const u8 *old, u32 oldBytes);
    void Destroy();
    // Longest delta match for source[p, bytes) (length 0 when none of 6 bytes or more).
    CmpMatch Find(const u8 *source, u32 bytes, u32 p) const;
};
