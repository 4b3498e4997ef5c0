// A real X11 window on a virtual display of its own (Xvfb), typed into by xdotool.
#include "base/os/osinput.h"
#include "platform/window/pwtest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

bool InPath(const char *program) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Xvfb on a free display it picks itself; it writes the display number to a pipe once it is ready.
class VirtualDisplay {
public:
    bool Start(std::string *why) {
        int fds[2];
        if (pipe(fds) != 0) {
            *why = "no pipe";
            return false;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string fd = std::to_string(fds[1]);
        const char *argv[] = {"Xvfb",    "-displayfd", fd.c_str(),   "-nolisten", "tcp",
                              "-screen", "0",          "640x480x24", nullptr};
        int rc = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, (char *const *)argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            m_pid = 0;
            *why = std::string("Xvfb did not start: ") + strerror(rc);
            return false;
        }
        std::string number;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 15000) <= 0) break;
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            *why = "Xvfb did not report a display";
            return false;
        }
        m_display = ":" + number;
        return true;
    }
    ~VirtualDisplay() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
        }
    }
    const std::string &Name() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

int RunTool(const char *const *argv) {
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, (char *const *)argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

intptr_t GameProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    if (message == PW_MSG_CREATE || message == PW_MSG_DESTROY) return 0;
    OsInputQueueMessage(window, message, wParam, lParam);
    if (message == PW_MSG_CLOSE) return 0;
    return PwDefWindowProc(window, message, wParam, lParam);
}

TEST(OsInputX11, ARealWindowReportsASynthesizedKeyByItsPosition) {
#ifndef TN_HAVE_X11
    GTEST_SKIP() << "built without libX11: windows are headless";
#endif
    for (const char *tool : {"Xvfb", "xdotool"}) {
        if (!InPath(tool)) {
            printf("skipped: %s is not installed\n", tool);
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    VirtualDisplay display;
    std::string why;
    if (!display.Start(&why)) {
        printf("skipped: %s\n", why.c_str());
        GTEST_SKIP() << why;
    }
    const char *oldDisplay = getenv("DISPLAY");
    std::string saved = oldDisplay ? oldDisplay : "";
    setenv("DISPLAY", display.Name().c_str(), 1);
    PwTestReset();
    ASSERT_TRUE(PwTestResetBackend());

    PwClass windowClass{"TnX11Game", GameProc, 0, 0};
    PwRegisterClass(&windowClass);
    PwWindow window =
        PwCreateWindow("TnX11Game", "tn-x11-key-test", PW_STYLE_VISIBLE, 20, 20, 200, 100, nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(PwTestIsX11());
    ASSERT_TRUE(PwTestWaitShown(window, 10000));

    // The Q key; the display's key code reaches the input layer as the PC scan code 0x10.
    const char *argv[] = {"xdotool", "key", "q", nullptr};
    EXPECT_EQ(RunTool(argv), 0);
    bool down = false, up = false;
    char16_t typed = 0;
    for (int i = 0; i < 100 && !(down && up); ++i) {
        PwWaitMessage(100);
        int quit;
        while (OsInputPumpWindows(&quit)) {
        }
        OsInputMsg msg;
        while (OsInputGetNext(&msg)) {
            if (msg.type == OS_INPUT_KEY_DOWN && msg.value == 81) down = true;
            if (msg.type == OS_INPUT_KEY_UP && msg.value == 81) up = true;
            if (msg.type == OS_INPUT_CHAR) typed = (char16_t)msg.value;
        }
    }
    EXPECT_TRUE(down);
    EXPECT_TRUE(up);
    EXPECT_EQ(typed, u'q');

    PwDestroyWindow(window);
    int quit;
    while (OsInputPumpWindows(&quit)) {
    }
    OsInputMsg msg;
    while (OsInputGetNext(&msg)) {
    }
    EXPECT_TRUE(PwTestResetBackend());
    if (saved.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", saved.c_str(), 1);
    }
    PwTestReset();
}

} // namespace
