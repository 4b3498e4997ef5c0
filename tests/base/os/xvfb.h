// A virtual X display of the test's own (Xvfb) and the tools around it.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Both spawns below pass it on, so a tool run while
// a VirtualDisplay lives inherits the DISPLAY that Start set.
extern char **environ;

namespace {

inline bool InPath(const char *program) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // start may equal the size, for the empty piece after a trailing colon; the last piece moves
    // it to size + 1, which ends the loop. With "/a:/b" it goes 0, 3, 6.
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
// While it lives, $DISPLAY names it.
class VirtualDisplay {
public:
    bool Start(std::string *why) {
        int fds[2];
        if (pipe(fds) != 0) {
            *why = "no pipe";
            return false;
        }
        // Only the read end closes on exec. The write end must survive into Xvfb, which gets its
        // number as the -displayfd argument.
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
        // Without this the parent would hold the write end open itself, and read() could not
        // report end of file when Xvfb exits without a number.
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            // The pid is unspecified after a failed spawn; zero keeps the destructor from
            // signalling an unrelated process.
            m_pid = 0;
            *why = std::string("Xvfb did not start: ") + strerror(rc);
            return false;
        }
        std::string number;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            // The 15 seconds apply to each byte, not to the whole number.
            if (poll(&p, 1, 15000) <= 0) break;
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        // m_pid stays set on this path, so the destructor still stops and reaps the process;
        // m_display stays empty, so it leaves DISPLAY alone.
        if (number.empty()) {
            *why = "Xvfb did not report a display";
            return false;
        }
        m_display = ":" + number;
        const char *old = getenv("DISPLAY");
        // Keeps an unset DISPLAY apart from an empty one, so that the destructor can restore
        // either.
        m_hadDisplay = old != nullptr;
        m_oldDisplay = old ? old : "";
        setenv("DISPLAY", m_display.c_str(), 1);
        return true;
    }
    ~VirtualDisplay() {
        if (!m_display.empty()) {
            if (m_hadDisplay) {
                setenv("DISPLAY", m_oldDisplay.c_str(), 1);
            } else {
                unsetenv("DISPLAY");
            }
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            // Reaps the child, so the server is gone when the destructor returns.
            waitpid(m_pid, &status, 0);
        }
    }
    const std::string &Name() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
    std::string m_oldDisplay;
    bool m_hadDisplay = false;
};

// argv must end with a null pointer, and argv[0] is looked up in PATH. Returns the exit status, or
// -1 when the spawn fails or a signal ends the tool.
inline int RunTool(const char *const *argv) {
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, (char *const *)argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

namespace {

// Starts the display unless the tools are missing or it cannot start; the reason is printed and
// returned for the skip.
inline bool StartDisplayOrExplain(VirtualDisplay *display, std::initializer_list<const char *> tools,
                                  std::string *why) {
    // Checking the tools before the start means a missing one costs no server process.
    for (const char *tool : tools) {
        if (!InPath(tool)) {
            *why = std::string(tool) + " is not installed";
            printf("skipped: %s\n", why->c_str());
            return false;
        }
    }
    if (!display->Start(why)) {
        printf("skipped: %s\n", why->c_str());
        return false;
    }
    return true;
}

} // namespace
