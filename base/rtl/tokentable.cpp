/*
 * Builds a linear-probing table from keyword pairs and searches it for whole words or prefixes.
 * Init must run first, since it sets the hash length and mask that both lookups use to retrace the
 * insertion path. An empty slot ends a search.
 */
#include "base/rtl/tokentable.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"

void CTokenTable::Init(u32 count, const CTokenPair *pairs) {
    ASSERT(count);
    ASSERT(pairs);
    m_hashLength = STR_UNBOUNDED;
    for (u32 i = 0; i < count; ++i) {
        ASSERT(pairs[i].keyword);
        u32 length = StrLen(pairs[i].keyword);
        if (length < m_hashLength) m_hashLength = length;
    }
    ASSERT(m_hashLength);

    // Five pairs need at least 10 slots and get 16. The power of two lets a mask replace the
    // modulo, and the empty half guarantees that probing stops.
    u32 slotCount = 1;
    while (slotCount < 2 * count) slotCount <<= 1;
    m_slotMask = slotCount - 1;
    m_slots.Clear();
    m_slots.SetCount(slotCount);
    m_slots.ZeroRange(0, slotCount);

    for (u32 i = 0; i < count; ++i) {
        u32 hash = StrHashI(pairs[i].keyword, m_hashLength);
        u32 slot = hash & m_slotMask;
        while (m_slots[slot].keyword) slot = (slot + 1) & m_slotMask;
        m_slots[slot] = {pairs[i].keyword, pairs[i].value, hash, StrLen(pairs[i].keyword)};
    }
}

bool CTokenTable::Find(const wchar *text, i32 *value) const {
    ASSERT(text);
    ASSERT(value);
    ASSERT(m_slotMask);
    u32 hash = StrHashI(text, m_hashLength);
    for (u32 slot = hash & m_slotMask; m_slots[slot].keyword; slot = (slot + 1) & m_slotMask) {
        const Slot &entry = m_slots[slot];
        // Comparing the stored hash first avoids most string comparisons.
        if (entry.hash == hash && !StrCmpI(text, entry.keyword)) {
            *value = entry.value;
            return true;
        }
    }
    *value = -1;
    return false;
}

bool CTokenTable::MatchPrefix(const wchar **cursor, i32 *value) const {
    ASSERT(cursor);
    ASSERT(*cursor);
    ASSERT(value);
    ASSERT(m_slotMask);
    const wchar *text = *cursor;
    u32 hash = StrHashI(text, m_hashLength);
    for (u32 slot = hash & m_slotMask; m_slots[slot].keyword; slot = (slot + 1) & m_slotMask) {
        const Slot &entry = m_slots[slot];
        // Only the keyword's own length is compared, so more text may follow. Given "in" and
        // "int", both hash on two characters, and the pair listed first wins for the text "int".
        if (entry.hash == hash && !StrCmpI(text, entry.keyword, entry.keywordLength)) {
            *cursor = text + entry.keywordLength;
            *value = entry.value;
            return true;
        }
    }
    *value = -1;
    return false;
}
