#include "base/os/exe/errdump/ederror.h"

#include "base/core/seam.h"

#include "base/os/exe/errdump/edexcept.h"

#include "base/core/heap.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/exe/exethread.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "platform/window/pwindow.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Exception codes as the report names them.
constexpr u32 EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr u32 EXCEPTION_STACK_OVERFLOW = 0xC00000FD;
constexpr u32 EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr u32 EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr u32 EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
constexpr u32 EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr u32 EXCEPTION_FATAL_APP_EXIT = 0x40000015;

// The line the exception report gives as its own position.
constexpr s32 ERR_EXCEPTION_LINE = 1085;

// Room for the whole report, dialog and dump after a stack overflow (sanitizer builds need far more
// than the bare 64 KB).
constexpr size_t ERR_SIGNAL_STACK_BYTES = 0x40000;

// Taking another thread's registers: it is signalled and copies its context in the handler.
struct CaptureSlot {
    std::atomic<pid_t> target{0};
    ucontext_t context;
    sem_t done;
};
CaptureSlot s_capture;
// The thread using the slot, or 0. Taken without a lock, so that the fatal road can use it too.
std::atomic<pid_t> s_captureOwner{0};

const char ERR_OWN_SOURCE_FILE[] = __FILE__;

// Sections every later report carries. Written by the game logic (one worker at a time) and the fatal
// paths, so it has no lock of its own.
TArray<char> *s_contextSections;
// Sections added by a filter on the fatal road, which must not allocate: they go here instead.
char s_fatalSections[4096];
u32 s_fatalSectionsUsed;
// Set on a thread while its fatal signal's filters run.
thread_local bool t_onFatalRoad;

// The thread that is writing a fatal report; a second fatal error waits for the process to end, and a
// fatal error inside the report itself ends the process at once.
std::atomic<pid_t> s_reportingThread{0};

thread_local void *t_signalStack;

// Thread monitor.
std::atomic<u32> s_monitorFlags{0};
std::atomic<u32> s_monitorStarted{0};
// Never destroyed: the monitor may still wait while the process runs its exit handlers.
std::mutex &s_monitorLock = *NEW(std::mutex);
std::condition_variable &s_monitorWake = *NEW(std::condition_variable);
bool s_monitorStop;
bool s_monitorSignalled;
std::thread *s_monitorThread;

pid_t CurrentThreadId() {
    return (pid_t)syscall(SYS_gettid);
}

int CaptureSignal() {
    return SIGRTMIN + 4;
}

// The calling thread's registers as getcontext leaves them, with the flags and segment selectors it
// does not save.
void GetOwnContext(ucontext_t *context) {
    getcontext(context);
    context->uc_mcontext.fpregs = nullptr;
    u64 flags, cs, fs, gs;
    __asm__ volatile("pushfq; popq %0" : "=r"(flags));
    __asm__ volatile("movq %%cs, %0" : "=r"(cs));
    __asm__ volatile("movq %%fs, %0" : "=r"(fs));
    __asm__ volatile("movq %%gs, %0" : "=r"(gs));
    context->uc_mcontext.gregs[REG_EFL] = (greg_t)flags;
    context->uc_mcontext.gregs[REG_CSGSFS] =
        (greg_t)((cs & 0xFFFF) | (gs & 0xFFFF) << 16 | (fs & 0xFFFF) << 32);
}

void CaptureHandler(int, siginfo_t *, void *context) {
    int savedErrno = errno;
    if (s_capture.target.load() == CurrentThreadId()) {
        memcpy(&s_capture.context, context, sizeof(ucontext_t));
        // The floating-point state lives in the signal frame, gone once the handler returns.
        s_capture.context.uc_mcontext.fpregs = nullptr;
        s_capture.target = 0;
        sem_post(&s_capture.done);
    }
    errno = savedErrno;
}

void EnterFatalReport() {
    pid_t self = CurrentThreadId();
    pid_t expected = 0;
    if (s_reportingThread.compare_exchange_strong(expected, self)) return;
    if (expected == self) _exit(1);
    for (;;) pause();
}

void CopyRaw(ErrReport *report, const char *text, u32 bytes) {
    u32 room = ERR_REPORT_TEXT_BYTES - report->used;
    if (room <= 1 || !bytes) return;
    if (bytes > room - 1) bytes = room - 1;
    memcpy(report->text + report->used, text, bytes);
    report->used += bytes;
    report->text[report->used] = 0;
}

void CopyContextSections(ErrReport *report) {
    if (s_contextSections) CopyRaw(report, s_contextSections->Ptr(), s_contextSections->Count());
    CopyRaw(report, s_fatalSections, s_fatalSectionsUsed);
}

[[noreturn]] void EndAfterFatalError() {
    RtlSetFatalExit();
    _exit(1);
}

u32 ExceptionCodeOf(int signal, const siginfo_t *info, const ucontext_t *context) {
    switch (signal) {
    case SIGSEGV: {
        // A fault just below the stack pointer is the stack running out.
        auto fault = (unsigned_ptr)info->si_addr;
        auto sp = (unsigned_ptr)context->uc_mcontext.gregs[REG_RSP];
        if (fault < sp + 0x1000 && fault + 0x10000 > sp) return EXCEPTION_STACK_OVERFLOW;
        return EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS:
        return info->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_ACCESS_VIOLATION;
    case SIGFPE:
        return info->si_code == FPE_INTDIV ? EXCEPTION_INT_DIVIDE_BY_ZERO : EXCEPTION_FLT_INVALID_OPERATION;
    case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
    default: return EXCEPTION_FATAL_APP_EXIT;
    }
}

} // namespace

int ErrDumpException(const ErrExceptionInfo *exception) {
    EnterFatalReport();
    ErrReport *report = ErrReportAlloc();
    if (!report) EndAfterFatalError();
    u32 code = ExceptionCodeOf(exception->signal, exception->info, exception->context);
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Crash");
    ErrReportPrintf(report, "%s: %08x %s\r\n", "Exception", code, "");
    if (code == EXCEPTION_ACCESS_VIOLATION) {
        // Bit 1 of the page-fault error code marks a write.
        bool written = (exception->context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        ErrReportPrintf(report, "Memory at address %08lx could not be %s\r\n",
                        (unsigned long)exception->info->si_addr, written ? "written" : "read");
    }
    ErrStackWalker walker;
    ErrStackWalkerOpen(&walker);
    walker.dumpContext = exception->context;
    walker.dumpThreadId = (u32)CurrentThreadId();
    walker.exceptionCode = code;
    walker.exceptionAddress = (u64)exception->context->uc_mcontext.gregs[REG_RIP];
    walker.faultAddress = (u64)(unsigned_ptr)exception->info->si_addr;
    walker.faultWritten = (exception->context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    ErrWriteAppSystemSections(report);
    ErrWriteThreadSection(report, &walker, (u64)CurrentThreadId(), u"", exception->context);
    ErrWriteErrorLogs(report);
    CopyContextSections(report);
    ErrSaveShowAndDump(report, &walker, exception, "Exception", ERR_OWN_SOURCE_FILE, ERR_EXCEPTION_LINE);
    ErrStackWalkerClose(&walker);
    ErrReportFree(report);
    RtlSetFatalExit();
    return ERR_FILTER_END_PROCESS;
}

int ErrExceptionFilter(const ErrExceptionInfo *exception) {
    return ErrDumpException(exception);
}

namespace {

std::atomic<ErrExceptionFilterProc> s_exceptionFilter{nullptr};

void ErrUnhandledExceptionFilter(int signal, siginfo_t *info, void *context) {
    ErrExceptionInfo exception{signal, info, (ucontext_t *)context};
    ErrExceptionFilterProc filter = s_exceptionFilter.load();
    t_onFatalRoad = true;
    int result = filter ? filter(&exception) : ErrDumpException(&exception);
    t_onFatalRoad = false;
    if (result == ERR_FILTER_CONTINUE) return;
    // The process ends the way the operating system ends it for this signal.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(signal, &dfl, nullptr);
    raise(signal);
}

// A stray break instruction is stepped over: the trap already left the instruction pointer behind it.
void BreakpointHandler(int, siginfo_t *, void *) {}

void ErrThreadMonitorMain() {
    std::unique_lock<std::mutex> lock(s_monitorLock);
    for (;;) {
        s_monitorWake.wait_for(lock, std::chrono::milliseconds(5000), [] { return s_monitorSignalled; });
        s_monitorSignalled = false;
        if (s_monitorStop) return;
        lock.unlock();
        if ((s_monitorFlags & 1) && ErrThreadReportKeysHeld()) ThreadListDumpAll();
        lock.lock();
    }
}

} // namespace

bool ErrThreadReportKeysHeld() {
    const u32 keys[] = {'D', 'L', PW_VK_MENU, PW_VK_SHIFT, PW_VK_CONTROL};
    for (u32 vk : keys) {
        if (!(PwGetAsyncKeyState(vk) & 0x8000)) return false;
    }
    return true;
}

namespace {

void WriteAssertionReport(const char *expression, const char *sourceFile, s32 line, void *callerPc,
                          void *callerFrame) {
    ucontext_t context;
    GetOwnContext(&context);
    // Show the failing function: the caller's instruction and frame pointers.
    context.uc_mcontext.gregs[REG_RIP] = (greg_t)callerPc;
    context.uc_mcontext.gregs[REG_RBP] = (greg_t)callerFrame;
    ErrDumpAssertion(expression, sourceFile, line, &context);
}

} // namespace

void ErrDumpAssertion(const char *expression, const char *sourceFile, s32 line, const ucontext_t *context) {
    if (!sourceFile) sourceFile = ERR_OWN_SOURCE_FILE;
    EnterFatalReport();
    ErrReport *report = ErrReportAlloc();
    if (!report) EndAfterFatalError();
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Crash");
    ErrReportPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression ? expression : "", sourceFile,
                    line);
    ErrStackWalker walker;
    ErrStackWalkerOpen(&walker);
    walker.dumpContext = context;
    walker.dumpThreadId = (u32)CurrentThreadId();
    ErrWriteAppSystemSections(report);
    ErrWriteThreadSection(report, &walker, (u64)CurrentThreadId(), u"", context);
    ErrWriteErrorLogs(report);
    CopyContextSections(report);
    ErrSaveShowAndDump(report, &walker, nullptr, "Assertion", sourceFile, line);
    ErrStackWalkerClose(&walker);
    ErrReportFree(report);
    EndAfterFatalError();
}

static void AddContextSection(const char *title, const char *text) {
    char header[512];
    int n = snprintf(header, sizeof(header), "*--> %s <--*\r\n", title);
    if (t_onFatalRoad) {
        // What does not fit is cut.
        for (const char *part : {(const char *)header, text, "\r\n"}) {
            u32 bytes = (u32)strlen(part), room = sizeof(s_fatalSections) - s_fatalSectionsUsed;
            if (bytes > room) bytes = room;
            memcpy(s_fatalSections + s_fatalSectionsUsed, part, bytes);
            s_fatalSectionsUsed += bytes;
        }
        return;
    }
    if (!s_contextSections) s_contextSections = NEW(TArray<char>)();
    if (n > 0) s_contextSections->AddCount(header, (u32)(n < (int)sizeof(header) ? n : sizeof(header) - 1));
    s_contextSections->AddCount(text, (u32)strlen(text));
    s_contextSections->AddCount("\r\n", 2);
}

void ErrDumpThreads(ThreadRecord *const *threads, u32 count) {
    ErrReport *report = ErrReportAlloc();
    if (!report) return;
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Crash");
    ErrReportPrintf(report, "%s\r\n", "Check Deadlock");
    ErrStackWalker walker;
    ErrStackWalkerOpen(&walker);
    ErrWriteAppSystemSections(report);
    for (u32 i = 0; i < count; ++i) {
        // A thread that cannot be reached (it ended, or blocks the signal) is named without registers.
        ucontext_t context;
        bool captured = ErrCaptureThreadContext(ThreadRecordGetId(threads[i]), &context);
        ErrWriteThreadSection(report, &walker, ThreadRecordGetId(threads[i]), ThreadRecordGetName(threads[i]),
                              captured ? &context : nullptr);
    }
    ErrReportAppendToFile(report);
    ErrReportFree(report);
    ErrStackWalkerClose(&walker);
}

namespace {

// Taken without a lock: at most waitMs of waiting for another thread's request, none when the calling
// thread holds the slot itself (a fatal error in the middle of a request).
bool AcquireCaptureSlot(pid_t self, u32 waitMs) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pid_t expected = 0;
        if (s_captureOwner.compare_exchange_strong(expected, self)) return true;
        if (expected == self) return false;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        i64 elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsedMs >= waitMs) return false;
        timespec step{0, 1000000};
        nanosleep(&step, nullptr);
    }
}

void InstallCaptureHandler() {
    sem_init(&s_capture.done, 0, 0);
    struct sigaction action {};
    action.sa_sigaction = CaptureHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(CaptureSignal(), &action, nullptr);
}

} // namespace

bool ErrCaptureThreadContext(u64 threadId, ucontext_t *context, u32 waitMs) {
    pid_t self = CurrentThreadId();
    if (threadId == (u64)self) {
        GetOwnContext(context);
        return true;
    }
    if (!AcquireCaptureSlot(self, waitMs)) return false;
    // A late answer to an earlier request that timed out is not taken for this one.
    while (sem_trywait(&s_capture.done) == 0) {
    }
    bool answered = false;
    s_capture.target = (pid_t)threadId;
    if (syscall(SYS_tgkill, getpid(), (pid_t)threadId, CaptureSignal()) == 0) {
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += waitMs / 1000;
        deadline.tv_nsec += (long)(waitMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        int result;
        while ((result = sem_timedwait(&s_capture.done, &deadline)) != 0 && errno == EINTR) {
        }
        answered = result == 0;
    }
    if (answered)
        memcpy(context, &s_capture.context, sizeof(ucontext_t));
    else
        s_capture.target = 0;
    s_captureOwner.store(0);
    return answered;
}

void ErrThreadMonitorSetFlags(u32 set, u32 clear) {
    u32 flags = s_monitorFlags.load();
    while (!s_monitorFlags.compare_exchange_weak(flags, (flags | set) & ~clear)) {
    }
    if (set && !s_monitorStarted.exchange(1)) {
        std::lock_guard<std::mutex> lock(s_monitorLock);
        s_monitorStop = false;
        s_monitorSignalled = false;
        s_monitorThread = NEW(std::thread)(ErrThreadMonitorMain);
    }
}

void ErrThreadMonitorStop(u32 waitMs) {
    if (!s_monitorStarted) return;
    {
        std::lock_guard<std::mutex> lock(s_monitorLock);
        s_monitorStop = true;
        s_monitorSignalled = true;
    }
    s_monitorWake.notify_all();
    // The monitor answers its event at once; a bounded wait is not needed for it.
    s_monitorThread->join();
    delete s_monitorThread;
    s_monitorThread = nullptr;
    s_monitorStop = false;
    s_monitorStarted = 0;
}

void ErrThreadInitSignalStack() {
    if (t_signalStack) return;
    void *memory =
        mmap(nullptr, ERR_SIGNAL_STACK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = ERR_SIGNAL_STACK_BYTES;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, ERR_SIGNAL_STACK_BYTES);
        return;
    }
    t_signalStack = memory;
}

void ErrThreadFreeSignalStack() {
    if (!t_signalStack) return;
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
    munmap(t_signalStack, ERR_SIGNAL_STACK_BYTES);
    t_signalStack = nullptr;
}

void ErrInstallSignalHandlers() {
    ErrThreadInitSignalStack();
    struct sigaction action {};
    action.sa_sigaction = ErrUnhandledExceptionFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
    struct sigaction trap {};
    trap.sa_sigaction = BreakpointHandler;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    sigaction(SIGTRAP, &trap, nullptr);
}

void ErrSetExceptionFilter(ErrExceptionFilterProc filter) {
    s_exceptionFilter = filter;
}

// The fatal-signal handlers are the process's unhandled-exception filter from start-up on; what the
// report needs of services that lock or allocate is gathered now.
static struct ErrStartup {
    ErrStartup() {
        InstallCaptureHandler();
        ErrReportGatherStartupInfo();
        ErrInstallSignalHandlers();
    }
} s_errStartup;

static void WriteCheckReport(const char *expression, const char *sourceFile, s32 line) {
    if (!expression) expression = "";
    if (!sourceFile) sourceFile = ERR_OWN_SOURCE_FILE;
    LogPrintfA(3, "Assertion: %s (%s(%d))", expression, sourceFile, line);
    ErrReport *report = ErrReportAlloc();
    if (!report) return;
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Assertion");
    ErrReportPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression, sourceFile, line);
    ErrReportAppendToFile(report);
    ErrReportFree(report);
}

void ErrRegisterReportProcs() {
    static const ErrReportProcs procs = {WriteAssertionReport, WriteCheckReport, AddContextSection};
    g_errReportSeam.Register(&procs);
}
