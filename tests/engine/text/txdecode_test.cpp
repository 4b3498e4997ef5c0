/*
 * Runs whole decodes against string files held in memory and checks the text that the result
 * procedure receives. SetUp stores an English and a German file; a test then encodes a string id
 * with parameters and either takes the result at once through DecodeNow or clears the ready flag
 * of the English file and drives TextCacheUpdate by hand. The flag has to be cleared before the
 * decode starts, because with the file ready the result arrives inside the call.
 */
#include "engine/text/text.h"
#include "engine/text/txint.h"
#include "tests/engine/text/txtestutil.h"

#include <gtest/gtest.h>

namespace txdecode_test {

class TextDecodeTest : public TextTest {
protected:
    void SetUp() override {
        // SetFiles needs the text context that the base creates, so the base runs first.
        TextTest::SetUp();
        // Two files of 1024 ids each are named, but only file 0 of each language is stored.
        SetFiles(0, 2);
        SetFiles(3, 2);
        // English: 0 "A(%str1%)", 1 "bee", 2 "%num1% item[s]", 3 "<%str1%|%str2%>", 4 a tab
        m_english = &PutFile(0, 0,
                             {TestPlainRecord(u"A(%str1%)"), TestPlainRecord(u"bee"),
                              TestPlainRecord(u"%num1% item[s]"), TestPlainRecord(u"<%str1%|%str2%>"),
                              TestPlainRecord(u"a\tb"), TestPlainRecord(u"x\x01y")});
        PutFile(
            3, 0,
            {TestPlainRecord(u"A(%str1%)"), TestPlainRecord(u"Biene"), TestPlainRecord(u"%num1% Ding[e]")});
    }
    // Points into the map of files, whose entries stay in place when the German file is added.
    TestFiles::File *m_english = nullptr;
};

TEST_F(TextDecodeTest, NestedStringsExpandInOrder) {
    TextParam params[] = {TextParamCoded(10, TextEncodeId(1)), TextParamEnd()};
    EXPECT_EQ(DecodeNow(TextEncode(0, params)), u"A(bee)");
    // Three levels and a concatenation.
    TextParam inner[] = {TextParamCoded(10, TextEncode(0, params)), TextParamEnd()};
    const TextCoded *outer = TextEncode(0, inner);
    TextParam both[] = {TextParamCoded(10, outer), TextParamText(8, u"[sep]"), TextParamEnd()};
    // Parameter 10 fills %str1% and 8 fills %str2%; the literal [sep] must come out with its
    // brackets instead of acting as a tag. The appended string 1 adds the last bee.
    EXPECT_EQ(DecodeNow(TextConcatId(TextEncode(3, both), 1)), u"<A(A(bee))|[sep]>bee");
}

TEST_F(TextDecodeTest, ResultsArriveWithTheFileInsideTheUpdate) {
    m_english->ready = false;
    TestResult result;
    TextParam params[] = {TextParamNumber(1, 2), TextParamEnd()};
    EXPECT_NE(TextDecode(TextEncode(2, params), TestResultFunc, &result), nullptr);
    TextCacheUpdate(100);
    EXPECT_EQ(result.calls, 0);
    m_english->ready = true;
    TextCacheUpdate(100);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.text, u"2 items");
}

TEST_F(TextDecodeTest, LanguageAndGenderAreCapturedWhenTheDecodeBegins) {
    m_english->ready = false;
    TestResult result;
    TextParam params[] = {TextParamNumber(1, 1234), TextParamEnd()};
    TextDecode(TextEncode(2, params), TestResultFunc, &result);
    // The switch comes while the request waits: it keeps the English file and the comma, and the
    // decode started afterwards gives 1.234 Dinge.
    TextSetLanguage(3);
    m_english->ready = true;
    TextCacheUpdate(100);
    EXPECT_EQ(result.text, u"1,234 items");
    EXPECT_EQ(DecodeNow(TextEncode(2, params)), u"1.234 Dinge");
}

TEST_F(TextDecodeTest, CancelMatchesProcedureAndParameter) {
    m_english->ready = false;
    TestResult a, b;
    TextDecode(TextEncodeId(1), TestResultFunc, &a);
    TextDecode(TextEncodeId(1), TestResultFunc, &b);
    TestResult other;
    TextDecodeCancel(TestResultFunc, &other); // same procedure, other parameter: nothing
    TextDecodeCancel(TestResultFunc, &a);
    m_english->ready = true;
    TextCacheUpdate(100);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 1);
    // Cancelled and finished requests are recycled.
    u32 freeCount = 0;
    for (auto *r = Context()->m_freeRequests.Head(); r; r = Context()->m_freeRequests.Next(r)) ++freeCount;
    EXPECT_EQ(freeCount, 2u);
    EXPECT_EQ(DecodeNow(TextEncodeId(1)), u"bee");
}

TEST_F(TextDecodeTest, InvalidServerStringsShowAsEmptyText) {
    TestLog log;
    const TextCoded bad[] = {264, 300, 0};
    EXPECT_EQ(DecodeNow(bad), u"");
    // A literal part in front is refused here even when it is closed properly.
    const TextCoded literalFirst[] = {3, 'x', 1, 0};
    EXPECT_EQ(DecodeNow(literalFirst), u"");
    std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(TestHasLine(lines, "Text: Invalid coded string:"));
    // The dump shows each word as four hex digits, so 264 is 0108 and 300 is 012c.
    EXPECT_TRUE(TestHasLine(lines, "0108 012c 0000 "));
}

TEST_F(TextDecodeTest, ControlCharactersEmptyTheResult) {
    TestLog log;
    EXPECT_EQ(DecodeNow(TextEncodeId(4)), u"");
    std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(TestHasLine(lines, "Invalid string:"));
    // The tab (below the smallest literal character) entered the decode buffer as 0x1A.
    EXPECT_TRUE(TestHasLine(lines, "0061 001a 0062 ")) << testing::PrintToString(lines);
    // Characters below 10 in a string file cannot break the word format of the decode either.
    EXPECT_EQ(DecodeNow(TextEncodeId(5)), u"");
    // One bad nested string empties the whole result, including the A( around it.
    TextParam params[] = {TextParamCoded(10, TextEncodeId(5)), TextParamEnd()};
    EXPECT_EQ(DecodeNow(TextEncode(0, params)), u"");
    // A line feed is allowed.
    TextParam lf[] = {TextParamText(7, u"a\nb"), TextParamText(8, u"c"), TextParamEnd()};
    EXPECT_EQ(DecodeNow(TextEncode(3, lf)), u"<a\nb|c>");
}

namespace {

// first records the call that StartAnother received, second that of the decode it started.
struct Chain {
    TestResult first;
    TestResult second;
    int cancelled = 0;
};

void StartAnother(void *param, const wchar *text) {
    auto *chain = (Chain *)param;
    TestResultFunc(&chain->first, text);
    // A decode started from a result procedure completes at once when its strings are cached.
    TextDecode(TextEncodeId(1), TestResultFunc, &chain->second);
    // Cancelling oneself from inside the result procedure changes nothing.
    TextDecodeCancel(StartAnother, param);
}

} // namespace

TEST_F(TextDecodeTest, ResultProceduresMayDecodeAndCancel) {
    Chain chain;
    // Both results must arrive inside this call, as chain is a local of the test.
    TextDecode(TextEncodeId(0), StartAnother, &chain);
    EXPECT_EQ(chain.first.calls, 1);
    EXPECT_EQ(chain.second.calls, 1);
    EXPECT_EQ(chain.second.text, u"bee");
}

} // namespace txdecode_test
