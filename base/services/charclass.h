// Character classes of UTF-16 text (name and chat rules, edit controls), ASCII-only case conversion,
// the property flags of CJK ideographs, and walking blocks of consecutive zero-terminated strings.
#pragma once

#include "base/core/types.h"

constexpr u32 CHAR_RANGE_COUNT = 17;

// Index 0..16 of the fixed Unicode range holding the character, or -1.
int CharGetRange(wchar ch);
// The same ranges under the name the chat rules use for them.
inline int CharGetBlock(wchar ch) {
    return CharGetRange(ch);
}
// A letter for names: Latin, Greek and Cyrillic letters, Hangul, Bopomofo, kana, CJK ideographs and
// full-width Latin letters.
bool CharIsLetter(wchar ch);
wchar CharToLowerAscii(wchar ch); // only A-Z change
wchar CharToUpperAscii(wchar ch); // only a-z change

// Flags of an ideograph U+4E00..U+9FA5: the national character sets that hold it.
constexpr u8 CHAR_CJK_KOREAN = 0x01;
constexpr u8 CHAR_CJK_KOREAN_EXT = 0x02;
constexpr u8 CHAR_CJK_JAPANESE = 0x04;
constexpr u8 CHAR_CJK_JAPANESE_EXT = 0x08;
constexpr u8 CHAR_CJK_TRADITIONAL = 0x10;
constexpr u8 CHAR_CJK_SIMPLIFIED = 0x40;
constexpr u8 CHAR_CJK_SIMPLIFIED_EXT = 0x80;
constexpr wchar CHAR_CJK_FIRST = 0x4E00;
constexpr wchar CHAR_CJK_LAST = 0x9FA5;
// 0 outside U+4E00..U+9FA5.
u8 CharGetCjkFlags(wchar ch);

// The next complete zero-terminated string of a block that starts at *cursor and ends before blockEnd
// (a byte address; a trailing odd byte is not a character). The cursor moves past its terminator; null,
// with the cursor unchanged, when no complete string remains.
const wchar *StrBlockNext(const wchar **cursor, const void *blockEnd);
const char *StrBlockNextChar(const char **cursor, const void *blockEnd);

// Copies count 32-bit words in ascending order (overlap only with the destination below the source).
void MemCopyDwords(void *dst, const void *src, u32 count);
