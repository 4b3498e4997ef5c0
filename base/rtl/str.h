// String routines and the program's identity.
//
// Wide text is UTF-16 (`wchar`); narrow text is 8-bit and, at the operating-system edge, UTF-8. Every
// routine that writes into a caller's buffer takes the buffer's size in characters of that buffer and
// leaves a terminated string whenever that size is not 0. A maxChars of STR_UNBOUNDED means no bound.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

#include <cstdarg>

constexpr u32 STR_UNBOUNDED = (u32)-1;

// Program identity.
const wchar *ProgramGetCode();      // "tn1": product code sent to the login servers
u32 ProgramGetId();                 // 1
const wchar *ProgramGetShortName(); // "Tn"
const wchar *ProgramGetName();      // "Tarnhollow"
u32 ProgramGetBuild();              // 37392

// Length, search and compare. Narrow characters compare as signed bytes, wide ones as unsigned units;
// only A-Z and a-z fold in the case-insensitive forms.
u32 StrLenA(const char *str);
u32 StrLen(const wchar *str);
u32 StrBytesA(const char *str); // bytes including the terminator
u32 StrBytes(const wchar *str);
const char *StrChrA(const char *str, char ch, u32 maxChars = STR_UNBOUNDED);
const wchar *StrChr(const wchar *str, wchar ch, u32 maxChars = STR_UNBOUNDED);
const char *StrRChrA(const char *str, char ch);
const wchar *StrRChr(const wchar *str, wchar ch);
int StrCmpA(const char *a, const char *b, u32 maxChars = STR_UNBOUNDED);
int StrCmp(const wchar *a, const wchar *b, u32 maxChars = STR_UNBOUNDED);
int StrCmpIA(const char *a, const char *b, u32 maxChars = STR_UNBOUNDED);
int StrCmpI(const wchar *a, const wchar *b, u32 maxChars = STR_UNBOUNDED);
const char *StrStrA(const char *str, const char *pattern);
const wchar *StrStr(const wchar *str, const wchar *pattern);
const char *StrStrIA(const char *str, const char *pattern);
const wchar *StrStrI(const wchar *str, const wchar *pattern);

inline char *StrChrA(char *str, char ch, u32 maxChars = STR_UNBOUNDED) {
    return const_cast<char *>(StrChrA((const char *)str, ch, maxChars));
}
inline wchar *StrChr(wchar *str, wchar ch, u32 maxChars = STR_UNBOUNDED) {
    return const_cast<wchar *>(StrChr((const wchar *)str, ch, maxChars));
}
inline char *StrRChrA(char *str, char ch) {
    return const_cast<char *>(StrRChrA((const char *)str, ch));
}
inline wchar *StrRChr(wchar *str, wchar ch) {
    return const_cast<wchar *>(StrRChr((const wchar *)str, ch));
}
inline char *StrStrA(char *str, const char *pattern) {
    return const_cast<char *>(StrStrA((const char *)str, pattern));
}
inline wchar *StrStr(wchar *str, const wchar *pattern) {
    return const_cast<wchar *>(StrStr((const wchar *)str, pattern));
}

// Copy and change, bounded by the destination size in characters.
void StrCopyA(char *dst, const char *src, u32 dstChars);
void StrCopy(wchar *dst, const wchar *src, u32 dstChars);
u32 StrCopyLen(wchar *dst, const wchar *src, u32 dstChars); // characters copied
void StrCatA(char *dst, const char *src, u32 dstChars);
void StrCat(wchar *dst, const wchar *src, u32 dstChars);
void StrLower(wchar *str, u32 maxChars = STR_UNBOUNDED);
void StrCopyLower(wchar *dst, const wchar *src, u32 dstChars);
// A-Z, U+00C0-U+00D6 and U+00D9-U+00DD move down by 32; everything else is unchanged.
wchar CharToLower(wchar ch);
// Heap copies, freed with FREE.
char *StrDupA(const char *src);
wchar *StrDup(const wchar *src);
char StrHexDigit(u32 value); // "0123456789ABCDEF"[value & 15]

// Keys of the hash tables. Narrow characters enter sign-extended, wide ones zero-extended; StrHashI
// folds a-z to A-Z first.
u32 StrHashA(const char *str, u32 maxChars = STR_UNBOUNDED);
u32 StrHash(const wchar *str, u32 maxChars = STR_UNBOUNDED);
u32 StrHashI(const wchar *str, u32 maxChars = STR_UNBOUNDED);

// Formatting with printf conventions into at most `chars` characters. Returns the characters written
// without the terminator; text that does not fit is cut to chars - 1 characters and chars - 1 is
// returned; chars 0 writes nothing and returns 0.
//
// Conversions: %d %i %u %o %x %X with flags, width, precision and `*`; %p (the pointer as zero-padded
// upper-case hexadecimal); %f %F %e %E %g %G %a %A; %c %C %s %S; %%. In both widths %s and %c take the
// format's own width and %S and %C the other one; `h` forces narrow and `l` or `w` wide for s and c.
// Integer sizes follow the program's 32-bit conventions: no prefix and `l` read 32 bits, `ll`, `I64`,
// `j` and `q` read 64 bits, `z`, `t` and `I` read a pointer-sized value. Narrow text of the other width
// converts as UTF-8. %n writes nothing (its argument is skipped). A null string prints "(null)".
int StrPrintfA(char *buf, u32 chars, const char *format, ...);
int StrPrintf(wchar *buf, u32 chars, const wchar *format, ...);
int StrVPrintfA(char *buf, u32 chars, const char *format, va_list args);
int StrVPrintf(wchar *buf, u32 chars, const wchar *format, va_list args);

// Appends formatted text to a growable string whose last element is its terminator (an empty array is
// an empty string). Afterwards the array ends with exactly one terminator behind the new text.
void StrPrintfAppendA(TArray<char> *dest, const char *format, ...);
void StrPrintfAppend(TArray<wchar> *dest, const wchar *format, ...);
void StrVPrintfAppendA(TArray<char> *dest, const char *format, va_list args);
void StrVPrintfAppend(TArray<wchar> *dest, const wchar *format, va_list args);

// Number parsing with the C library's rules (leading white space, a sign, base 0 picks 0x for
// hexadecimal and a leading 0 for octal) at the program's 32-bit widths: StrToInt clamps to the signed
// range, StrToUnsigned to 0xFFFFFFFF and negates a leading '-' modulo 2^32. *end (when given) receives
// the first character not consumed, or str itself when no digit was read.
i32 StrToIntA(const char *str, const char **end, u32 base);
i32 StrToInt(const wchar *str, const wchar **end, u32 base);
u32 StrToUnsignedA(const char *str, const char **end, u32 base);
u32 StrToUnsigned(const wchar *str, const wchar **end, u32 base);
float StrToFloatA(const char *str, const char **end);
float StrToFloat(const wchar *str, const wchar **end);

// Tokens. Leading delimiters are skipped; when the skipping reaches a double quote that is one of the
// delimiters, the token is quoted: it runs to the next double quote (or the end), other delimiters
// being ordinary characters inside it, and the closing quote is skipped; an empty quoted token counts.
// Otherwise the token runs to the next delimiter, which is left under the cursor. Both return whether a
// token was found. StrTokenArray needs an empty array and leaves the token terminated in it; StrToken
// keeps the first dstChars - 1 characters of a longer token and skips the rest.
bool StrTokenArray(const wchar **cursor, TArray<wchar> *dest, const wchar *delimiters);
bool StrToken(const wchar **cursor, wchar *dst, u32 dstChars, const wchar *delimiters);

// UTF-8 of single UTF-16 units: no surrogate pairing, so a character outside the basic plane becomes
// two 3-byte sequences. StrToUtf8 stops before the first character whose bytes would leave no room for
// the terminator and returns the bytes written without it.
u32 StrToUtf8(char *dst, const wchar *src, u32 dstBytes);
u32 StrUtf8Bytes(const wchar *src, u32 maxChars = STR_UNBOUNDED); // including the terminator
// Lenient decoder: continuation bytes that are not 10xxxxxx are consumed without contributing, stray
// continuation and 4-byte lead bytes are skipped, and the terminator ends the text even inside a
// sequence. Returns the characters written without the terminator.
u32 StrFromUtf8(wchar *dst, const char *src, u32 dstChars);

// Code points, for conversions that pair surrogates (the narrow code page at the operating-system
// edge and %S). The decoders advance the source; malformed input reads as U+FFFD one unit at a time.
u32 StrDecodeUtf16(const wchar *&src);
u32 StrDecodeUtf8(const char *&src);
u32 StrEncodeUtf8(u32 codePoint, char out[4]);   // bytes written, 1 to 4
u32 StrEncodeUtf16(u32 codePoint, wchar out[2]); // units written, 1 or 2
// UTF-8 of whole code points: surrogate pairs are joined, and a character that does not fit whole is
// dropped with the rest of the text, never split. Always terminates; returns the bytes written without the
// terminator (dstBytes 0 returns 0).
u32 StrToUtf8Joined(char *dst, const wchar *src, u32 dstBytes);
