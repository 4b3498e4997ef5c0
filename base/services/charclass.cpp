/*
 * Classifies single UTF-16 units by table lookup, changes ASCII case, and walks or copies raw
 * memory. CharGetRange halves its way through one range table, while CharIsLetter scans another
 * from front to back, so only the first depends on sorted entries. The two string walkers keep
 * their position in the caller's cursor, so repeated calls yield one string after another until
 * null.
 */
#include "base/services/charclass.h"

#include "base/core/assert.h"

#include <cstring>

extern const u8 g_charCjkFlags[CHAR_CJK_LAST - CHAR_CJK_FIRST + 1];

namespace {

struct CharRange {
    wchar first, last;
};

// Entries must ascend without overlap for the binary search, and an entry's position is the index
// callers receive, so inserting one renumbers those after it.
constexpr CharRange CHAR_RANGES[CHAR_RANGE_COUNT] = {
    {0, 31},          {32, 126},        {161, 383},       {913, 1119},      {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

constexpr CharRange LETTER_RANGES[] = {
    {'A', 'Z'},       {'a', 'z'},       {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3131, 0x318E},
    {0xAC00, 0xD7A3}, {0x3105, 0x3129}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x4E00, 0x9FA5},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

} // namespace

int CharGetRange(wchar ch) {
    // The first range whose last character is not below ch.
    u32 lo = 0, hi = CHAR_RANGE_COUNT;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (CHAR_RANGES[mid].last < ch) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // The range found may begin above ch: 127 ends at index 2 (161..383), which does not hold it,
    // so the answer is -1.
    return (lo < CHAR_RANGE_COUNT && CHAR_RANGES[lo].first <= ch) ? (int)lo : -1;
}

bool CharIsLetter(wchar ch) {
    for (const CharRange &range : LETTER_RANGES) {
        if (ch >= range.first && ch <= range.last) return true;
    }
    return false;
}

wchar CharToLowerAscii(wchar ch) {
    return (ch >= 'A' && ch <= 'Z') ? (wchar)(ch + 32) : ch;
}
wchar CharToUpperAscii(wchar ch) {
    return (ch >= 'a' && ch <= 'z') ? (wchar)(ch - 32) : ch;
}

u8 CharGetCjkFlags(wchar ch) {
    if (ch < CHAR_CJK_FIRST || ch > CHAR_CJK_LAST) return 0;
    return g_charCjkFlags[ch - CHAR_CJK_FIRST];
}

const wchar *StrBlockNext(const wchar **cursor, const void *blockEnd) {
    ASSERT(cursor);
    ASSERT(*cursor);
    const wchar *start = *cursor;
    auto end = (const u8 *)blockEnd;
    // Tests the end of the character, so a block of five bytes yields two characters.
    for (const wchar *p = start; (const u8 *)(p + 1) <= end; ++p) {
        if (!*p) {
            *cursor = p + 1;
            return start;
        }
    }
    return nullptr;
}

const char *StrBlockNextChar(const char **cursor, const void *blockEnd) {
    ASSERT(cursor);
    ASSERT(*cursor);
    const char *start = *cursor;
    for (const char *p = start; p < (const char *)blockEnd; ++p) {
        if (!*p) {
            *cursor = p + 1;
            return start;
        }
    }
    return nullptr;
}

void MemCopyDwords(void *dst, const void *src, u32 count) {
    auto d = (u8 *)dst;
    auto s = (const u8 *)src;
    // Copying through memcpy puts no alignment demand on either pointer.
    for (u32 i = 0; i < count; ++i) memcpy(d + 4 * i, s + 4 * i, 4);
}
