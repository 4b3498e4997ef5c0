/*
 * Drives the parser of coded strings with short word lists written by hand. In them 0 ends the
 * string, 1 closes a nested string or a literal, 2 joins two parts, 3 opens a literal part, and
 * ids are stored with 256 added, so 264 is string 8. The tests follow the parser's own cycle:
 * validate the words, collect the ids that hold no unexpanded string, expand one id with its text,
 * and go on with the ids this makes ready. Expansion leaves tags such as [plur] in its output.
 */
#include "engine/text/text.h"
#include "engine/text/txint.h"
#include "tests/engine/text/txtestutil.h"

#include <gtest/gtest.h>

namespace txparse_test {

using TextParseTest = TextTest;

namespace {

const TextCoded *Validate(const Words &words, bool strict = false) {
    return CParser::Validate(words.data(), words.data() + words.size(), strict);
}

// A result that is not null is not enough: {264, 1, 0} stops after its second word and gives data
// + 2.
bool Valid(const Words &words) {
    return Validate(words) == words.data() + words.size();
}

// Expands one segment (id, parameters) with a text and returns the words between its CONCAT_LITERAL
// and TERM_INTERMEDIATE as a string.
std::u16string ExpandOne(const Words &coded, u32 id, const std::u16string &text) {
    TArray<TextCoded> dest;
    TArray<u32> ids;
    TextParserExpand(coded.data(), coded.data() + coded.size(), id, text.c_str(), &dest, &ids);
    EXPECT_GE(dest.Count(), 3u);
    EXPECT_EQ(dest[0], CONCAT_LITERAL);
    EXPECT_EQ(dest[dest.Count() - 2], TERM_INTERMEDIATE);
    EXPECT_EQ(dest[dest.Count() - 1], TERM_FINAL);
    return std::u16string(dest.Ptr() + 1, dest.Ptr() + dest.Count() - 2);
}

// Adds the end marker, so the cases leave it out, and returns a copy that includes the final 0.
Words Encode(u32 id, std::initializer_list<TextParam> params) {
    std::vector<TextParam> list(params);
    list.push_back(TextParamEnd());
    return WordsOf(TextEncode(id, list.data()));
}

std::u16string NumberText(u32 value) {
    TArray<TextCoded> dest;
    TextParserAppendNumber(value, &dest);
    return std::u16string(dest.Ptr(), dest.Ptr() + dest.Count());
}

} // namespace

TEST_F(TextParseTest, ValidateFindsTheEndOfOneCodedString) {
    EXPECT_TRUE(Valid({264, 0}));
    EXPECT_FALSE(Valid({264, 0, 0}));
    EXPECT_TRUE(Valid({264, 0x8101, 0x0100, 0})); // with a key
    EXPECT_TRUE(Valid({3, 'a', 'b', 1, 2, 264, 0}));
    // 266 is parameter 10, a nested string; 265 is string 9 inside it and 1 closes it.
    EXPECT_TRUE(Valid({264, 266, 265, 1, 0}));
    // 263 is literal parameter 7, and an empty literal is accepted.
    EXPECT_TRUE(Valid({264, 263, 1, 0}));

    struct Bad {
        Words words;
        const char *why;
    } bad[] = {
        {{264}, "no terminator"},
        {{0x8101}, "number runs off the end"},
        {{264, 266, 265, 0}, "nested string not closed"},
        {{264, 263, 'a', 0}, "literal not closed"},
        {{264, 263, 5, 1, 0}, "control character in a literal"},
        {{3, 9, 1, 0}, "control character in a literal part"},
        {{264, 300, 0}, "not a parameter word"},
        {{264, 0x8000 | 257, 0}, "a key that does not end"},
        {{264, 257, 5, 0}, "number word below 256"},
        {{5, 0}, "word 5 starts nothing"},
        {{264, 1}, "nested end without a following word"},
    };
    for (const Bad &b : bad) EXPECT_EQ(Validate(b.words), nullptr) << b.why;
    // A top-level TERM_INTERMEDIATE ends the walk early.
    Words early = {264, 1, 0};
    EXPECT_EQ(Validate(early), early.data() + 2);
}

TEST_F(TextParseTest, StrictWalksAssertWithTheViolatedCondition) {
    Words words = {264, 0, 0};
    std::string report = TestExpectAssertion(
        [&] {
            TestLog log;
            Validate(words, true);
        },
        "data + 1 == term");
    // The words being walked are dumped first.
    EXPECT_NE(report.find("Text parser data string:"), std::string::npos);
    EXPECT_NE(report.find("0108 0000 0000"), std::string::npos);
    Words param = {264, 300, 0};
    // 300 is no parameter word; the walk that is not strict returns null for the same words.
    TestExpectAssertion([&] { Validate(param, true); }, "IsParam(data)");
}

TEST_F(TextParseTest, NestingDeeperThanTheLimitIsInvalid) {
    // One level gives 264 266 264 1 0: each level opens a nested string, and the closing words
    // follow together.
    auto nested = [](u32 levels) {
        Words words = {264};
        for (u32 i = 0; i < levels; ++i) {
            words.push_back(266);
            words.push_back(264);
        }
        for (u32 i = 0; i < levels; ++i) words.push_back(1);
        words.push_back(0);
        return words;
    };
    EXPECT_TRUE(Valid(nested(TEXT_MAX_NESTING)));
    EXPECT_FALSE(Valid(nested(TEXT_MAX_NESTING + 1)));
    EXPECT_FALSE(Valid(nested(5000)));
}

TEST_F(TextParseTest, FindKeyReturnsTheLastSegmentsKey) {
    Words words = {264, 0x8101, 0x0100, 0};
    // The high bit marks that another word follows. Each word holds a digit with 256 added, in
    // base 0x7F00, so 0x8101 0x0100 is 1 * 32512 + 0.
    EXPECT_EQ(TextParserFindKey(words.data(), words.data() + words.size(), 8), 32512u);
    EXPECT_EQ(TextParserFindKey(words.data(), words.data() + words.size(), 9), 0u);
    // Nested segments count; the last one in walk order wins, a segment without a key gives 0.
    Words nested = {264, 0x8100, 0x0105, 266, 264, 0x8100, 0x0107, 1, 0};
    EXPECT_EQ(TextParserFindKey(nested.data(), nested.data() + nested.size(), 8), 7u);
    Words noKeyLast = {264, 0x8100, 0x0105, 2, 264, 0};
    // Word 2 joins a second string 8 without a key, which overrides the key 5 of the first.
    EXPECT_EQ(TextParserFindKey(noKeyLast.data(), noKeyLast.data() + noKeyLast.size(), 8), 0u);
}

TEST_F(TextParseTest, PlaceholdersTakeTheSegmentsParameters) {
    // A placeholder that is unknown or has no matching parameter disappears, and one without its
    // closing percent sign takes the rest of the text with it: 50%num1 gives 50. Numbers bring
    // their [plur] or [sing] along for the endings, and brackets in a literal are escaped so that
    // the fixup does not read them as tags.
    struct Case {
        std::u16string text;
        Words coded;
        std::u16string expanded;
    } cases[] = {
        {u"%num1% item[s]", Encode(8, {TextParamNumber(1, 5)}), u"5[plur] item[s]"},
        {u"%num1% item[s]", Encode(8, {TextParamNumber(1, 1)}), u"1[sing] item[s]"},
        {u"%num1% item[s]", Encode(8, {TextParamNumber(1, 1234)}), u"1[sep]234[plur] item[s]"},
        {u"%NUM1%!", Encode(8, {TextParamNumber(1, 7)}), u"7[plur]!"},
        {u"100%% sure", Encode(8, {}), u"100% sure"},
        {u"50%num1", Encode(8, {TextParamNumber(1, 5)}), u"50"},
        {u"a%zzzz%b", Encode(8, {TextParamNumber(1, 5)}), u"ab"},
        {u"a%num2%b", Encode(8, {TextParamNumber(1, 5)}), u"ab"},
        {u"%str2%", Encode(8, {TextParamText(7, u"a"), TextParamText(8, u"b")}), u"b"},
        {u"%str1%", Encode(8, {TextParamText(7, u"x]y")}), u"x\\]y"},
        {u"%num6%%num1%", Encode(8, {TextParamNumber(6, 2), TextParamNumber(1, 3)}), u"2[plur]3[plur]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExpandOne(c.coded, 8, c.text), c.expanded) << Utf8(c.text.c_str());
    }
    // %str1% with a nested string that is all literal parts by now.
    Words nested = {264, 266, 3, 'h', 'i', 1, 3, '!', 1, 1, 0};
    EXPECT_EQ(ExpandOne(nested, 8, u"<%str1%>"), u"<hi!>");
}

TEST_F(TextParseTest, NumberText) {
    // Groups after the first keep their zeros, three digits each.
    EXPECT_EQ(NumberText(1000000000), u"1[sep]000[sep]000[sep]000[plur]");
    // Zero counts as plural.
    EXPECT_EQ(NumberText(0), u"0[plur]");
    EXPECT_EQ(NumberText(1), u"1[sing]");
    EXPECT_EQ(NumberText(999), u"999[plur]");
    EXPECT_EQ(NumberText(4294967295u), u"4[sep]294[sep]967[sep]295[plur]");
}

TEST_F(TextParseTest, NestedSegmentsExpandInsideOut) {
    // String 8 (A) with string 9 (B) as its first nested parameter.
    Words coded = Encode(8, {TextParamCoded(10, TextEncodeId(9))});
    TArray<u32> ids;
    // String 8 still waits for its parameter, so only 9 is listed.
    TextParserCollectReady(coded.data(), coded.data() + coded.size(), &ids);
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 9u);

    // Expanding A now changes nothing: it still holds B.
    TArray<TextCoded> step;
    ids.Truncate(0);
    TextParserExpand(coded.data(), coded.data() + coded.size(), 8, u"A", &step, &ids);
    EXPECT_EQ(Words(step.Ptr(), step.Term()), coded);
    EXPECT_EQ(ids.Count(), 0u);

    TArray<TextCoded> afterB;
    // String 9 turns into a literal part inside its parameter, and 8, now holding only literal
    // text, is reported as ready.
    TextParserExpand(coded.data(), coded.data() + coded.size(), 9, u"bee", &afterB, &ids);
    EXPECT_EQ(Words(afterB.Ptr(), afterB.Term()), (Words{264, 266, 3, 'b', 'e', 'e', 1, 1, 0}));
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 8u);

    TArray<TextCoded> afterA;
    ids.Truncate(0);
    TextParserExpand(afterB.Ptr(), afterB.Term(), 8, u"A(%str1%)", &afterA, &ids);
    EXPECT_EQ(Words(afterA.Ptr(), afterA.Term()), (Words{3, 'A', '(', 'b', 'e', 'e', ')', 1, 0}));
    EXPECT_EQ(ids.Count(), 0u);
}

TEST_F(TextParseTest, CollectReadyListsNestedIdsFirstAndRepeats) {
    // 8 holds 9 and 10; then a second 9 at the top level.
    TArray<TextCoded> buffer;
    TextParam params[] = {TextParamCoded(10, TextEncodeId(9)), TextParamCoded(11, TextEncodeId(10)),
                          TextParamEnd()};
    TextAppend(&buffer, 8, params);
    TextAppendId(&buffer, 9);
    TArray<u32> ids;
    TextParserCollectReady(buffer.Ptr(), buffer.Term(), &ids);
    // 8 is left out while it holds strings to expand, and the repeated 9 is kept, so a caller has
    // to cope with duplicates.
    EXPECT_EQ(std::vector<u32>(ids.Ptr(), ids.Term()), (std::vector<u32>{9, 10, 9}));
}

TEST_F(TextParseTest, ExpansionDropsTheJoinOfAReplacedSegmentAndKeepsLiteralParts) {
    Words coded = {3, 'x', 1, 2, 264, 2, 265, 0};
    TArray<TextCoded> dest;
    TArray<u32> ids;
    TextParserExpand(coded.data(), coded.data() + coded.size(), 8, u"e", &dest, &ids);
    // The join before the expanded 264 goes, since a literal part follows without one; the join
    // before 265 stays.
    EXPECT_EQ(Words(dest.Ptr(), dest.Term()), (Words{3, 'x', 1, 3, 'e', 1, 2, 265, 0}));
    // The output is input for the next expansion, so it must validate again.
    EXPECT_TRUE(Valid(Words(dest.Ptr(), dest.Term())));
}

TEST_F(TextParseTest, PlaceholderHashesAreTheCaseInsensitiveStringHash) {
    const std::pair<const char16_t *, u32> names[] = {
        {u"num1%", 0x5829E095}, {u"num2%", 0x7C9A0264}, {u"num3%", 0xA8306315},
        {u"num4%", 0x7D560162}, {u"num5%", 0x24A97EA7}, {u"num6%", 0xA9970028},
        {u"str1%", 0x91B35395}, {u"str2%", 0xEE949334}, {u"str3%", 0x11325663},
    };
    // Five characters are hashed, the closing percent sign included; ignoring case is what lets
    // %NUM1% match.
    for (auto &n : names) EXPECT_EQ(StrHashI(n.first, 5), n.second) << Utf8(n.first);
}

} // namespace txparse_test
