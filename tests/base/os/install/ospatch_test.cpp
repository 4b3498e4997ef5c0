#include "base/os/install/ospatch.h"
#include "base/os/ospath.h"
#include "base/rtl/crc.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ospatch_test {

namespace {

std::u16string Wide(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

void WriteFile(const std::string &path, const std::string &bytes, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    fchmod(fd, mode);
    close(fd);
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

mode_t ModeOf(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Each test has its own runtime folder (so its own update lock) and log.
class PatchTest : public testing::Test {
protected:
    void SetUp() override {
        m_run = m_dir.File("run");
        ASSERT_EQ(mkdir(m_run.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", m_run.c_str(), 1);
        setenv("TN_PATCH_LOG", m_dir.File("log").c_str(), 1);
    }
    void TearDown() override {
        OsPatchUnlock();
        unsetenv("TN_PATCH_LOG");
    }

    // Starts the program with the arguments and returns a pipe end that reads end-of-file once it and
    // every program it started (which inherit the pipe) have ended.
    int Start(const std::string &program, const std::vector<std::string> &args) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        close(fds[1]);
        m_children.push_back(pid);
        return fds[0];
    }
    void WaitAll(int pipeEnd) {
        char c;
        while (read(pipeEnd, &c, 1) > 0 || errno == EINTR) {
        }
        close(pipeEnd);
        for (pid_t pid : m_children) waitpid(pid, nullptr, 0);
        m_children.clear();
    }
    std::string Helper() { return TestReadFile(TN_PATCH_HELPER); }

    TestTempDir m_dir;
    std::string m_run;
    std::vector<pid_t> m_children;
};

TEST_F(PatchTest, UpdateChainReplacesTheProgramAndCleansUp) {
    std::string program = m_dir.File("prog"), image = Helper() + "TNVERSION2";
    WriteFile(program, Helper(), 0755);
    WriteFile(m_dir.File("image.bin"), image, 0600);
    // A copy left aside by an earlier update goes at the end.
    WriteFile(m_dir.File("prog.000"), "old", 0644);

    WaitAll(Start(program, {"-write", m_dir.File("image.bin"), "-password", "hunter2", "-windowed"}));

    std::string img = m_dir.File("image.bin");
    std::vector<std::string> lines = Lines(TestReadFile(m_dir.File("log")));
    std::vector<std::string> expected = {
        "finish prog 1 -write " + img + " -password hunter2 -windowed",
        "install",
        // The image runs with the arguments, less the password, plus -image.
        "finish prog.tmp 0 -write " + img + " -windowed -image",
        "finish prog 1 -write " + img + " -windowed -image",
        "run version 2",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(TestReadFile(program) == image);
    // The program leaves an empty image file behind and no moved-aside copies.
    EXPECT_TRUE(TestReadFile(m_dir.File("prog.tmp")).empty());
    EXPECT_NE(access(m_dir.File("prog.tmp").c_str(), F_OK), -1);
    EXPECT_EQ(access(m_dir.File("prog.000").c_str(), F_OK), -1);
    EXPECT_EQ(ModeOf(program) & 002, 0u);
    EXPECT_EQ(ModeOf(m_dir.File("prog.tmp")) & 002, 0u);
}

// Whether some process waits in /proc/locks for a lock on the file.
bool SomeoneWaitsFor(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    char inode[64];
    snprintf(inode, sizeof(inode), ":%lu ", (unsigned long)st.st_ino);
    std::string locks = TestReadFile("/proc/locks");
    for (const std::string &line : Lines(locks)) {
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
    }
    return false;
}

TEST_F(PatchTest, SecondInstanceWaitsForTheLock) {
    std::string program = m_dir.File("prog");
    WriteFile(program, Helper(), 0755);
    OsPatchLock();
    ASSERT_TRUE(OsPatchIsLocked());
    int done = Start(program, {});
    // The other instance blocks in the lock until this one gives it back.
    bool waiting = false;
    for (int i = 0; i < 20000 && !waiting; ++i) {
        waiting = SomeoneWaitsFor(m_run + "/KV-Mutex-OsPatch");
        if (!waiting) {
            timespec step{0, 1000000};
            nanosleep(&step, nullptr);
        }
    }
    EXPECT_TRUE(waiting);
    EXPECT_EQ(access(m_dir.File("log").c_str(), F_OK), -1);
    WriteFile(m_dir.File("log"), "released\n", 0600);
    OsPatchUnlock();
    WaitAll(done);
    std::vector<std::string> expected = {"released", "finish prog 1", "run version 1"};
    EXPECT_EQ(Lines(TestReadFile(m_dir.File("log"))), expected);
}

TEST_F(PatchTest, ImageFailingItsChecksIsNeitherWrittenNorStarted) {
    std::string program = m_dir.File("prog"), image = Helper();
    WriteFile(program, "placeholder", 0755);
    u32 crc = CrcCompute(0, image.data(), (u32)image.size());
    std::u16string target = Wide(program);
    EXPECT_FALSE(OsPatchInstallChecked(image.data(), (u32)image.size(), (u32)image.size(), crc ^ 1,
                                       target.c_str(), 1));
    EXPECT_FALSE(OsPatchInstallChecked(image.data(), (u32)image.size(), (u32)image.size() + 1, crc,
                                       target.c_str(), 1));
    EXPECT_FALSE(OsPatchIsLocked());
    EXPECT_EQ(access(m_dir.File("prog.tmp").c_str(), F_OK), -1);
    EXPECT_TRUE(OsPatchCheckImage(image.data(), (u32)image.size(), (u32)image.size(), crc));
}

TEST_F(PatchTest, InstallBesideATargetStartsTheImage) {
    std::string program = m_dir.File("prog"), image = Helper() + "TNVERSION3";
    WriteFile(program, Helper(), 0755);
    std::u16string target = Wide(program);
    u32 crc = CrcCompute(0, image.data(), (u32)image.size());
    // The started image inherits the write end of a pipe, which reads end-of-file once it and the program
    // it starts have ended. This process's arguments go along; the helper ignores them.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ASSERT_TRUE(
        OsPatchInstallChecked(image.data(), (u32)image.size(), (u32)image.size(), crc, target.c_str(), 1));
    close(fds[1]);
    // The image waits for this process's lock.
    EXPECT_TRUE(OsPatchIsLocked());
    OsPatchUnlock();
    WaitAll(fds[0]);
    std::string log = TestReadFile(m_dir.File("log"));
    EXPECT_NE(log.find("finish prog.tmp 0"), std::string::npos) << log;
    EXPECT_NE(log.find("run version 3"), std::string::npos) << log;
}

TEST(PatchFiles, WrittenFilesAreNeverWritableByOthers) {
    TestTempDir dir;
    std::string path = dir.File("x");
    WriteFile(path, "0123456789", 0666);
    chmod(path.c_str(), 0666);
    std::u16string wide = Wide(path);
    ASSERT_TRUE(OsPatch(wide.c_str(), "abc", 3, 0));
    EXPECT_EQ(TestReadFile(path), "abc");
    EXPECT_EQ(ModeOf(path), 0664u);
    // No data: the file is emptied, not deleted.
    ASSERT_TRUE(OsPatch(wide.c_str(), nullptr, 0, 0));
    EXPECT_EQ(TestReadFile(path), "");
    // A new file follows the creation mask, but never so far as to let everyone write it.
    mode_t old = umask(0);
    std::u16string fresh = Wide(dir.File("y"));
    bool written = OsPatch(fresh.c_str(), "abc", 3, 0);
    umask(022);
    std::u16string usual = Wide(dir.File("z"));
    written = OsPatch(usual.c_str(), "abc", 3, 0) && written;
    umask(old);
    EXPECT_TRUE(written);
    EXPECT_EQ(ModeOf(dir.File("y")), 0775u);
    EXPECT_EQ(ModeOf(dir.File("z")), 0755u);
}

TEST(PatchFiles, ImageNames) {
    EXPECT_TRUE(OsPatchIsImagePath(u"/a/prog.tmp"));
    EXPECT_TRUE(OsPatchIsImagePath(u"/a/prog.TMP"));
    EXPECT_TRUE(OsPatchIsImagePath(u"/a/prog.042"));
    EXPECT_FALSE(OsPatchIsImagePath(u"/a/prog"));
    EXPECT_FALSE(OsPatchIsImagePath(u"/a/prog.exe"));
    EXPECT_FALSE(OsPatchIsImagePath(u"/a/prog.0421"));
    EXPECT_FALSE(OsPatchIsImagePath(u"/a.tmp/prog"));
}

TEST(PatchFiles, SecretsStayOffTheCommandLine) {
    struct Case {
        std::vector<const char *> in;
        std::vector<const char *> out;
    } cases[] = {
        {{"-password", "pw", "-windowed"}, {"-windowed"}},
        {{"-PASSWORD=pw", "-email", "a@b"}, {"-email", "a@b"}},
        {{"/password:pw", "x"}, {"x"}},
        {{"-passwordpw"}, {}},
        {{"-mute-password", "pw", "-image"}, {"-image"}},
        {{"-portal", "p", "-windowed"}, {"-portal", "p", "-windowed"}},
        {{"password"}, {"password"}},
    };
    for (const Case &c : cases) {
        std::vector<const char *> kept(c.in.size() + 1);
        int count = -1;
        OsPatchFilterArguments((int)c.in.size(), c.in.data(), &count, kept.data());
        kept.resize((size_t)count);
        std::vector<std::string> got(kept.begin(), kept.end()), want(c.out.begin(), c.out.end());
        EXPECT_EQ(got, want);
    }
}

} // namespace

namespace {

// A program file that is running cannot be written; it is moved aside and the new one written in its place.
TEST(PatchFiles, RunningProgramIsMovedAsideBeforeItIsReplaced) {
    TestTempDir dir;
    std::string program = dir.File("prog");
    std::string sleeper = TestReadFile("/bin/sleep");
    ASSERT_FALSE(sleeper.empty());
    WriteFile(program, sleeper, 0755);
    WriteFile(dir.File("prog.000"), "older copy", 0644);
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>("600"), nullptr};
    pid_t pid;
    // posix_spawn returns once the program runs, so its file is busy from here on.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    std::u16string wide = Wide(program);
    EXPECT_TRUE(OsPatch(wide.c_str(), "new image", 9, 0));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(TestReadFile(program), "new image");
    // The first of the numbered names took the running file.
    EXPECT_TRUE(TestReadFile(dir.File("prog.000")) == sleeper);
}

} // namespace

} // namespace ospatch_test
