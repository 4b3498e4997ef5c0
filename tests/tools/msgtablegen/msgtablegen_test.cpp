// The table generator on the client's table file and on copies with one slip each: a count, an id, a field
// word, a module or a whole definition changed. Every slip is refused with its reason; the file as it
// stands passes, and --dump shows a definition's words, record and wire layout.
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace msgtablegen_test {

namespace {

// Runs the generator; its exit code and what it printed.
int RunGenerator(const std::string &arguments, std::string *output) {
    // Error output is joined to standard output so that refusals can be searched for in the same
    // string. The shell splits the arguments, so several can be passed in one string.
    std::string command = std::string(TN_MSGTABLEGEN) + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    // -1 stands for a generator that did not start or did not exit by itself. It cannot be
    // confused with the exit codes 0, 1 and 2 the tests expect.
    if (!pipe) return -1;
    output->clear();
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, got);
    // The pipe has been read to its end by now, so the generator is not left blocked on a full
    // pipe while pclose waits for it.
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One edit of the table text and the refusal it must cause. An empty replacement deletes the text.
struct Slip {
    const char *what;
    const char *from; // replaced at its first occurrence
    const char *to;
    const char *reason; // part of the refusal
};

// The texts to replace must match the table byte for byte, including the multiplication sign in
// the counts, so a change to the table may need one here. Some slips break a stated number:
// declaring 17 receive definitions while 18 remain gives "has 18 receive definitions, not 17".
// Others, such as u32 turned into u16, still follow the field rules and are caught only by the
// digest over the table's definitions.
const Slip kSlips[] = {
    {"a table's receive count", "recv 18 0x1e-0x2f", "recv 17 0x1e-0x2f",
     "has 18 receive definitions, not 17"},
    {"a table's send count", "send 86 0x0c-0xbf", "send 87 0x0c-0xbf", "has 86 send definitions, not 87"},
    {"a table's lowest id", "send 8 0x00-0x07", "send 8 0x01-0x07", "send ids run 0x00-0x07, not 0x01-0x07"},
    {"a table's highest id", "recv 52 0x1b1-0x1e4", "recv 52 0x1b1-0x1e5",
     "ids run 0x1b1-0x1e4, not 0x1b1-0x1e5"},
    {"the channel's definitions", "defs 663", "defs 662", "the channel has 663 definitions, not 662"},
    {"the channel's largest record", "largest 1092", "largest 1032", "the largest receive record is 1092"},
    {"an id against its decimal", "recv 0x2e (46)", "recv 0x2f (46)", "the id 0x2f is 47, not 46"},
    {"an id moved to a free one", "send 0x2a (42)", "send 0x2b (43)", "MsgTableChar: its definitions digest"},
    {"an id given twice", "recv 0x1f (31)", "recv 0x1e (30)", "receive id 0x1e already defined"},
    {"an id of the command table", "send 0x0a (10)", "send 0x08 (8)", "send id 0x08 already defined"},
    {"a field word within the rules", "recv 0x105 (261) u32", "recv 0x105 (261) u16",
     "MsgTableComm: its definitions digest"},
    {"index bits", "send 0x62 (98) dword.1", "send 0x62 (98) dword", "MsgTableComm: its definitions digest"},
    {"a module", "| game/char/cli/chcliskill", "| game/char/cli/chcliapi",
     "MsgTableChar: its definitions digest"},
    {"a definition dropped", "recv 0x2e (46) u32, u32, u32 | engine/agent/agmsg\n", "",
     "MsgTableAgent has 17 receive definitions, not 18"},
    {"an odd string room", "wstr[138]", "wstr[137]", "wstr[137]: the room must be even"},
    {"a string too long to send", "wstr[138]", "wstr[258]", "wstr[258]: 1 to 256 characters"},
    {"a count without its data", "count[1024×1], data |", "count[1024×1], u8 |",
     "a count must be followed by its data, not u8"},
    {"counted bytes over the limit", "count[1024×1]", "count[4097×1]",
     "4097 bytes of data, 1 to 4096 allowed"},
    {"a repeat over 128", "repeat[64]", "repeat[129]", "repeat[129]: 1 to 128 items"},
    {"an unknown field", "recv 0x1e (30) u32", "recv 0x1e (30) u24", "unknown field \"u24\""},
    {"a shared handler across modules", "share 0x83 0xd6", "share 0x83 0xd5",
     "a shared handler belongs to one module"},
};

// Reads the table anew for each test and gives it a temporary directory, so edited copies never
// touch the real file.
class MsgTableGen : public testing::Test {
protected:
    void SetUp() override { m_table = TestReadFile(TN_MSG_GAME_TABLES); }
    // Each call overwrites the same copy, so only the latest text is on disk. The name matters:
    // the refusal test looks for it in the output. Binary mode writes the bytes unchanged.
    std::string WriteCopy(const std::string &text) {
        std::string path = m_dir.File("tables.txt");
        FILE *out = fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        if (out) {
            fwrite(text.data(), 1, text.size(), out);
            fclose(out);
        }
        return path;
    }

    TestTempDir m_dir;
    std::string m_table;
};

TEST_F(MsgTableGen, TheFileAsItStandsPasses) {
    // An empty table would make the run below say nothing about the real one.
    ASSERT_FALSE(m_table.empty());
    std::string output;
    EXPECT_EQ(RunGenerator(WriteCopy(m_table), &output), 0) << output;
    // Success is silent on both output streams.
    EXPECT_EQ(output, "");
}

TEST_F(MsgTableGen, EverySlipIsRefused) {
    for (const Slip &slip : kSlips) {
        // Names the slip in any failure below, as all of them run through the same lines.
        SCOPED_TRACE(slip.what);
        std::string text = m_table;
        size_t at = text.find(slip.from);
        // Stops the test if the table no longer holds the text; replacing at npos would throw.
        ASSERT_NE(at, std::string::npos) << slip.from;
        text.replace(at, strlen(slip.from), slip.to);
        std::string output;
        // 1 is the code for a refused table, apart from the 2 for wrong usage checked in the dump
        // test.
        EXPECT_EQ(RunGenerator(WriteCopy(text), &output), 1);
        EXPECT_NE(output.find(slip.reason), std::string::npos) << output;
        EXPECT_NE(output.find("tables.txt:"), std::string::npos) << "the line is named: " << output;
    }
}

TEST_F(MsgTableGen, DumpShowsWordsRecordAndWire) {
    std::string output;
    ASSERT_EQ(RunGenerator(std::string(TN_MSG_GAME_TABLES) + " --dump 0x187", &output), 0) << output;
    // The pieces are searched for one by one, so spacing and other lines between them may change.
    // 0x187 is 391, and its record of 1092 bytes is the same size as the largest receive record
    // named in the slips.
    for (const char *line :
         {"recv 0x187 (391) of MsgTableMission", "handled by: game/mission/cli/mscliapi",
          "words:  0x187 0x1005 0x1417 0x204 0x4000b 0x6", "record: 1092 bytes", "wire: 24 to 1086 bytes"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    // An id used both ways shows both definitions.
    ASSERT_EQ(RunGenerator(std::string(TN_MSG_GAME_TABLES) + " --dump 0", &output), 0) << output;
    // Send and receive ids are numbered apart, so one run for id 0 must print two definitions.
    EXPECT_NE(output.find("send 0x00 (0) of MsgTableTrade"), std::string::npos) << output;
    EXPECT_NE(output.find("recv 0x00 (0) of MsgTableTrade"), std::string::npos) << output;
    // --dump without an id is a usage error.
    EXPECT_EQ(RunGenerator(std::string(TN_MSG_GAME_TABLES) + " --dump", &output), 2) << "usage";
}

} // namespace

} // namespace msgtablegen_test
