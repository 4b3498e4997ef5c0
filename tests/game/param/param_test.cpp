/*
 * Gives command lines to the parameter parser and compares what the getters answer and what the
 * log received. The parameters are process-wide and the first parse is the one that counts, so the
 * fixture resets them around each test and a test that parses several lines resets between them. A
 * log queue made for each test collects the errors: number 0 for an unknown argument, 1 for a
 * refused response file and 2 for a bad value. An error ends the parse but keeps what was set
 * before it.
 */
#include "game/param/param.h"

#include "base/os/osfolder.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/param/paramtest.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace param_test {

namespace {

// Each byte becomes one UTF-16 unit, which is right for ASCII paths and not for UTF-8 beyond them.
std::u16string Wide(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

// The buffer is sized by StrUtf8Bytes and then cut to the count StrToUtf8 returns, so nothing
// behind the converted text stays in the string.
std::string Narrow(const wchar *text) {
    std::string out(StrUtf8Bytes(text), '\0');
    out.resize(StrToUtf8(out.data(), text, (u32)out.size()));
    return out;
}

// UTF-16 little-endian bytes of the text, with or without the byte-order mark.
void WriteUtf16(const std::string &path, const std::u16string &text, bool mark) {
    std::string bytes;
    std::u16string all = (mark ? std::u16string(1, u'\xFEFF') : u"") + text;
    // The bytes are split by hand, low one first, so the host's byte order does not matter: the
    // mark 0xFEFF becomes FF FE and 'A' becomes 41 00. The file is opened as binary to keep line
    // ends as they are.
    for (char16_t c : all) {
        bytes.push_back((char)(c & 0xFF));
        bytes.push_back((char)(c >> 8));
    }
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

class ParamTest : public testing::Test {
protected:
    void SetUp() override {
        // The base folder is shared by the tests of the process, while m_dir is new for each one.
        static TestTempDir s_base;
        OsSetBaseFolder(s_base.WidePath().c_str());
        ParamTestReset();
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(m_log);
        ExeFileWaitAllClosed(); // response files close in the background
        ParamTestReset();
    }
    // Reading empties the queue, so a second call returns just the lines logged since the first.
    // The test of the first error depends on this when it expects one line after each of its two
    // parses.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        u32 severity;
        while (const wchar *text = LogQueueRead(m_log, &severity)) lines.push_back(Narrow(text));
        return lines;
    }
    // Takes string ids alone: for an id of another kind ParamGetString answers null, from which no
    // string can be built.
    std::u16string String(u32 id) { return ParamGetString(id); }

    LogQueue *m_log;
    TestTempDir m_dir;
};

TEST_F(ParamTest, NoArgumentsLeaveEverythingZeroOrEmpty) {
    ParamTestParse(u"");
    for (u32 id = PARAM_FLAG_FIRST; id < PARAM_FLAG_FIRST + PARAM_FLAGS; ++id)
        EXPECT_EQ(ParamGetFlag(id), 0u);
    for (u32 id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRINGS; ++id)
        EXPECT_EQ(String(id), u"");
    for (u32 id = PARAM_VALUE_FIRST; id < PARAM_VALUE_FIRST + PARAM_VALUES; ++id)
        EXPECT_EQ(ParamGetValue(id), 0u);
    EXPECT_TRUE(LogLines().empty());
}

// Each line must set its own id and leave the others of its kind at zero or empty, so a name tied
// to the wrong id fails twice. "/UNINSTALL" also covers the slash and capital letters,
// "-windowed+" the trailing plus.
TEST_F(ParamTest, EveryNameOfTheTableSetsItsId) {
    struct Case {
        const wchar *line;
        u32 id;
    };
    const Case flags[] = {
        {u"-bmp", PARAM_FLAG_BMP},           {u"-diag", PARAM_FLAG_DIAG},
        {u"-dsound", PARAM_FLAG_DSOUND},     {u"-exit", PARAM_FLAG_EXIT},
        {u"-fqdn", PARAM_FLAG_FQDN},         {u"-lodfull", PARAM_FLAG_LODFULL},
        {u"-image", PARAM_FLAG_IMAGE},       {u"-mce", PARAM_FLAG_MCE},
        {u"-mute", PARAM_FLAG_MUTE},         {u"-oldfov", PARAM_FLAG_OLDFOV},
        {u"-perf", PARAM_FLAG_PERF},         {u"-prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
        {u"-repair", PARAM_FLAG_REPAIR},     {u"-resetmap", PARAM_FLAG_RESETMAP},
        {u"-nofqdn", PARAM_FLAG_NOFQDN},     {u"-noshaders", PARAM_FLAG_NOSHADERS},
        {u"-nosound", PARAM_FLAG_NOSOUND},   {u"-noui", PARAM_FLAG_NOUI},
        {u"-sndasio", PARAM_FLAG_SNDASIO},   {u"-sndfastbuf", PARAM_FLAG_SNDFASTBUF},
        {u"-sndwinmm", PARAM_FLAG_SNDWINMM}, {u"/UNINSTALL", PARAM_FLAG_UNINSTALL},
        {u"-update", PARAM_FLAG_UPDATE},     {u"-windowed+", PARAM_FLAG_WINDOWED},
    };
    for (const Case &c : flags) {
        ParamTestReset();
        ParamTestParse(c.line);
        for (u32 id = 0; id < PARAM_FLAGS; ++id)
            EXPECT_EQ(ParamGetFlag(id), id == c.id ? 1u : 0u) << Narrow(c.line);
    }
    // One value serves for every name. Its colon belongs to the value, unlike the one in
    // "-fps:0x20", which separates name and value.
    const Case strings[] = {
        {u"-authsrv auth.example:6112", PARAM_STRING_AUTHSRV},
        {u"-character auth.example:6112", PARAM_STRING_CHARACTER},
        {u"-email auth.example:6112", PARAM_STRING_EMAIL},
        {u"-map auth.example:6112", PARAM_STRING_MAP},
        {u"-password auth.example:6112", PARAM_STRING_PASSWORD},
        {u"-portal auth.example:6112", PARAM_STRING_PORTAL},
        {u"-portaldll auth.example:6112", PARAM_STRING_PORTALDLL},
    };
    for (const Case &c : strings) {
        ParamTestReset();
        ParamTestParse(c.line);
        for (u32 id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRINGS; ++id)
            EXPECT_EQ(String(id), id == c.id ? u"auth.example:6112" : u"") << Narrow(c.line);
    }
    ParamTestReset();
    // 017 is read as 1 * 8 + 7 = 15, while 60 has no leading zero and stays decimal.
    ParamTestParse(u"-port 017 -fps 60");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_PORT), 15u); // a leading 0 is octal
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 60u);
    EXPECT_EQ(ParamGetValue(49), 0u);
    EXPECT_EQ(ParamGetValue(51), 0u);
}

TEST_F(ParamTest, CasesOfTheParse) {
    struct Case {
        const char16_t *line;
        std::vector<u32> flagsSet;
        u32 fps;
        std::u16string email, authsrv;
    };
    const std::u16string long300(300, u'x');
    // A row lists what must be set, and what it leaves out must read zero or empty. In "-fps:0x20
    // -windowed -fps=7" the first value is 32 and the later one replaces it with 7.
    const Case cases[] = {
        // Both are kept; the authentication client clears fqdn later when nofqdn is given.
        {u"-fqdn -nofqdn", {PARAM_FLAG_NOFQDN, PARAM_FLAG_FQDN}, 0, u"", u""},
        {u"-fps 0", {}, 0, u"", u""},
        {u"-fps 0x20", {}, 32, u"", u""},
        {u"-fps:0x20 -windowed -fps=7", {PARAM_FLAG_WINDOWED}, 7, u"", u""},
        // "-email" last takes no value: the parse ends there, what came before stays.
        {u"-mute -authsrv host -email", {PARAM_FLAG_MUTE}, 0, u"", u"host"},
        // An unknown argument ends the parse: before it kept, after it ignored.
        {u"-mute -bogus -email a@b.example -fps 3", {PARAM_FLAG_MUTE}, 0, u"", u""},
        // A bad value ends it the same way.
        {u"-fps ten -mute", {}, 0, u"", u""},
        {u"-email \"with blank@example\" -fps 1", {}, 1, u"with blank@example", u""},
    };
    for (const Case &c : cases) {
        ParamTestReset();
        ParamTestParse(c.line);
        for (u32 id = 0; id < PARAM_FLAGS; ++id) {
            // Flags missing from the row are checked as well, which is how "-fps ten -mute" proves
            // that the parse stopped before "-mute".
            bool set = std::find(c.flagsSet.begin(), c.flagsSet.end(), id) != c.flagsSet.end();
            EXPECT_EQ(ParamGetFlag(id), set ? 1u : 0u) << Narrow(c.line) << " flag " << id;
        }
        EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), c.fps) << Narrow(c.line);
        EXPECT_EQ(String(PARAM_STRING_EMAIL), c.email) << Narrow(c.line);
        EXPECT_EQ(String(PARAM_STRING_AUTHSRV), c.authsrv) << Narrow(c.line);
    }
    // A string of 300 characters keeps 259.
    ParamTestReset();
    // The text is cut, not refused: of 300 characters the last 41 are dropped.
    ParamTestParse((u"-character " + long300).c_str());
    EXPECT_EQ(String(PARAM_STRING_CHARACTER), long300.substr(0, 259));
}

// A mistyped option may stand next to a password, so the log gets an error number and none of the
// user's text. The password, the unknown argument and the bad value all contain "hunter", so one
// search finds a leak of any of them.
TEST_F(ParamTest, TheFirstErrorIsLoggedWithoutTheArgumentOrItsValue) {
    ParamTestParse(u"-password hunter2 -hunter3 -email x");
    EXPECT_EQ(String(PARAM_STRING_PASSWORD), u"hunter2");
    EXPECT_EQ(String(PARAM_STRING_EMAIL), u"");
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("error 0"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("hunter"), std::string::npos) << lines[0];

    ParamTestReset();
    ParamTestParse(u"-password hunter2 -fps hunter4");
    lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("error 2"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("hunter"), std::string::npos) << lines[0];
}

// Both ways of parsing are tried after the first one, and neither adds a flag nor replaces a
// string.
TEST_F(ParamTest, ASecondParseChangesNothing) {
    ParamTestParse(u"-mute -email first@example");
    ParamTestParse(u"-nosound -email second@example");
    ParamParseCommandLine();
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_NOSOUND), 0u);
    EXPECT_EQ(String(PARAM_STRING_EMAIL), u"first@example");
}

TEST_F(ParamTest, ResponseFilesNeedTheirByteOrderMark) {
    std::string marked = m_dir.File("marked.txt"), plain = m_dir.File("plain.txt");
    WriteUtf16(marked, u"-password \"from file\"\r\n-fps 0x20", true);
    WriteUtf16(plain, u"-password secret -fps 5", false);

    // The file's arguments take the place of "@" and its name, and the line goes on behind them,
    // so "-windowed" still counts. The line end inside the file separates arguments as a blank
    // does.
    ParamTestParse((u"-mute @" + Wide(marked) + u" -windowed").c_str());
    EXPECT_EQ(String(PARAM_STRING_PASSWORD), u"from file");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 32u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);
    EXPECT_TRUE(LogLines().empty());

    // Without the mark the file is refused, with the rest of the line.
    ParamTestReset();
    // "-mute" stands before the file and is kept; "-windowed" stands after it and is lost. The log
    // line must not give the file's name.
    ParamTestParse((u"-mute @" + Wide(plain) + u" -windowed").c_str());
    EXPECT_EQ(String(PARAM_STRING_PASSWORD), u"");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 0u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 0u);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("error 1"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("plain.txt"), std::string::npos) << lines[0];
}

TEST_F(ParamTest, SettersAndTheWipe) {
    EXPECT_EQ(ParamSetFlag(PARAM_FLAG_FQDN, 1), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_FQDN), 1u);
    // The setter cuts at 259 characters like the parser and still returns 1.
    EXPECT_EQ(ParamSetString(PARAM_STRING_PORTAL, std::u16string(400, u'p').c_str()), 1u);
    EXPECT_EQ(String(PARAM_STRING_PORTAL), std::u16string(259, u'p'));

    EXPECT_EQ(ParamSetString(PARAM_STRING_PASSWORD, u"longer secret"), 1u);
    EXPECT_EQ(ParamSetString(PARAM_STRING_PASSWORD, u"short"), 1u);
    // Copying a shorter text leaves the tail of the old one behind; the wipe leaves nothing.
    const wchar *slot = ParamGetString(PARAM_STRING_PASSWORD);
    // "short" fills places 0 to 4 and its terminator place 5. Places 6 and 7 still hold the blank
    // and the 's' of "longer secret".
    EXPECT_EQ(slot[7], u's');
    ParamWipeString(PARAM_STRING_PASSWORD);
    // The whole slot is read, because comparing it as a string would stop at the first zero and
    // miss such a tail.
    for (u32 i = 0; i < PARAM_STRING_CHARS; ++i) ASSERT_EQ(slot[i], 0) << i;
}

// Eight calls use an id that is not of their kind or lies just past its range. Each answers 0 or
// null and logs one line containing "PARAM_"; the valid read of the frame value afterwards adds
// none and shows that the refused setter did not touch it.
TEST_F(ParamTest, IdsOutsideTheirKindAreReportedAndAnsweredWithNothing) {
    ParamTestParse(u"-fps 9");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAGS), 0u);
    EXPECT_EQ(ParamGetFlag(PARAM_STRING_EMAIL), 0u);
    EXPECT_EQ(ParamGetString(PARAM_FLAG_EXIT), nullptr);
    EXPECT_EQ(ParamGetString(PARAM_VALUE_FPS), nullptr);
    EXPECT_EQ(ParamGetValue(PARAM_STRING_EMAIL), 0u);
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FIRST + PARAM_VALUES), 0u);
    EXPECT_EQ(ParamSetFlag(PARAM_VALUE_FPS, 1), 0u);
    EXPECT_EQ(ParamSetString(PARAM_FLAG_EXIT, u"x"), 0u);
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 9u);
    u32 reports = 0;
    for (const std::string &line : LogLines()) reports += line.find("PARAM_") != std::string::npos;
    EXPECT_EQ(reports, 8u);
}

} // namespace

} // namespace param_test
