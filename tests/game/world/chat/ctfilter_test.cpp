// The chat filter's sources in their order: the built-in filter, the user's "ChatFilter.ini" (followed by its
// last-write time, looked at once a second on the test clock) and the server text file's lists (archive file
// 10, once delivered).
#include "game/world/chat/ctfilter.h"

#include "base/os/exe/exetime.h"
#include "base/os/install/install.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "game/net/cli/gcint.h"
#include "tests/testutil.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ctfilter_test {

namespace {

std::vector<std::u16string> s_logged;
void Sink(u32, const wchar *text) {
    s_logged.push_back(text);
}

class ChatFilterTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DOCUMENTS_DIR", m_dir.Path().c_str(), 1);
        wchar path[260];
        InGetUserDataPath(path, 260);
        m_userDir = std::string(path, path + StrLen(path));
        std::filesystem::create_directories(m_userDir);
        ExeTimeTestClockSet(5000);
        ChatFilterReset();
        GcAccount().filterFileStatus = 1;
    }
    void TearDown() override {
        ChatFilterReset();
        ExeTimeTestClockClear();
        if (m_archive) {
            ArchiveSetDefault(nullptr);
            HandleClose(m_archive);
            ExeFileWaitAllClosed();
        }
    }
    // Writes the user's file with the [ChatFilter] lines and sets its last-write time (seconds).
    void WriteUserFile(const std::string &lines, time_t seconds) {
        const std::string path = m_userDir + "/ChatFilter.ini";
        std::ofstream(path, std::ios::trunc) << "[ChatFilter]\n" << lines;
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // The server text file as archive file 10 of a fresh default archive, delivered.
    void DeliverServerFile(const std::string &lines) {
        const std::string archivePath = m_dir.File("server.dat");
        const std::u16string wide(archivePath.begin(), archivePath.end());
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        wchar name[3];
        MakeArchiveFilePath(10, name);
        HFile file = FileOpen(name, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        const std::string text = "[ChatFilter]\n" + lines;
        FileWrite(file, text.data(), (u32)text.size());
        HandleClose(file);
        GcAccount().filterFileStatus = 0;
    }
    static std::u16string Filter(const std::u16string &text, u32 level) {
        std::u16string copy = text;
        ChatFilterApply(copy.data(), level);
        return std::u16string(copy.c_str());
    }

    TestTempDir m_dir;
    std::string m_userDir;
    HArchive m_archive = nullptr;
};

struct FilterCase {
    const char *name;
    const char *userLines;
    u32 level;
    const char16_t *text;
    const char16_t *expected;
};

TEST_F(ChatFilterTest, TheUsersListsCensorAndSuppress) {
    const FilterCase cases[] = {
        {"a suppress word empties the text at level 0", "bad=Suppress\n", 0, u"so bad here", u""},
        {"a whole word before a full stop", "cat=Censor,Word\n", 0, u"a cat.", u"a ---."},
        {"a longer word is left alone", "cat=Censor,Word\n", 0, u"cats.", u"cats."},
        {"only the first occurrence is tested", "cat=Censor,Word\n", 0, u"concat cat", u"concat cat"},
        {"anywhere, in any case", "cat=Censor,Any\n", 0, u"conCATenate", u"con---enate"},
        {"a missing value censors anywhere", "cat\n", 0, u"Cat", u"---"},
        {"the first of two occurrences", "cat=Censor\n", 0, u"cat cat", u"--- cat"},
        {"every word of the list", "cat=Censor\ndog=censor,word\n", 0, u"dog, cat", u"---, ---"},
        {"word edges of the list", "cat=Censor,Word\n", 0, u"\"cat\"", u"\"---\""},
        {"another first value is ignored", "cat=Mute\n", 0, u"cat", u"cat"},
        {"suppress before censor", "cat=Censor\nbad=Suppress\n", 0, u"cat bad", u""},
    };
    time_t seconds = 1000000;
    for (const FilterCase &c : cases) {
        // Each case a newer file, looked at a second after the last.
        WriteUserFile(c.userLines, ++seconds);
        ExeTimeTestClockAdvance(1000);
        EXPECT_EQ(Filter(c.text, c.level), c.expected) << c.name;
    }
}

TEST_F(ChatFilterTest, TheUsersFileIsFollowedByItsTime) {
    WriteUserFile("cat=Censor\n", 2000000);
    EXPECT_EQ(Filter(u"cat dog", 0), u"--- dog");
    // A newer file counts from the next look, a second after the last one.
    WriteUserFile("dog=Censor\n", 2000010);
    ExeTimeTestClockAdvance(999);
    EXPECT_EQ(Filter(u"cat dog", 0), u"--- dog");
    ExeTimeTestClockAdvance(1);
    EXPECT_EQ(Filter(u"cat dog", 0), u"cat ---");
    // An older one never does; a deleted one leaves the lists in force.
    WriteUserFile("cat=Censor\n", 2000005);
    ExeTimeTestClockAdvance(5000);
    EXPECT_EQ(Filter(u"cat dog", 0), u"cat ---");
    std::filesystem::remove(m_userDir + "/ChatFilter.ini");
    ExeTimeTestClockAdvance(5000);
    EXPECT_EQ(Filter(u"cat dog", 0), u"cat ---");
}

TEST_F(ChatFilterTest, TheServersListsFollowTheUsersAboveLevelZero) {
    WriteUserFile("cat=Censor\n", 3000000);
    DeliverServerFile("dog=Censor,Word\nhush=Suppress\n");
    // Level 0 applies the user's lists alone.
    EXPECT_EQ(Filter(u"cat dog", 0), u"--- dog");
    EXPECT_EQ(Filter(u"cat dog hush", 0), u"--- dog hush");
    // Above it, the server's lists after the user's (and the built-in filter before both).
    EXPECT_EQ(Filter(u"cat dog", 1), u"--- ---");
    EXPECT_EQ(Filter(u"cat dog hush", 1), u"");
    EXPECT_EQ(Filter(u"dogs", 3), u"dogs");
}

TEST_F(ChatFilterTest, TheServersListsWaitForTheFileAndLoadOnce) {
    // Not delivered: nothing of the server's, and nothing loaded.
    EXPECT_EQ(Filter(u"dog", 1), u"dog");
    DeliverServerFile("dog=Censor\n");
    EXPECT_EQ(Filter(u"dog", 1), u"---");
    // Read once a run: a changed file is not read again.
    wchar name[3];
    MakeArchiveFilePath(10, name);
    HFile file = FileOpen(name, FILE_OPEN_WRITE, nullptr);
    const std::string text = "[ChatFilter]\ncow=Censor\n";
    FileWrite(file, text.data(), (u32)text.size());
    HandleClose(file);
    EXPECT_EQ(Filter(u"dog cow", 1), u"--- cow");
}

TEST_F(ChatFilterTest, AnUnreadableServerFileLeavesItsListsEmpty) {
    const std::string archivePath = m_dir.File("empty.dat");
    const std::u16string wide(archivePath.begin(), archivePath.end());
    m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(m_archive, nullptr);
    ArchiveSetDefault(m_archive);
    GcAccount().filterFileStatus = 0;
    s_logged.clear();
    LogSinkAdd(Sink);
    EXPECT_EQ(Filter(u"dog", 1), u"dog");
    EXPECT_EQ(Filter(u"dog", 1), u"dog");
    LogSinkRemove(Sink);
    EXPECT_EQ(std::count(s_logged.begin(), s_logged.end(), u"Failed to load message of the day file."), 1);
}

} // namespace

} // namespace ctfilter_test
