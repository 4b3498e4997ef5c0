/*
 * Checks the layer over the operating system: text conversion between UTF-8 and UTF-16, the
 * single-instance lock, the recursive critical section, and the wrappers for files, folders,
 * window text and error messages. The tests mostly work on real system objects, such as temporary
 * folders, flock locks and threads, and compare a wrapper's answer with what stat, fcntl or a
 * second descriptor shows. The single-instance tests share a fixture that points XDG_RUNTIME_DIR
 * at a fresh folder and undoes this afterwards. A test that replaces other process-wide state,
 * such as the executive's clock, TMPDIR or the window text procedures, puts it back itself, since
 * later tests run in the same process.
 */
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/osansi.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace osansi_test {

namespace {

// Goes through the converter these tests check. The buffer holds 1023 units and the terminator,
// far more than the short temporary paths need.
std::u16string W(const std::string &utf8) {
    wchar out[1024];
    OsStrAnsiToWide(out, utf8.c_str(), 1024);
    return out;
}

TEST(OsStr, ConversionsAtTheNarrowEdge) {
    // The size passed to the converters counts the terminator, while the returned length does not:
    // room for 4 gives "abc" and 3.
    char narrow[4];
    EXPECT_EQ(OsStrWideToAnsi(narrow, u"abcdef", 4), 3u);
    EXPECT_STREQ(narrow, "abc");
    // With no room at all, not even a terminator fits, and the length is 0.
    EXPECT_EQ(OsStrWideToAnsi(narrow, u"abc", 0), 0u);

    // The euro sign and a character outside the basic plane, there and back.
    char utf8[16];
    // The euro sign takes 3 bytes and the second character 4, so 7 without the terminator.
    EXPECT_EQ(OsStrWideToAnsi(utf8, u"\u20AC\U0001F600", 16), 7u);
    EXPECT_STREQ(utf8, "\xE2\x82\xAC\xF0\x9F\x98\x80");
    wchar wide[8];
    // Back in UTF-16 the euro sign is one unit and the other character a surrogate pair, so 3
    // units.
    EXPECT_EQ(OsStrAnsiToWide(wide, utf8, 8), 3u);
    EXPECT_EQ(std::u16string(wide), u"\u20AC\U0001F600");

    // A character that does not fit whole is left out; malformed bytes read as U+FFFD.
    EXPECT_EQ(OsStrWideToAnsi(narrow, u"a\u20AC", 4), 1u);
    // After the "a" and the terminator 2 of the 4 bytes are free, and the euro sign needs 3.
    EXPECT_STREQ(narrow, "a");
    // The literal is split because "\xFFb" would be read as one longer hex escape. 0xFF can start
    // no character and 0xC3 lacks its second byte; each gives one U+FFFD, so 4 units in all.
    EXPECT_EQ(OsStrAnsiToWide(wide,
                              "a\xFF"
                              "b\xC3",
                              8),
              4u);
    EXPECT_EQ(std::u16string(wide), u"a\uFFFDb\uFFFD");
    EXPECT_EQ(OsStrAnsiToWide(wide, "\xF0\x9F\x98\x80", 2), 0u); // a pair needs two units and the terminator
}

// Each test gets its own private runtime folder, so the locks of one test never meet another's.
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name into this array, so it can't be a string constant. The
        // folder gets mode 0700, which the lock code needs before it will use it (see the test
        // with mode 0755).
        char tmpl[] = "/tmp/tn-run-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_runtime = tmpl;
        // The value is copied before setenv, which may make getenv's pointer stale. The flag tells
        // an unset variable from an empty one, so that TearDown can restore either.
        const char *old = getenv("XDG_RUNTIME_DIR");
        m_hadRuntime = old != nullptr;
        if (old) m_oldRuntime = old;
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        OsSetSingleInstanceWaitMs(60000);
        OsSetInstanceWindowFinder(nullptr);
    }
    // Runs after a failed assertion in the test body too, so a finder or a zero wait set by one
    // test does not reach the next.
    void TearDown() override {
        OsSetInstanceWindowFinder(nullptr);
        OsSetSingleInstanceWaitMs(60000);
        if (m_hadRuntime) {
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::string command = "rm -rf '" + m_runtime + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // Takes the lock as another instance would: a separate open file holding the flock.
    int HoldLock(const std::string &name) {
        // Must match the file name the checked code builds, or the two would lock different files.
        // The caller owns the returned descriptor; closing it gives the lock up.
        std::string path = m_runtime + "/KV-Mutex-Window-" + name;
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        // LOCK_NB turns an unexpected holder into a failed check instead of a hang.
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    }

    std::string m_runtime, m_oldRuntime;
    bool m_hadRuntime = false;
};

TEST_F(SingleInstanceTest, FirstInstanceOwnsAPrivateLockFile) {
    // Starts at a value the call would not give, so a flag left unwritten is noticed.
    int undecided = 7;
    EXPECT_EQ(OsCheckSingleInstance("Tarnhollow", &undecided), 0u);
    EXPECT_EQ(undecided, 0);
    struct stat st;
    ASSERT_EQ(stat((m_runtime + "/KV-Mutex-Window-Tarnhollow").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());

    // The lock is held: nobody else can take it.
    int other = open((m_runtime + "/KV-Mutex-Window-Tarnhollow").c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // flock belongs to the open file, not to the process, so a second open conflicts with the
    // first even here. This is what lets one process play both instances.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

TEST_F(SingleInstanceTest, SecondInstanceFindsTheFirstWindowAtOnce) {
    int held = HoldLock("Game");
    // Static because the finder is a plain function pointer, so the lambda can't capture.
    static std::string s_asked;
    OsSetInstanceWindowFinder([](const char *title) {
        s_asked = title;
        return true;
    });
    int undecided = 7;
    // 1 means another instance holds the lock. The flag is 0 because its window was found, which
    // settles the question.
    EXPECT_EQ(OsCheckSingleInstance("Game", &undecided), 1u);
    EXPECT_EQ(undecided, 0);
    EXPECT_EQ(s_asked, "Game");
    close(held);
}

TEST_F(SingleInstanceTest, LockLeftByAnEndedInstanceIsTaken) {
    static int s_held;
    s_held = HoldLock("Game");
    // The other instance ends while this one looks for its window.
    OsSetInstanceWindowFinder([](const char *) {
        // This is the only descriptor of that open file, so closing it releases the flock. The
        // finder still answers "no window", and the call has to try the lock again to return 0.
        close(s_held);
        return false;
    });
    int undecided = 7;
    EXPECT_EQ(OsCheckSingleInstance("Game", &undecided), 0u);
    EXPECT_EQ(undecided, 0);
}

TEST_F(SingleInstanceTest, UndecidedWhenTheTimeRunsOut) {
    int held = HoldLock("Game");
    // No finder is set and no time is allowed, so the call gives up at once. It returns 1 as it
    // does when a window is found; only the flag tells the two outcomes apart.
    OsSetSingleInstanceWaitMs(0);
    int undecided = 0;
    EXPECT_EQ(OsCheckSingleInstance("Game", &undecided), 1u);
    EXPECT_EQ(undecided, 1);
    close(held);
}

// A copy started while another holds the lock says once which process holds it, looks for that copy's
// window for 60 s by the executive's clock (however long each look takes), then gives up undecided.
TEST_F(SingleInstanceTest, AnotherCopyIsSaidOnceAndTheLookEndsAfterSixtySeconds) {
    // This process takes the lock as the running copy; the calls below open the file again, as a second
    // copy does.
    int undecided = 7;
    // The lock stays held after the call returns, so each later call in this test finds it taken,
    // and the log lines name this very process as the holder.
    ASSERT_EQ(OsCheckSingleInstance("Game", &undecided), 0u);
    static u32 s_lookMs, s_looks;
    const auto sleep = ExeApiGet().sleep;
    // Sleeping only moves the test clock, so the 60 s pass without real waiting.
    ExeApiGet().sleep = [](u32 ms) { ExeTimeTestClockAdvance(ms); };
    OsSetInstanceWindowFinder([](const char *) {
        ++s_looks;
        ExeTimeTestClockAdvance(s_lookMs);
        return false;
    });
    struct Case {
        const char *name;
        u32 lookMs, looks;
    };
    // The step between looks is 250 ms. Quick looks give 60000 / 250 = 240 and slow ones 60000 /
    // (1000 + 250) = 48, so the limit is on elapsed time and not on the number of looks.
    const Case cases[] = {
        {"quick looks", 0, 240},  // at 0, 250, ..., 59750 ms
        {"slow looks", 1000, 48}, // a look and a step take 1250 ms
    };
    const std::string pid = std::to_string(getpid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_lookMs = c.lookMs;
        s_looks = 0;
        // Both cases start from the same time, which is not zero, so the limit has to be measured
        // from the start of the call.
        ExeTimeTestClockSet(0x10000);
        // A new queue for each case, made before the call, so it holds the lines of this call
        // alone.
        LogQueue *log = LogQueueCreate(0);
        undecided = 0;
        EXPECT_EQ(OsCheckSingleInstance("Game", &undecided), 1u);
        EXPECT_EQ(undecided, 1);
        EXPECT_EQ(s_looks, c.looks);
        // 240 steps of 250 ms and 48 of 1250 ms both end exactly on the limit.
        EXPECT_EQ(ExeTimeGetMs(), 0x10000u + 60000);
        std::vector<std::string> lines;
        u32 severity;
        while (const wchar *text = LogQueueRead(log, &severity)) {
            // One UTF-16 unit needs at most 3 bytes in UTF-8 (a pair needs 4 for its two units),
            // so no line is cut here.
            char narrow[LOG_TEXT_CHARS * 3];
            OsStrWideToAnsi(narrow, text, sizeof(narrow));
            lines.push_back(narrow);
        }
        LogQueueDestroy(log);
        const std::vector<std::string> expected = {
            "Another copy of Game runs (process " + pid + "): looking for its window for up to 60 s",
            "The other copy of Game (process " + pid + ") showed no window within 60 s",
        };
        // The whole list is compared, so a notice repeated at each look would fail.
        EXPECT_EQ(lines, expected);
    }
    OsSetInstanceWindowFinder(nullptr);
    // Only non-fatal checks stand between the replacement and this point, so a failed one can't
    // skip the restoring.
    ExeApiGet().sleep = sleep;
    ExeTimeTestClockClear();
}

TEST_F(SingleInstanceTest, UnsafeRuntimeFolderAndNamesAreNotUsed) {
    // A runtime folder others may enter is passed over for a private folder of our own.
    ASSERT_EQ(chmod(m_runtime.c_str(), 0755), 0);
    const char *oldTmp = getenv("TMPDIR");
    std::string savedTmp = oldTmp ? oldTmp : "";
    // The fallback folder is made under TMPDIR. Pointing that at the test's own folder keeps it
    // out of the real one and lets TearDown remove it.
    setenv("TMPDIR", m_runtime.c_str(), 1);
    int undecided = 7;
    EXPECT_EQ(OsCheckSingleInstance("a/../b", &undecided), 0u);
    EXPECT_EQ(undecided, 0);
    // The folder name carries the effective user id, so different users get different folders.
    std::string privateFolder = m_runtime + "/tarnhollow-" + std::to_string(geteuid());
    struct stat st;
    ASSERT_EQ(stat(privateFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Separators in the name cannot reach another folder.
    EXPECT_EQ(stat((privateFolder + "/KV-Mutex-Window-a_.._b").c_str(), &st), 0);
    // With the slash kept, "KV-Mutex-Window-a" would have been a folder on the path. Each slash
    // becomes an underscore instead, while the dots stay.
    EXPECT_NE(stat((m_runtime + "/KV-Mutex-Window-a").c_str(), &st), 0);
    // The fixture looks after XDG_RUNTIME_DIR only, so TMPDIR is restored here.
    if (oldTmp) {
        setenv("TMPDIR", savedTmp.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST(CritSect, RecursiveAndExclusive) {
    CritSect cs;
    CritSectInit(&cs);
    CritSectEnter(&cs);
    CritSectEnter(&cs); // the owner may enter again
    // Each enter needs its own leave. With one missing, this thread would still own the section
    // and the workers below would wait forever.
    CritSectLeave(&cs);
    CritSectLeave(&cs);

    u32 counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CritSectEnter(&cs);
                // A plain variable on purpose: only the section keeps two threads from reading the
                // same value and losing an increment. Four threads times 20000 must give exactly
                // 80000.
                counter = counter + 1;
                CritSectLeave(&cs);
            }
        });
    }
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(counter, 80000u);
    CritSectDestroy(&cs);
}

TEST(OsAnsi, CommandLineStartsWithTheProgram) {
    const wchar *line = OsCmdGetCommandLine();
    // Compares the pointers, not the text: repeated calls return the same buffer.
    EXPECT_EQ(line, OsCmdGetCommandLine());
    std::u16string text = line;
    std::u16string first = text.substr(0, text.find(u' '));
    // A quoted program path may hold spaces, so it is cut at the closing quote instead. For "/a
    // b/tn_base_tests" in quotes, that quote is at index 19 and the length taken is 18.
    if (!first.empty() && first[0] == u'"') first = text.substr(1, text.find(u'"', 1) - 1);
    EXPECT_NE(first.find(u"tn_base_tests"), std::u16string::npos);
}

TEST(OsAnsi, SystemErrorText) {
    wchar text[128];
    OsFormatSystemError(ENOENT, 128, text);
    EXPECT_EQ(std::u16string(text), u"No such file or directory");
    wchar small[4];
    OsFormatSystemError(ENOENT, 4, small);
    // Room for 4 leaves three characters, the last being the space after "No".
    EXPECT_EQ(std::u16string(small), u"No ");
}

TEST(OsAnsi, DiskFreeSpace) {
    EXPECT_GT(OsGetDiskFreeSpace(u"/tmp"), 0u);
    // A failed query reads as 0 bytes free, with no separate error result.
    EXPECT_EQ(OsGetDiskFreeSpace(u"/no/such/folder/anywhere"), 0u);
}

TEST(OsAnsi, WindowTextGoesThroughTheWindowService) {
    // The window service registered its procedures at start-up; they come back at the end.
    OsWindowTextGetProc serviceGet;
    OsWindowTextSetProc serviceSet;
    OsGetWindowTextProcs(&serviceGet, &serviceSet);
    OsSetWindowTextProcs(nullptr, nullptr);
    // Starts with a letter to show that the call empties the buffer even when no procedure is
    // registered.
    wchar text[16] = {'q', 0};
    EXPECT_EQ(OsGetWindowText(nullptr, text, 16), 0u);
    EXPECT_EQ(text[0], 0);
    EXPECT_FALSE(OsSetWindowText(nullptr, u"x"));

    static std::u16string s_title;
    OsSetWindowTextProcs(
        [](void *, wchar *dst, u32 chars) { return StrCopyLen(dst, s_title.c_str(), chars); },
        [](void *, const wchar *t) {
            s_title = t;
            return true;
        });
    EXPECT_TRUE(OsSetWindowText(nullptr, u"Tarnhollow"));
    // Room for 5 includes the terminator, so "Tarn" and 4 come back.
    EXPECT_EQ(OsGetWindowText(nullptr, text, 5), 4u);
    EXPECT_EQ(std::u16string(text), u"Tarn");
    OsSetWindowTextProcs(serviceGet, serviceSet);
}

TEST(OsAnsi, FileWrappers) {
    char tmpl[] = "/tmp/tn-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    // The backslash serves as a separator: the listing below finds b.txt inside the folder, not a
    // file with a backslash in its name.
    std::u16string a = W(root + "/a.txt"), b = W(root + "\\b.txt"), hidden = W(root + "/.h");

    int fd = OsCreateFile(a.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    // The flag was not asked for; the wrapper adds it, so that programs started later don't
    // inherit the file.
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    close(fd);
    fd = OsCreateFile(b.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);

    // Moving never replaces an existing file.
    EXPECT_FALSE(OsMoveFile(a.c_str(), b.c_str()));
    EXPECT_EQ(errno, EEXIST);
    std::u16string c = W(root + "/c.txt");
    EXPECT_TRUE(OsMoveFile(a.c_str(), c.c_str()));
    EXPECT_EQ(OsGetFileAttributes(a.c_str()), OS_FILE_ATTRIBUTES_INVALID);

    EXPECT_EQ(OsGetFileAttributes(c.c_str()), OS_FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(OsSetFileAttributes(c.c_str(), OS_FILE_ATTRIBUTE_READONLY));
    // The values are compared whole: a read-only file loses the "normal" attribute, and clearing
    // read-only brings it back.
    EXPECT_EQ(OsGetFileAttributes(c.c_str()), OS_FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(OsSetFileAttributes(c.c_str(), OS_FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(OsGetFileAttributes(c.c_str()), OS_FILE_ATTRIBUTE_NORMAL);

    EXPECT_TRUE(OsCreateDirectory(hidden.c_str()));
    // A leading dot in the name is what makes an entry hidden.
    EXPECT_EQ(OsGetFileAttributes(hidden.c_str()), OS_FILE_ATTRIBUTE_DIRECTORY | OS_FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(symlink((root + "/.h").c_str(), (root + "/link").c_str()), 0);
    // The directory attribute comes from the link's target, but hidden does not: the link's own
    // name has no dot.
    EXPECT_EQ(OsGetFileAttributes(W(root + "/link").c_str()),
              OS_FILE_ATTRIBUTE_DIRECTORY | OS_FILE_ATTRIBUTE_REPARSE_POINT);

    // Enumeration lists every entry, "." and ".." included.
    OsFindData data;
    // The first call already fills in an entry, so the loop below stores before it asks for the
    // next.
    OsFindHandle *find = OsFindFirstFile(W(root).c_str(), &data);
    ASSERT_NE(find, nullptr);
    std::vector<std::u16string> names;
    do names.push_back(data.name);
    while (OsFindNextFile(find, &data));
    OsFindClose(find);
    // Folders are listed in no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u".h", u"b.txt", u"c.txt", u"link"}));
    EXPECT_EQ(OsFindFirstFile(W(root + "/none").c_str(), &data), nullptr);
    EXPECT_EQ(errno, ENOENT);

    // Refused because the folder still has entries; nothing is deleted recursively.
    EXPECT_FALSE(OsRemoveDirectory(W(root).c_str()));
    EXPECT_TRUE(OsDeleteFile(b.c_str()));
    // The working folder belongs to the whole process, so it is saved here and restored before the
    // temporary folder is removed.
    wchar cwd[MAX_PATH];
    ASSERT_GT(OsGetCurrentDirectory(MAX_PATH, cwd), 0u);
    ASSERT_TRUE(OsSetCurrentDir(W(root).c_str()));
    wchar now[MAX_PATH];
    u32 len = OsGetCurrentDirectory(MAX_PATH, now);
    EXPECT_EQ(len, StrLen(now));
    EXPECT_EQ(std::u16string(now), W(root));
    // A path that does not fit gives 0 instead of a cut path.
    EXPECT_EQ(OsGetCurrentDirectory(3, now), 0u);
    ASSERT_TRUE(OsSetCurrentDir(cwd));
    EXPECT_FALSE(OsSetCurrentDir(W(root + "/c.txt").c_str()));

    std::string command = "rm -rf '" + root + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

} // namespace

} // namespace osansi_test
