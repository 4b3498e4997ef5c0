#include "game/main/mainsys.h"

#include "base/core/assert.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exethread.h"
#include "base/os/oswindow.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

sigset_t s_quitSignals;
sigset_t s_previousMask;
ThreadHandle *s_signalThread;
pthread_t s_signalThreadId;
std::atomic<bool> s_stopping;
std::atomic<void (*)(int)> s_testProc;

// One line per message, written whole so that lines of two threads never mix. Standard error is often
// kept in a file or shown to others, so lines holding a credential stay out.
void StderrSink(u32 severity, const wchar *text) {
    if (severity & LOG_SECRET) return;
    char line[LOG_TEXT_CHARS * 3 + 16];
    int head = snprintf(line, sizeof(line), "[%u] ", severity);
    u32 bytes = (u32)head + StrToUtf8(line + head, text, (u32)(sizeof(line) - head - 1));
    line[bytes++] = '\n';
    for (u32 done = 0; done < bytes;) {
        ssize_t written = write(STDERR_FILENO, line + done, bytes - done);
        if (written <= 0) return;
        done += (u32)written;
    }
}

const char *SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
    }
}

// SIGUSR1: the next frame drawn goes to the file TN_FRAME_FILE names.
void WriteFrameFile() {
    const char *path = getenv("TN_FRAME_FILE");
    if (!path || !*path) {
        LogPrintfA(2, "Game: SIGUSR1 asks for a frame file, but TN_FRAME_FILE names none");
        return;
    }
    FrameRequestFrameFile(path);
}

u32 SignalThreadMain(ThreadRecord *record) {
    s_signalThreadId = pthread_self();
    ((CExeEvent *)ThreadRecordGetParam(record))->Set();
    for (;;) {
        int signal = 0;
        if (sigwait(&s_quitSignals, &signal) != 0) continue;
        if (s_stopping) return 0;
        if (signal == SIGUSR1) {
            WriteFrameFile();
            if (void (*proc)(int) = s_testProc.load()) proc(signal);
            continue;
        }
        LogPrintfA(1, "Game: %s, quitting", SignalName(signal));
        EventQuitAll();
        // A plain window (the download and alert windows) may be running its own loop meanwhile.
        OsWindowQuitAll();
        if (void (*proc)(int) = s_testProc.load()) proc(signal);
    }
}

} // namespace

void MainSysStart() {
    if (s_signalThread) return;
    LogSinkAdd(StderrSink);
    sigemptyset(&s_quitSignals);
    sigaddset(&s_quitSignals, SIGINT);
    sigaddset(&s_quitSignals, SIGTERM);
    sigaddset(&s_quitSignals, SIGHUP);
    sigaddset(&s_quitSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &s_quitSignals, &s_previousMask);
    s_stopping = false;
    CExeEvent started(true);
    s_signalThread = ThreadCreate(SignalThreadMain, &started, u"GameSignals");
    started.Wait(EXE_WAIT_INFINITE);
}

void MainSysStop() {
    if (!s_signalThread) return;
    s_stopping = true;
    pthread_kill(s_signalThreadId, SIGHUP);
    ThreadWaitAndClose(s_signalThread);
    s_signalThread = nullptr;
    pthread_sigmask(SIG_SETMASK, &s_previousMask, nullptr);
    LogSinkRemove(StderrSink);
}

void MainSysTestSetSignalProc(void (*proc)(int signal)) {
    s_testProc = proc;
}
