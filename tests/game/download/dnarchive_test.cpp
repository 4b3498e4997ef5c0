#include "base/os/install/install.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "game/download/dnapi.h"
#include "game/download/dnarchive.h"
#include "tests/game/download/dnfake.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/testutil.h"

namespace dnarchive_test {

namespace {

u32 s_instanceAnswer;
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

// A file that is no archive: each try repairs it in vain, showing the repair window, which goes with the
// try; then the error window as for a locked file.
TEST_F(DownloadArchiveTest, AFileNoRepairSavesIsTriedTenTimesThenReportedWithoutARepairWindowLeft) {
    {
        std::string garbage(64 * 1024, '\0');
        u32 state = 12345;
        for (char &c : garbage) c = (char)((state = state * 1103515245 + 12345) >> 16);
        FILE *file = fopen(m_dir.File("Tn.dat").c_str(), "wb");
        ASSERT_TRUE(file);
        fwrite(garbage.data(), 1, garbage.size(), file);
        fclose(file);
    }
    EXPECT_EQ(DownloadStartup(), 0u);
    EXPECT_FALSE(DownloadTestRepairWindowOpen());
    EXPECT_EQ(m_fake.sleeps, std::vector<u32>(9, 500));
    ASSERT_EQ(m_fake.errors.size(), 1u);
    EXPECT_EQ(m_fake.errors[0].rfind("Unable To Open Archive File", 0), 0u);
    // The file is left as it was, for the person to look at.
    EXPECT_EQ(TestReadFile(m_dir.File("Tn.dat")).size(), 64u * 1024);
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
