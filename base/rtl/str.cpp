/*
 * Supplies the program's fixed identity values and its string routines. Paired narrow and wide
 * functions are thin wrappers over shared templates, with Ord deciding how a character widens and
 * the FOLD argument whether case counts. Number parsing goes through ParseMagnitude, which leaves
 * sign and range to ToInt and ToUnsigned; both token readers run on NextToken and differ in where
 * its characters go. UTF-8 is handled either one UTF-16 unit at a time or by code point, through
 * the StrDecode and StrEncode functions. Nothing here keeps state between calls: tokenisers and
 * decoders advance the caller's own pointer.
 */
#include "base/rtl/str.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

#include <cstdlib>

const wchar *ProgramGetCode() {
    return u"tn1";
}
u32 ProgramGetId() {
    return 1;
}
const wchar *ProgramGetShortName() {
    return u"Tn";
}
const wchar *ProgramGetName() {
    return u"Tarnhollow";
}
u32 ProgramGetBuild() {
    return 37392;
}

namespace {

// Narrow characters compare and hash as signed bytes, wide ones as unsigned units.
inline int Ord(char c) {
    return (signed char)c;
}
inline int Ord(wchar c) {
    return c;
}

template <typename C> inline C FoldLower(C c) {
    return (c >= 'A' && c <= 'Z') ? (C)(c + ('a' - 'A')) : c;
}
template <typename C> inline C FoldUpper(C c) {
    return (c >= 'a' && c <= 'z') ? (C)(c - ('a' - 'A')) : c;
}

template <typename C> u32 Len(const C *str) {
    ASSERT(str);
    const C *p = str;
    while (*p) ++p;
    return (u32)(p - str);
}

// Tests for a match before the terminator, so a search for 0 finds the terminator if it lies
// within maxChars. RChr never compares the terminator and returns null for 0.
template <typename C> const C *Chr(const C *str, C ch, u32 maxChars) {
    ASSERT(str);
    for (u32 i = 0; i < maxChars; ++i) {
        if (str[i] == ch) return str + i;
        if (!str[i]) break;
    }
    return nullptr;
}

template <typename C> const C *RChr(const C *str, C ch) {
    ASSERT(str);
    const C *found = nullptr;
    for (; *str; ++str) {
        if (*str == ch) found = str;
    }
    return found;
}

// Returns exactly -1, 0 or 1. Letters fold to lower case, so '_' (0x5F) sorts before the ASCII
// letters when folding, but after 'Z' in an exact compare.
template <bool FOLD, typename C> int Cmp(const C *a, const C *b, u32 maxChars) {
    ASSERT(a);
    ASSERT(b);
    for (u32 i = 0; i < maxChars; ++i) {
        int ca = Ord(FOLD ? FoldLower(a[i]) : a[i]);
        int cb = Ord(FOLD ? FoldLower(b[i]) : b[i]);
        if (ca != cb) return ca > cb ? 1 : -1;
        if (!ca) break;
    }
    return 0;
}

template <bool FOLD, typename C> const C *Find(const C *str, const C *pattern) {
    ASSERT(str);
    ASSERT(pattern);
    if (!*pattern) return str;
    for (; *str; ++str) {
        u32 i = 0;
        while (pattern[i] && (FOLD ? FoldLower(str[i]) == FoldLower(pattern[i]) : str[i] == pattern[i])) ++i;
        if (!pattern[i]) return str;
    }
    return nullptr;
}

template <typename C> u32 Copy(C *dst, const C *src, u32 dstChars) {
    ASSERT(dst || !dstChars);
    ASSERT(src);
    if (!dstChars) return 0;
    u32 i = 0;
    for (; i + 1 < dstChars && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return i;
}

// dstChars is the size of the whole buffer, not the room left. With "ab" in a buffer of 5, adding
// "cdef" hands Copy the remaining 3 characters and gives "abcd".
template <typename C> void Cat(C *dst, const C *src, u32 dstChars) {
    ASSERT(dst || !dstChars);
    ASSERT(src);
    if (!dstChars) return;
    u32 len = 0;
    while (len < dstChars && dst[len]) ++len;
    if (len == dstChars) {
        // No terminator inside the buffer: the caller's text is cut so that the result stays terminated.
        dst[dstChars - 1] = 0;
        return;
    }
    Copy(dst + len, src, dstChars - len);
}

template <typename C> C *Dup(const C *src) {
    ASSERT(src);
    u32 bytes = (Len(src) + 1) * (u32)sizeof(C);
    return (C *)MemAllocCopy(src, bytes, 0, __FILE__, __LINE__);
}

constexpr u32 HASH_K[16] = {0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D,
                            0x726F48ED, 0xCE1C088C, 0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27,
                            0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F};

// Each character is mixed into h, whose low four bits pick the word of HASH_K added to a. For a
// first character 'A' (0x41) the shifted seed ends in 0xE8, so h ends in 0xA9 and picks entry 9.
// ASCII text hashes alike in both widths; sign extension makes bytes from 0x80 up differ.
template <bool FOLD, typename C> u32 Hash(const C *str, u32 maxChars) {
    ASSERT(str);
    u32 h = 0xE2C15C9D, a = 0x2170A28A, result = 0x325D1EAE;
    for (u32 i = 0; i < maxChars && str[i]; ++i) {
        // Folding goes up here and down in Cmp, but both treat the same letters as equal, so
        // strings equal under StrCmpI share a StrHashI value.
        u32 c = (u32)Ord(FOLD ? FoldUpper(str[i]) : str[i]);
        h = c ^ (h << 3);
        a += HASH_K[h & 15];
        result ^= a + h;
    }
    return result;
}

template <typename C> inline bool IsCSpace(C c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <typename C> inline u32 DigitValue(C c) {
    if (c >= '0' && c <= '9') return (u32)(c - '0');
    if (c >= 'a' && c <= 'z') return (u32)(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return (u32)(c - 'A' + 10);
    // Above the largest base, 36, so any non-digit, the terminator included, ends the digit loop
    // in ParseMagnitude.
    return 99;
}

// The C library's conversion rules at 32 bits: the magnitude is clamped to 2^32 (any larger value
// counts as out of range) and the digits are consumed in full.
template <typename C> u64 ParseMagnitude(const C *str, const C **end, u32 base, bool *negative) {
    ASSERT(str);
    *negative = false;
    if (base == 1 || base > 36) {
        if (end) *end = str;
        return 0;
    }
    const C *p = str;
    while (IsCSpace(*p)) ++p;
    if (*p == '-' || *p == '+') *negative = (*p++ == '-');
    // The prefix counts only when a hexadecimal digit follows: for "0xg" just the 0 is read and
    // *end is left on the x. Testing from left to right keeps the reads from passing a terminator.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    const C *digits = p;
    u64 value = 0;
    for (u32 d; (d = DigitValue(*p)) < base; ++p) {
        value = value * base + d;
        // Clamping at each step keeps the next product within 64 bits however long the number is,
        // while the loop still moves past all its digits.
        if (value > 0x100000000ull) value = 0x100000000ull;
    }
    if (end) *end = p == digits ? str : p;
    return value;
}

template <typename C> i32 ToInt(const C *str, const C **end, u32 base) {
    bool negative;
    u64 magnitude = ParseMagnitude(str, end, base, &negative);
    // The limit is tested before negating because 2^31 does not fit a positive i32; "-2147483648"
    // and anything lower give 0x80000000.
    if (negative) return magnitude >= 0x80000000ull ? (i32)0x80000000u : -(i32)magnitude;
    return magnitude > 0x7FFFFFFFull ? 0x7FFFFFFF : (i32)magnitude;
}

template <typename C> u32 ToUnsigned(const C *str, const C **end, u32 base) {
    bool negative;
    u64 magnitude = ParseMagnitude(str, end, base, &negative);
    // Range comes before sign: "-4294967296" is out of range and gives 0xFFFFFFFF, while "-1"
    // reaches the same value by negation.
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFF;
    return negative ? (u32)(0 - (u32)magnitude) : (u32)magnitude;
}

// Copies the next token into `put` (character by character) and advances the cursor.
template <typename PUT> bool NextToken(const wchar **cursor, const wchar *delimiters, PUT put) {
    ASSERT(cursor);
    ASSERT(*cursor);
    ASSERT(delimiters);
    const wchar *p = *cursor;
    bool quoted = false;
    // *p must be tested first: StrChr finds the terminator when asked for 0, so the end of the
    // text would pass for a delimiter and the loop would run on. With space and the double quote
    // as delimiters, "a b" c yields a b and leaves the cursor on the space before c.
    while (*p && StrChr(delimiters, *p)) {
        if (*p++ == '"') {
            quoted = true;
            break;
        }
    }
    if (quoted) {
        for (; *p && *p != '"'; ++p) put(*p);
        if (*p) ++p;
        *cursor = p;
        return true;
    }
    if (!*p) {
        *cursor = p;
        return false;
    }
    for (; *p && !StrChr(delimiters, *p); ++p) put(*p);
    *cursor = p;
    return true;
}

} // namespace

u32 StrLenA(const char *str) {
    return Len(str);
}
u32 StrLen(const wchar *str) {
    return Len(str);
}
u32 StrBytesA(const char *str) {
    return Len(str) + 1;
}
u32 StrBytes(const wchar *str) {
    return (Len(str) + 1) * (u32)sizeof(wchar);
}
const char *StrChrA(const char *str, char ch, u32 maxChars) {
    return Chr(str, ch, maxChars);
}
const wchar *StrChr(const wchar *str, wchar ch, u32 maxChars) {
    return Chr(str, ch, maxChars);
}
const char *StrRChrA(const char *str, char ch) {
    return RChr(str, ch);
}
const wchar *StrRChr(const wchar *str, wchar ch) {
    return RChr(str, ch);
}
int StrCmpA(const char *a, const char *b, u32 maxChars) {
    return Cmp<false>(a, b, maxChars);
}
int StrCmp(const wchar *a, const wchar *b, u32 maxChars) {
    return Cmp<false>(a, b, maxChars);
}
int StrCmpIA(const char *a, const char *b, u32 maxChars) {
    return Cmp<true>(a, b, maxChars);
}
int StrCmpI(const wchar *a, const wchar *b, u32 maxChars) {
    return Cmp<true>(a, b, maxChars);
}
const char *StrStrA(const char *str, const char *pattern) {
    return Find<false>(str, pattern);
}
const wchar *StrStr(const wchar *str, const wchar *pattern) {
    return Find<false>(str, pattern);
}
const char *StrStrIA(const char *str, const char *pattern) {
    return Find<true>(str, pattern);
}
const wchar *StrStrI(const wchar *str, const wchar *pattern) {
    return Find<true>(str, pattern);
}

void StrCopyA(char *dst, const char *src, u32 dstChars) {
    Copy(dst, src, dstChars);
}
void StrCopy(wchar *dst, const wchar *src, u32 dstChars) {
    Copy(dst, src, dstChars);
}
u32 StrCopyLen(wchar *dst, const wchar *src, u32 dstChars) {
    return Copy(dst, src, dstChars);
}
void StrCatA(char *dst, const char *src, u32 dstChars) {
    Cat(dst, src, dstChars);
}
void StrCat(wchar *dst, const wchar *src, u32 dstChars) {
    Cat(dst, src, dstChars);
}

void StrLower(wchar *str, u32 maxChars) {
    ASSERT(str);
    for (u32 i = 0; i < maxChars && str[i]; ++i) str[i] = FoldLower(str[i]);
}

void StrCopyLower(wchar *dst, const wchar *src, u32 dstChars) {
    u32 n = Copy(dst, src, dstChars);
    for (u32 i = 0; i < n; ++i) dst[i] = FoldLower(dst[i]);
}

// Covers more than FoldLower: U+00C9 becomes U+00E9 here, but StrLower and the case-insensitive
// compares leave it alone.
wchar CharToLower(wchar ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD))
        return (wchar)(ch + 32);
    return ch;
}

char *StrDupA(const char *src) {
    return Dup(src);
}
wchar *StrDup(const wchar *src) {
    return Dup(src);
}
char StrHexDigit(u32 value) {
    return "0123456789ABCDEF"[value & 15];
}

u32 StrHashA(const char *str, u32 maxChars) {
    return Hash<false>(str, maxChars);
}
u32 StrHash(const wchar *str, u32 maxChars) {
    return Hash<false>(str, maxChars);
}
u32 StrHashI(const wchar *str, u32 maxChars) {
    return Hash<true>(str, maxChars);
}

i32 StrToIntA(const char *str, const char **end, u32 base) {
    return ToInt(str, end, base);
}
i32 StrToInt(const wchar *str, const wchar **end, u32 base) {
    return ToInt(str, end, base);
}
u32 StrToUnsignedA(const char *str, const char **end, u32 base) {
    return ToUnsigned(str, end, base);
}
u32 StrToUnsigned(const wchar *str, const wchar **end, u32 base) {
    return ToUnsigned(str, end, base);
}

float StrToFloatA(const char *str, const char **end) {
    ASSERT(str);
    char *stop;
    float value = strtof(str, &stop);
    if (end) *end = stop;
    return value;
}

float StrToFloat(const wchar *str, const wchar **end) {
    ASSERT(str);
    // A number is ASCII: convert the longest ASCII run and map the stop position back.
    u32 chars = 0;
    while (str[chars] && str[chars] < 0x80) ++chars;
    TArray<char> narrow;
    narrow.SetCount(chars + 1);
    for (u32 i = 0; i < chars; ++i) narrow[i] = (char)str[i];
    narrow[chars] = 0;
    char *stop;
    float value = strtof(narrow.Ptr(), &stop);
    if (end) *end = str + (stop - narrow.Ptr());
    return value;
}

bool StrTokenArray(const wchar **cursor, TArray<wchar> *dest, const wchar *delimiters) {
    ASSERT(dest);
    ASSERTMSG(!dest->Count(), "!destArray->Count()");
    bool found = NextToken(cursor, delimiters, [dest](wchar c) { dest->Add(c); });
    // Added only when a token was found, so Count() is 0 for no token and 1 for an empty quoted
    // one.
    if (found) dest->Add(0);
    return found;
}

bool StrToken(const wchar **cursor, wchar *dst, u32 dstChars, const wchar *delimiters) {
    ASSERT(dst);
    ASSERT(dstChars);
    u32 offset = 0;
    bool found = NextToken(cursor, delimiters, [&](wchar c) {
        // Characters that do not fit are dropped rather than ending the read, so the cursor still
        // passes the whole token. One place stays free for the terminator.
        if (offset + 1 < dstChars) dst[offset++] = c;
    });
    ASSERTMSG(offset < dstChars, "offset < chars");
    dst[offset] = 0;
    return found;
}

u32 StrToUtf8(char *dst, const wchar *src, u32 dstBytes) {
    ASSERT(dst || !dstBytes);
    ASSERT(src);
    u32 out = 0;
    for (; *src; ++src) {
        u32 c = *src;
        u32 n = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (out + n + 1 > dstBytes) break;
        if (n == 1) {
            dst[out++] = (char)c;
        } else if (n == 2) {
            dst[out++] = (char)(0xC0 | (c >> 6));
            dst[out++] = (char)(0x80 | (c & 0x3F));
        } else {
            dst[out++] = (char)(0xE0 | (c >> 12));
            dst[out++] = (char)(0x80 | ((c >> 6) & 0x3F));
            dst[out++] = (char)(0x80 | (c & 0x3F));
        }
    }
    if (out < dstBytes) dst[out] = 0;
    return out;
}

// Uses the same widths as StrToUtf8, so a buffer of this size holds the whole counted text. It
// also suffices for StrToUtf8Joined, which writes 4 bytes for a surrogate pair counted as 6 here.
u32 StrUtf8Bytes(const wchar *src, u32 maxChars) {
    ASSERT(src);
    u32 bytes = 1;
    for (u32 i = 0; i < maxChars && src[i]; ++i) bytes += src[i] < 0x80 ? 1 : src[i] < 0x800 ? 2 : 3;
    return bytes;
}

u32 StrFromUtf8(wchar *dst, const char *src, u32 dstChars) {
    ASSERT(dst || !dstChars);
    ASSERT(src);
    if (!dstChars) return 0;
    auto p = (const u8 *)src;
    u32 out = 0;
    while (*p && out + 1 < dstChars) {
        u32 c = *p++, follow;
        if (c < 0x80) {
            follow = 0;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1, c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2, c &= 0x0F;
        } else {
            // A 4-byte sequence vanishes altogether: its lead byte is skipped here, then its
            // continuation bytes as strays.
            continue;
        }
        for (; follow && *p; --follow) {
            u32 b = *p++;
            if ((b & 0xC0) == 0x80) c = (c << 6) | (b & 0x3F);
        }
        if (follow) break; // the terminator came inside the sequence
        dst[out++] = (wchar)c;
    }
    dst[out] = 0;
    return out;
}

// Must not be called at the terminator, which it would step over. An unpaired high surrogate uses
// up one unit, so the next is decoded on its own. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// U+1F600.
u32 StrDecodeUtf16(const wchar *&src) {
    u32 c = *src++;
    if (c >= 0xD800 && c <= 0xDBFF) {
        u32 low = *src;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++src;
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        return 0xFFFD;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return 0xFFFD;
    return c;
}

u32 StrDecodeUtf8(const char *&src) {
    auto *p = (const u8 *)src;
    // min is the smallest code point that needs the sequence's length, which rules out overlong
    // forms: C0 80 decodes to 0, below 0x80, and reads as one U+FFFD with both bytes consumed.
    u32 c = p[0], need, min;
    if (c < 0x80) {
        ++src;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        need = 1, min = 0x80, c &= 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2, min = 0x800, c &= 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3, min = 0x10000, c &= 0x07;
    } else {
        ++src;
        return 0xFFFD;
    }
    for (u32 i = 1; i <= need; ++i) {
        // The terminator fails this test too, so reading in order never goes beyond the end of the
        // text. Only the lead byte is consumed, and decoding resumes at the byte after it.
        if ((p[i] & 0xC0) != 0x80) {
            ++src;
            return 0xFFFD;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    src += need + 1;
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
    return c;
}

// Writes no terminator and does not check the range; the two decoders return at most U+10FFFF,
// which fits four bytes. U+1F600 becomes F0 9F 98 80.
u32 StrEncodeUtf8(u32 c, char out[4]) {
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xC0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (char)(0xE0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (c >> 18));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (char)(0x80 | (c & 0x3F));
    return 4;
}

u32 StrEncodeUtf16(u32 c, wchar out[2]) {
    if (c < 0x10000) {
        out[0] = (wchar)c;
        return 1;
    }
    // Up to U+10FFFF this leaves 20 bits, ten for each unit: U+1F600 leaves 0xF600, which splits
    // into D83D and DE00.
    c -= 0x10000;
    out[0] = (wchar)(0xD800 + (c >> 10));
    out[1] = (wchar)(0xDC00 + (c & 0x3FF));
    return 2;
}

u32 StrToUtf8Joined(char *dst, const wchar *src, u32 dstBytes) {
    ASSERT(dst || !dstBytes);
    if (!dstBytes) return 0;
    u32 out = 0;
    while (*src) {
        char enc[4];
        u32 n = StrEncodeUtf8(StrDecodeUtf16(src), enc);
        // dstBytes is at least 1 here, so the subtraction cannot wrap. Encoding into enc first
        // lets a character be copied whole or not at all.
        if (out + n > dstBytes - 1) break;
        for (u32 i = 0; i < n; ++i) dst[out++] = enc[i];
    }
    dst[out] = 0;
    return out;
}
