/*
 * Checks how profiles are parsed, read, changed, enumerated, formatted and saved. Most tests build
 * a profile from literal text with ParseNew, then turn it into nested vectors with DumpProfile and
 * compare that with a literal. The dump reads through ProfileGetString, which treats empty and
 * missing values alike, so tests that care about trailing empty values compare the output of
 * Format instead. Tests of messages create a log queue before the calls they watch. The file tests
 * share a fixture because file work finishes in the background.
 */
#include "base/rtl/profile.h"

#include "base/rtl/arc/arcfile.h"
#include "base/rtl/log.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <utility>
#include <vector>

namespace profile_test {

namespace {

using Values = std::vector<std::u16string>;
// Sections in order, each with its keys in order, each with its values ("<null>" for one never set).
using Dump = std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, Values>>>>;

// Puts the byte-order mark in front itself, so callers pass text without one; output of Format
// starts with a mark and has to be passed through substr(1). Parsing into a profile that already
// has content merges into it.
void Parse(HProfile profile, const std::u16string &text) {
    std::u16string withMark = u"\xFEFF" + text;
    ProfileParseText(profile, withMark.c_str(), (u32)withMark.size());
}

// The caller owns the returned handle and has to close it.
HProfile ParseNew(const std::u16string &text) {
    HProfile profile = ProfileCreate();
    Parse(profile, text);
    return profile;
}

// Values are read back until the first index past the last one stored.
Values ValuesOf(HProfile profile, const wchar *section, const wchar *key) {
    Values values;
    static const wchar s_missing[] = u"<missing>";
    // The getter gives the default for an empty value as well as for a missing one, so the loop
    // cannot stop at the first default. It reads 1000 indexes, drops the defaults at the end and
    // turns those left in between into empty strings: a,,b reads as a, default, b, then 997
    // defaults, and ends as a, "", b. Trailing empty values are lost, and a stored text equal to
    // the marker would count as missing.
    for (u32 index = 0; index < 1000; ++index) {
        const wchar *value = ProfileGetString(profile, section, key, s_missing, index);
        values.push_back(value);
    }
    while (!values.empty() && values.back() == s_missing) values.pop_back();
    for (auto &value : values) {
        if (value == s_missing) value = u"";
    }
    return values;
}

// Names and values are copied into the dump, so it stays usable after the profile is closed. A
// section without keys still appears, with an empty list.
Dump DumpProfile(HProfile profile) {
    Dump dump;
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    while (const wchar *section = ProfileSectionEnumNext(sections)) {
        dump.push_back({section, {}});
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
        while (const wchar *key = ProfileKeyEnumNext(keys)) {
            dump.back().second.push_back({key, ValuesOf(profile, section, key)});
        }
        HandleClose(keys);
    }
    HandleClose(sections);
    return dump;
}

// The string is built from pointer and count, and its first character is the byte-order mark.
std::u16string Format(HProfile profile) {
    TArray<wchar> text;
    ProfileFormatText(profile, &text);
    return std::u16string(text.Ptr(), text.Count());
}

// Makes text printable in failure messages: line ends, other control characters below 0x20 and
// non-ASCII units each become a question mark.
std::string Narrow(const std::u16string &text) {
    std::string narrow;
    for (char16_t c : text) narrow += c < 0x80 && c >= 0x20 ? (char)c : '?';
    return narrow;
}

// Reads until the queue returns null and copies each text, keeping the severity next to it so that
// both can be compared at once.
std::vector<std::pair<u32, std::u16string>> ReadLog(LogQueue *queue) {
    std::vector<std::pair<u32, std::u16string>> messages;
    u32 severity;
    while (const wchar *text = LogQueueRead(queue, &severity)) messages.push_back({severity, text});
    return messages;
}

TEST(Profile, KeysBeforeTheFirstHeaderBelongToTheEmptySection) {
    HProfile profile = ParseNew(u"x=1\r\n[A]\r\ny = 2 , 3 ; note\r\n");
    EXPECT_EQ(DumpProfile(profile), (Dump{{u"", {{u"x", {u"1"}}}}, {u"A", {{u"y", {u"2", u"3"}}}}}));
    HandleClose(profile);
}

// A line of profile text and the values that key k must have after parsing it.
struct ValueCase {
    const char16_t *line;
    Values values;
};

TEST(Profile, ValueLinesParseByTheRules) {
    // A semicolon starts a comment only behind white space, so 1;2 stays whole while "1 ;2" gives
    // 1. Quotes are removed wherever they stand, and inside them commas, semicolons and outer
    // blanks are kept; a line end inside them is read as a single line feed. "k=a," lists one
    // value because the dump cannot show a trailing empty one.
    const ValueCase cases[] = {
        {u"k=a,,b", {u"a", u"", u"b"}},
        {u"k=a,", {u"a"}},
        {u"k=", {}},
        {u"k", {}},
        {u"k= \"a, b\" \r\n", {u"a, b"}},
        {u"k=\" a \"", {u" a "}},
        {u"k=x\"y\"z", {u"xyz"}},
        {u"k=1;2", {u"1;2"}},
        {u"k=1 ;2", {u"1"}},
        {u"k=1\t;2,3", {u"1"}},
        {u"k=a b  ,c", {u"a b", u"c"}},
        {u"k=\"a;b\"", {u"a;b"}},
        {u"k = v", {u"v"}},
        {u"k=\"multi\r\nline\"", {u"multi\nline"}},
        {u"k=\"\" ,x", {u"", u"x"}},
        // At the end of the text, trailing white space is kept.
        {u"k=v  ", {u"v  "}},
    };
    for (const ValueCase &c : cases) {
        HProfile profile = ParseNew(c.line);
        EXPECT_EQ(DumpProfile(profile), (Dump{{u"", {{u"k", c.values}}}})) << Narrow(c.line);
        HandleClose(profile);
    }
}

TEST(Profile, HeadersCommentsAndKeyNames) {
    HProfile profile =
        ParseNew(u"; comment [X]\r\n[A] x=1\r\n  [ B ]\n;k=v\nkey name  =v\na;b=c\n[A]\nz=2\n[C");
    // A key may follow a header on the same line, and blanks inside the brackets belong to the
    // section name. The second [A] reopens the first, so z joins x there. A semicolon within a key
    // name is part of it, and "[C" without its closing bracket creates no section.
    EXPECT_EQ(DumpProfile(profile), (Dump{{u"A", {{u"x", {u"1"}}, {u"z", {u"2"}}}},
                                          {u" B ", {{u"key name", {u"v"}}, {u"a;b", {u"c"}}}}}));
    HandleClose(profile);

    // A comment right after the byte-order mark.
    profile = ParseNew(u";x=1\ny=2");
    EXPECT_EQ(DumpProfile(profile), (Dump{{u"", {{u"y", {u"2"}}}}}));
    HandleClose(profile);

    // At the end of the text a key keeps its trailing white space.
    profile = ParseNew(u"[S]\nk  ");
    EXPECT_EQ(DumpProfile(profile), (Dump{{u"S", {{u"k  ", {}}}}}));
    HandleClose(profile);
}

TEST(Profile, NamesMatchIgnoringTheCaseOfLatinLettersOnly) {
    HProfile profile =
        ParseNew(u"[Main]\nKey=1\n[MAIN]\nkey=2,3\n[\u00C9t\u00E9]\na=1\n[\u00E9t\u00E9]\na=2");
    // The first spelling of a name is kept when a later one matches it. The accented letters
    // differ only in case, yet they make two sections.
    EXPECT_EQ(DumpProfile(profile), (Dump{{u"Main", {{u"Key", {u"2", u"3"}}}},
                                          {u"\u00C9t\u00E9", {{u"a", {u"1"}}}},
                                          {u"\u00E9t\u00E9", {{u"a", {u"2"}}}}}));
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"mAiN", u"KEY", u"", 1)), u"3");
    HandleClose(profile);
}

TEST(Profile, ALaterFileOverridesOnlyTheIndexesItWrites) {
    HProfile profile = ParseNew(u"[S]\nk=a,b\nonly=1\n");
    Parse(profile, u"[s]\nK=c\nnew=2\n[T]\n");
    // "K=c" writes index 0 alone, so b stays at index 1. Keys that the second text does not
    // mention keep their values, and new ones go behind the old.
    EXPECT_EQ(DumpProfile(profile),
              (Dump{{u"S", {{u"k", {u"c", u"b"}}, {u"only", {u"1"}}, {u"new", {u"2"}}}}, {u"T", {}}}));
    HandleClose(profile);
}

TEST(Profile, GetStringReturnsTheDefaultForMissingAndEmptyValues) {
    HProfile profile = ParseNew(u"[S]\nk=,v\n");
    const wchar *def = u"default";
    // Comparing the pointers themselves proves that the caller's default is handed back, not a
    // copy. Index 0 is stored but empty, index 2 was never written, and both give the default; a
    // null default comes back as null.
    EXPECT_EQ(ProfileGetString(profile, u"S", u"k", def, 0), def);
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"S", u"k", def, 1)), u"v");
    EXPECT_EQ(ProfileGetString(profile, u"S", u"k", def, 2), def);
    EXPECT_EQ(ProfileGetString(profile, u"S", u"none", def, 0), def);
    EXPECT_EQ(ProfileGetString(profile, u"none", u"k", def, 0), def);
    EXPECT_EQ(ProfileGetString(profile, u"S", u"k", nullptr, 0), nullptr);
    HandleClose(profile);
}

TEST(Profile, NumbersParseWithCRulesAndReportBadText) {
    HProfile profile =
        ParseNew(u"[N]\nhex=0x10\noct=010\ntail=12abc\nbad=abc\nempty=,\nneg=-5\nsp=\"7 \"\nf=2.5\n");
    // The queue has to exist before the getters run. The first group includes missing keys and
    // indexes and must log nothing; the second holds the texts that cause messages.
    LogQueue *queue = LogQueueCreate(0);
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"hex", -1, 0), 16);
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"oct", -1, 0), 8);
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"neg", 0, 0), -5);
    // The unsigned getter accepts a minus sign and wraps: -5 becomes 2^32 - 5.
    EXPECT_EQ(ProfileGetUnsigned(profile, u"N", u"neg", 0, 0), 0xFFFFFFFBu);
    EXPECT_FLOAT_EQ(ProfileGetFloat(profile, u"N", u"f", 0, 0), 2.5f);
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"missing", 77, 0), 77);
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"hex", 77, 1), 77);
    EXPECT_TRUE(ReadLog(queue).empty());

    // Digits followed by other text still give their number, with a severity 1 message; text
    // without a number gives the default, with severity 2. The stored empty value is reported too,
    // unlike a missing one.
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"tail", -1, 0), 12);
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"bad", -1, 0), -1);
    EXPECT_EQ(ProfileGetUnsigned(profile, u"N", u"empty", 9, 0), 9u);
    EXPECT_FLOAT_EQ(ProfileGetFloat(profile, u"N", u"bad", 1.5f, 0), 1.5f);
    // White space behind a number is no error.
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"sp", -1, 0), 7);
    auto messages = ReadLog(queue);
    EXPECT_EQ(messages,
              (std::vector<std::pair<u32, std::u16string>>{
                  {1, u"The profile string [N]:tail:'12abc' contains trailing non-whitespace characters."},
                  {2, u"The profile string [N]:bad:'abc' is not a valid integer."},
                  {2, u"The profile string [N]:empty:'' is not a valid unsigned integer."},
                  {2, u"The profile string [N]:bad:'abc' is not a valid float."},
              }));
    LogQueueDestroy(queue);
    HandleClose(profile);
}

TEST(Profile, SetCreatesSectionsKeysAndUnsetIndexes) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"Prefs", u"name", u"value", 0);
    // Writing index 2 first leaves 0 and 1 unset. The value is above the signed 32-bit maximum, so
    // it also shows that nothing passes through a signed integer on the way.
    ProfileSetUnsigned(profile, u"Prefs", u"list", 4000000000u, 2);
    // Names that differ only in case reach the same key, so this replaces the first value and adds
    // no second section.
    ProfileSetString(profile, u"prefs", u"NAME", u"again", 0);
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"Prefs", u"name", u"", 0)), u"again");
    EXPECT_EQ(ProfileGetUnsigned(profile, u"Prefs", u"list", 0, 2), 4000000000u);
    // An index never set is missing: the default, without a message.
    LogQueue *queue = LogQueueCreate(0);
    EXPECT_EQ(ProfileGetUnsigned(profile, u"Prefs", u"list", 5, 1), 5u);
    EXPECT_TRUE(ReadLog(queue).empty());
    LogQueueDestroy(queue);
    HandleClose(profile);
}

TEST(Profile, FormatWritesSectionsKeysAndValuesInCreationOrder) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"B", u"k", u"1", 0);
    ProfileSetString(profile, u"B", u"k", u"2", 1);
    ProfileSetString(profile, u"A", u"x", u"y", 0);
    Parse(profile, u"[B]\nbare\n");
    // B comes before A because it was created first. The parsed key has no values and is still
    // written with its equals sign, and a blank line closes each section.
    EXPECT_EQ(Format(profile), u"\xFEFF[B]\r\nk=1,2\r\nbare=\r\n\r\n[A]\r\nx=y\r\n\r\n");
    HandleClose(profile);
}

TEST(Profile, SavedValuesReadBackTheSame) {
    // Each text tests a different need for quoting: a comma, blanks at either end, a semicolon
    // behind a space, a line end. The two empty values at the end would vanish if the formatter
    // did not mark them.
    const Values values = {u"plain",      u"a, b",           u" leading",   u"trailing\t",
                           u"semi;colon", u"after ;space",   u"line\nfeed", u"",
                           u"x=y",        u"[not a header]", u"",           u""};
    HProfile profile = ProfileCreate();
    for (u32 i = 0; i < values.size(); ++i) ProfileSetString(profile, u"S", u"k", values[i].c_str(), i);
    ProfileSetString(profile, u"S", u"single", u"", 0);
    // This section is created after S, so it is written after it and must still read back as the
    // section with the empty name, not as more keys of S.
    ProfileSetString(profile, u"", u"top", u"1", 0);
    Dump expected = DumpProfile(profile);

    HProfile reread = ParseNew(Format(profile).substr(1));
    Dump dump = DumpProfile(reread);
    EXPECT_EQ(dump, expected);
    // Empty values come back as empty values, the last ones included (ProfileGetString cannot tell them
    // from missing ones; the formatted text can).
    EXPECT_EQ(Format(reread), Format(profile));
    HandleClose(reread);
    HandleClose(profile);
}

TEST(Profile, LongValuesAreNeverCut) {
    std::u16string longValue(10000, u'v');
    HProfile profile = ProfileCreate();
    // 10000 characters are meant to overrun any fixed-size buffer on the way out or back in.
    ProfileSetString(profile, u"S", u"k", longValue.c_str(), 0);
    HProfile reread = ParseNew(Format(profile).substr(1));
    EXPECT_EQ(std::u16string(ProfileGetString(reread, u"S", u"k", u"", 0)), longValue);
    HandleClose(reread);
    HandleClose(profile);
}

TEST(Profile, CharactersNoFileCanHoldAreDroppedWithAMessage) {
    HProfile profile = ProfileCreate();
    // The quotes and the carriage return are dropped when the text is formatted, leaving "say hi",
    // which needs no quoting.
    ProfileSetString(profile, u"S", u"k", u"say \"hi\"\r", 0);
    // What is left decides the quoting: here a comment start, and an empty last value.
    ProfileSetString(profile, u"S", u"k", u"x \";y", 1);
    // Nothing is left of this value, so it is written as an empty last value with a comma behind
    // it to keep it from being lost.
    ProfileSetString(profile, u"S", u"k", u"\"", 2);
    // The queue is created after the values were set, so it sees only what formatting reports.
    // Five characters are dropped in all, but one message per affected value is expected, which
    // makes three.
    LogQueue *queue = LogQueueCreate(0);
    std::u16string text = Format(profile);
    EXPECT_EQ(text, u"\xFEFF[S]\r\nk=say hi,\"x ;y\",,\r\n\r\n");
    EXPECT_EQ(ReadLog(queue).size(), 3u);
    LogQueueDestroy(queue);
    // With the unwritable characters gone, a second round trip must change nothing more.
    HProfile reread = ParseNew(text.substr(1));
    EXPECT_EQ(Format(reread), text);
    HandleClose(reread);
    HandleClose(profile);
}

TEST(Profile, EnumeratorsKeepTheProfileAlive) {
    HProfile profile = ParseNew(u"[A]\na=1\nb=2\n[B]\n");
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, u"a");
    // An unknown section still gives an enumerator that has to be closed; it just returns null at
    // once.
    HProfKeyEnum none = ProfileKeyEnumCreate(profile, u"missing");
    // The test's own handle goes first, so the names read below stay valid only if the enumerators
    // hold the profile themselves.
    HandleClose(profile);
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(sections)), u"A");
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(sections)), u"B");
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    EXPECT_EQ(std::u16string(ProfileKeyEnumNext(keys)), u"a");
    EXPECT_EQ(std::u16string(ProfileKeyEnumNext(keys)), u"b");
    EXPECT_EQ(ProfileKeyEnumNext(keys), nullptr);
    EXPECT_EQ(ProfileKeyEnumNext(none), nullptr);
    HandleClose(sections);
    HandleClose(keys);
    HandleClose(none);
}

TEST(ProfileDeathTest, NullArgumentsAreFatal) {
    // The profile is real, so the first three calls fail on their null string alone; the last one
    // passes a null profile instead.
    HProfile profile = ProfileCreate();
    TestExpectAssertion([&] { ProfileGetString(profile, nullptr, u"k", u"", 0); }, "sectionStr");
    TestExpectAssertion([&] { ProfileGetInt(profile, u"s", nullptr, 0, 0); }, "keyStr");
    TestExpectAssertion([&] { ProfileSetString(profile, u"s", u"k", nullptr, 0); }, "valuestr");
    TestExpectAssertion([&] { ProfileGetString(nullptr, u"s", u"k", u"", 0); }, "profile");
    HandleClose(profile);
}

// Files --------------------------------------------------------------------------------------------------

std::u16string Wide(const std::string &path) {
    // Widens byte by byte, which is right only for ASCII paths.
    return std::u16string(path.begin(), path.end());
}

// Binary mode keeps line ends and the byte-order mark exactly as given. If the file cannot be
// opened, the ASSERT leaves only this helper and the calling test goes on.
void WriteBytes(const std::string &path, const std::string &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Gives the bytes of a little-endian UTF-16 file: the mark FF FE, then the low byte of each unit
// first, so the letter A becomes 41 00.
std::string Utf16File(const std::u16string &text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back((char)(c & 0xFF));
        bytes.push_back((char)(c >> 8));
    }
    return bytes;
}

// Files close in the background: each test waits for them before its folder goes.
class ProfileFile : public testing::Test {
protected:
    void TearDown() override { ExeFileWaitAllClosed(); }
};

TEST_F(ProfileFile, LaterFilesOverrideEarlierOnes) {
    TestTempDir dir;
    WriteBytes(dir.File("base.ini"), Utf16File(u"[Main]\r\nk=a,b\r\nkeep=1\r\n"));
    // Narrow text is converted by the file layer.
    WriteBytes(dir.File("user.ini"), "[MAIN]\r\nk=c\r\nnew=2\r\n");
    HProfile profile = ProfileCreate();
    EXPECT_TRUE(ProfileAddFile(profile, Wide(dir.File("base.ini")).c_str()));
    EXPECT_TRUE(ProfileAddFile(profile, Wide(dir.File("user.ini")).c_str()));
    // A file that cannot be found is reported by the return value and leaves what was added before
    // in place.
    EXPECT_FALSE(ProfileAddFile(profile, Wide(dir.File("missing.ini")).c_str()));
    // The order of adding decides: user.ini replaces index 0 of k, while b and keep survive from
    // base.ini.
    EXPECT_EQ(DumpProfile(profile),
              (Dump{{u"Main", {{u"k", {u"c", u"b"}}, {u"keep", {u"1"}}, {u"new", {u"2"}}}}}));
    HandleClose(profile);
}

TEST_F(ProfileFile, SaveWritesUtf16AndReadsBackTheSame) {
    TestTempDir dir;
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"Prefs", u"list", u"a, b", 0);
    ProfileSetString(profile, u"Prefs", u"list", u"  lead", 1);
    ProfileSetUnsigned(profile, u"Prefs", u"n", 42, 0);
    std::u16string path = Wide(dir.File("saved.ini"));
    ASSERT_TRUE(ProfileSave(profile, path.c_str()));
    // Disk writes complete in the background.
    ExeFileWaitAllClosed();
    // Comparing raw bytes pins the encoding, the line ends and the quoting, which a mere round
    // trip would not.
    EXPECT_EQ(TestReadFile(dir.File("saved.ini")),
              Utf16File(u"[Prefs]\r\nlist=\"a, b\",\"  lead\"\r\nn=42\r\n\r\n"));

    HProfile reread = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(reread, path.c_str()));
    EXPECT_EQ(DumpProfile(reread), DumpProfile(profile));
    HandleClose(reread);

    // Saving does not create folders on the way: a path in a folder that does not exist returns
    // false.
    EXPECT_FALSE(ProfileSave(profile, Wide(dir.File("no/such/folder/x.ini")).c_str()));
    HandleClose(profile);
}

TEST_F(ProfileFile, SavingOverAQueuedFileReadsItFirst) {
    TestTempDir dir;
    std::string path = dir.File("same.ini");
    WriteBytes(path, Utf16File(u"[A]\r\nx=1\r\n"));
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(profile, Wide(path).c_str()));
    // The added file has not been read yet. If saving opened the same path for writing first, x=1
    // would be gone before it was parsed.
    ASSERT_TRUE(ProfileSave(profile, Wide(path).c_str()));
    ExeFileWaitAllClosed();
    // The additional blank line shows that the file was really rewritten by the formatter and not
    // left as it was.
    EXPECT_EQ(TestReadFile(path), Utf16File(u"[A]\r\nx=1\r\n\r\n"));
    HandleClose(profile);
}

TEST_F(ProfileFile, AProfileClosedBeforeItsFilesWereParsedClosesThem) {
    TestTempDir dir;
    WriteBytes(dir.File("a.ini"), Utf16File(u"[A]\r\nx=1\r\n"));
    // Counted before the profile exists, so the final comparison covers the profile's handle and
    // whatever the queued file holds. Nothing reads the profile in between, since that would parse
    // the file and miss the case.
    u32 handles = HandleGetAllocCount();
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(profile, Wide(dir.File("a.ini")).c_str()));
    HandleClose(profile);
    EXPECT_EQ(HandleGetAllocCount(), handles);
}

} // namespace

} // namespace profile_test
