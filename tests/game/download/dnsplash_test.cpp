#include "base/os/exe/exetime.h"
#include "base/os/install/install.h"
#include "base/os/osreg.h"
#include "base/os/oswindow.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "game/const/constmanifest.h"
#include "game/download/dnapi.h"
#include "game/download/dnarchive.h"
#include "game/download/dndlg.h"
#include "game/download/dnsplash.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcdep.h"
#include "platform/registry/pregistry.h"
#include "platform/window/pwtest.h"
#include "tests/game/download/dnfake.h"
#include "tests/game/download/dngolden.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace dnsplash_test {

namespace {

const u8 GAME_ID[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr u32 MANIFEST_TASK = 1;

DownloadWindow *s_window;
std::function<void(u32 pass)> s_onPass;
u32 s_passes;

class DownloadStartTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
        PrSetHiveFile(PR_ROOT_MACHINE, m_dir.File("machine.hive").c_str());
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        InReset();
        InInit(InGetDefaultStrings(), GAME_ID);
        ExeTimeTestClockSet(0x10000);
        DnFake::Current() = &m_fake;
        DownloadTestSetFileClient(DnFake::Procs());
        static const DownloadTestProcs s_procs{
            [](u32 ms) {
                DnFake::Current()->sleeps.push_back(ms);
                if (s_onPass) s_onPass(s_passes++);
            },
            [](const char *, int *undecided) {
                *undecided = 0;
                return 0u;
            },
            [](const char *text) { DnFake::Current()->errors.push_back(text); },
            [](DownloadWindow *window) { s_window = window; },
        };
        DownloadTestSetProcs(&s_procs);
        DownloadTestReset();
        DownloadSetEnabled(1);
        std::u16string path = m_dir.WidePath() + u"Tn.dat";
        DownloadTestSetArchivePath(path.c_str());
        ASSERT_EQ(IDownloadArchiveOpen(false), 1u);
        s_window = nullptr;
        s_passes = 0;
        s_onPass = nullptr;
    }
    void TearDown() override {
        IDownloadDestroyStartWindow();
        IDownloadArchiveRelease();
        DownloadTestReset();
        DownloadTestSetProcs(nullptr);
        DownloadTestSetFileClient(nullptr);
        DownloadTestSetArchivePath(nullptr);
        DnFake::Current() = nullptr;
        s_onPass = nullptr;
        ExeTimeTestClockClear();
        InReset();
        PwTestReset();
        OsWindowTestClearQuit();
        ExeFileWaitAllClosed();
    }
    // A server that knows the program as it is.
    void CurrentServer() {
        m_fake.programFileId = ConstManifestGetExeFileId();
        m_fake.programState = FILECLI_STATE_COMPLETE;
        m_fake.state = FILECLI_STATE_CONNECTED;
        m_fake.progress = {0, 0, 0, 0, 0, 10, 0, 0};
    }
    std::string Text(u32 id) {
        AlertControl *c = s_window ? s_window->FindControl(id) : nullptr;
        return c ? c->Text() : "";
    }
    TestTempDir m_dir;
    DnFake m_fake;
};

// The server's program is the executable's own: no image is fetched, manifest 0 is, at priority 2 (with
// every file of the dependency list for -image), and the window stays for the game to close.
TEST_F(DownloadStartTest, TheSameProgramFetchesTheStartupManifest) {
    for (u32 image : {0u, 1u}) {
        SCOPED_TRACE(image);
        m_fake.requests.clear();
        m_fake.nextTask = MANIFEST_TASK;
        CurrentServer();
        s_onPass = [this](u32) { m_fake.taskStates[MANIFEST_TASK] = FILECLI_STATE_COMPLETE; };
        EXPECT_EQ(DownloadRunStartup(0, image, 0, 0), image ? 0u : 1u);
        EXPECT_EQ(m_fake.programRequests, 0u);
        ASSERT_EQ(m_fake.requests.size(), 1u);
        u32 count = 0;
        ConstManifestGetFileIds(0, &count);
        EXPECT_EQ(m_fake.requests[0].ids.size(), count);
        EXPECT_EQ(m_fake.requests[0].flags, image ? 2u | FILECLI_REQUEST_ALL : 2u);
        ASSERT_TRUE(s_window);
        EXPECT_TRUE(s_window->Exists());
        DownloadCloseStartWindow();
        m_fake.taskStates.clear();
    }
}

// The status text: kilobytes below 1024000 bytes, megabytes with a tenth from there.
TEST_F(DownloadStartTest, TheProgressTextSwitchesToMegabytesAt1024000Bytes) {
    const std::pair<u32, const char *> cases[] = {
        {1023999, "Downloading 999KB (0KB/sec)"},
        {1024000, "Downloading 1.0MB (0KB/sec)"},
        {1536000, "Downloading 1.5MB (0KB/sec)"},
    };
    for (auto [bytes, expected] : cases) {
        SCOPED_TRACE(bytes);
        CurrentServer();
        m_fake.nextTask = MANIFEST_TASK;
        m_fake.taskStates.clear();
        s_passes = 0;
        std::string shown, remaining;
        s_onPass = [&, bytes = bytes](u32 pass) {
            if (pass == 0) {
                m_fake.progress.receivedBytes = bytes;
                ExeTimeTestClockAdvance(200);
            } else {
                shown = Text(3);
                remaining = Text(4);
                if (bytes == 1024000) {
                    OsWindowPaint(s_window->m_window);
                    DnExpectGolden(std::string(TN_GAME_GOLDEN_DIR) + "/progress.ppm", s_window->m_window, 512,
                                   360);
                }
                m_fake.taskStates[MANIFEST_TASK] = FILECLI_STATE_COMPLETE;
            }
        };
        EXPECT_EQ(DownloadRunStartup(0, 0, 0, 0), 1u);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(remaining, "10 files remaining");
        DownloadCloseStartWindow();
    }
}

// No server: the failure screen; its OK ends the start.
TEST_F(DownloadStartTest, NoServerShowsTheFailureUntilOk) {
    m_fake.programState = FILECLI_STATE_CONNECT_FAILURE;
    m_fake.state = FILECLI_STATE_CONNECT_FAILURE;
    s_onPass = [](u32 pass) {
        if (pass != 1) return;
        ASSERT_TRUE(s_window->FindControl(6));
        OsWindowPaint(s_window->m_window);
        DnExpectGolden(std::string(TN_GAME_GOLDEN_DIR) + "/failure.ppm", s_window->m_window, 512, 360);
        PwTestMouseButton(s_window->m_window, 0, true, 440, 320);
        PwTestMouseButton(s_window->m_window, 0, false, 440, 320);
    };
    EXPECT_EQ(DownloadRunStartup(0, 0, 0, 0), 0u);
    EXPECT_GE(s_passes, 2u);
}

// The install window: the bar runs while connecting, then the emblem's sweep; closing the window ends it.
TEST_F(DownloadStartTest, TheInstallWindowConnects) {
    CurrentServer();
    s_onPass = [](u32 pass) {
        ExeTimeTestClockAdvance(250);
        if (pass == 4) {
            ASSERT_TRUE(s_window->FindControl(1)); // the sweep
            OsWindowPaint(s_window->m_window);
            DnExpectGolden(std::string(TN_GAME_GOLDEN_DIR) + "/install.ppm", s_window->m_window, 512, 360);
            PwTestClose(s_window->m_window);
        }
    };
    EXPECT_EQ(DownloadRunStartup(1, 0, 0, 0), 0u);
    EXPECT_EQ(m_fake.programRequests, 1u);
}

TEST(DownloadConnecting, TheBarIsFreeAtFirstAndSlowsDown) {
    EXPECT_EQ(IDownloadConnectingValue(0), 0u);
    u32 previous = 0;
    for (u32 ms = 1; ms <= 8000; ms += 7) {
        u32 value = IDownloadConnectingValue(ms);
        EXPECT_GE(value, previous) << ms;
        EXPECT_LE(value, 4096u);
        previous = value;
    }
    // The first steps cost nothing: one millisecond already fills some.
    EXPECT_GT(IDownloadConnectingValue(1), 1u);
    // Slower as it fills: the second second adds less than the first.
    u32 first = IDownloadConnectingValue(1000), second = IDownloadConnectingValue(2000) - first;
    EXPECT_LT(second, first);
}

// The chooser: each option answers its choice; the close box answers 3.
TEST_F(DownloadStartTest, TheChooserAnswersItsOptionsAndItsCloseBox) {
    struct Case {
        i32 y; // where an option is clicked; -1 closes
        u32 uninstall;
        u32 expected;
    };
    for (const Case &c :
         {Case{276, 0, 0}, Case{300, 0, 1}, Case{324, 1, 2}, Case{-1, 0, 3}, Case{276, 1, 3}}) {
        SCOPED_TRACE(c.y);
        static Case s_case;
        s_case = c;
        static const DownloadTestProcs s_procs{
            [](u32) {},
            [](const char *, int *undecided) {
                *undecided = 0;
                return 0u;
            },
            [](const char *) {},
            [](DownloadWindow *window) {
                PwTestFocus(window->m_window);
                if (s_case.y < 0) {
                    PwTestClose(window->m_window);
                    return;
                }
                PwTestMouseButton(window->m_window, 0, true, 100, s_case.y);
                PwTestMouseButton(window->m_window, 0, false, 100, s_case.y);
                // With the uninstall flag there is no option 1: a click on its place does nothing.
                if (s_case.uninstall && s_case.y == 276) PwTestClose(window->m_window);
            },
        };
        DownloadTestSetProcs(&s_procs);
        EXPECT_EQ(DownloadRunSplash(u"/opt/Tarnhollow/tarnhollow", c.uninstall, 0), c.expected);
    }
}

} // namespace

namespace {

// Install discs as folders: the drive's "CDROM.ini" above the data folder holding Tn.dat, Tn2.dat, ...
class DownloadDiscTest : public DownloadStartTest {
public:
    void SetUp() override {
        DownloadStartTest::SetUp();
        mkdir(m_dir.File("drive").c_str(), 0700);
        mkdir(m_dir.File("drive/data").c_str(), 0700);
        OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\Kestrova\\Tarnhollow", OS_REG_WRITE);
        std::u16string source = m_dir.WidePath() + u"drive/data";
        OsRegSetString(key, u"CD", source.c_str());
        // An installation is recorded (the chapter is registered beside it).
        std::u16string program = m_dir.WidePath() + u"tarnhollow";
        OsRegSetString(key, u"Path", program.c_str());
        OsRegCloseKey(key);
    }
    void WriteIni(const char *text) {
        FILE *file = fopen(m_dir.File("drive/CDROM.ini").c_str(), "w");
        ASSERT_TRUE(file);
        fputs(text, file);
        fclose(file);
    }
    void WriteDisc(const char *name, u32 fileId) {
        std::string path = m_dir.File("drive/data/") + name;
        std::u16string wide(path.begin(), path.end());
        HArchive archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(archive);
        HFile file = FileOpenInArchive(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, "disc data", 9);
        HandleClose(file);
        HandleClose(archive);
        ExeFileWaitClosed(wide.c_str());
    }
};

DownloadDiscTest *s_discTest;
std::vector<u32> s_prompts;

void PressPromptOk(DownloadWindow *window) {
    PwTestMouseButton(window->m_window, 0, true, 400, 320);
    PwTestMouseButton(window->m_window, 0, false, 400, 320);
}

// A second disc of another chapter is refused with the prompt for the same disc; the right one is copied
// and the chapter registered.
TEST_F(DownloadDiscTest, AWrongChapterIsAskedForAgain) {
    WriteDisc("Tn.dat", 1001);
    WriteDisc("Tn2.dat", 2001);
    WriteIni("[CDROM]\nBytes=100,200\nDisc=1,2\nChapter=3\n");
    s_discTest = this;
    s_prompts.clear();
    static const DownloadTestProcs s_procs{
        [](u32) {},
        [](const char *, int *undecided) {
            *undecided = 0;
            return 0u;
        },
        [](const char *) {},
        [](DownloadWindow *window) {
            if (!window->FindControl(1)) return; // the disc screen, not a prompt
            s_prompts.push_back(1);
            PwTestFocus(window->m_window);
            s_discTest->WriteIni(s_prompts.size() == 1 ? "[CDROM]\nBytes=100,200\nDisc=2,2\nChapter=4\n"
                                                       : "[CDROM]\nBytes=100,200\nDisc=2,2\nChapter=3\n");
            PressPromptOk(window);
        },
    };
    DownloadTestSetProcs(&s_procs);
    EXPECT_EQ(DownloadInstallFromDiscs(), 1u);
    EXPECT_EQ(s_prompts.size(), 2u);
    EXPECT_TRUE(ArchiveHasStream(nullptr, 1001, 0));
    EXPECT_TRUE(ArchiveHasStream(nullptr, 2001, 0));
    wchar value[16] = {};
    u32 hive = 0;
    IInReadInstallValue(arrsize(value), value, InGetRegistryFolder(), u"Chapter 3", &hive);
    EXPECT_EQ(std::u16string(value), u"1");
}

// A description without the series' size (or one whose start lies past it) gets the prompt, not a
// division by zero; a window gone cancels.
TEST_F(DownloadDiscTest, NoSeriesSizeAsksForTheDisc) {
    WriteDisc("Tn.dat", 1001);
    WriteIni("[CDROM]\nBytes=100,0\nDisc=1,1\n");
    s_prompts.clear();
    static const DownloadTestProcs s_procs{
        [](u32) {},
        [](const char *, int *undecided) {
            *undecided = 0;
            return 0u;
        },
        [](const char *) {},
        [](DownloadWindow *window) {
            if (!window->FindControl(1)) return;
            s_prompts.push_back(1);
            OsWindowClose(window->m_window);
        },
    };
    DownloadTestSetProcs(&s_procs);
    EXPECT_EQ(DownloadInstallFromDiscs(), 0u);
    EXPECT_EQ(s_prompts.size(), 1u);
    EXPECT_FALSE(ArchiveHasStream(nullptr, 1001, 0));
}

TEST_F(DownloadDiscTest, NoInstallSourceIsNothingToDo) {
    OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\Kestrova\\Tarnhollow", OS_REG_WRITE);
    OsRegSetString(key, u"CD", u"");
    OsRegCloseKey(key);
    EXPECT_EQ(DownloadInstallFromDiscs(), 1u);
}

// The program image is started only with the check the archive writer stored beside it.
TEST_F(DownloadStartTest, AProgramImageWithoutItsCheckIsNotStarted) {
    HFile file = FileOpenById(0x5000, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, "not a program", 13);
    HandleClose(file);
    EXPECT_EQ(DownloadWriteProgram(0x5000, 0), 0u);
}

// Once the program image is fetched, its signature file follows, on its own and at the top priority.
TEST_F(DownloadStartTest, TheProgramImageIsFollowedByItsSignatureFile) {
    CurrentServer();
    m_fake.taskStates[1] = FILECLI_STATE_COMPLETE; // the program image's task
    s_onPass = [](u32 pass) {
        ExeTimeTestClockAdvance(250);
        if (pass == 2) PwTestClose(s_window->m_window);
    };
    EXPECT_EQ(DownloadRunStartup(1, 0, 0, 0), 0u);
    EXPECT_EQ(m_fake.programRequests, 1u);
    ASSERT_EQ(m_fake.requests.size(), 1u);
    EXPECT_EQ(m_fake.requests[0].ids, std::vector<u32>{FILECLI_BASE_PROGRAM_SIGNATURE});
    EXPECT_EQ(m_fake.requests[0].flags, FILECLI_REQUEST_NO_DEPENDS | 2u);
}

// An image that matches its check is still not started without a signature that verifies: the installed
// program stays.
TEST_F(DownloadStartTest, AProgramImageWithoutAValidSignatureIsNotStarted) {
    const char image[] = "a program image";
    auto write = [](u32 id, u8 stream, const void *data, u32 bytes) {
        HFile file = FileOpenInArchive(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, data, bytes);
        HandleClose(file);
    };
    write(0x5000, 0, image, sizeof(image));
    FcProgramCheck check{sizeof(image), CrcCompute(0, image, sizeof(image))};
    write(0x5000, FC_STREAM_PROGRAM_CHECK, &check, sizeof(check));
    struct Case {
        u32 signatureBytes; // 0: no signature file
    };
    for (Case c : {Case{0}, Case{63}, Case{64}}) {
        SCOPED_TRACE(c.signatureBytes);
        if (c.signatureBytes) {
            std::vector<u8> signature(c.signatureBytes, 0x11);
            write(FILECLI_BASE_PROGRAM_SIGNATURE, 0, signature.data(), c.signatureBytes);
        }
        EXPECT_EQ(DownloadWriteProgram(0x5000, 0), 0u);
    }
}

} // namespace

} // namespace dnsplash_test
