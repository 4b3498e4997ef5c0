// The chat text check: characters allowed by territory, control characters, ideographs by national set,
// the unrestricted form and the cut at the destination's size.
#include "base/services/charclass.h"
#include "net/gamelib/gmchattext.h"

#include <gtest/gtest.h>

#include <string>

namespace gmchattext_test {

struct Out {
    std::u16string text;
    u32 flags, result;
};

// The destination starts full of question marks and flags starts at 0xDEAD, so a validator that
// left either one unwritten would show up in the comparison.
Out Check(const std::u16string &text, u32 territory, bool unrestricted = false, u32 dstChars = 64) {
    std::u16string dst(dstChars, u'?');
    u32 flags = 0xDEAD;
    const u32 result = GmChatTextValidate(dst.data(), text.c_str(), dstChars, territory, unrestricted, &flags);
    return {std::u16string(dst.c_str()), flags, result};
}

// Finds the first ideograph with at least one bit of flags and none of without. If the range holds
// none, the test is marked as failed and 0 comes back.
wchar IdeographWith(u8 flags, u8 without) {
    for (wchar ch = CHAR_CJK_FIRST; ch <= CHAR_CJK_LAST; ++ch) {
        const u8 f = CharGetCjkFlags(ch);
        if ((f & flags) && !(f & without)) return ch;
    }
    ADD_FAILURE();
    return 0;
}

TEST(GmChatTextValidate, ByTerritory) {
    const wchar chs = IdeographWith(CHAR_CJK_SIMPLIFIED, CHAR_CJK_TRADITIONAL | CHAR_CJK_JAPANESE);
    // A refused character is replaced one for one by #, so the text keeps its length. Flag 8
    // stands for a character the territory does not allow, 2 for a control character or one in no
    // block. The unrestricted form lifts the territory check, as the last rows for territories 3
    // and 0 show.
    struct Case {
        std::u16string text;
        u32 territory;
        bool unrestricted;
        std::u16string out;
        u32 flags;
    } cases[] = {
        {u"Hello, world!", 0, false, u"Hello, world!", 0},
        {u"hi \u3042", 0, false, u"hi #", 8},            // hiragana in territory 0
        {u"hi \u3042", 4, false, u"hi \u3042", 0},       // ... and in territory 4
        {u"\u0416\u0443\u043A", 0, false, u"\u0416\u0443\u043A", 0},
        {u"\u0416", 5, false, u"#", 8},
        {u"\uD55C", 1, false, u"\uD55C", 0},
        {u"\uD55C", 4, false, u"#", 8},
        {u"a\tb", 7, false, u"a#b", 2},                  // control character, any territory
        {u"a\u00A0b", 0, false, u"a#b", 2},              // in no block
        {std::u16string(1, chs), 5, false, std::u16string(1, chs), 0},
        {std::u16string(1, chs), 3, false, u"#", 8},     // not a traditional one
        {std::u16string(1, chs), 3, true, std::u16string(1, chs), 0},
        {u"\u3042", 9, false, u"#", 8},                  // above 7 counts as 0
        {u"\u3042\u0416", 0, true, u"\u3042\u0416", 0},
    };
    for (const Case &c : cases) {
        const Out o = Check(c.text, c.territory, c.unrestricted);
        EXPECT_EQ(o.text, c.out) << c.territory;
        EXPECT_EQ(o.flags, c.flags) << c.territory;
        // The return code does not tell the reasons apart: it is 138 for any flag and 0 for none.
        EXPECT_EQ(o.result, c.flags ? 138u : 0u);
    }
}

TEST(GmChatTextValidate, ExactLengthIsCutByOne) {
    // Four places hold three characters and the terminator, so abcd loses its d and sets flag 1,
    // while abc just fits.
    Out o = Check(u"abcd", 0, false, 4);
    EXPECT_EQ(o.text, u"abc");
    EXPECT_EQ(o.flags, 1u);
    EXPECT_EQ(o.result, 138u);
    o = Check(u"abc", 0, false, 4);
    EXPECT_EQ(o.text, u"abc");
    EXPECT_EQ(o.flags, 0u);
}

} // namespace gmchattext_test
