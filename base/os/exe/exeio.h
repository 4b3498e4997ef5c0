// The executive: the operation table, the run loop, idle procedures and the I/O counters.
#pragma once

#include "base/rtl/types.h"

// An idle procedure gets the worker's time in ms and the worker number (1 or 2) and returns the ms until
// it wants to run again: 0 at once, 0xFFFFFFFF no wish.
using ExeIdleProc = u32 (*)(u32 timeMs, u32 worker);
constexpr u32 EXE_IDLE_NO_WISH = 0xFFFFFFFF;

// I/O performance counters.
constexpr u32 NUM_IOPERF_COUNTERS = 17;
constexpr u32 EXE_IOPERF_THREADS_RUNNING = 1;
constexpr u32 EXE_IOPERF_THREADS_STARTED = 2;
constexpr u32 EXE_IOPERF_LOOKUPS_PENDING = 14;
constexpr u32 EXE_IOPERF_LOOKUPS_STARTED = 15;

// The operation table. Slots without a public wrapper are filled but have no caller; the file and
// socket slots are filled by the file and socket modules of the executive.
using ExeApiSlot = void (*)();
struct ExeApi {
    void (*requestShutdown)();                                 // 0
    int (*run)();                                              // 1
    void (*initialize)();                                      // 2
    void (*destroy)(u32 waitMs);                               // 3
    void (*sleep)(u32 ms);                                     // 4
    void (*notImplemented)();                                  // 5
    void *(*memAlloc)(u32 bytes);                              // 6
    void (*memFree)(void *block);                              // 7
    ExeApiSlot fileOpen;                                       // 8
    ExeApiSlot fileCreate;                                     // 9
    ExeApiSlot fileClose;                                      // 10
    ExeApiSlot fileRead;                                       // 11
    ExeApiSlot fileWrite;                                      // 12
    ExeApiSlot fileFlush;                                      // 13
    u32 (*returnOne)();                                        // 14
    bool (*waitRequest)(void *file, u32 sequence, u32 waitMs); // 15
    ExeApiSlot fileQueueMarker;                                // 16
    ExeApiSlot fileSetTime;                                    // 17
    ExeApiSlot socketConnect;                                  // 18
    ExeApiSlot socketClose;                                    // 19
    ExeApiSlot socketSend;                                     // 20
    ExeApiSlot socketSendNotify;                               // 21
    ExeApiSlot socketShutdown;                                 // 22
    ExeApiSlot socketDisconnect;                               // 23
    void (*socketSetNotifyProc)();                             // 24
    void (*doNothing25)();                                     // 25
    ExeApiSlot socketSetNoDelay;                               // 26
    u32 (*returnZero)();                                       // 27
    void (*doNothing28)();                                     // 28
    void (*doNothing29)();                                     // 29
};
static_assert(sizeof(ExeApi) == 30 * sizeof(void *), "the operation table has 30 slots");

ExeApi &ExeApiGet();

void ExeEnsureStarted();
// Called once by ProgramMain: the main thread waits here until shutdown is requested.
void ExeRun();
void ExeRequestShutdown();
void ExeSleep(u32 ms);
// Waits for a queued work item; true once it has completed.
bool ExeWaitRequests(void *file, u32 sequence, u32 waitMs);
u32 ExeIoPerfGet(u32 id);
void ExeIoPerfAdd(u32 id, u32 delta);
void ExeIdleProcAdd(ExeIdleProc proc);
void ExeIdleProcRemove(ExeIdleProc proc);
[[noreturn]] void ExeFatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Stops the workers once no work item is pending or running (the operation table's destroy).
void ExeStop(u32 waitMs);
// At exit: stop, then the timer, lookup and thread-list shutdowns.
void ExeShutdownAtExit();

// Whether the calling thread may block: false on a worker while it runs work items.
bool ExeCanWait();

// The game's start and stop, which the program entry calls (registered by the game at start-up).
using ProgramGameProc = void (*)();
void ProgramSetGameProcs(ProgramGameProc startup, ProgramGameProc shutdown);
// The program entry: game start, the run loop, game stop. Returns 0.
int ProgramMain();
