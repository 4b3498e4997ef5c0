#include "base/os/exe/exetime.h"
#include "engine/text/text.h"
#include "engine/text/txint.h"
#include "tests/engine/text/txtestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace txcache_test {

using TextCacheTest = TextTest;

namespace {

std::u16string Unpack(TextContext *context, const std::vector<u8> &record, u64 key = 0) {
    // A heap copy of exactly the record's size, as the cache keeps it.
    std::vector<u8> copy(record);
    return TextUnpackString(context, copy.data(), key);
}

u32 EntryCount(TextContext *context) {
    u32 count = 0;
    for (TextStringEntry *e = context->m_cache.m_entries.Head(); e; e = context->m_cache.m_entries.Next(e))
        ++count;
    return count;
}

} // namespace

TEST_F(TextCacheTest, UnpacksBitPackedRecords) {
    // Indices 32, 33, 27, 0 at 6 bits in three bytes; the fifth index read is 0.
    std::vector<u8> data = TestPackIndices({32, 33, 27, 0}, 6);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(Unpack(Context(), TestRawRecord(0x41, 6, data)), u"AB ");
    // Without an end index the string stops after n = bits / width + 1 characters.
    EXPECT_EQ(Unpack(Context(), TestRawRecord(0x41, 8, {33, 34})), u"BC");
    EXPECT_EQ(Unpack(Context(), TestRawRecord(0x41, 8, {})), u"");

    struct Case {
        std::u16string text;
        u32 base;
        u32 bits;
    } cases[] = {
        {u"Hello, world!", 0x40, 7},
        {u"0123456 stmrnu()[]<>%#/:-'\",.!\n", 0x40, 5},
        {u"Übermut", 0x60, 8},
        {u"한국어", 0xAC00, 15},
        {u"x", 0x78, 16},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Unpack(Context(), TestPackedRecord(c.text, c.base, c.bits)), c.text) << c.bits;
    }
}

TEST_F(TextCacheTest, UnpacksPlainAndEncipheredRecords) {
    EXPECT_EQ(Unpack(Context(), TestRawRecord(0, 16, {0x48, 0x00, 0x69, 0x00})), u"Hi");
    // An odd byte count is not plain text: it is read as 16-bit indices (0x48 - 32 + 0 ...).
    EXPECT_NE(Unpack(Context(), TestRawRecord(0, 16, {0x48, 0x00, 0x69})), u"Hi");
    const u64 key = 0x0123456789ABCDEFull;
    EXPECT_EQ(Unpack(Context(), TestPlainRecord(u"Secret", key), key), u"Secret");
    EXPECT_EQ(Unpack(Context(), TestPackedRecord(u"hidden", 0x60, 6, key), key), u"hidden");
    EXPECT_NE(Unpack(Context(), TestPlainRecord(u"Secret", key), 0), u"Secret");
}

TEST_F(TextCacheTest, DecodeCompletesInsideTheCallWhenTheFileIsThere) {
    SetFiles(0, 2);
    PutFile(0, 1, {TestPlainRecord(u"zero"), TestPackedRecord(u"one %num1% item[s]", 0x60, 7)});
    TextParam params[] = {TextParamNumber(1, 1234), TextParamEnd()};
    EXPECT_EQ(DecodeNow(TextEncode(1025, params)), u"one 1,234 items");
    EXPECT_EQ(m_files.opens, 1u);
    // The file's other strings were cached with it.
    EXPECT_EQ(DecodeNow(TextEncodeId(1024)), u"zero");
    EXPECT_EQ(m_files.opens, 1u);
}

TEST_F(TextCacheTest, DecodeWaitsForDataThatHasNotArrived) {
    SetFiles(0, 1);
    TestFiles::File &file = PutFile(0, 0, {TestPlainRecord(u"a"), TestPlainRecord(u"b")});
    file.ready = false;
    TestResult result;
    TextDecode(TextConcatId(TextEncodeId(0), 1), TestResultFunc, &result);
    EXPECT_EQ(result.calls, 0);
    TextCacheUpdate(16);
    EXPECT_EQ(result.calls, 0);
    file.ready = true;
    TextCacheUpdate(16); // 16 -> 32 crosses the 32 ms step
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.text, u"ab");
}

TEST_F(TextCacheTest, LoadStepsAreThrottled) {
    SetFiles(0, 1); // no such file: every step that passes the throttle tries to open it
    TestResult result;
    TextDecode(TextEncodeId(3), TestResultFunc, &result);
    EXPECT_EQ(m_files.opens, 1u); // at once
    u32 expected = 1;
    // (elapsed, whether this step tries): the counter goes 10, 20, 40, 240, 260 crossing multiples of
    // 32 ms, then from above 256 ms 270, 370, 400 crossing multiples of 128 ms.
    const std::pair<u32, bool> steps[] = {{10, true}, {10, false}, {20, true},   {200, true},
                                          {20, true}, {10, false}, {100, false}, {30, true}};
    for (auto [elapsed, tries] : steps) {
        TextCacheUpdate(elapsed);
        expected += tries;
        EXPECT_EQ(m_files.opens, expected) << elapsed;
    }
    TextDecodeCancel(TestResultFunc, &result);
}

TEST_F(TextCacheTest, ArchiveFilesAreDownloadedOnce) {
    SetFiles(0, 1);
    TestFiles::File &file = PutFile(0, 0, {TestPlainRecord(u"a")});
    file.archiveId = 0x1234;
    file.ready = false;
    TestResult result;
    TextDecode(TextEncodeId(0), TestResultFunc, &result);
    for (int i = 0; i < 10; ++i) TextCacheUpdate(200);
    EXPECT_EQ(s_downloads, (std::vector<u32>{0x1234}));
    file.ready = true;
    TextCacheUpdate(200);
    EXPECT_EQ(result.text, u"a");
}

TEST_F(TextCacheTest, InvalidFileDataIsLoggedAndTheFileTriedAgainLater) {
    SetFiles(0, 1);
    // Truncated: the file ends inside the record of string 5.
    TestFiles::File &file = PutFile(0, 0, {TestPlainRecord(u"a")});
    u32 offset = 0;
    for (u32 id = 0; id < 5; ++id) offset += file.data[offset];
    file.data.resize(offset + 4);
    TestLog log;
    TestResult result;
    TextDecode(TextEncodeId(0), TestResultFunc, &result);
    EXPECT_TRUE(TestHasLine(log.Lines(), "Invalid text string file data at language 0 string 5"));
    EXPECT_EQ(result.calls, 0); // the strings of a bad file are not handed out
    EXPECT_EQ(m_files.opens, 1u);
    // A later request of a string without data schedules the file again.
    TestResult other;
    TextDecode(TextEncodeId(7), TestResultFunc, &other);
    EXPECT_EQ(m_files.opens, 2u);
    // Mended, the file completes both.
    PutFile(0, 0, {TestPlainRecord(u"a")});
    TextDecode(TextEncodeId(9), TestResultFunc, &other);
    EXPECT_EQ(result.text, u"a");
    EXPECT_EQ(other.calls, 2);
}

TEST_F(TextCacheTest, RecordsThatCannotBeUnpackedAreInvalidData) {
    struct Case {
        std::vector<u8> record;
        const char *why;
    } cases[] = {
        {TestRawRecord(0x41, 0, {1, 2}), "zero bits per character"},
        {TestRawRecord(0x41, 17, {1, 2}), "more than 16 bits per character"},
        {TestRawRecord(0x41, 8, {}, 0), "a size of 0 never advances"},
        {TestRawRecord(0x41, 8, {}, 5), "a size below the header"},
    };
    u32 language = 0;
    for (const Case &c : cases) {
        SetFiles(language, 1);
        PutFile(language, 0, {TestPlainRecord(u"a"), TestPlainRecord(u"b"), c.record});
        TextSetLanguage(language);
        TestLog log;
        TestResult result;
        TextDecode(TextEncodeId(1), TestResultFunc, &result);
        std::string line =
            "Invalid text string file data at language " + std::to_string(language) + " string 2";
        EXPECT_TRUE(TestHasLine(log.Lines(), line)) << c.why;
        EXPECT_EQ(result.calls, 0) << c.why;
        TextDecodeCancel(TestResultFunc, &result);
        ++language;
    }
}

TEST_F(TextCacheTest, StringsUnloadAfterMoreThanAMinuteUnused) {
    SetFiles(0, 1);
    PutFile(0, 0, {TestPlainRecord(u"a"), TestPlainRecord(u"b")});
    // The cache clock moves by the elapsed times the pass hands over; here they come from the test clock.
    ExeTimeTestClockSet(1000);
    u32 last = ExeTimeGetMs();
    auto advance = [&](u32 ms) {
        ExeTimeTestClockAdvance(ms);
        u32 now = ExeTimeGetMs();
        TextCacheUpdate(now - last);
        last = now;
    };
    EXPECT_EQ(DecodeNow(TextEncodeId(1)), u"b");
    // Loading the file cached every non-empty string: ids 0 and 1.
    EXPECT_EQ(EntryCount(Context()), 2u);
    advance(60000);
    EXPECT_EQ(EntryCount(Context()), 2u);
    advance(1);
    EXPECT_EQ(EntryCount(Context()), 0u);
    ExeTimeTestClockClear();
    // Unloaded strings load again on demand.
    EXPECT_EQ(DecodeNow(TextEncodeId(0)), u"a");
    EXPECT_EQ(m_files.opens, 2u);
}

TEST_F(TextCacheTest, UnloadStopsAtTheFirstEntryThatMustStayAndFreesAtMost128) {
    SetFiles(0, 1);
    std::vector<std::vector<u8>> records;
    for (int i = 0; i < 200; ++i) records.push_back(TestPlainRecord(u"s"));
    PutFile(0, 0, records);
    EXPECT_EQ(DecodeNow(TextEncodeId(0)), u"s");
    EXPECT_EQ(EntryCount(Context()), 200u);
    TextCacheUpdate(60001);
    EXPECT_EQ(EntryCount(Context()), 72u);
    TextCacheUpdate(0);
    EXPECT_EQ(EntryCount(Context()), 0u);

    // A recently used entry moves to the newest end; the older ones before it go.
    EXPECT_EQ(DecodeNow(TextEncodeId(0)), u"s");
    TextCacheUpdate(30000);
    EXPECT_EQ(DecodeNow(TextEncodeId(5)), u"s"); // id 5 moves to the newest end
    TextCacheUpdate(30001);
    EXPECT_EQ(EntryCount(Context()), 72u); // 128 freed, the rest wait for the next update
    TextCacheUpdate(0);
    EXPECT_EQ(EntryCount(Context()), 1u);
    TextCacheUpdate(30000);
    EXPECT_EQ(EntryCount(Context()), 0u);
}

TEST_F(TextCacheTest, AnOldEntryWithoutDataBlocksTheUnload) {
    SetFiles(0, 2);
    PutFile(0, 0, {TestPlainRecord(u"a"), TestPlainRecord(u"b")});
    TestResult waiting;
    TextDecode(TextEncodeId(1024), TestResultFunc, &waiting); // file 1 does not exist: no data
    EXPECT_EQ(DecodeNow(TextEncodeId(0)), u"a");
    EXPECT_EQ(EntryCount(Context()), 3u);
    TextCacheUpdate(60001);
    EXPECT_EQ(EntryCount(Context()), 3u);
    EXPECT_EQ(waiting.calls, 0);
    TextDecodeCancel(TestResultFunc, &waiting);
}

TEST_F(TextCacheTest, EncipheredStringsUseTheKeyOfTheCodedString) {
    SetFiles(0, 1);
    const u64 key = 0x1122334455667788ull;
    PutFile(0, 0, {TestPlainRecord(u"x"), TestPackedRecord(u"secret %num1%", 0x60, 7, key)});
    // A server string: id 1, the key, parameter 1 = 3.
    TArray<TextCoded> coded;
    coded.Add(257);
    u64 k = key;
    TextCoded digits[8];
    u32 count = 0;
    do {
        digits[count++] = (TextCoded)(256 + k % 32512);
        k /= 32512;
    } while (k);
    while (count > 1) coded.Add((TextCoded)(digits[--count] | 0x8000));
    coded.Add(digits[0]);
    ASSERT_TRUE(coded[1] & 0x8000) << "a key is at least two words";
    coded.Add(257);
    coded.Add(259);
    coded.Add(0);
    EXPECT_EQ(TextParserFindKey(coded.Ptr(), coded.Term(), 1), key);
    EXPECT_EQ(DecodeNow(coded.Ptr()), u"secret 3");
}

TEST_F(TextCacheTest, LanguageOutOfFilesOrIdOutOfRangeCannotBeDecoded) {
    SetFiles(0, 1);
    TestLog log;
    EXPECT_EQ(DecodeNow(TextEncodeId(5000)), u"");
    TextSetLanguage(3); // no files for German
    EXPECT_EQ(DecodeNow(TextEncodeId(1)), u"");
    std::vector<std::string> lines = log.Lines();
    EXPECT_TRUE(TestHasLine(lines, "Text: String 5000 has no string file in language 0"));
    EXPECT_TRUE(TestHasLine(lines, "Text: String 1 has no string file in language 3"));
}

TEST_F(TextCacheTest, SettingFilesTwiceForOneLanguageIsFatal) {
    SetFiles(0, 1);
    TestExpectAssertion([&] { SetFiles(0, 1); }, "!cache->m_fileArray[language].Count()");
}

} // namespace txcache_test
