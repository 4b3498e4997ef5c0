// Name and e-mail rules: the marked copy and the failed rules per mode, lengths of double-width
// characters, the trim of spaces, and the e-mail pattern.
#include "base/services/charclass.h"
#include "net/gamelib/gmname.h"

#include <gtest/gtest.h>

#include <string>

namespace gmname_test {

// What one validation gave: the copy with refused characters marked, the bits of the failed rules,
// and the length still free below the maximum.
struct Result {
    std::u16string copy;
    u32 failed;
    u32 vacant;
};

using Validate = u32 (*)(wchar *, const wchar *, u32, u32, u32 *, u32 *);

// Runs any of the three validators through one signature. The outputs start with junk values so
// that each must be written, and the return value has to equal the failed bits on every call.
Result Check(Validate validate, const std::u16string &name, u32 mode, u32 dstChars = 32) {
    std::u16string dst(dstChars, u'?');
    u32 failed = 0xDEAD, vacant = 0xDEAD;
    const u32 result = validate(dst.data(), name.c_str(), dstChars, mode, &failed, &vacant);
    EXPECT_EQ(result, failed);
    return {std::u16string(dst.c_str()), failed, vacant};
}

// Ideographs with the given national-set flag (the first few of the table).
std::u16string Ideographs(u8 flag, u32 count) {
    std::u16string out;
    for (wchar ch = CHAR_CJK_FIRST; ch <= CHAR_CJK_LAST && out.size() < count; ++ch) {
        if (CharGetCjkFlags(ch) & flag) out += ch;
    }
    // A table with too few matching ideographs fails here, before a short name can mislead the
    // length checks of the caller.
    EXPECT_EQ(out.size(), count);
    return out;
}

TEST(GmName, EnglishCharacterNames) {
    // Failed rules add up as bits: 0x01 too long, 0x02 too short, 0x08 a single word, 0x10 a
    // character wrong in itself or in its place, 0x20 a digit. "Jo" is both short and one word, so
    // 0x02 + 0x08 = 0x0A. Only faults tied to a character put a # in the copy; a short or one-word
    // name is copied unchanged.
    struct Case {
        std::u16string name, copy;
        u32 failed;
    } cases[] = {
        {u"John Smith", u"John Smith", 0},
        {u"john smith", u"#ohn #mith", 0x10},   // a small letter at a word start
        {u"Johnsmith", u"Johnsmith", 0x08},     // one word
        {u"JoHn Smith", u"Jo#n Smith", 0x10},   // a capital inside a word
        {u"John  Smith", u"John #Smith", 0x10}, // a second space in a row
        {u"John Smith7", u"John Smith#", 0x20}, // a digit
        {u"John Smith ", u"John Smith#", 0x10}, // ending in a space
        {u" John Smith", u"#John Smith", 0x10}, // a space at the start
        {u"Jo", u"Jo", 0x0A},                   // too short, one word
        {u"", u"", 0x0A},                       // empty: too short and one word
        {u"Jöhn Smith", u"J#hn Smith", 0x10},   // outside the set
        {u"John O Smith", u"John O Smith", 0},
        {u"Abcdefghij Klmnopqrs", u"Abcdefghij Klmnopqr#", 0x01}, // 20 of at most 19
    };
    for (const Case &c : cases) {
        const Result r = Check(GmNameValidate, c.name, NAME_MODE_ENGLISH);
        EXPECT_EQ(r.copy, c.copy) << (const char *)std::string(c.name.begin(), c.name.end()).c_str();
        EXPECT_EQ(r.failed, c.failed) << std::string(c.name.begin(), c.name.end());
    }
    // The maximum is 19, so the 10 characters of "John Smith" leave 9. A name that is too long
    // leaves 0 and does not wrap below it.
    EXPECT_EQ(Check(GmNameValidate, u"John Smith", NAME_MODE_ENGLISH).vacant, 9u);
    EXPECT_EQ(Check(GmNameValidate, u"Abcdefghij Klmnopqrs", NAME_MODE_ENGLISH).vacant, 0u);
}

TEST(GmName, GuildNamesAndTags) {
    // Guild names are longer and still want two words in English.
    EXPECT_EQ(Check(GmGuildNameValidate, u"Order Of The Silver Hand And Friend", NAME_MODE_ENGLISH).failed, 0x01u);
    // These 24 characters would be too long for a character name, whose limit is 19, but fit a
    // guild name; the 35 above do not.
    EXPECT_EQ(Check(GmGuildNameValidate, u"Order Of The Silver Hand", NAME_MODE_ENGLISH).failed, 0u);
    EXPECT_EQ(Check(GmGuildNameValidate, u"Order", NAME_MODE_ENGLISH).failed, 0x08u);
    // Tags: free case, no spaces, no digits, 2 to 4 characters.
    struct Case {
        // Tags drop the word and capital rules, so "aBc" passes, but an inner space is a fault of
        // its own, 0x40, where names in English accept it.
        std::u16string tag, copy;
        u32 failed;
    } cases[] = {
        {u"ABC", u"ABC", 0},      {u"aBc", u"aBc", 0},     {u"A", u"A", 0x02},
        {u"A C", u"A#C", 0x40},   {u"AB1", u"AB#", 0x20},  {u"ABCDE", u"ABCD#", 0x01},
    };
    for (const Case &c : cases) {
        const Result r = Check(GmTagValidate, c.tag, NAME_MODE_ENGLISH);
        EXPECT_EQ(r.copy, c.copy);
        EXPECT_EQ(r.failed, c.failed) << std::string(c.tag.begin(), c.tag.end());
    }
}

TEST(GmName, IdeographsCountTwice) {
    // Eight ideographs make 16 units and leave nothing vacant. The ninth would make 18, so it
    // alone is marked and the name counts as too long.
    const std::u16string eight = Ideographs(CHAR_CJK_SIMPLIFIED, 8);
    Result r = Check(GmNameValidate, eight, NAME_MODE_CHS);
    EXPECT_EQ(r.failed, 0u);
    EXPECT_EQ(r.copy, eight);
    EXPECT_EQ(r.vacant, 0u);
    const std::u16string nine = Ideographs(CHAR_CJK_SIMPLIFIED, 9);
    r = Check(GmNameValidate, nine, NAME_MODE_CHS);
    EXPECT_EQ(r.failed, 0x01u);
    EXPECT_EQ(r.copy, eight + u"#");
    // Tags count them once.
    EXPECT_EQ(Check(GmTagValidate, Ideographs(CHAR_CJK_SIMPLIFIED, 4), NAME_MODE_CHS).failed, 0u);
    // An ideograph outside the mode's national set is foreign.
    std::u16string notTraditional;
    // Looks for an ideograph that is simplified but not traditional. The loop ends only on a hit,
    // so it relies on the table holding one.
    for (wchar ch = CHAR_CJK_FIRST; notTraditional.empty(); ++ch) {
        if ((CharGetCjkFlags(ch) & CHAR_CJK_SIMPLIFIED) && !(CharGetCjkFlags(ch) & CHAR_CJK_TRADITIONAL))
            notTraditional = ch;
    }
    const std::u16string name = Ideographs(CHAR_CJK_TRADITIONAL, 2) + notTraditional;
    r = Check(GmNameValidate, name, NAME_MODE_CHT);
    EXPECT_EQ(r.copy, name.substr(0, 2) + u"#");
    // Three ideographs are within the length limits, so the foreign one is the only fault.
    EXPECT_EQ(r.failed, 0x10u);
}

TEST(GmName, ScriptsOfTheOtherModes) {
    // Bit 0x04 means that the name has no character of the mode's own script, and 0x40 that it has
    // a space where none is allowed. In the last row "ab1" fails four rules: 0x02 short, 0x04 no
    // ideograph, 0x10 for the small a at the start and 0x20 for the digit, together 0x36.
    struct Case {
        u32 mode;
        std::u16string name, copy;
        u32 failed;
    } cases[] = {
        {NAME_MODE_JPN, u"\u30FC\u3042\u3044", u"#\u3042\u3044", 0x10}, // prolonged mark first
        {NAME_MODE_JPN, u"\u3042\u30FC\u3044", u"\u3042\u30FC\u3044", 0},
        {NAME_MODE_JPN, u"\u30A2\u30FB\u30A4", u"\u30A2\u30FB\u30A4", 0},
        {NAME_MODE_JPN, u"\u30A2\u30A4\u30FB", u"\u30A2\u30A4#", 0x10}, // ending in a middle dot
        {NAME_MODE_JPN, u"Abcd", u"Abcd", 0x04},                        // no kana or ideograph
        {NAME_MODE_JPN, u"\u3042\u3044 \u3046", u"\u3042\u3044#\u3046", 0x40},
        {NAME_MODE_KOREAN, u"\uD55C\uAE00\uD55C", u"\uD55C\uAE00\uD55C", 0},
        {NAME_MODE_KOREAN, u"\uD55C\uAE0012", u"\uD55C\uAE0012", 0},    // digits allowed
        {NAME_MODE_KOREAN, u"Abc", u"Abc", 0x04},                       // no Hangul
        {NAME_MODE_KOREAN, u"\uD55C\uAE00 ", u"\uD55C\uAE00#", 0x10},
        {NAME_MODE_CHS, u"", u"", 0x06},                                // empty: short, no script
        {NAME_MODE_CHS, u"ab1", u"#b#", 0x36},
    };
    for (const Case &c : cases) {
        const Result r = Check(GmNameValidate, c.name, c.mode);
        EXPECT_EQ(r.copy, c.copy) << c.mode;
        EXPECT_EQ(r.failed, c.failed) << c.mode << " " << r.failed;
    }
}

TEST(GmName, CutToTheDestination) {
    // The source does not end within 6 characters: cut, too long, the tail beyond the maximum unmarked.
    const Result r = Check(GmNameValidate, u"Ab Cdefgh", NAME_MODE_ENGLISH, 6);
    EXPECT_EQ(r.copy, u"Ab Cd");
    EXPECT_EQ(r.failed, 0x01u);
}

TEST(GmName, TablesByModeAndTerritory) {
    // The masks say which rules a mode applies at all. English (0x3B) lacks 0x04 and 0x40, so it
    // asks for no script and lets single spaces pass; Korean (0x17) lacks 0x20, which is why
    // digits pass there.
    EXPECT_EQ(GmNameGetRuleFlags(NAME_MODE_CHS), 0x77u);
    EXPECT_EQ(GmNameGetRuleFlags(NAME_MODE_ENGLISH), 0x3Bu);
    EXPECT_EQ(GmNameGetRuleFlags(NAME_MODE_KOREAN), 0x17u);
    // An unknown mode gets no rules here and the length range 0 to 0 below, with no failure
    // reported.
    EXPECT_EQ(GmNameGetRuleFlags(5), 0u);
    EXPECT_EQ(GmTagGetRuleFlags(NAME_MODE_JPN), 0x73u);
    u32 lo, hi;
    GmNameGetLength(NAME_MODE_CHT, &lo, &hi);
    EXPECT_EQ(lo, 3u);
    EXPECT_EQ(hi, 16u);
    GmGuildNameGetLength(NAME_MODE_KOREAN, &lo, &hi);
    EXPECT_EQ(lo, 3u);
    EXPECT_EQ(hi, 31u);
    GmTagGetLength(NAME_MODE_ENGLISH, &lo, &hi);
    EXPECT_EQ(lo, 2u);
    EXPECT_EQ(hi, 4u);
    GmNameGetLength(9, &lo, &hi);
    EXPECT_EQ(lo + hi, 0u);
    struct Case {
        i32 territory;
        std::vector<u32> names, guilds;
    } cases[] = {
        {0, {2}, {2}},    {1, {4, 2}, {4}}, {2, {2}, {2}}, {3, {1, 2}, {1}},
        {4, {3, 2}, {3}}, {5, {0, 2}, {0}}, {6, {0, 2}, {0}}, {7, {2}, {2}}, {-2, {2}, {2}},
    };
    // In each row the one guild mode is also the first of the name modes, and the territories 7
    // and -2 get the same lists as 0.
    for (const Case &c : cases) {
        u32 count = 0;
        const u32 *modes = GmNameGetLanguageModes(c.territory, &count);
        EXPECT_EQ(std::vector<u32>(modes, modes + count), c.names) << c.territory;
        modes = GmGuildNameGetModes(c.territory, &count);
        EXPECT_EQ(std::vector<u32>(modes, modes + count), c.guilds) << c.territory;
    }
}

TEST(GmName, TrimSpaces) {
    // The trim works in place. It drops the outer spaces, turns an inner run of spaces and tabs
    // into one space, and sets the case to a capital followed by small letters.
    std::u16string name = u"  jOHN \t  smITH   ";
    EXPECT_EQ(GmNameTrimSpaces(name.data()), 0u);
    EXPECT_EQ(std::u16string(name.c_str()), u"John Smith");
    std::u16string one = u"  a  ";
    // The text is still trimmed and capitalized when the result is an error.
    EXPECT_EQ(GmNameTrimSpaces(one.data()), 27u);
    EXPECT_EQ(std::u16string(one.c_str()), u"A");
}

TEST(GmEmail, Pattern) {
    // Result 28 means that a character was marked; 27 means that each character passed but the
    // whole is incomplete, as with no dot after the @ or nothing before it. EMAIL_FLAG_NO_DOT
    // lifts the need for the dot. EMAIL_FLAG_BACKSLASH_AT lets a backslash stand for the @ and a
    // semicolon appear before it.
    struct Case {
        std::u16string text, copy;
        u32 flags, result;
    } cases[] = {
        {u"a@b.c", u"a@b.c", 0, 0},
        {u"a@b", u"a@b", 0, 27},
        {u"a@b", u"a@b", EMAIL_FLAG_NO_DOT, 0},
        {u"a@@b.c", u"a@#b.c", 0, 28},
        {u"a.@b.c", u"a.#b.c", 0, 28},
        {u"a+x@b.c", u"a+x@b.c", 0, 0},
        {u"a@b+x.c", u"a@b#x.c", 0, 28},
        {u"A@b.c", u"#@b.c", 0, 28},
        {u"a@b.c.", u"a@b.c#", 0, 28},
        {u"@b.c", u"@b.c", 0, 27},
        {u"a;b\\c.d", u"a;b\\c.d", EMAIL_FLAG_BACKSLASH_AT, 0},
        {u"a;b@c.d", u"a#b@c.d", 0, 28},
        {u"me@mail.example.org", u"me@mail.example.org", 0, 0},
    };
    for (const Case &c : cases) {
        std::u16string dst(64, u'?');
        EXPECT_EQ(GmEmailValidate(dst.data(), c.text.c_str(), 64, c.flags), c.result)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(std::u16string(dst.c_str()), c.copy);
    }
    // Too long for the destination: cut at its last character.
    std::u16string dst(5, u'?');
    // The cut wins over the pattern: "ab@c" has no dot and would give 27 by itself, but the result
    // is 30.
    EXPECT_EQ(GmEmailValidate(dst.data(), u"ab@cd.ef", 5, 0), 30u);
    EXPECT_EQ(std::u16string(dst.c_str()), u"ab@c");
    // In place.
    std::u16string same = u"x@y.Z";
    // Source and destination are the same buffer, so a character must be read before its place is
    // written. The size 6 counts the terminator.
    EXPECT_EQ(GmEmailValidate(same.data(), same.c_str(), 6, 0), 28u);
    EXPECT_EQ(same, u"x@y.#");
}

TEST(GmEmail, Characters) {
    for (wchar ch : std::u16string(u"+-.09@_az")) EXPECT_TRUE(ValidateEmailChar(ch, 0)) << (char)ch;
    // Capitals are refused, not lowered; the semicolon and the backslash need the flag used below.
    for (wchar ch : std::u16string(u"AZ;\\ !#")) EXPECT_FALSE(GmIsEmailChar(ch, 0)) << (char)ch;
    EXPECT_TRUE(ValidateEmailChar(';', EMAIL_FLAG_BACKSLASH_AT));
    EXPECT_TRUE(ValidateEmailChar('\\', EMAIL_FLAG_BACKSLASH_AT));
}

} // namespace gmname_test
