/*
 * Runs the start and stop of the main system against the real process: its standard error, its
 * environment and its signals. The first test swaps descriptor 2 for a file and compares what the
 * log wrote there between start and stop. The second sends SIGUSR1 to its own process and waits on
 * a condition variable until the registered signal proc has recorded it, while a log sink collects
 * the lines that begin with "Game:". Both put the process state back, since later tests share it.
 */
#include "game/main/mainsys.h"

#include "base/rtl/log.h"
#include "tests/testutil.h"

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace mainsys_test {

namespace {

// While the game runs, its log lines reach standard error, except those holding a credential.
TEST(MainSys, StandardErrorGetsEveryLineButTheSecretOnes) {
    TestTempDir dir;
    std::string path = dir.File("stderr.txt");
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    int saved = dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(file, STDERR_FILENO), STDERR_FILENO);
    close(file);

    MainSysStart();
    LogPrintfA(1, "plain %d", 1);
    LogPrintfA(2 | LOG_SECRET, "password %s", "hunter2");
    LogPrintf(2, u"caf\u00E9");
    MainSysStop();
    LogPrintfA(1, "after the stop");

    // Standard error is restored before the file is read, so a failed expectation can't add to the
    // text it compares.
    ASSERT_EQ(dup2(saved, STDERR_FILENO), STDERR_FILENO);
    close(saved);
    EXPECT_EQ(TestReadFile(path), "[1] plain 1\n[2] caf\xC3\xA9\n");
}

std::mutex s_lock;
std::condition_variable s_handled;
std::vector<int> s_signals;
std::vector<std::string> s_lines;

void GameLines(u32, const wchar *text) {
    std::string line;
    for (const wchar *p = text; *p; ++p) line += (char)*p;
    if (line.rfind("Game:", 0) == 0) {
        std::lock_guard<std::mutex> lock(s_lock);
        s_lines.push_back(line);
    }
}

// SIGUSR1 without TN_FRAME_FILE: one line saying so for each request, and the program goes on.
TEST(MainSys, AFrameFileRequestWithoutAPathIsOneLine) {
    const char *saved = getenv("TN_FRAME_FILE");
    // Copied, because the pointer from getenv may not outlive the unsetenv below.
    const std::string savedPath = saved ? saved : "";
    unsetenv("TN_FRAME_FILE");
    s_signals.clear();
    s_lines.clear();
    LogSinkAdd(GameLines);
    MainSysTestSetSignalProc([](int signal) {
        std::lock_guard<std::mutex> lock(s_lock);
        s_signals.push_back(signal);
        s_handled.notify_all();
    });
    MainSysStart();
    for (size_t n = 1; n <= 2; ++n) {
        ASSERT_EQ(kill(getpid(), SIGUSR1), 0);
        std::unique_lock<std::mutex> lock(s_lock);
        // Equal standard signals merge while one is pending, so the second is sent only after the
        // first was recorded.
        s_handled.wait(lock, [n] { return s_signals.size() == n; });
    }
    MainSysStop();
    MainSysTestSetSignalProc(nullptr);
    LogSinkRemove(GameLines);
    if (saved) setenv("TN_FRAME_FILE", savedPath.c_str(), 1);
    EXPECT_EQ(s_signals, (std::vector<int>{SIGUSR1, SIGUSR1}));
    const std::string line = "Game: SIGUSR1 asks for a frame file, but TN_FRAME_FILE names none";
    EXPECT_EQ(s_lines, (std::vector<std::string>{line, line}));
}

} // namespace

} // namespace mainsys_test
