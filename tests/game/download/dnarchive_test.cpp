#include "base/os/install/install.h"
#include "base/os/oswindow.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/arc/arcformat.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/download/dnapi.h"
#include "game/download/dnarchive.h"
#include "game/download/dnerror.h"
#include "platform/window/pwtest.h"
#include "tests/game/download/dnfake.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace dnarchive_test {

namespace {

u32 s_instanceAnswer;

void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
int s_undecided;

class DownloadArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        DnFake::Current() = &m_fake;
        DownloadTestSetFileClient(DnFake::Procs());
        static const DownloadTestProcs s_procs{
            [](u32 ms) { DnFake::Current()->sleeps.push_back(ms); },
            [](const char *name, int *undecided) {
                EXPECT_STREQ(name, "Tarnhollow");
                *undecided = s_undecided;
                return s_instanceAnswer;
            },
            [](const char *text) { DnFake::Current()->errors.push_back(text); },
            [](DownloadWindow *) {},
        };
        DownloadTestSetProcs(&s_procs);
        DownloadTestReset();
        m_path = m_dir.WidePath() + u"Tn.dat";
        DownloadTestSetArchivePath(m_path.c_str());
        s_instanceAnswer = 0;
        s_undecided = 0;
    }
    void TearDown() override {
        DownloadShutdown();
        DownloadTestReset();
        DownloadTestSetProcs(nullptr);
        DownloadTestSetFileClient(nullptr);
        DownloadTestSetArchivePath(nullptr);
        DnFake::Current() = nullptr;
        InSetCanWriteMachineSettings(true);
        ExeFileWaitAllClosed();
    }
    TestTempDir m_dir;
    std::u16string m_path;
    DnFake m_fake;
};

TEST_F(DownloadArchiveTest, StartupOpensTheArchiveAndMakesItTheDefault) {
    EXPECT_EQ(DownloadStartup(), 1u);
    EXPECT_TRUE(DownloadArchiveGet());
    EXPECT_TRUE(m_fake.errors.empty());
    // The file holds the e-mail address among the preferences: it is the user's alone to change.
    HFile file = FileOpenById(5, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, "x", 1);
    HandleClose(file);
    EXPECT_TRUE(ArchiveHasStream(nullptr, 5, 0));
}

// Another program holds the file: ten tries 500 ms apart, then the error window with the path.
TEST_F(DownloadArchiveTest, ALockedArchiveIsTriedTenTimesThenReported) {
    HFile disk = FileOpen(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(disk);
    EXPECT_EQ(DownloadStartup(), 0u);
    EXPECT_EQ(m_fake.sleeps, std::vector<u32>(9, 500));
    ASSERT_EQ(m_fake.errors.size(), 1u);
    EXPECT_EQ(m_fake.errors[0].rfind("Unable To Open Archive File", 0), 0u);
    EXPECT_NE(m_fake.errors[0].find(m_dir.Path() + "/Tn.dat"), std::string::npos);
    HandleClose(disk);
}

// A file that holds nothing the repair could keep: no waiting and no retries, it goes aside under the
// first free name (an earlier one stays) and a new archive takes its place, which the user is told once;
// with no name free, the error window says the archive cannot be opened and the file stays.
TEST_F(DownloadArchiveTest, AnArchiveNoRepairSavesIsKeptAsideAndReplaced) {
    std::string noise(64 * 1024, '\0');
    u32 state = 12345;
    for (char &c : noise) c = (char)((state = state * 1103515245 + 12345) >> 16);
    struct Case {
        const char *name;
        std::vector<std::string> earlier; // set-aside files there before
        const char *aside;                // the name the file gets; null: none is free
    } cases[] = {
        {"first time", {}, "Tn.dat.bad"},
        {"an earlier one stays", {"Tn.dat.bad"}, "Tn.dat.bad2"},
        {"every name taken",
         {"Tn.dat.bad", "Tn.dat.bad2", "Tn.dat.bad3", "Tn.dat.bad4", "Tn.dat.bad5", "Tn.dat.bad6",
          "Tn.dat.bad7", "Tn.dat.bad8", "Tn.dat.bad9"},
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestTempDir dir;
        std::u16string path = dir.WidePath() + u"Tn.dat";
        DownloadTestSetArchivePath(path.c_str());
        WriteBytes(dir.File("Tn.dat"), noise);
        for (const std::string &name : c.earlier) WriteBytes(dir.File(name), "earlier " + name);
        m_fake.errors.clear();
        m_fake.sleeps.clear();

        EXPECT_EQ(DownloadStartup(), c.aside ? 1u : 0u);
        EXPECT_FALSE(DownloadTestRepairWindowOpen());
        EXPECT_TRUE(m_fake.sleeps.empty());
        ASSERT_EQ(m_fake.errors.size(), 1u);
        for (const std::string &name : c.earlier) EXPECT_EQ(TestReadFile(dir.File(name)), "earlier " + name);
        if (c.aside) {
            EXPECT_EQ(m_fake.errors[0].rfind("Archive File Replaced", 0), 0u) << m_fake.errors[0];
            EXPECT_NE(m_fake.errors[0].find("\n\nTn.dat was damaged beyond repair and was renamed " +
                                            std::string(c.aside) + "."),
                      std::string::npos)
                << m_fake.errors[0];
            EXPECT_EQ(TestReadFile(dir.File(c.aside)), noise);
            // The new archive is the default one and takes content.
            HFile file = FileOpenById(7, FILE_OPEN_WRITE, nullptr);
            ASSERT_TRUE(file);
            FileWrite(file, "seven", 5);
            HandleClose(file);
            EXPECT_TRUE(ArchiveHasStream(nullptr, 7, 0));
        } else {
            EXPECT_EQ(m_fake.errors[0].rfind("Unable To Open Archive File", 0), 0u) << m_fake.errors[0];
            EXPECT_EQ(TestReadFile(dir.File("Tn.dat")), noise);
        }
        DownloadShutdown();
        ExeFileWaitAllClosed();
        if (c.aside) {
            std::string fresh = TestReadFile(dir.File("Tn.dat"));
            EXPECT_EQ(fresh.substr(0, 4), std::string("3KV\x1A"));
        }
    }
}

// An archive whose last table is damaged opens at the table before: the user is told that what came after
// is lost.
TEST_F(DownloadArchiveTest, ARepairThatLosesContentIsToldOnce) {
    for (u32 id : {1u, 2u}) {
        u32 error = 0;
        HArchive archive = ArchiveOpen(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(archive);
        HFile file = FileOpenInArchive(archive, id, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, "data", 4);
        HandleClose(file);
        HandleClose(archive);
        ExeFileWaitAllClosed();
    }
    std::string bytes = TestReadFile(m_dir.File("Tn.dat"));
    ArcHeader header;
    ArcHeaderUnpack((const u8 *)bytes.data(), &header);
    bytes[header.m_mftOffset + 30] ^= 1;
    WriteBytes(m_dir.File("Tn.dat"), bytes);

    EXPECT_EQ(DownloadStartup(), 1u);
    ASSERT_EQ(m_fake.errors.size(), 1u);
    EXPECT_EQ(m_fake.errors[0].rfind("Archive File Repaired\n\nTn.dat was damaged.", 0), 0u)
        << m_fake.errors[0];
    EXPECT_TRUE(ArchiveHasStream(nullptr, 1, 0));
    EXPECT_FALSE(ArchiveHasStream(nullptr, 2, 0));
}

// A quit while the word on the archive shows ends the start there.
TEST_F(DownloadArchiveTest, AQuitWhileTheArchiveOpensEndsTheStart) {
    WriteBytes(m_dir.File("Tn.dat"), std::string(4096, 'x'));
    static const DownloadTestProcs s_quitting{
        [](u32) {},
        [](const char *, int *undecided) {
            *undecided = 0;
            return 0u;
        },
        [](const char *text) {
            DnFake::Current()->errors.push_back(text);
            OsWindowQuitAll();
        },
        [](DownloadWindow *) {},
    };
    DownloadTestSetProcs(&s_quitting);
    EXPECT_EQ(DownloadStartup(), 0u);
    OsWindowTestClearQuit();
    ASSERT_EQ(m_fake.errors.size(), 1u);
    EXPECT_EQ(m_fake.errors[0].rfind("Archive File Replaced", 0), 0u);
}

// Without a display nobody could press OK: the error window's text goes to the log and the call returns.
TEST_F(DownloadArchiveTest, WithoutADisplayTheErrorWindowIsLoggedAndReturns) {
    const char *saved = getenv("DISPLAY");
    const std::string savedDisplay = saved ? saved : "";
    unsetenv("DISPLAY");
    PwTestResetBackend();
    LogQueue *log = LogQueueCreate(0);
    DownloadShowError("Unable To Do It\n\nBecause.\nReally.");
    u32 severity = 0;
    std::vector<std::u16string> lines;
    while (const wchar *line = LogQueueRead(log, &severity)) lines.push_back(line);
    LogQueueDestroy(log);
    EXPECT_EQ(lines, std::vector<std::u16string>{u"Download: Unable To Do It: Because. Really."});
    if (saved) setenv("DISPLAY", savedDisplay.c_str(), 1);
    PwTestResetBackend();
}

TEST_F(DownloadArchiveTest, WithoutMachineRightsTheFirstFailureEndsIt) {
    HFile disk = FileOpen(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    InSetCanWriteMachineSettings(false);
    EXPECT_EQ(DownloadStartup(), 0u);
    EXPECT_TRUE(m_fake.sleeps.empty());
    EXPECT_TRUE(m_fake.errors.empty());
    HandleClose(disk);
}

// Another copy: found, the start stops quietly; undecided, the error window says so.
TEST_F(DownloadArchiveTest, AnotherCopyStopsTheStart) {
    s_instanceAnswer = 1;
    EXPECT_EQ(DownloadStartup(), 0u);
    EXPECT_TRUE(m_fake.errors.empty());
    DownloadShutdown();
    s_undecided = 1;
    EXPECT_EQ(DownloadStartup(), 0u);
    ASSERT_EQ(m_fake.errors.size(), 1u);
    EXPECT_EQ(m_fake.errors[0].rfind("Already Running", 0), 0u);
    // The file client never started: the stop leaves it alone.
    DownloadTestSetFileClient(nullptr);
    DownloadShutdown();
}

} // namespace

} // namespace dnarchive_test
