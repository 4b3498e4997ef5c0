#include "base/compress/cmpdict.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeheap.h"

#include <algorithm>
#include <cstring>

namespace {

// The byte table of the hash module's HashBytes, which the compressor hashes with: summing three (or
// six) of its words gives a well-spread hash of the bytes.
// TODO: take it from HashGetByteTable() once the hash module is part of the tree.
const u32 s_byteTable[256] = {
    0x704AD9C1, 0xD3129D41, 0x1BC0671D, 0xC208F885, 0x0B1D1BB8, 0x4B38C92A, 0x8854E7AF, 0x860E2473,
    0x44DD5026, 0xA9E86E25, 0x9C06499A, 0xF67A4CC7, 0xD3556DBA, 0x73FBE5E9, 0x4D44AC75, 0xB384966C,
    0x4BC93CB7, 0x6A4F6DC5, 0xC4AD34CB, 0xEA66FB1D, 0x82756C9E, 0xDDB494A8, 0x35F9C499, 0x4AC93EA6,
    0xBDBA063D, 0xD8699723, 0xF451A656, 0xAAF2941A, 0xEFF6720C, 0xCC09E03D, 0x9CAB511E, 0x9915D9B1,
    0x703AEB1F, 0x079A7AA0, 0xB4738FD7, 0x6C14CD86, 0x45CFC6E7, 0xD86B09A6, 0xCC38DDD0, 0x8D96BE83,
    0x94B04E3F, 0xBF2370A9, 0x573AEB49, 0xDB4DD246, 0x4BC0F198, 0x41E9FF98, 0x317641C8, 0x2CF3A0C8,
    0x4816532C, 0x201B1C61, 0x58639666, 0x181E8467, 0x2A5B84BC, 0xAF72BA64, 0x3A72FBD1, 0x96D94DCE,
    0xB5CA474D, 0x11B63204, 0xC4176399, 0xD927B7D5, 0xEB42E1CC, 0x4E890F2A, 0x4990CC35, 0x418AE710,
    0x139C9742, 0x2280F35B, 0x21BDF987, 0xD5BCEA3B, 0xB6B263EE, 0xEFFA5D3B, 0xA70DA15C, 0x6ED15262,
    0x5E1BDD81, 0x8CFD380D, 0x7D671B82, 0x211531C0, 0x33976657, 0x9A50FFF2, 0x7F82FB88, 0x4DC4752A,
    0xB4E83207, 0x78EE254A, 0x03D7800C, 0x5CD910F8, 0x2EC44A8E, 0x790FAB71, 0x367DD1BC, 0x5B69FB57,
    0xDC163867, 0x545D58CD, 0x48CFDFFA, 0xC20B8310, 0xE4697EF9, 0x32DFF804, 0x1C728A6D, 0x69F0B508,
    0xEA91B4D6, 0xA7D96CE8, 0x792FF7A9, 0xC76EA44B, 0xA7FA2917, 0xDE6B6EF1, 0x38B82972, 0xDB20C683,
    0x39A861E1, 0xEC8FA671, 0x989C3067, 0x0582A96A, 0x17C89DC6, 0x6294C43A, 0x1EB3BD71, 0x81A5FC4E,
    0x0673E704, 0x3DFEB498, 0x5801B408, 0x4B5E8FBB, 0x7F9389BB, 0xDF628304, 0x75AE93D9, 0xBE642B09,
    0xDE1F5786, 0x05BAA429, 0xB8FB3526, 0x4E06E5DE, 0x274BC02C, 0xD3518EEF, 0x0562C28F, 0x2A3DBD89,
    0x7D902CDE, 0xBB8AA4EB, 0x7616AD9E, 0x953E1361, 0x2B81BF9E, 0x2DD6FBC5, 0x850CF095, 0x155D3F8C,
    0x0935FDC9, 0x769FD138, 0xD29A30E3, 0x2611A567, 0x993F3DC6, 0x868B2A43, 0x8479A0AC, 0x99C392B7,
    0x8D7EFA87, 0xA39674D7, 0xE9B02773, 0xC13C89BE, 0x289449A6, 0x4D86E090, 0x868450CE, 0x482893A0,
    0xE34886F9, 0xEF126A59, 0x34AD664D, 0x7E65AF48, 0x34571BBB, 0xA8EC527D, 0x8A1DD60B, 0x8C9C863D,
    0x8FEB1E53, 0x6C9A0929, 0x6950B829, 0x6D0A2F5A, 0xE348B943, 0xC4F3B47B, 0xDDC925A4, 0xB93C7EC1,
    0xA6A759DC, 0xAD14C942, 0x09DA3B78, 0x04971FEB, 0x467491FE, 0x5EA69D50, 0xC952C531, 0x2A6517A1,
    0x9E4F6EE0, 0xF92BA85B, 0xB366A264, 0xF87838CC, 0x2C4E7A10, 0x4B42D39F, 0x9886BD3E, 0xAF871B6C,
    0x11C8F874, 0x76E4DE09, 0x4137BF4C, 0x634622EE, 0x3B17418E, 0x763F9523, 0x6C20C5D3, 0x32269B0D,
    0x7D1E6706, 0x71D66A0D, 0xF63C0560, 0x3E7B5AEE, 0x1FF582B0, 0x13120363, 0x750CB700, 0x1CB11F0E,
    0x26B9D038, 0x7D7F432F, 0xFC12885A, 0xFE0095B8, 0x96A01D8C, 0xA67C70A7, 0xE61D3F20, 0xE1317750,
    0xFF02567D, 0xCCB49501, 0x50548973, 0xE598C23E, 0x379D12F8, 0x886D37B9, 0xD6F9A2D2, 0xC3192AF2,
    0x538B233E, 0x06669E79, 0x1C032F72, 0x90C71005, 0x2011A54D, 0x1E9D2CB0, 0xE6C4CF1F, 0x08F7EC17,
    0xB80ACD7C, 0x4D45FC89, 0x8D9C33A5, 0x61B77851, 0x19B257F6, 0xBFE00225, 0xF6E2ABC3, 0x00CC2470,
    0xE3AE404A, 0x4AFAA918, 0x887ABE08, 0x92009E85, 0x1E760EE7, 0xE716B9F9, 0xD9564BE2, 0xC4568D35,
    0x38696FE3, 0x5306B6FF, 0xF98E2384, 0xAFD81DC4, 0x8285696E, 0xF8DB99F6, 0xB98D92A0, 0xBC6AB308,
    0x6E7D5905, 0x78A3F030, 0x1F0A5705, 0x25C7A6BC, 0xA1462F8B, 0x7A23B065, 0xB2E36D8A, 0x6D125DC9,
};

const u32 *CmpDictByteTable() {
    return s_byteTable;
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
