/*
 * Checks the 16-bit word format that the text encoders write and the validator accepts. Ids,
 * parameter codes and numbers use words from 256 up; of the smaller words, 0 ends a string, 1
 * closes a literal or nested parameter and 2 joins two segments. A segment is an id, sometimes a
 * key, then parameters, each a code followed by its value. Encoders return strings held in buffers
 * of the text context until those are released, so the tests can nest and join earlier results.
 */
#include "engine/text/text.h"
#include "engine/text/txint.h"
#include "tests/engine/text/txtestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace txapi_test {

using TextApiTest = TextTest;

namespace {

// Encodes the number as parameter 1 of string 8 and cuts off the two words before it and the
// terminator: 40000 encodes as 264, 257, 0x8101, 7744, 0, and 0x8101, 7744 are returned.
Words NumberWords(u32 number) {
    TextParam params[] = {TextParamNumber(1, number), TextParamEnd()};
    Words words = WordsOf(TextEncode(8, params));
    // 264 (string 8), 257 (code 1), the number, 0.
    EXPECT_EQ(words[0], 264);
    EXPECT_EQ(words[1], 257);
    EXPECT_EQ(words.back(), 0);
    return Words(words.begin() + 2, words.end() - 1);
}

} // namespace

// Each digit is stored plus 256, highest first, with 0x8000 set on all but the last. That leaves
// 0x8000 - 256 = 32512 values for a digit. 40000 is 1 * 32512 + 7488, so its words are 0x8101 and
// 7488 + 256 = 7744. The cases lie on both sides of each change in length, and the largest u32 has
// the digits 4, 2056 and 2047.
TEST_F(TextApiTest, NumbersUseTheFewestBase32512Digits) {
    struct Case {
        u32 number;
        Words words;
    } cases[] = {
        {0, {0x0100}},
        {32511, {0x7FFF}},
        {32512, {0x8101, 0x0100}},
        {40000, {0x8101, 7744}},
        {32512u * 32512u - 1, {0xFFFF, 0x7FFF}},
        {32512u * 32512u, {0x8101, 0x8100, 0x0100}},
        {4294967295u, {0x8104, 0x8908, 0x08FF}},
    };
    for (const Case &c : cases) EXPECT_EQ(NumberWords(c.number), c.words) << c.number;
}

TEST_F(TextApiTest, SegmentsWithLiteralAndNumberParameters) {
    TextParam literal[] = {TextParamText(7, u"a[b"), TextParamEnd()};
    // The bracket (91) gets a backslash (92) before it, as does a backslash itself below; the 1
    // closes the literal.
    EXPECT_EQ(WordsOf(TextEncode(8, literal)), (Words{264, 263, 97, 92, 91, 98, 1, 0}));
    TextParam number[] = {TextParamNumber(1, 40000), TextParamEnd()};
    EXPECT_EQ(WordsOf(TextEncode(1319, number)), (Words{1575, 257, 0x8101, 7744, 0}));
    TextParam backslash[] = {TextParamText(8, u"\\"), TextParamEnd()};
    EXPECT_EQ(WordsOf(TextEncode(8, backslash)), (Words{264, 264, 92, 92, 1, 0}));
    EXPECT_EQ(WordsOf(TextEncodeId(5)), (Words{261, 0}));
}

TEST_F(TextApiTest, ParameterListsWrittenInPlace) {
    // A braced list needs no TextParamEnd, unlike the arrays in the other tests.
    EXPECT_EQ(WordsOf(TextEncode(8, {TextParamNumber(1, 2), TextParamText(7, u"x")})),
              (Words{264, 257, 258, 263, 'x', 1, 0}));
    EXPECT_EQ(WordsOf(TextEncode(8, nullptr)), (Words{264, 0}));
    TArray<TextCoded> buffer;
    TextAppend(&buffer, 8, {TextParamNumber(2, 1)});
    // The buffer was empty, so no join word comes before 264.
    EXPECT_EQ(WordsOf(buffer.Ptr()), (Words{264, 258, 257, 0}));
}

TEST_F(TextApiTest, NestedParameterTakesTheWordsWithoutTheirTerminator) {
    TextParam inner[] = {TextParamNumber(2, 3), TextParamEnd()};
    const TextCoded *nested = TextEncode(9, inner);
    TextParam outer[] = {TextParamCoded(10, nested), TextParamNumber(1, 1), TextParamEnd()};
    // The inner string 265, 258, 259 is copied without its 0, which would end the outer string too
    // early. A 1 closes it instead, so that parameter 1 can follow.
    EXPECT_EQ(WordsOf(TextEncode(8, outer)), (Words{264, 266, 265, 258, 259, 1, 257, 257, 0}));
}

TEST_F(TextApiTest, ControlCharactersOfLiteralTextStayInsideTheWordFormat) {
    TextParam params[] = {TextParamText(7, u"a\tb\x01"), TextParamEnd()};
    Words words = WordsOf(TextEncode(8, params));
    // The tab and the character 1 both become 0x1A. Left as it was, the 1 would close the literal
    // early.
    EXPECT_EQ(words, (Words{264, 263, 'a', 0x1A, 'b', 0x1A, 1, 0}));
    EXPECT_TRUE(TextValidateCoded(words.data()));
}

TEST_F(TextApiTest, EncryptedIdsEncodeAsStringZero) {
    u32 bits[2] = {0, 1u << 3}; // string 35
    // There is one bit for each string id, 32 to a word: bit 3 of word 1 is id 32 + 3 = 35.
    TextSetEncryptedStrings(64, bits);
    TestLog log;
    EXPECT_EQ(WordsOf(TextEncodeId(35)), (Words{256, 0}));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Text: Encoding encrypted string (35). Check this string's security field."}));
    // Neighbours and ids beyond the count are not affected.
    EXPECT_EQ(WordsOf(TextEncodeId(34)), (Words{256 + 34, 0}));
    // Id 99 would be in word 3, past the two words given, so the count has to be tested before the
    // bits are read.
    EXPECT_EQ(WordsOf(TextEncodeId(99)), (Words{256 + 99, 0}));
    EXPECT_TRUE(log.Lines().empty());
    // The same count again is accepted.
    TextSetEncryptedStrings(64, bits);
}

TEST_F(TextApiTest, ASecondDifferentEncryptedCountIsFatal) {
    u32 bits[1] = {1};
    TextSetEncryptedStrings(32, bits);
    // The count may go from 0 to 32, but once set it cannot change to 64 in the same context.
    TestExpectAssertion([&] { TextSetEncryptedStrings(64, bits); },
                        "!context->m_encryptedCount || context->m_encryptedCount == stringCount");
}

TEST_F(TextApiTest, AppendJoinsSegmentsWithConcatCoded) {
    TArray<TextCoded> buffer;
    TextAppendId(&buffer, 8);
    EXPECT_EQ(WordsOf(buffer.Ptr()), (Words{264, 0}));
    TextParam params[] = {TextParamNumber(1, 2), TextParamEnd()};
    TextAppend(&buffer, 9, params);
    EXPECT_EQ(WordsOf(buffer.Ptr()), (Words{264, 2, 265, 257, 258, 0}));
    TextAppendCoded(&buffer, TextEncodeId(10));
    EXPECT_EQ(WordsOf(buffer.Ptr()), (Words{264, 2, 265, 257, 258, 2, 266, 0}));
    // The count includes the terminator: each append drops the old 0, adds the join word and its
    // segment, and ends with a new 0.
    EXPECT_EQ(buffer.Count(), 8u);
    // Encoding into a buffer empties it first.
    TextEncodeIdInto(&buffer, 7);
    EXPECT_EQ(WordsOf(buffer.Ptr()), (Words{263, 0}));
}

TEST_F(TextApiTest, ConcatBuildsNewStrings) {
    const TextCoded *a = TextEncodeId(8);
    EXPECT_EQ(WordsOf(TextConcat(a, TextEncodeId(9))), (Words{264, 2, 265, 0}));
    EXPECT_EQ(WordsOf(TextConcatId(a, 9)), (Words{264, 2, 265, 0}));
    TextParam params[] = {TextParamNumber(1, 2), TextParamEnd()};
    EXPECT_EQ(WordsOf(TextConcatEncode(a, 9, params)), (Words{264, 2, 265, 257, 258, 0}));
    // Joining copies a, so its own buffer still holds a single segment.
    EXPECT_EQ(WordsOf(a), (Words{264, 0}));
    // An empty existing string adds no join word, so the result is a valid coded string.
    const TextCoded empty[] = {0};
    const TextCoded *joined = TextConcatId(empty, 9);
    EXPECT_EQ(WordsOf(joined), (Words{265, 0}));
    EXPECT_TRUE(TextValidateCoded(joined));
}

TEST_F(TextApiTest, EncodeFromCodedKeepsIdAndKeyAndDropsParameters) {
    // A server string: id 8, key 32512, parameter 1 = 5.
    const TextCoded server[] = {264, 0x8101, 0x0100, 257, 261, 0};
    TextParam params[] = {TextParamNumber(2, 7), TextParamEnd()};
    EXPECT_EQ(WordsOf(TextEncodeFromCoded(server, params)), (Words{264, 0x8101, 0x0100, 258, 263, 0}));
    const TextCoded longId[] = {0x8101, 0x0100, 257, 261, 0};
    // The two words that were the key above come first here, so they are the id 32512. With no new
    // parameters, just the id is left.
    EXPECT_EQ(WordsOf(TextEncodeFromCoded(longId, nullptr)), (Words{0x8101, 0x0100, 0}));
}

TEST_F(TextApiTest, ResolveParamsReplacesNumbersByCodedStringsOrEmptyLiterals) {
    TextParam inner[] = {TextParamNumber(13, 4), TextParamEnd()};
    const TextCoded *nested = TextEncode(9, inner);
    TextParam params[] = {TextParamNumber(13, 1), TextParamNumber(14, 2), TextParamCoded(10, nested),
                          TextParamNumber(1, 3), TextParamEnd()};
    const TextCoded *coded = TextEncode(8, params);
    auto proc = [](u32 value) -> const TextCoded * {
        return value == 2 ? nullptr : TextEncodeId(100 + value);
    };
    Words resolved = WordsOf(TextResolveParams(coded, 13, 15, proc));
    // Number 13 with value 1 becomes coded parameter 10 holding string 101: 266, 357, 1. Number 14
    // gets null and becomes the empty literal 8: 264, 1. The walk also enters nested parameter 10,
    // where value 4 turns into string 104 (360). Parameter 1 is outside the range and keeps its
    // number, 257, 259.
    EXPECT_EQ(resolved, (Words{264, 266, 357, 1, 264, 1, 266, 265, 266, 360, 1, 1, 257, 259, 0}));
    EXPECT_TRUE(TextValidateCoded(resolved.data()));

    // A result that fails the walk becomes string 0.
    static TextCoded broken[] = {5, 0};
    auto bad = [](u32) -> const TextCoded * { return broken; };
    // The whole string is replaced by string 0, not just the parameter with the bad result.
    EXPECT_EQ(WordsOf(TextResolveParams(coded, 13, 15, bad)), (Words{256, 0}));
}

TEST_F(TextApiTest, ReleaseBuffersKeepsSixteenSpares) {
    std::vector<const TextCoded *> handed;
    // Each encode takes a buffer of its own, so 20 are in use until the release, which keeps 16
    // and drops 4.
    for (int i = 0; i < 20; ++i) handed.push_back(TextEncodeId(8));
    EXPECT_EQ(Context()->m_bufferCount, 20u);
    TextReleaseBuffers();
    EXPECT_EQ(Context()->m_bufferCount, 0u);
    EXPECT_EQ(Context()->m_spareCount, 16u);
    // Spare buffers are reused with their storage.
    const TextCoded *again = TextEncodeId(9);
    bool reused = false;
    for (const TextCoded *p : handed) reused |= p == again;
    EXPECT_TRUE(reused);
    EXPECT_EQ(Context()->m_spareCount, 15u);
}

TEST_F(TextApiTest, ValidateCodedWantsAValueWordFirst) {
    const TextCoded good[] = {264, 2, 265, 0};
    const TextCoded literalFirst[] = {3, 'a', 1, 0};
    const TextCoded joinFirst[] = {2, 264, 0};
    // 300 would be parameter code 44, which the walk does not accept.
    const TextCoded badParam[] = {264, 300, 0};
    EXPECT_TRUE(TextValidateCoded(good));
    EXPECT_FALSE(TextValidateCoded(literalFirst));
    EXPECT_FALSE(TextValidateCoded(joinFirst));
    EXPECT_FALSE(TextValidateCoded(badParam));
    EXPECT_FALSE(TextValidateCoded(nullptr));
}

TEST_F(TextApiTest, MalformedStringsGivenToEncodersAreFatal) {
    const TextCoded badParam[] = {264, 300, 0};
    TArray<TextCoded> buffer;
    // The validator returns false for these same words, but an encoder asserts, so coded text from
    // outside has to be validated before it is appended.
    TestExpectAssertion([&] { TextAppendCoded(&buffer, badParam); }, "IsParam(data)");
    const TextCoded empty[] = {0};
    // TextConcatId accepts an empty string as its first part, but an empty string cannot be
    // appended.
    TestExpectAssertion([&] { TextAppendCoded(&buffer, empty); }, "coded[0] != TERM_FINAL");
}

TEST_F(TextApiTest, LanguageAndGenderSettings) {
    EXPECT_EQ(TextGetLanguage(), 0u);
    TextSetLanguage(17);
    EXPECT_EQ(TextGetLanguage(), 17u);
    // Languages run from 0 to 17, so 18 is the first value out of range.
    TestExpectAssertion([&] { TextSetLanguage(18); }, "language < LANGUAGES");
}

} // namespace txapi_test
