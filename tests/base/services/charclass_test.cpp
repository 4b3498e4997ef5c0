/*
 * Checks the character classes, the flags of CJK ideographs, and the helpers that walk blocks of
 * strings and copy dwords. The class tables mostly probe the first and last character of a range
 * and its neighbours, where a wrong bound shows. The ideograph test compares a known start and
 * then scans the whole table for rules that must hold throughout. The block tests follow a cursor
 * through memory that may end in the middle of a string.
 */
#include "base/services/charclass.h"

#include <cstring>
#include <gtest/gtest.h>

namespace charclass_test {

namespace {

// A result of -1 means that the character lies in no range. Neighbouring rows mark the bounds: 383
// is still in range 2 and 384 in none, and 912 is in none while 913 starts range 3.
TEST(CharClass, Ranges) {
    const struct {
        wchar ch;
        int range;
    } cases[] = {
        {0, 0},       {31, 0},      {32, 1},      {126, 1},     {127, -1},    {160, -1},    {161, 2},
        {383, 2},     {384, -1},    {912, -1},    {913, 3},     {1119, 3},    {0x2010, 4},  {0x20B5, 4},
        {0x20B6, -1}, {0x2100, 5},  {0x266A, 5},  {0x3000, 6},  {0x3020, -1}, {0x3041, 7},  {0x30FE, 8},
        {0x3105, 9},  {0x318E, 10}, {0x4E00, 11}, {0x9FA5, 11}, {0x9FA6, -1}, {0xAC00, 12}, {0xD7A3, 12},
        {0xF900, 13}, {0xFA6A, 13}, {0xFF01, 14}, {0xFF64, 14}, {0xFF65, 15}, {0xFF9F, 15}, {0xFFA0, -1},
        {0xFFE0, 16}, {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1},
    };
    for (auto c : cases) EXPECT_EQ(CharGetRange(c.ch), c.range) << std::hex << (int)c.ch;
    EXPECT_EQ(CharGetBlock(0x4E00), 11);
}

// Letters are decided by range, not by Unicode category: the multiplication sign 0xD7 and the
// katakana middle dot 0x30FB both count.
TEST(CharClass, Letters) {
    const struct {
        wchar ch;
        bool letter;
    } cases[] = {
        {'A', true},     {'z', true},     {'0', false},    {'_', false},    {0xBF, false},  {0xC0, true},
        {0xD7, true},    {0x17F, true},   {0x180, false},  {0x390, false},  {0x391, true},  {0x45F, true},
        {0x460, false},  {0x3041, true},  {0x3095, false}, {0x30FB, true},  {0x3105, true}, {0x3131, true},
        {0x4E00, true},  {0x9FA6, false}, {0xAC00, true},  {0xD7A4, false}, {0xF900, true}, {0xFF21, true},
        {0xFF3B, false}, {0xFF41, true},  {0xFF5A, true},  {0xFF5B, false},
    };
    for (auto c : cases) EXPECT_EQ(CharIsLetter(c.ch), c.letter) << std::hex << (int)c.ch;
}

TEST(CharClass, AsciiCase) {
    EXPECT_EQ(CharToLowerAscii('A'), 'a');
    EXPECT_EQ(CharToLowerAscii('Z'), 'z');
    EXPECT_EQ(CharToLowerAscii('a'), 'a');
    EXPECT_EQ(CharToLowerAscii(0xC4), 0xC4);
    EXPECT_EQ(CharToUpperAscii('q'), 'Q');
    // '[' lies outside 'a' to 'z' and must stay; clearing the case bit blindly would alter
    // characters such as '{'.
    EXPECT_EQ(CharToUpperAscii('['), '[');
    EXPECT_EQ(CharToUpperAscii(0xE4), 0xE4);
}

TEST(CharClass, CjkFlags) {
    // The known start of the table. The traditional bit of U+4E0C and U+4E0F is left out of the
    // comparison: both ideographs are in Big5, which the generated table follows for that bit, while
    // the known bytes leave it clear (see tools/cjk/gencjk.py).
    const u8 known[16] = {0x55, 0x55, 0x80, 0x55, 0x80, 0x80, 0x80, 0x55,
                          0x55, 0x55, 0x55, 0x55, 0x40, 0x55, 0x54, 0x80};
    for (u32 i = 0; i < 16; ++i) {
        wchar ch = (wchar)(0x4E00 + i);
        // `~` works on an `int`, so the cast brings the mask back to one byte. For the two
        // exceptions the other seven bits are still compared.
        u8 mask = (i == 0x0C || i == 0x0F) ? (u8)~CHAR_CJK_TRADITIONAL : 0xFF;
        EXPECT_EQ(CharGetCjkFlags(ch) & mask, known[i]) << std::hex << (int)ch;
    }
    // What the name rules rely on.
    EXPECT_EQ(CharGetCjkFlags(0x4DFF), 0);
    // U+4DFF and U+9FA6 lie directly outside the table and must give 0 instead of reading past
    // either end.
    EXPECT_EQ(CharGetCjkFlags(0x9FA6), 0);
    EXPECT_EQ(CharGetCjkFlags('A'), 0);
    u32 withoutAny = 0, with0x20 = 0;
    for (u32 ch = CHAR_CJK_FIRST; ch <= CHAR_CJK_LAST; ++ch) {
        u8 flags = CharGetCjkFlags((wchar)ch);
        withoutAny += !flags;
        with0x20 += (flags & 0x20) != 0;
        // The simplified bits never come together.
        EXPECT_NE(flags & (CHAR_CJK_SIMPLIFIED | CHAR_CJK_SIMPLIFIED_EXT),
                  CHAR_CJK_SIMPLIFIED | CHAR_CJK_SIMPLIFIED_EXT);
    }
    // Bit 0x20 is used by no ideograph, and the next check requires that none is without flags. A
    // zero therefore means that the character is outside the table.
    EXPECT_EQ(with0x20, 0u);
    EXPECT_EQ(withoutAny, 0u);
    EXPECT_TRUE(CharGetCjkFlags(0x60A8) & CHAR_CJK_TRADITIONAL); // 您
    EXPECT_FALSE(CharGetCjkFlags(0x60A8) & CHAR_CJK_JAPANESE);
    EXPECT_TRUE(CharGetCjkFlags(0x5B57) & CHAR_CJK_KOREAN); // 字
}

TEST(StrBlock, WideStrings) {
    const wchar block[] = {'a', 'b', 0, 'c', 'd'};
    const wchar *cursor = block;
    const void *end = block + 5;
    const wchar *s = StrBlockNext(&cursor, end);
    ASSERT_EQ(s, block);
    // The cursor moves past the terminator to the next string. "cd" has no zero before the end, so
    // the next call returns null and leaves the cursor where that piece starts.
    EXPECT_EQ(cursor, block + 3);
    EXPECT_EQ(StrBlockNext(&cursor, end), nullptr);
    EXPECT_EQ(cursor, block + 3);

    // A final zero counts; a trailing odd byte is not a character.
    const wchar two[] = {'x', 0, 0, 'y'};
    cursor = two;
    EXPECT_EQ(StrBlockNext(&cursor, two + 2), two);
    EXPECT_EQ(StrBlockNext(&cursor, two + 2), nullptr);
    cursor = two + 2;
    // The end lies one byte into a two-byte zero, so the terminator is incomplete. With the second
    // byte included, the same place holds a complete empty string.
    EXPECT_EQ(StrBlockNext(&cursor, (const u8 *)(two + 2) + 1), nullptr);
    EXPECT_EQ(StrBlockNext(&cursor, two + 3), two + 2); // an empty string
    EXPECT_EQ(cursor, two + 3);
}

TEST(StrBlock, NarrowStrings) {
    const char block[] = {'a', 0, 'b', 'c', 0, 'd'};
    const char *cursor = block;
    EXPECT_EQ(StrBlockNextChar(&cursor, block + 6), block);
    EXPECT_EQ(StrBlockNextChar(&cursor, block + 6), block + 2);
    EXPECT_EQ(StrBlockNextChar(&cursor, block + 6), nullptr);
    // The cursor stays at the unterminated 'd', behind both complete strings.
    EXPECT_EQ(cursor, block + 5);
}

TEST(StrBlock, CopyDwordsAscending) {
    u32 words[6] = {1, 2, 3, 4, 5, 6};
    // The ranges overlap, so the order matters: words 2 and 3 are read before they are
    // overwritten. The count is in dwords, and the last two words keep their 5 and 6.
    MemCopyDwords(words, words + 2, 4); // destination below the source
    const u32 expected[6] = {3, 4, 5, 6, 5, 6};
    EXPECT_EQ(memcmp(words, expected, sizeof(words)), 0);
    u8 unaligned[9] = {0};
    const u32 source[2] = {0x11223344, 0x55667788};
    // An offset of one byte means that the destination need not be aligned to four bytes; two
    // dwords fill the remaining eight.
    MemCopyDwords(unaligned + 1, source, 2);
    EXPECT_EQ(memcmp(unaligned + 1, source, 8), 0);
}

} // namespace

} // namespace charclass_test
