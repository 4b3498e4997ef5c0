/*
 * Routes the executive's public calls through one table of function pointers, s_api, which a
 * static constructor fills before main. Opening a file or connecting a socket first runs
 * ExeEnsureStarted, which initialises the executive and registers the exit handler; the other
 * calls through the table do not start it. ProgramMain brackets the run loop with the game's start
 * and stop procedures, and at exit the workers are stopped first and the thread list is checked
 * last.
 */
#include "base/os/exe/exeio.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetimer.h"
#include "base/os/exe/worker/w9xfile.h"
#include "base/os/exe/worker/w9xsocket.h"
#include "base/os/exe/worker/w9xthread.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace {

ExeApi s_api;
std::mutex s_startLock;
std::atomic<u32> s_atExit{1};
constexpr u32 EXE_SHUTDOWN_WAIT_MS = 0xFFFFFFFF;

std::atomic<u32> s_ioPerf[NUM_IOPERF_COUNTERS];

void W9xSleep(u32 ms) {
    usleep((useconds_t)ms * 1000);
}
void W9xNotImplemented() {
    FATAL("Not implemented");
}
void *W9xMemAlloc(u32 bytes) {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}
void W9xSocketSetNotifyProc() {
    FATAL("SocketSetNotifyProc");
}
// Default for both game slots, so ProgramMain can call them without a null check.
void GameProcNothing() {}

void ExeApiInitW9x(ExeApi *api) {
    api->requestShutdown = W9xRequestShutdown;
    api->run = W9xRun;
    api->initialize = W9xInitialize;
    api->destroy = W9xDestroy;
    api->sleep = W9xSleep;
    api->notImplemented = W9xNotImplemented;
    api->memAlloc = W9xMemAlloc;
    api->memFree = MemFree;
    api->waitRequest = W9xWaitRequest;
    W9xFileApiInit(api);
    W9xSocketApiInit(api);
    // Set after W9xSocketApiInit, so the slot holds this failing stub whatever the socket module
    // put there.
    api->socketSetNotifyProc = W9xSocketSetNotifyProc;
}

void ExeShutdownAtExitProc() {
    ExeShutdownAtExit();
}

} // namespace

// Start-up of the executive, before the program entry.
static struct ExeStartup {
    ExeStartup() {
        // A peer that closes its end must not end the process through SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
        // Static storage is zero before any constructor runs, so a non-null slot here means the
        // table was already filled.
        ASSERT(!s_api.initialize);
        ExeApiInitW9x(&s_api);
    }
} s_exeStartup;

ExeApi &ExeApiGet() {
    return s_api;
}

void ExeEnsureStarted() {
    // exchange returns 1 to the first caller alone, so the exit handler is registered once however
    // many threads arrive together.
    if (s_atExit.exchange(0)) atexit(ExeShutdownAtExitProc);
    std::lock_guard<std::mutex> lock(s_startLock);
    // Runs on every call, not just the first, so initialize has to accept being called again; the
    // lock keeps two callers from being inside it at once.
    s_api.initialize();
}

void ExeRun() {
    s_api.run();
}
void ExeRequestShutdown() {
    s_api.requestShutdown();
}
void ExeSleep(u32 ms) {
    s_api.sleep(ms);
}
bool ExeWaitRequests(void *file, u32 sequence, u32 waitMs) {
    return s_api.waitRequest(file, sequence, waitMs);
}

u32 ExeSocketConnect(u32 *connectId, const ExeAddr &addr, ExeSocketNotifyProc notifyProc,
                     unsigned_ptr userValue, const void *initialData, u32 initialBytes, u32 sendBufferBytes,
                     u32 recvBufferBytes) {
    ExeEnsureStarted();
    return s_api.socketConnect(connectId, addr, notifyProc, userValue, initialData, initialBytes,
                               sendBufferBytes, recvBufferBytes);
}
void ExeSocketClose(ExeSocketNotifyProc notifyProc, u32 connectId) {
    s_api.socketClose(notifyProc, connectId);
}
bool ExeSocketSend(ExeSocket *socket, const void *data, u32 bytes) {
    return s_api.socketSend(socket, data, bytes);
}
void ExeSocketShutdown(ExeSocket *socket, bool notify) {
    s_api.socketShutdown(socket, notify);
}
void ExeSocketDisconnect(ExeSocket *socket) {
    s_api.socketDisconnect(socket);
}
void ExeSocketSetNoDelay(ExeSocket *socket, bool nagle) {
    s_api.socketSetNoDelay(socket, nagle);
}

W9xFile *ExeFileOpen(const wchar *path, ExeFileNotifyProc notifyProc, u32 *error, u32 flags, void *userData,
                     u64 *size, u64 *lastWriteTime) {
    wchar full[MAX_PATH];
    // The path must already equal its own full form, ignoring case; full serves this check alone
    // and path is what gets opened.
    ASSERT(PathFromString(full, path, arrsize(full)) && !StrCmpI(full, path));
    ExeEnsureStarted();
    return s_api.fileOpen(path, notifyProc, error, flags, userData, size, lastWriteTime);
}
void ExeFileClose(W9xFile *file, u64 size) {
    s_api.fileClose(file, size);
}
u32 ExeFileRead(W9xFile *file, void *buffer, u64 offset, u32 bytes, u32 flags, unsigned_ptr userData) {
    // The table takes the offset before the buffer, the reverse of the public order; ExeFileWrite
    // swaps them too, and ExeFileFlush swaps notify and truncateSize.
    return s_api.fileRead(file, offset, buffer, bytes, flags, userData);
}
u32 ExeFileWrite(W9xFile *file, const void *buffer, u64 offset, u32 bytes, u32 flags, unsigned_ptr userData) {
    return s_api.fileWrite(file, offset, buffer, bytes, flags, userData);
}
u32 ExeFileFlush(W9xFile *file, u32 notify, u64 truncateSize, unsigned_ptr userData) {
    return s_api.fileFlush(file, truncateSize, notify, userData);
}
u32 ExeFileQueueMarker(W9xFile *file, u32 notify, unsigned_ptr userData) {
    return s_api.fileQueueMarker(file, notify, userData);
}
bool ExeFileDelete(const wchar *path) {
    // Goes straight to the path module, so it needs neither the table nor a started executive.
    return PathDeleteFile(path);
}

u32 ExeIoPerfGet(u32 id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return s_ioPerf[id].load();
}

// Addition wraps at 32 bits, so a delta of (u32)-1 counts down: 5 + 0xFFFFFFFF gives 4.
void ExeIoPerfAdd(u32 id, u32 delta) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    s_ioPerf[id].fetch_add(delta);
}

void ExeFatalError(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 255 characters plus the terminating zero.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ErrReportAssertion(text, nullptr, 0);
}

void ExeStop(u32 waitMs) {
    s_api.destroy(waitMs);
}

// The order matters: ThreadListShutdown waits for the count of running threads to reach zero, and
// the timer thread is part of that count until ExeTimerShutdown has ended it.
void ExeShutdownAtExit() {
    ExeStop(EXE_SHUTDOWN_WAIT_MS);
    ExeTimerShutdown(EXE_SHUTDOWN_WAIT_MS);
    ExeLookupShutdown(EXE_SHUTDOWN_WAIT_MS);
    ThreadListShutdown(EXE_SHUTDOWN_WAIT_MS);
}

bool ExeCanWait() {
    return W9xCanWait();
}

// constinit demands a compile-time initialiser, so the defaults are in place before any
// constructor runs.
constinit TSeam<ProgramGameProcs> g_programGameSeam{{GameProcNothing, GameProcNothing}};

int ProgramMain() {
    // The timer resolution of the host needs no raising here: waits and sleeps are already fine-grained.
    g_programGameSeam.Get()->startup();
    // Blocks the main thread until shutdown is requested; the game's stop procedure then runs
    // before the exit handler, which waits for the process to exit.
    ExeRun();
    g_programGameSeam.Get()->shutdown();
    return 0;
}
