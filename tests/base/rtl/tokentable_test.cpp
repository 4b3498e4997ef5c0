/*
 * Checks a hash table that maps keywords to numbers without regard to case. `Init` sizes the table
 * and chooses how many leading characters are hashed, and both lookups depend on these choices.
 * `Find` compares a whole word, while `MatchPrefix` looks for a keyword at the start of a text and
 * moves the cursor behind it. A miss sets the value to -1 in either lookup.
 */
#include "base/rtl/tokentable.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace tokentable_test {

namespace {

const CTokenPair s_markup[] = {{u"b", 1}, {u"br", 2}, {u"img", 3}};

TEST(TokenTable, SlotCountIsAPowerOfTwoOfAtLeastTwiceTheKeywords) {
    CTokenTable three;
    three.Init(3, s_markup);
    // Twice 3 is 6, and the next power of two is 8.
    EXPECT_EQ(three.GetSlotCount(), 8u);
    // The hash covers as many characters as the shortest keyword has: 1 for "b" here, 3 for "one"
    // below.
    EXPECT_EQ(three.GetHashLength(), 1u);
    const CTokenPair four[] = {{u"one", 1}, {u"two", 2}, {u"three", 3}, {u"four", 4}};
    CTokenTable table;
    table.Init(4, four);
    EXPECT_EQ(table.GetSlotCount(), 8u);
    EXPECT_EQ(table.GetHashLength(), 3u);
    CTokenTable single;
    single.Init(1, four);
    EXPECT_EQ(single.GetSlotCount(), 2u);
}

TEST(TokenTable, FindMatchesWholeWordsIgnoringCase) {
    CTokenTable table;
    table.Init(3, s_markup);
    i32 value = 0;
    EXPECT_TRUE(table.Find(u"BR", &value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(table.Find(u"Img", &value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(table.Find(u"b", &value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(table.Find(u"bra", &value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(table.Find(u"", &value));
    EXPECT_EQ(value, -1);
}

TEST(TokenTable, MatchPrefixTakesTheFirstKeywordOnTheProbePath) {
    CTokenTable table;
    table.Init(3, s_markup);
    // b and br share the hash of their first character; b comes first on the probe path.
    const wchar *text = u"BR>rest";
    const wchar *cursor = text;
    i32 value = 0;
    EXPECT_TRUE(table.MatchPrefix(&cursor, &value));
    // "br" would match more of the text, but the first hit wins, so the cursor moves by one only.
    EXPECT_EQ(value, 1);
    EXPECT_EQ(cursor, text + 1);

    const wchar *image = u"IMG src";
    cursor = image;
    EXPECT_TRUE(table.MatchPrefix(&cursor, &value));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(cursor, image + 3);

    const wchar *miss = u"im";
    cursor = miss;
    EXPECT_FALSE(table.MatchPrefix(&cursor, &value));
    EXPECT_EQ(value, -1);
    // "im" is only part of "img"; the cursor stays put so that the caller can try something else.
    EXPECT_EQ(cursor, miss);
}

TEST(TokenTable, ManyKeywordsAreAllFound) {
    static wchar names[200][8];
    CTokenPair pairs[200];
    for (u32 i = 0; i < 200; ++i) {
        // The first two letters encode `i`, so no keyword repeats: 27 gives "bb7".
        names[i][0] = (wchar)('a' + i % 26);
        names[i][1] = (wchar)('a' + i / 26);
        names[i][2] = (wchar)('0' + i % 10);
        names[i][3] = 0;
        pairs[i] = {names[i], (i32)i};
    }
    CTokenTable table;
    table.Init(200, pairs);
    // 200 keywords need at least 400 slots, hence 512.
    EXPECT_EQ(table.GetSlotCount(), 512u);
    for (u32 i = 0; i < 200; ++i) {
        i32 value = -2;
        ASSERT_TRUE(table.Find(names[i], &value));
        EXPECT_EQ(value, (i32)i);
    }
}

TEST(TokenTableDeathTest, EmptyTablesAndKeywordsAreFatal) {
    CTokenTable table;
    TestExpectAssertion([&] { table.Init(0, s_markup); }, "count");
    // The empty keyword would bring the hash length down to 0.
    const CTokenPair empty[] = {{u"x", 1}, {u"", 2}};
    TestExpectAssertion([&] { table.Init(2, empty); }, "m_hashLength");
}

} // namespace

} // namespace tokentable_test
