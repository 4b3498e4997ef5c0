/*
 * Starts detached threads and tracks them in a locked list for reports and the shutdown check.
 * ThreadCreate makes two objects: a record, which the thread unlinks and deletes itself, and a
 * handle, shared by the thread and its owner through a reference count. Waiting uses the handle's
 * event, so it works after the record is gone. Every use of the list holds s_threadListLock.
 */
#include "base/os/exe/exethread.h"

#include "base/core/heap.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "base/os/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

constexpr u32 THREAD_NAME_CHARS = 16;

// Freed by whichever side lets go last, so the owner may close it while the thread still runs, or
// wait on it after the thread has ended.
struct ThreadHandle {
    std::atomic<u32> refs{2}; // the owner's and the running thread's
    CExeEvent ended{true};
    pthread_t thread{};
};

// Valid only until the thread procedure returns; ThreadStart then deletes it, so no pointer to it
// may be kept.
struct ThreadRecord {
    TLink link;
    ThreadProc proc;
    ThreadHandle *handle;
    void *param;
    wchar name[THREAD_NAME_CHARS];
    // Stays 0 until the new thread has stored its kernel thread id, so a report can meet a listed
    // record with id 0.
    std::atomic<u64> threadId{0};
};

namespace {

// Recursive because ThreadListShutdown calls ThreadListDumpAll while already holding it.
std::recursive_mutex s_threadListLock;
TListDeclare<ThreadRecord, offsetof(ThreadRecord, link)> *s_threadList;

// Call with the list lock held: it also guards the creation on first use.
TList<ThreadRecord> &ThreadList() {
    if (!s_threadList) s_threadList = NEW(TListDeclare<ThreadRecord, offsetof(ThreadRecord, link)>);
    return *s_threadList;
}

void ReleaseHandle(ThreadHandle *handle) {
    // fetch_sub returns the count before the subtraction: 2 for the first release, 1 for the last,
    // which deletes.
    if (handle->refs.fetch_sub(1) == 1) delete handle;
}

void *ThreadStart(void *arg) {
    auto *record = (ThreadRecord *)arg;
    // Copied out because the record is deleted before the handle is last used.
    ThreadHandle *handle = record->handle;
    record->threadId = (u64)syscall(SYS_gettid);
    // The system keeps 15 bytes of a thread's name; the name is cut there on a character boundary.
    char name[THREAD_NAME_CHARS];
    OsStrWideToAnsi(name, record->name, sizeof(name));
    pthread_setname_np(pthread_self(), name);
    ErrThreadInitSignalStack();
    ExeIoPerfAdd(EXE_IOPERF_THREADS_STARTED, 1);
    ExeIoPerfAdd(EXE_IOPERF_THREADS_RUNNING, 1);
    u32 result = record->proc(record);
    {
        // Unlinking under the lock before the delete keeps a running report from reading a freed
        // record. It also precedes the drop of the running count, so a thread no longer counted is
        // no longer listed.
        std::lock_guard<std::recursive_mutex> lock(s_threadListLock);
        ThreadList().Unlink(record);
    }
    delete record;
    ExeIoPerfAdd(EXE_IOPERF_THREADS_RUNNING, (u32)-1);
    ErrThreadFreeSignalStack();
    // Must come before the release, after which the handle may already be freed.
    handle->ended.Set();
    ReleaseHandle(handle);
    return (void *)(unsigned_ptr)result;
}

} // namespace

void *ThreadRecordGetParam(const ThreadRecord *record) {
    return record->param;
}
const wchar *ThreadRecordGetName(const ThreadRecord *record) {
    return record->name;
}
u64 ThreadRecordGetId(const ThreadRecord *record) {
    return record->threadId;
}

ThreadHandle *ThreadCreate(ThreadProc proc, void *param, const wchar *name) {
    auto *record = NEW(ThreadRecord);
    record->proc = proc;
    record->param = param;
    u32 i = 0;
    // A null name leaves the record's name empty.
    for (; name && name[i] && i < THREAD_NAME_CHARS - 1; ++i) record->name[i] = name[i];
    record->name[i] = 0;
    auto *handle = NEW(ThreadHandle);
    record->handle = handle;
    // The record joins the list before the thread can leave it.
    {
        std::lock_guard<std::recursive_mutex> lock(s_threadListLock);
        ThreadList().LinkTail(record);
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins a detached thread, so the system reclaims it by itself and the ended event is
    // the way to wait for it.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The executive's threads never take the quit signals: one sent to the process reaches the thread that
    // waits for it (or the main thread), whichever thread made this one and whenever.
    sigset_t quitSignals, previous;
    sigemptyset(&quitSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&quitSignals, signal);
    // A new thread inherits its creator's signal mask, so the signals are blocked just around
    // pthread_create and the caller's own mask is then restored.
    pthread_sigmask(SIG_BLOCK, &quitSignals, &previous);
    int error = pthread_create(&handle->thread, &attr, ThreadStart, record);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attr);
    if (error) {
        LogPrintfA(2, "%s (%u)", __FILE__, (unsigned)error);
        FATAL("_beginthreadex");
    }
    return handle;
}

bool ThreadWait(ThreadHandle *handle, u32 waitMs) {
    return handle->ended.Wait(waitMs);
}

void ThreadClose(ThreadHandle *handle) {
    if (handle) ReleaseHandle(handle);
}

// Unlike ThreadClose this needs a non-null handle, since the wait uses it first.
void ThreadWaitAndClose(ThreadHandle *handle) {
    ThreadWait(handle, EXE_WAIT_INFINITE);
    ThreadClose(handle);
}

void ThreadListDumpAll() {
    // Held until the report is written: a thread that ends meanwhile blocks at its unlink, so the
    // collected pointers stay valid.
    std::lock_guard<std::recursive_mutex> lock(s_threadListLock);
    TArray<ThreadRecord *> threads;
    for (ThreadRecord *r = ThreadList().Head(); r; r = ThreadList().Next(r)) threads.Add(r);
    ErrDumpThreads(threads.Ptr(), threads.Count());
}

void ThreadListShutdown(u32 waitMs) {
    ErrThreadMonitorStop(waitMs);
    // Polls every 10 ms for at most 1000 rounds; waitMs applies to the monitor stop alone.
    for (u32 waited = 0; ExeIoPerfGet(EXE_IOPERF_THREADS_RUNNING) && waited < 10000; waited += 10)
        ExeSleep(10);
    std::lock_guard<std::recursive_mutex> lock(s_threadListLock);
    if (ThreadList().Head()) {
        LogPrintfA(2, "Deadlock on shutdown");
        ThreadListDumpAll();
    }
}
