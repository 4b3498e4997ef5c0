// Running the system's network tools for the report: a child process started from an argument vector
// (never a shell) with its standard input, output and error on pipes; two "Reader" threads append the
// output line by line; a cancel ends the child.
#include "base/core/assert.h"
#include "net/diaglib/diagint.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr u32 READ_BLOCK = 8192;

// One mutex and one condition serve all events as well as the end of a child in RunCommand, so a
// single wait can watch several of them.
std::mutex s_eventMutex;
std::condition_variable s_eventCondition;

// Appends whole lines as they come; a full block without a line feed goes as it is; the rest at the end.
void ReadPipe(int fd, DiagReport *report) {
    pthread_setname_np(pthread_self(), "Reader");
    std::string pending;
    char block[READ_BLOCK];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof(block));
        // A signal interrupted the read before any data came; the pipe is still good.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(block, (size_t)n);
        // With "abc\nde" pending, "abc\n" goes to the report and "de" waits for the rest of its
        // line. Appending whole lines keeps the output of the two readers from mixing within a
        // line.
        const size_t last = pending.rfind('\n');
        if (last != std::string::npos) {
            report->Append(pending.data(), (u32)(last + 1));
            pending.erase(0, last + 1);
        } else if (pending.size() >= READ_BLOCK) {
            report->Append(pending.data(), (u32)pending.size());
            pending.clear();
        }
    }
    if (!pending.empty()) report->Append(pending.data(), (u32)pending.size());
    close(fd);
}

void AppendFailure(DiagReport *report, const char *what, int error) {
    report->Printf("%s() failed %u\n%s\n", what, (u32)error, strerror(error));
}

} // namespace

std::mutex &DiagEventMutex() {
    return s_eventMutex;
}
std::condition_variable &DiagEventCondition() {
    return s_eventCondition;
}

// Wakes every waiter, because those on the shared condition may be waiting for different events.
void DiagEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(s_eventMutex);
        m_set = true;
    }
    s_eventCondition.notify_all();
}

void DiagEvent::Reset() {
    std::lock_guard<std::mutex> lock(s_eventMutex);
    m_set = false;
}

bool DiagEvent::IsSet() {
    std::lock_guard<std::mutex> lock(s_eventMutex);
    return m_set;
}

// Gives 1 or 2 for the event that was set, or 0 after ms milliseconds. Either pointer may be null,
// and the first event wins when both are set. An event set earlier ends the wait at once.
u32 DiagEvent::WaitEither(DiagEvent *one, DiagEvent *other, u32 ms) {
    std::unique_lock<std::mutex> lock(s_eventMutex);
    u32 which = 0;
    auto ready = [&] {
        which = one && one->m_set ? 1 : other && other->m_set ? 2 : 0;
        return which != 0;
    };
    s_eventCondition.wait_for(lock, std::chrono::milliseconds(ms), ready);
    DiagEvent *ended = which == 1 ? one : which == 2 ? other : nullptr;
    // Still under the lock, so an event without manual reset releases just one waiter.
    if (ended && !ended->m_manualReset) ended->m_set = false;
    return which;
}

void DiagReport::Append(const char *text, u32 bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_text.AddCount(text, bytes);
}

void DiagReport::Append(const char *text) {
    Append(text, (u32)strlen(text));
}

void DiagReport::Printf(const char *format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the full length even when the text was cut: for 1500 characters, the 1023
    // that fit are appended.
    Append(buffer, (u32)((size_t)n < sizeof(buffer) ? n : sizeof(buffer) - 1));
}

std::string DiagReport::Text() {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::string(m_text.Ptr(), m_text.Count());
}

// Blocks until the child has ended and both readers are done. argv must end with a null pointer;
// the joined command line is only for the report, and the child gets the vector itself. cancel may
// be null.
void RunCommand(const char *const *argv, DiagReport *report, DiagSession *cancel) {
    ASSERT(argv && argv[0]);
    std::string commandLine;
    for (const char *const *arg = argv; *arg; ++arg) {
        if (arg != argv) commandLine += ' ';
        commandLine += *arg;
    }
    report->Printf("*--> %s <--*\n", commandLine.c_str());

    // Standard input, output and error; the parent's ends are closed on exec.
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    for (auto &fds : pipes) {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            AppendFailure(report, "CreatePipe", errno);
            for (auto &open : pipes)
                for (int fd : open)
                    if (fd >= 0) close(fd);
            return;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 stay open across exec, while the original descriptors close there.
    posix_spawn_file_actions_adddup2(&actions, pipes[0][0], 0);
    posix_spawn_file_actions_adddup2(&actions, pipes[1][1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipes[2][1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with the default signal handling, whatever this process blocks or ignores.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Without these flags the signal set and mask given above would be ignored.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, &attr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must give up its copies of the write ends, or the readers would never see
    // end-of-file.
    close(pipes[0][0]);
    close(pipes[1][1]);
    close(pipes[2][1]);
    close(pipes[0][1]); // the child reads end-of-file at once
    // posix_spawnp returns the error number itself and does not report through errno.
    if (error) {
        AppendFailure(report, "Exec", error);
        close(pipes[1][0]);
        close(pipes[2][0]);
        return;
    }
    std::thread out(ReadPipe, pipes[1][0], report);
    std::thread err(ReadPipe, pipes[2][0], report);

    // A waiter collects the child; the caller waits for it or for the cancel.
    std::atomic<bool> ended{false};
    int status = 0;
    bool waitFailed = false;
    std::thread waiter([&] {
        int s = 0;
        pid_t r;
        while ((r = waitpid(pid, &s, 0)) < 0 && errno == EINTR) {
        }
        // Plain variables are enough here, as the caller reads both only after it has joined this
        // thread.
        status = s;
        waitFailed = r < 0;
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the caller's
            // test and its sleep.
            std::lock_guard<std::mutex> lock(s_eventMutex);
            ended = true;
        }
        s_eventCondition.notify_all();
    });
    bool cancelled = false;
    {
        std::unique_lock<std::mutex> lock(s_eventMutex);
        s_eventCondition.wait(lock, [&] {
            // The wait already holds the event mutex when it runs this test, and IsSet would try
            // to lock it a second time.
            cancelled = cancel && cancel->m_cancelEvent.IsSetLocked();
            return ended.load() || cancelled;
        });
    }
    // Killing the child also lets the waiter's waitpid return, so that the join can finish.
    if (cancelled && !ended) kill(pid, SIGKILL);
    waiter.join();
    if (waitFailed) {
        report->Printf("'%s' failed to end\n", commandLine.c_str());
        kill(pid, SIGKILL);
    }
    // The readers still write to the report until their pipes end, so both must finish before the
    // caller gets it back.
    out.join();
    err.join();
    // Only a normal end with a code other than 0 is reported; a child ended by a signal adds no
    // line here.
    if (!cancelled && !waitFailed && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        report->Printf("'%s' exit code %d", commandLine.c_str(), WEXITSTATUS(status));
}
