// Keyword table: a fixed set of keywords mapped to values, looked up ignoring the case of A-Z, either as
// a whole word or as the keyword at the start of a text. Open addressing with linear probing; the hash
// covers only as many characters as the shortest keyword has, so a text can be hashed before its
// keyword's length is known.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct CTokenPair {
    const wchar *keyword; // non-empty; must outlive the table
    i32 value;
};

class CTokenTable {
public:
    struct Slot {
        const wchar *keyword; // null: empty slot
        i32 value;
        u32 hash;
        u32 keywordLength;
    };

    // Builds the table from count (> 0) pairs.
    void Init(u32 count, const CTokenPair *pairs);
    // Whether the whole text equals a keyword; *value gets its value, or -1.
    bool Find(const wchar *text, i32 *value) const;
    // Whether the text at *cursor starts with a keyword: the first on the probe path that does. On a
    // match the cursor moves past the keyword; otherwise it stays and *value is -1.
    bool MatchPrefix(const wchar **cursor, i32 *value) const;

    u32 GetSlotCount() const { return m_slots.Count(); }
    u32 GetHashLength() const { return m_hashLength; }

private:
    TArray<Slot> m_slots;
    u32 m_hashLength = 0; // characters hashed: the length of the shortest keyword
    u32 m_slotMask = 0;   // slot count - 1; at least half the slots stay empty
};
