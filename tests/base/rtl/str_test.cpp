/*
 * Checks the string runtime by calling it on small buffers and comparing results with exact texts,
 * lengths and pointers. Integer and floating-point formatting is measured against the C library's
 * `snprintf`; where C libraries differ, the expected text is written out. Much of the runtime
 * comes as a pair, one function for `wchar` and one with an `A` for `char`, and several tests feed
 * both from a single table by widening its ASCII text. Buffer sizes passed to the functions
 * include the terminator. The death tests at the end hold the preconditions that are enforced by
 * assertion.
 */
#include "base/rtl/str.h"

#include "tests/testutil.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace str_test {

namespace {

// Copies each `char` to one unit without decoding, so it fits ASCII only. Where `char` is signed,
// the byte 0xE9 would turn into 0xFFE9.
std::u16string Widen(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

// Keeps the low byte of each unit and stops at the first zero. It only labels failure messages, so
// the loss does not affect a result.
std::string Narrow(const char16_t *s) {
    std::string out;
    for (; *s; ++s) out += (char)*s;
    return out;
}

// The result is the number of characters stored, without the terminator. This differs from
// `snprintf`, which would return 6 for the first call.
TEST(StrPrintf, TruncatesToBufferAndTerminates) {
    char narrow[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(StrPrintfA(narrow, 4, "%s", "abcdef"), 3);
    EXPECT_STREQ(narrow, "abc");

    wchar wide[4];
    EXPECT_EQ(StrPrintf(wide, 4, u"%s", u"abcdef"), 3);
    EXPECT_EQ(std::u16string(wide), u"abc");

    // Exactly filling the buffer is no truncation.
    EXPECT_EQ(StrPrintf(wide, 4, u"%d", 123), 3);
    EXPECT_EQ(std::u16string(wide), u"123");

    // Size 0 must leave the buffer alone, while size 1 has room for just the terminator. Both
    // return 0, so only the first byte tells them apart.
    char untouched[2] = {'q', 'q'};
    EXPECT_EQ(StrPrintfA(untouched, 0, "%s", "abc"), 0);
    EXPECT_EQ(untouched[0], 'q');
    EXPECT_EQ(StrPrintfA(untouched, 1, "%s", "abc"), 0);
    EXPECT_EQ(untouched[0], 0);
}

// The own formatter against the C library's for the integer, character and string conversions that
// both share, in both widths.
struct IntCase {
    const char *format;
    // Wide enough to hold rows such as 4294967295 without narrowing. The calls cast it to `int`,
    // which keeps the 32 bits that the conversions expect.
    long long value;
};

TEST(StrPrintf, IntegerConversionsMatchTheCLibrary) {
    // The rows combine flags whose interplay is easy to break. `%05d` of -42 puts the zeros behind
    // the sign, "-0042"; in `%08.3d` the precision cancels the zero flag, so 5 becomes five blanks
    // and "005"; `%#.0o` of 0 still prints "0".
    const IntCase cases[] = {
        {"%d", 0},        {"%d", -1},      {"%d", 2147483647}, {"%d", -2147483647 - 1},
        {"%i", 42},       {"%5d", -42},    {"%-5d|", -42},     {"%05d", -42},
        {"%+d", 7},       {"% d", 7},      {"%+ 3d", 7},       {"%.3d", 7},
        {"%.0d", 0},      {"%8.3d", -5},   {"%08.3d", 5},      {"%u", 4294967295},
        {"%x", 255},      {"%X", 0xBEEF},  {"%#x", 255},       {"%#x", 0},
        {"%#08x", 255},   {"%08x", 0xABC}, {"%#X", 0xAB},      {"%o", 8},
        {"%#o", 8},       {"%#o", 0},      {"%#.0o", 0},       {"%02u", 7},
        {"%03u", 1234},   {"%-8x|", 0x1F}, {"%hd", 70000},     {"%hhu", 0x1FF},
        {"%hx", 0x12345}, {"%%%d%%", 5},
    };
    for (const IntCase &c : cases) {
        char expected[64];
        // The short sizes cut the promoted `int` down again: `%hd` of 70000 prints 70000 - 65536 =
        // 4464, `%hhu` of 0x1FF prints 255 and `%hx` of 0x12345 prints 2345.
        snprintf(expected, sizeof(expected), c.format, (int)c.value);
        char narrow[64];
        StrPrintfA(narrow, 64, c.format, (int)c.value);
        EXPECT_STREQ(narrow, expected) << c.format;
        wchar wide[64];
        std::u16string wideFormat = Widen(c.format);
        StrPrintf(wide, 64, wideFormat.c_str(), (int)c.value);
        EXPECT_EQ(std::u16string(wide), Widen(expected)) << c.format;
    }
}

// `snprintf` cannot be the reference here: C libraries disagree on whether `l` is 32 or 64 bits,
// and `I64` is not standard C. The arguments must have exactly the width that the conversion
// reads.
TEST(StrPrintf, SizesFollowThe32BitConventions) {
    char out[64];
    // `l` reads 32 bits; `ll` and `I64` read 64.
    StrPrintfA(out, 64, "%lu %lx", 4000000000u, 0xDEADBEEFu);
    EXPECT_STREQ(out, "4000000000 deadbeef");
    StrPrintfA(out, 64, "%lld %I64u %llx", -5ll, 18446744073709551615ull, 0x123456789ull);
    EXPECT_STREQ(out, "-5 18446744073709551615 123456789");
    // 2 to the power of 40 does not fit in 32 bits, so this passes only if `z` reads a 64-bit
    // `size_t`.
    StrPrintfA(out, 64, "%zu", (size_t)1 << 40);
    EXPECT_STREQ(out, "1099511627776");
    // Each `*` takes an `int` placed before the value it applies to: width 4 for 1, left-aligned
    // width 3 for 2, and precision 3 for 3.
    StrPrintfA(out, 64, "%*d|%-*d|%.*d", 4, 1, 3, 2, 3, 3);
    EXPECT_STREQ(out, "   1|2  |003");
}

// The C standard leaves the look of `%p` to the implementation, so the text is fixed here: 16
// digits without a "0x" prefix, and a null pointer as 16 zeros.
TEST(StrPrintf, PointersAreZeroPaddedUpperCaseHex) {
    char out[64];
    StrPrintfA(out, 64, "%p", (void *)0xABCDEF);
    EXPECT_STREQ(out, "0000000000ABCDEF");
    wchar wide[64];
    StrPrintf(wide, 64, u"[%p]", (void *)nullptr);
    EXPECT_EQ(std::u16string(wide), u"[0000000000000000]");
}

TEST(StrPrintf, FloatConversions) {
    const char *formats[] = {"%f", "%.2f", "%0.6f", "%.0f",    "%3.2f",
                             "%g", "%e",   "%+.1f", "%10.3f|", "%-10.1f|"};
    const double values[] = {0.0, 1.5, -2.25, 123456.789, 1e-7, 3.14159};
    // Each format meets each value, so signs, rounding and the switch of `%g` to an exponent for
    // 1e-7 are covered in both widths.
    for (const char *format : formats) {
        for (double v : values) {
            char expected[64], narrow[64];
            snprintf(expected, sizeof(expected), format, v);
            StrPrintfA(narrow, 64, format, v);
            EXPECT_STREQ(narrow, expected) << format << " " << v;
            wchar wide[64];
            StrPrintf(wide, 64, Widen(format).c_str(), v);
            EXPECT_EQ(std::u16string(wide), Widen(expected)) << format << " " << v;
        }
    }
    // A conversion longer than any local buffer.
    wchar big[400];
    // 1e300 has 301 digits before the decimal point. Only the first digit is compared, as the
    // later ones show the binary value nearest to 1e300 and not zeros.
    EXPECT_EQ(StrPrintf(big, 400, u"%.0f", 1e300), 301);
    EXPECT_EQ(big[0], '1');
}

TEST(StrPrintf, StringsAndCharactersOfEitherWidth) {
    // U+1F600 is a surrogate pair in the wide argument and must come out as one 4-byte sequence.
    // `StrToUtf8` behaves differently and encodes each half by itself.
    char narrow[64];
    // %s takes the format's own width, %S the other one; text of the other width is UTF-8.
    StrPrintfA(narrow, 64, "%s|%S|%c|%C", "ab", u"\u20AC\U0001F600", 'x', (int)u'\u00E9');
    EXPECT_STREQ(narrow, "ab|\xE2\x82\xAC\xF0\x9F\x98\x80|x|\xC3\xA9");

    wchar wide[64];
    // The opposite direction: `%S` in a wide format takes UTF-8, and its three bytes become the
    // single unit U+20AC.
    StrPrintf(wide, 64, u"%s|%S|%c|%C", u"ab", "\xE2\x82\xAC", (int)u'\u4E00', 'y');
    EXPECT_EQ(std::u16string(wide), u"ab|\u20AC|\u4E00|y");

    // `h` forces narrow and `l` / `w` wide, whatever the format's width.
    StrPrintf(wide, 64, u"%hs %ls %ws", "n", u"w", u"v");
    EXPECT_EQ(std::u16string(wide), u"n w v");
    StrPrintfA(narrow, 64, "%hs %ls", "n", u"w");
    EXPECT_STREQ(narrow, "n w");

    // Width and precision count characters of the output; a character is never split.
    StrPrintfA(narrow, 64, "[%5S][%-4s][%.2s][%.4S]", u"\u00E9", "ab", "abc", u"a\u20ACb");
    // U+00E9 takes two bytes, so width 5 adds three blanks. Precision 4 has just enough room for
    // 'a' and the three bytes of U+20AC.
    EXPECT_STREQ(narrow, "[   \xC3\xA9][ab  ][ab][a\xE2\x82\xAC]");
    StrPrintfA(narrow, 64, "[%.3S]", u"a\u20ACb");
    // With precision 3 only two bytes remain after 'a', so the three-byte character is dropped
    // whole.
    EXPECT_STREQ(narrow, "[a]");

    // A null string prints as "(null)" for the format's own width and for the other one.
    StrPrintfA(narrow, 64, "%s %S", (const char *)nullptr, (const wchar *)nullptr);
    EXPECT_STREQ(narrow, "(null) (null)");
}

TEST(StrPrintf, OddFormats) {
    char out[64];
    // An arbitrary nonzero mark; a `%n` that did write would store 2, the number of characters so
    // far.
    int target = 77;
    // %n never writes; the next argument is still the one after it.
    StrPrintfA(out, 64, "ab%nc%d", &target, 5);
    EXPECT_STREQ(out, "abc5");
    EXPECT_EQ(target, 77);
    StrPrintfA(out, 64, "%y|%5k|end%");
    // An unknown conversion is copied as it stands, its width included, and so is a lone '%' at
    // the end.
    EXPECT_STREQ(out, "%y|%5k|end%");
}

TEST(StrPrintfAppend, AppendsBehindTheTerminator) {
    TArray<wchar> text;
    // The array counts its terminator as an element. Appending "5" to {'x', 0} overwrites that
    // zero and adds a new one, which gives three elements.
    text.Add('x');
    text.Add(0);
    StrPrintfAppend(&text, u"%d", 5);
    ASSERT_EQ(text.Count(), 3u);
    EXPECT_EQ(std::u16string(text.Ptr()), u"x5");

    // An array without elements is a valid start, although no terminator is there yet. Appending
    // "" afterwards leaves "a" and its terminator unchanged.
    TArray<char> narrow;
    StrPrintfAppendA(&narrow, "%s", "a");
    StrPrintfAppendA(&narrow, "%s", "");
    StrPrintfAppendA(&narrow, "-%03d", 7);
    ASSERT_EQ(narrow.Count(), 6u);
    EXPECT_STREQ(narrow.Ptr(), "a-007");

    // Longer than the first rooms of 128 and 256 characters.
    std::string longText(600, 'z');
    StrPrintfAppendA(&narrow, "%s!", longText.c_str());
    // The 600 letters and '!' add 601 elements; the terminator is already among the first 6.
    ASSERT_EQ(narrow.Count(), 6u + 601u);
    EXPECT_EQ(std::string(narrow.Ptr()), "a-007" + longText + "!");
}

// Results are compared with exactly -1, 0 and 1, not just by sign. The byte 0xE9 is -23 as a
// signed `char` and sorts before 'b', while the wide unit is 233 and sorts after it.
TEST(StrCompare, SignedNarrowUnsignedWide) {
    EXPECT_EQ(StrCmpA("a\xE9", "ab"), -1);
    EXPECT_EQ(StrCmp(u"a\u00E9", u"ab"), 1);
    EXPECT_EQ(StrCmpIA("a\xE9", "AB"), -1);
    EXPECT_EQ(StrCmpI(u"ABC", u"abc"), 0);
    // Ignoring case covers no accented letters here, although `CharToLower` does map U+00C0 to
    // U+00E0.
    EXPECT_NE(StrCmpI(u"\u00C0", u"\u00E0"), 0);
    EXPECT_EQ(StrCmpIA("Hello", "hELLO"), 0);
    // The optional last argument limits how many characters are compared, so the differing fourth
    // one is not reached.
    EXPECT_EQ(StrCmpA("abcX", "abcY", 3), 0);
    EXPECT_EQ(StrCmp(u"abc", u"abcd"), -1);
    EXPECT_EQ(StrCmp(u"abd", u"abc"), 1);
    EXPECT_EQ(StrCmp(u"", u""), 0);
}

TEST(StrSearch, ChrRChrAndStr) {
    const char16_t *s = u"a/b/c";
    EXPECT_EQ(StrChr(s, (wchar)'/'), s + 1);
    // The limit counts the characters looked at: 'c' has index 4, and a limit of 4 covers indexes
    // 0 to 3.
    EXPECT_EQ(StrChr(s, (wchar)'c', 4), nullptr);
    // The terminator can be searched for and is found at index 5. With a limit of 5, as in the
    // next check, it lies just outside.
    EXPECT_EQ(StrChr(s, (wchar)0), s + 5);
    EXPECT_EQ(StrChr(s, (wchar)0, 5), nullptr);
    EXPECT_EQ(StrRChr(s, (wchar)'/'), s + 3);
    EXPECT_EQ(StrRChr(u"", (wchar)'/'), nullptr);
    EXPECT_EQ(StrRChrA("abc", 'z'), nullptr);

    const char *hay = "Hello World";
    EXPECT_EQ(StrStrA(hay, "World"), hay + 6);
    // An empty search text matches at the very start.
    EXPECT_EQ(StrStrA(hay, ""), hay);
    EXPECT_EQ(StrStrA(hay, "world"), nullptr);
    EXPECT_EQ(StrStrIA(hay, "WORLD"), hay + 6);
    const char16_t *wide = u"xxABcab";
    EXPECT_EQ(StrStrI(wide, u"abc"), wide + 2);
    // The exact search passes over "AB" at index 2, which the search ignoring case accepted, and
    // finds "ab" at index 5.
    EXPECT_EQ(StrStr(wide, u"ab"), wide + 5);
}

TEST(StrCopy, BoundedAndTerminated) {
    wchar dst[4];
    StrCopy(dst, u"abcdef", 4);
    EXPECT_EQ(std::u16string(dst), u"abc");
    // `StrCopyLen` returns the characters actually stored, so a cut copy of "xyzw" reports 3 and
    // not 4.
    EXPECT_EQ(StrCopyLen(dst, u"xy", 4), 2u);
    EXPECT_EQ(StrCopyLen(dst, u"xyzw", 4), 3u);
    StrCopy(dst, u"q", 0); // writes nothing
    // Still the text of the last `StrCopyLen`, which proves that size 0 does not even write a
    // terminator.
    EXPECT_EQ(std::u16string(dst), u"xyz");

    char cat[6] = "ab";
    // The size is that of the whole destination, not the room left as with `strncat`: two
    // characters are present, three are added and the sixth byte is the terminator.
    StrCatA(cat, "cdefgh", sizeof(cat));
    EXPECT_STREQ(cat, "abcde");
    StrCatA(cat, "x", sizeof(cat));
    EXPECT_STREQ(cat, "abcde");
    // With no terminator inside the given size there is no end to append to. The last character
    // gives way to a zero, so "abc" becomes "ab".
    char unterminated[3] = {'a', 'b', 'c'};
    StrCatA(unterminated, "d", 3);
    EXPECT_STREQ(unterminated, "ab");

    wchar lower[8];
    StrCopyLower(lower, u"AbC\u00C4", 8);
    // U+00C4 stays as it is, so this lowering touches ASCII letters only.
    EXPECT_EQ(std::u16string(lower), u"abc\u00C4");
    wchar inPlace[] = u"ABCDEF";
    // The second argument counts the characters to change; those after the third keep their case.
    StrLower(inPlace, 3);
    EXPECT_EQ(std::u16string(inPlace), u"abcDEF");

    // The copy belongs to the caller, who releases it with `FREE`. Even an empty string gives a
    // real block.
    wchar *dup = StrDup(u"dup");
    EXPECT_EQ(std::u16string(dup), u"dup");
    FREE(dup);
    char *dupA = StrDupA("");
    EXPECT_STREQ(dupA, "");
    FREE(dupA);
    // Only the low four bits choose the digit: 0x1A gives 0xA.
    EXPECT_EQ(StrHexDigit(0x1A), 'A');
    // Bytes include the terminator: three units of two bytes make 6.
    EXPECT_EQ(StrBytes(u"ab"), 6u);
    EXPECT_EQ(StrBytesA("ab"), 3u);
}

TEST(StrCopy, CharToLowerFoldsLatinCapitalsOnly) {
    // A folded letter moves up by 0x20, as 0xD6 to 0xF6. The rows sit around the gaps: 0xD7, 0xD8
    // and 0xDE stay unchanged between letters that fold.
    const struct {
        wchar in, out;
    } cases[] = {{'A', 'a'},   {'Z', 'z'},     {'a', 'a'},    {'@', '@'},   {0xC0, 0xE0},
                 {0xD6, 0xF6}, {0xD7, 0xD7},   {0xD8, 0xD8},  {0xD9, 0xF9}, {0xDD, 0xFD},
                 {0xDE, 0xDE}, {0x100, 0x100}, {0x391, 0x391}};
    for (auto c : cases) EXPECT_EQ(CharToLower(c.in), c.out) << (int)c.in;
}

TEST(StrHash, KnownValuesAndFolding) {
    // The hashes are written out as numbers, so a changed algorithm shows up even if the functions
    // still agree with each other.
    EXPECT_EQ(StrHash(u""), 0x325D1EAEu);
    EXPECT_EQ(StrHash(u"abc"), 0x34EA71C8u);
    EXPECT_EQ(StrHashA("abc"), 0x34EA71C8u);
    EXPECT_EQ(StrHash(u"ABC"), 0x34EA7428u);
    // The variant ignoring case folds to upper case: its hash of "abc" equals the plain hash of
    // "ABC".
    EXPECT_EQ(StrHashI(u"abc"), 0x34EA7428u);
    EXPECT_EQ(StrHashI(u"aBc"), StrHashI(u"AbC"));
    EXPECT_EQ(StrHash(u"Tarnhollow"), 0xAE04FA0Eu);
    // Narrow bytes enter sign-extended, wide units zero-extended.
    EXPECT_EQ(StrHashA("\xE9"), 0x0367A4BDu);
    EXPECT_EQ(StrHash(u"\u00E9"), 0x6F0D9DBDu);
    EXPECT_EQ(StrHash(u"abcdef", 3), StrHash(u"abc"));
}

TEST(StrParse, IntegersFollowTheCRulesAt32Bits) {
    struct Case {
        const char *text;
        u32 base;
        i32 asInt;
        u32 asUnsigned;
        // Offset of the end pointer from the start of the text. Skipped blanks and the sign count,
        // but when no digit is found the end goes back to the start, giving 0.
        u32 consumed;
    };
    // "0x" without a hex digit is read as the number 0, leaving the end on the 'x'. The signed
    // result clamps at both limits, while the unsigned one negates modulo 2^32: -2147483649 gives
    // 2147483647. Too large a number still consumes all its digits, and bases 1 and 37 consume
    // nothing.
    const Case cases[] = {
        {"123", 10, 123, 123, 3},
        {"  -42x", 10, -42, (u32)-42, 5},
        {"+7", 0, 7, 7, 2},
        {"0x1F", 0, 31, 31, 4},
        {"0X1f", 16, 31, 31, 4},
        {"1f", 16, 31, 31, 2},
        {"017", 0, 15, 15, 3},
        {"0x", 0, 0, 0, 1},
        {"0xg", 16, 0, 0, 1},
        {"z", 36, 35, 35, 1},
        {"", 10, 0, 0, 0},
        {"   ", 10, 0, 0, 0},
        {"-", 10, 0, 0, 0},
        {"abc", 10, 0, 0, 0},
        {"2147483647", 10, 2147483647, 2147483647u, 10},
        {"2147483648", 10, 2147483647, 2147483648u, 10},
        {"-2147483648", 10, (i32)0x80000000, 2147483648u, 11},
        {"-2147483649", 10, (i32)0x80000000, 2147483647u, 11},
        {"4294967295", 10, 2147483647, 4294967295u, 10},
        {"4294967296", 10, 2147483647, 4294967295u, 10},
        {"99999999999999999999999", 10, 2147483647, 4294967295u, 23},
        {"-1", 10, -1, 0xFFFFFFFFu, 2},
        {"12", 1, 0, 0, 0},
        {"12", 37, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const char *end;
        EXPECT_EQ(StrToIntA(c.text, &end, c.base), c.asInt) << c.text;
        EXPECT_EQ((u32)(end - c.text), c.consumed) << c.text;
        EXPECT_EQ(StrToUnsignedA(c.text, &end, c.base), c.asUnsigned) << c.text;
        EXPECT_EQ((u32)(end - c.text), c.consumed) << c.text;

        // Kept in a variable because `wend` points into it after the call returns.
        std::u16string wide = Widen(c.text);
        const wchar *wend;
        EXPECT_EQ(StrToInt(wide.c_str(), &wend, c.base), c.asInt) << c.text;
        EXPECT_EQ((u32)(wend - wide.c_str()), c.consumed) << c.text;
        EXPECT_EQ(StrToUnsigned(wide.c_str(), &wend, c.base), c.asUnsigned) << c.text;
        EXPECT_EQ((u32)(wend - wide.c_str()), c.consumed) << c.text;
    }
    // A null end pointer is accepted when the stopping place is of no interest.
    EXPECT_EQ(StrToUnsigned(u"\u0661", nullptr, 10), 0u); // only ASCII digits
    const char *end;
    // The leading blank is skipped and the exponent belongs to the number, so 2.5e1 gives 25 and
    // the scan stops at 'z'.
    EXPECT_FLOAT_EQ(StrToFloatA(" 2.5e1z", &end), 25.0f);
    EXPECT_EQ(*end, 'z');
}

TEST(StrToken, SpacesAndQuotes) {
    const wchar *cursor = u"  \"a b\" c";
    wchar token[16];
    // Having the quote among the delimiters turns on quoting, so the blank inside "a b" does not
    // split it.
    ASSERT_TRUE(StrToken(&cursor, token, 16, u" \""));
    EXPECT_EQ(std::u16string(token), u"a b");
    ASSERT_TRUE(StrToken(&cursor, token, 16, u" \""));
    EXPECT_EQ(std::u16string(token), u"c");
    EXPECT_FALSE(StrToken(&cursor, token, 16, u" \""));
    // The failing call still writes, leaving an empty string in the buffer and the cursor on the
    // terminator.
    EXPECT_EQ(std::u16string(token), u"");
    EXPECT_EQ(*cursor, 0);
}

TEST(StrToken, Rules) {
    struct Case {
        const char16_t *text;
        const char16_t *delimiters;
        std::vector<std::u16string> tokens;
    };
    const Case cases[] = {
        // An empty quoted token counts; an unclosed quote runs to the end.
        {u"\"\" x", u" \"", {u"", u"x"}},
        {u"a \"b c", u" \"", {u"a", u"b c"}},
        // Leading blanks inside quotes are kept; a quote ends an unquoted token and opens the next.
        {u"\" a\"", u" \"", {u" a"}},
        {u"ab\"cd e\"f", u" \"", {u"ab", u"cd e", u"f"}},
        // Without the quote among the delimiters quotes are ordinary characters.
        {u"\"a b\"", u" ", {u"\"a", u"b\""}},
        {u"x;;y;", u";", {u"x", u"y"}},
        {u"", u" ", {}},
        {u"   ", u" ", {}},
    };
    for (const Case &c : cases) {
        const wchar *cursor = c.text;
        std::vector<std::u16string> found;
        TArray<wchar> token;
        while (StrTokenArray(&cursor, &token, c.delimiters)) {
            // The terminator is an element too, so even an empty quoted token has a count of 1,
            // and `Top` has something to read.
            ASSERT_GT(token.Count(), 0u);
            EXPECT_EQ(token.Top(), 0);
            found.push_back(token.Ptr());
            token.Clear();
        }
        // Each round clears the array, so a count of 0 shows that the last, failing call leaves it
        // without even a terminator.
        EXPECT_EQ(token.Count(), 0u);
        EXPECT_EQ(found, c.tokens) << Narrow(c.text);
    }
}

TEST(StrToken, KeepsTheStartOfALongToken) {
    const wchar *cursor = u"abcdef gh";
    wchar token[4];
    ASSERT_TRUE(StrToken(&cursor, token, 4, u" "));
    EXPECT_EQ(std::u16string(token), u"abc");
    // The cut part "def" was consumed with the first token; the next call goes on with "gh" and
    // does not return the rest.
    ASSERT_TRUE(StrToken(&cursor, token, 4, u" "));
    EXPECT_EQ(std::u16string(token), u"gh");
}

TEST(StrUtf8, EncodeUnitByUnit) {
    char out[8];
    // Filled with 'x' so that the zero written for an empty result can be seen.
    memset(out, 'x', sizeof(out));
    // U+20AC needs three bytes and a terminator. With size 3 no part of the sequence is written,
    // only the terminator.
    EXPECT_EQ(StrToUtf8(out, u"\u20AC", 3), 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(StrToUtf8(out, u"\u20AC", 4), 3u);
    EXPECT_STREQ(out, "\xE2\x82\xAC");
    EXPECT_EQ(StrToUtf8(out, u"a\u00E9", 8), 3u);
    EXPECT_STREQ(out, "a\xC3\xA9");
    // No pairing: each surrogate becomes its own 3-byte sequence.
    char pair[8];
    // The pair is D83D DE00; three bytes for each unit and the terminator take 7 of the 8 bytes.
    EXPECT_EQ(StrToUtf8(pair, u"\U0001F600", 8), 6u);
    EXPECT_STREQ(pair, "\xED\xA0\xBD\xED\xB8\x80");
    memset(out, 'x', sizeof(out));
    EXPECT_EQ(StrToUtf8(out, u"abc", 0), 0u);
    EXPECT_EQ(out[0], 'x');

    // The terminator is included: 1 + 2 + 3 + 1 = 7. The optional limit counts units, so 2 gives 1
    // + 2 + 1 = 4.
    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u20AC"), 7u);
    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u20AC", 2), 4u);
    EXPECT_EQ(StrUtf8Bytes(u"abc", 0), 1u);
}

TEST(StrUtf8, LenientDecode) {
    struct Case {
        // Some literals below are split because a hex escape takes in all hex digits that follow:
        // "\x80b" would be one escape, not two characters.
        const char *bytes;
        std::u16string text;
    };
    // In the row with 0xC3 before 'A', the lead byte contributes its low five bits, 3. The 'A' is
    // used up without shifting them, which leaves U+0003 and then 'b'.
    const Case cases[] = {
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xE2\x82", u""}, // the terminator inside a sequence ends the text
        {"a\xC3", u"a"},   //
        {"\x80"
         "b\xBF",
         u"b"},                      // stray continuation bytes are skipped
        {"\xF0\x9F\x98\x80z", u"z"}, // a 4-byte lead and its continuations are skipped
        {"\xC3"
         "Ab",
         u"\u0003b"},                // a following byte that is no continuation adds nothing
        {"\xED\xA0\xBD", u"\xD83D"}, // surrogates decode as they stand
    };
    for (const Case &c : cases) {
        wchar out[16];
        EXPECT_EQ(StrFromUtf8(out, c.bytes, 16), c.text.size());
        EXPECT_EQ(std::u16string(out), c.text);
    }
    wchar small[3];
    EXPECT_EQ(StrFromUtf8(small, "abcd", 3), 2u);
    EXPECT_EQ(std::u16string(small), u"ab");
}

// Even a call that finds no token stores a terminator, so a buffer size of 0 cannot be served.
TEST(StrDeathTest, TokenNeedsRoom) {
    const wchar *cursor = u"a";
    wchar token[1];
    TestExpectAssertion([&] { StrToken(&cursor, token, 0, u" "); }, "dstChars");
}

// Appending relies on the last element being the terminator, as that is the one replaced; a filled
// array ending in 'x' breaks this.
TEST(StrDeathTest, AppendNeedsATerminatedString) {
    TArray<char> text;
    text.Add('x');
    TestExpectAssertion([&] { StrPrintfAppendA(&text, "%d", 1); }, "!*dest->Top()");
}

} // namespace

} // namespace str_test
