/*
 * Parses command lines against the shared argument table and checks the values, the reported
 * errors and the surplus arguments. The fixture creates a parser for each test, and its Parse
 * collects what the callbacks receive through the user data pointer into a Result; values are then
 * read from the parser by id. Several parses in one test reuse that parser. Response files are
 * written to a temporary directory as real files, so closing the parser is followed by a wait for
 * the file layer.
 */
#include "base/rtl/cmd.h"

#include "base/rtl/arc/arcfile.h"
#include "tests/base/rtl/cmd_defs.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

namespace cmd_test {

namespace {

// A reference keeps the array type, which arrsize needs to count the elements.
const auto &s_defs = CMD_TEST_DEFS;

// Holds its own copies of the message and first text, so they can be compared after the parse has
// returned.
struct Error {
    std::u16string message;
    u32 code;
    std::u16string text1;
};

struct Result {
    u32 ok;
    std::vector<Error> errors;
    std::vector<std::u16string> extras;
};

// Travels through the parser as user data and tells the callbacks where to record and whether
// surplus arguments are welcome.
struct Context {
    Result *result;
    bool acceptExtras;
};

void OnError(const wchar *message, u32 code, const wchar *text1, const wchar *text2, void *userData) {
    auto *context = (Context *)userData;
    context->result->errors.push_back({message, code, text1});
}

// Returning 0 refuses the argument, and the parser then fails with CMD_ERROR_TOO_MANY; returning 1
// lets it go on. A refused text is not recorded here, since it comes back in the error.
u32 OnExtra(const wchar *text, void *userData) {
    auto *context = (Context *)userData;
    if (!context->acceptExtras) return 0;
    context->result->extras.push_back(text);
    return 1;
}

// Gives each test a fresh parser, so values and given marks do not carry over from one test to
// another.
class Cmd : public testing::Test {
protected:
    void SetUp() override { m_parser = CmdParserCreate(s_defs, arrsize(s_defs)); }
    void TearDown() override {
        HandleClose(m_parser);
        // Response files close in the background.
        ExeFileWaitAllClosed();
    }

    Result Parse(const wchar *line, bool acceptExtras = false) {
        Result result;
        // The context points at a local, which is enough because the callbacks run before CmdParse
        // returns.
        Context context{&result, acceptExtras};
        result.ok = CmdParse(m_parser, OnExtra, OnError, line, &context);
        return result;
    }
    // Valid for string arguments only, where the returned integer is a pointer. One that was never
    // given yields an empty string, not null.
    std::u16string String(u32 id) { return (const wchar *)CmdParserGetString(m_parser, id); }
    // Numbers and booleans come back as an integer cut to 32 bits; for a float these are its bits,
    // to be reinterpreted and not converted.
    u32 Value(u32 id) { return (u32)CmdParserGetString(m_parser, id); }

    HCmdParser m_parser;
};

TEST_F(Cmd, InitialValuesBeforeAnyParse) {
    EXPECT_EQ(Value(ID_A), 0u);
    EXPECT_EQ(Value(ID_ON), 1u);
    EXPECT_EQ(String(ID_NAME), u"");
    EXPECT_EQ(Value(ID_COUNT), 0u);
    EXPECT_EQ(Value(ID_FAR), 0u);
    EXPECT_FALSE(CmdParserIsGiven(m_parser, ID_NAME));
}

TEST_F(Cmd, FourSpellingsOfANameAndValue) {
    const wchar *lines[] = {u"-name=value p", u"/name:value p", u"-name value p", u"/namevalue p"};
    for (const wchar *line : lines) {
        // A new parser for each spelling keeps a value left by an earlier line from hiding a
        // failure.
        HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
        Result result;
        Context context{&result, false};
        EXPECT_EQ(CmdParse(parser, OnExtra, OnError, line, &context), 1u);
        EXPECT_EQ(std::u16string((const wchar *)CmdParserGetString(parser, ID_NAME)), u"value");
        EXPECT_TRUE(CmdParserIsGiven(parser, ID_NAME));
        HandleClose(parser);
    }
}

TEST_F(Cmd, BooleanSwitchesChainAndTakeSigns) {
    EXPECT_EQ(Parse(u"-ab p").ok, 1u);
    EXPECT_EQ(Value(ID_A), 1u);
    EXPECT_EQ(Value(ID_B), 1u);
    EXPECT_EQ(Parse(u"-a- p").ok, 1u);
    EXPECT_EQ(Value(ID_A), 0u);
    // The sign after a name ends that switch, and the next name follows without another dash: a
    // turns on and b off.
    EXPECT_EQ(Parse(u"-a+b- p").ok, 1u);
    EXPECT_EQ(Value(ID_A), 1u);
    EXPECT_EQ(Value(ID_B), 0u);
    // Given bare, a switch whose default is true turns false.
    EXPECT_EQ(Parse(u"-on p").ok, 1u);
    EXPECT_EQ(Value(ID_ON), 0u);
    EXPECT_EQ(Parse(u"-on+ p").ok, 1u);
    EXPECT_EQ(Value(ID_ON), 1u);
    // A chain may end in a switch with a value.
    EXPECT_EQ(Parse(u"-bacount7 p").ok, 1u);
    EXPECT_EQ(Value(ID_COUNT), 7u);
}

TEST_F(Cmd, NamesMatchIgnoringCaseUnlessTheDefinitionSaysOtherwise) {
    EXPECT_EQ(Parse(u"-NAME x -A p").ok, 1u);
    EXPECT_EQ(String(ID_NAME), u"x");
    EXPECT_EQ(Value(ID_A), 1u);
    EXPECT_EQ(Parse(u"-Case p").ok, 1u);
    EXPECT_EQ(Value(ID_CASE), 1u);
    // The definition is case-sensitive and no other name fits, so the option is unknown and is
    // reported as it was typed.
    Result result = Parse(u"-case p");
    EXPECT_EQ(result.ok, 0u);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].code, CMD_ERROR_INVALID_ARG);
    EXPECT_EQ(result.errors[0].message, u"Invalid argument: -case");
}

TEST_F(Cmd, NumbersConvertWithCRules) {
    // The prefix selects the base: 0x1F is 31 and 010 is octal 8. The last number goes to the
    // argument whose id is 1000, so values are also found for ids far above the others.
    EXPECT_EQ(Parse(u"-count 0x1F -offset=-12 -scale:0.25 -far 010 p").ok, 1u);
    EXPECT_EQ(Value(ID_COUNT), 31u);
    EXPECT_EQ(Value(ID_OFFSET), (u32)-12);
    EXPECT_EQ(std::bit_cast<float>(Value(ID_SCALE)), 0.25f);
    EXPECT_EQ(Value(ID_FAR), 8u);
}

TEST_F(Cmd, BadValuesAreReported) {
    struct Case {
        const wchar *line;
        const wchar *message;
    } cases[] = {
        {u"-count 12x p", u"Argument count invalid value: 12x"},
        {u"-scale=1.5.2 p", u"Argument scale invalid value: 1.5.2"},
        {u"-a=yes p", u"Argument a invalid value: yes"},
    };
    // The number cases start validly, but the text left over after 12 or 1.5 makes the whole value
    // invalid; a boolean does not accept a word.
    for (const Case &c : cases) {
        Result result = Parse(c.line);
        EXPECT_EQ(result.ok, 0u);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].code, CMD_ERROR_INVALID_VALUE);
        EXPECT_EQ(result.errors[0].message, c.message);
    }
}

TEST_F(Cmd, PositionalArgumentsFillRequiredThenOptional) {
    // The table defines the optional argument first, yet the first text goes to the required one.
    // Quotes keep the blank and the tab inside a single argument, and a switch may stand between
    // the two.
    EXPECT_EQ(Parse(u"\"first one\" -a \"second\ttwo\"").ok, 1u);
    EXPECT_EQ(String(ID_FIRST), u"first one");
    EXPECT_EQ(String(ID_SECOND), u"second\ttwo");

    Result tooMany = Parse(u"one two three");
    EXPECT_EQ(tooMany.ok, 0u);
    ASSERT_EQ(tooMany.errors.size(), 1u);
    EXPECT_EQ(tooMany.errors[0].code, CMD_ERROR_TOO_MANY);
    EXPECT_EQ(tooMany.errors[0].message, u"Too many arguments: three");

    // With a callback that accepts them, the third and fourth texts are handed over in order and
    // the parse succeeds.
    Result extras = Parse(u"one two three four", true);
    EXPECT_EQ(extras.ok, 1u);
    EXPECT_EQ(extras.extras, (std::vector<std::u16string>{u"three", u"four"}));

    // A lone dash is a positional argument.
    EXPECT_EQ(Parse(u"-").ok, 1u);
    EXPECT_EQ(String(ID_FIRST), u"-");
}

TEST_F(Cmd, TooFewArguments) {
    // An empty line leaves the required positional argument unfilled, which is noticed only when
    // the text has ended.
    Result result = Parse(u"");
    EXPECT_EQ(result.ok, 0u);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].code, CMD_ERROR_TOO_FEW);
    EXPECT_EQ(result.errors[0].message, u"Too few arguments");
    // Without an error procedure the failure is only the result.
    EXPECT_EQ(CmdParse(m_parser, nullptr, nullptr, u"-a", nullptr), 0u);
    // Values parsed before the error stay.
    EXPECT_EQ(Value(ID_A), 1u);
}

TEST_F(Cmd, UnknownOptionsStopTheParse) {
    // Parsing runs from left to right and stops at the error, so a is set while b is never
    // reached.
    Result result = Parse(u"-a -zzz -b p");
    EXPECT_EQ(result.ok, 0u);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].message, u"Invalid argument: -zzz");
    EXPECT_EQ(Value(ID_A), 1u);
    EXPECT_EQ(Value(ID_B), 0u);
}

TEST_F(Cmd, TheProcessCommandLineSkipsTheProgramPath) {
    // The test binary runs with gtest's own options, none of which are defined here.
    const CmdArgDef anything[] = {{CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, 1}};
    HCmdParser parser = CmdParserCreate(anything, 1);
    std::vector<std::u16string> seen;
    auto collect = [](const wchar *text, void *userData) -> u32 {
        ((std::vector<std::u16string> *)userData)->push_back(text);
        return 1;
    };
    // A null line makes the parser take the command line of the running process. The result is
    // left unchecked, because an option unknown to this small table makes the parse fail.
    CmdParse(parser, collect, nullptr, nullptr, &seen);
    for (const auto &text : seen) EXPECT_EQ(text.find(u"tn_base_tests"), std::u16string::npos);
    HandleClose(parser);
}

// Writes each unit low byte first, matching the order the FF FE mark announces. Leaving the mark
// out produces a file the parser must refuse.
std::string Utf16File(const std::u16string &text, bool mark = true) {
    std::string bytes = mark ? "\xFF\xFE" : "";
    for (char16_t c : text) {
        bytes.push_back((char)(c & 0xFF));
        bytes.push_back((char)(c >> 8));
    }
    return bytes;
}

void WriteBytes(const std::string &path, const std::string &bytes) {
    // Binary mode keeps the bytes as they are; text mode could alter line ends and so break the
    // two-byte units.
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Widens character by character, which is right for ASCII text only.
std::u16string Wide(const std::string &text) {
    return std::u16string(text.begin(), text.end());
}

TEST_F(Cmd, ResponseFilesAreParsedInPlace) {
    TestTempDir dir;
    WriteBytes(dir.File("inner.rsp"), Utf16File(u"-b \"pos one\"\r\n"));
    // The switch and its value stand on separate lines, so a line break separates arguments just
    // as a blank does. The nested file is named at the very end, with nothing after it.
    WriteBytes(dir.File("outer.rsp"), Utf16File(u"-name\r\nfrom-file @" + Wide(dir.File("inner.rsp"))));
    std::u16string line = u"-a @" + Wide(dir.File("outer.rsp")) + u" second";
    Result result = Parse(line.c_str());
    EXPECT_EQ(result.ok, 1u);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(Value(ID_A), 1u);
    EXPECT_EQ(Value(ID_B), 1u);
    EXPECT_EQ(String(ID_NAME), u"from-file");
    // Positions are counted across files: the inner file supplies the first argument, and the text
    // after the outer file on the command line becomes the second.
    EXPECT_EQ(String(ID_FIRST), u"pos one");
    EXPECT_EQ(String(ID_SECOND), u"second");
}

TEST_F(Cmd, ResponseFileErrors) {
    TestTempDir dir;
    WriteBytes(dir.File("nomark.rsp"), Utf16File(u"-a", false));
    WriteBytes(dir.File("empty.rsp"), "");
    std::string self = dir.File("self.rsp");
    // A file that names itself would be read without end unless the parser stops the nesting.
    WriteBytes(self, Utf16File(u"-a @" + Wide(self)));
    for (const std::string &name :
         {dir.File("missing.rsp"), dir.File("nomark.rsp"), dir.File("empty.rsp"), self}) {
        std::u16string line = u"p @" + Wide(name);
        Result result = Parse(line.c_str());
        EXPECT_EQ(result.ok, 0u);
        // The self-referring file fails deep inside nested reads, yet the error must be reported
        // once and not again by each level on the way out.
        ASSERT_EQ(result.errors.size(), 1u) << name;
        EXPECT_EQ(result.errors[0].code, CMD_ERROR_INVALID_FILE);
        EXPECT_EQ(result.errors[0].message, u"Invalid file: " + Wide(name));
        EXPECT_EQ(result.errors[0].text1, Wide(name));
    }
}

TEST(CmdDeathTest, BadDefinitionsAndIdsAreFatal) {
    // A positional argument is recognised by its place alone, so giving it a name is a mistake in
    // the table.
    const CmdArgDef named[] = {{CMD_KIND_REQUIRED | CMD_TYPE_STRING, u"name", 1}};
    TestExpectAssertion([&] { CmdParserCreate(named, 1); }, "flagged || !def[loop].name");
    const CmdArgDef badType[] = {{CMD_KIND_FLAGGED | 0x500, u"x", 1}};
    TestExpectAssertion([&] { CmdParserCreate(badType, 1); }, "No valid case for switch variable 'argType'");
    HCmdParser parser = CmdParserCreate(s_defs, arrsize(s_defs));
    // No definition has the id 999, although 1000 exists; asking for it must assert and not return
    // a neighbour's value.
    TestExpectAssertion([&] { CmdParserGetString(parser, 999); }, "arg");
    HandleClose(parser);
}

} // namespace

} // namespace cmd_test
