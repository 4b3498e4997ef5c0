#include "base/os/exe/exetimer.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/priq.h"
#include "base/rtl/prop.h"

#include <condition_variable>
#include <mutex>

struct ExeTimerRecord {
    // Due time, an ExeTimeGetMs value ordered by signed difference so that it survives the clock's wrap.
    TTimePriority<ExeTimerRecord> priority;
    ExeTimerProc proc;
    void *param;
    PropContext *context; // current on the timer thread while the procedure runs
    TLink deleteLink;     // in the delete list once destroyed
    bool negativeReported;
};

namespace {

// ---------------------------------------------------------------------------------------------------
// Idle procedures.

std::mutex s_idleLock;
TArray<ExeIdleProc> *s_idleProcs;

TArray<ExeIdleProc> &IdleProcs() {
    if (!s_idleProcs) s_idleProcs = NEW(TArray<ExeIdleProc>);
    return *s_idleProcs;
}

// ---------------------------------------------------------------------------------------------------
// Timers.

// Guards the queue, the delete list, every timer's fields and the running procedure. Never held while a
// timer procedure runs, so procedures may create, set and destroy timers, their own included.
std::mutex s_timerLock;

struct TimerState {
    TPriQDeclare<ExeTimerRecord, PriQOrderTime, offsetof(ExeTimerRecord, priority)> procs; // root = earliest
    TListDeclare<ExeTimerRecord, offsetof(ExeTimerRecord, deleteLink)> deleteList;
    ExeTimerProc runningProc = nullptr;
    CExeEvent event{false};
    ThreadHandle *thread = nullptr;
    bool running = false;
    // Test synchronisation: wakes requested by ExeTimerTestSync, and the last of them the thread has
    // fully served before waiting again.
    u64 syncRequested = 0;
    u64 syncServed = 0;
    std::condition_variable syncChanged;
};

// Built on first use and never destroyed: the timer thread may outlive static destruction at exit.
TimerState &Timers() {
    static TimerState *s_state = NEW(TimerState);
    return *s_state;
}

// Under the timer lock.
void DrainDeleteList(TimerState &state) {
    while (ExeTimerRecord *timer = state.deleteList.Head()) {
        state.deleteList.Unlink(timer);
        timer->priority.Unlink();
        delete timer;
    }
}

// A negative delay other than EXE_TIMER_STOP is a fault of the timer's owner: logged once per timer and
// replaced by a long delay. Under the timer lock.
s32 CheckDelay(ExeTimerRecord *timer, s32 delayMs) {
    if (delayMs >= 0) return delayMs;
    if (!timer->negativeReported) {
        timer->negativeReported = true;
        LogPrintfA(2, "ExeTimer: negative sleep from %p", (void *)timer->proc);
    }
    return EXE_TIMER_NEGATIVE_DELAY_MS;
}

u32 TimerThreadMain(ThreadRecord *) {
    TimerState &state = Timers();
    std::unique_lock<std::mutex> lock(s_timerLock);
    while (state.running) {
        u64 syncSeen = state.syncRequested;
        u32 now = ExeTimeGetMs();
        u32 wait;
        for (;;) {
            DrainDeleteList(state);
            ExeTimerRecord *timer = state.procs.Root();
            if (!timer) {
                wait = EXE_WAIT_INFINITE;
                break;
            }
            i32 due = (i32)(timer->priority.GetPriority() - now);
            if (due > 0) {
                wait = (u32)due;
                break;
            }
            state.procs.Remove(0);
            state.runningProc = timer->proc;
            lock.unlock();
            PropContextSet(timer->context);
            s32 delay = timer->proc(timer->param);
            PropContextSet(nullptr);
            lock.lock();
            state.runningProc = nullptr;
            now = ExeTimeGetMs();
            if (delay == EXE_TIMER_STOP) continue;
            u32 next = now + (u32)CheckDelay(timer, delay);
            if (!timer->priority.IsLinked()) {
                timer->priority.SetPriority(next);
                state.procs.Add(timer);
            } else if (PriQOrderTime::Before(next, timer->priority.GetPriority())) {
                // Re-armed during its call: the earlier of the two due times wins.
                timer->priority.SetPriority(next);
            }
        }
        state.syncServed = syncSeen;
        state.syncChanged.notify_all();
        lock.unlock();
        state.event.Wait(wait);
        lock.lock();
    }
    return 0;
}

} // namespace

void ExeIdleProcAdd(ExeIdleProc proc) {
    ExeEnsureStarted();
    std::lock_guard<std::mutex> lock(s_idleLock);
    IdleProcs().Add(proc);
}

void ExeIdleProcRemove(ExeIdleProc proc) {
    std::lock_guard<std::mutex> lock(s_idleLock);
    TArray<ExeIdleProc> &procs = IdleProcs();
    for (u32 i = 0; i < procs.Count(); ++i) {
        if (procs[i] == proc) {
            procs.DeleteUnordered(i);
            return;
        }
    }
}

u32 ExeIdleProcsCount() {
    std::lock_guard<std::mutex> lock(s_idleLock);
    return IdleProcs().Count();
}

u32 ExeIdleProcsRun(u32 timeMs, u32 worker) {
    // A snapshot, so that procedures may add or remove idle procedures while they run.
    ExeIdleProc snapshot[64];
    TArray<ExeIdleProc> spill;
    ExeIdleProc *procs = snapshot;
    u32 count;
    {
        std::lock_guard<std::mutex> lock(s_idleLock);
        count = IdleProcs().Count();
        if (count > arrsize(snapshot)) {
            spill.Copy(IdleProcs().Ptr(), count);
            procs = spill.Ptr();
        } else {
            for (u32 i = 0; i < count; ++i) snapshot[i] = IdleProcs()[i];
        }
    }
    u32 result = EXE_IDLE_NO_WISH;
    for (u32 i = 0; i < count; ++i) {
        u32 wish = procs[i](timeMs, worker);
        if (wish < result) result = wish;
    }
    return result;
}

void ExeTimerCreate(ExeTimerRecord **timer, ExeTimerProc proc, s32 firstDelayMs, void *param,
                    PropContext *context) {
    ASSERT(timer);
    ASSERT(proc);
    auto *record = NEW(ExeTimerRecord);
    record->proc = proc;
    record->param = param;
    record->context = context;
    record->negativeReported = false;
    // A negative first delay other than EXE_TIMER_STOP is not corrected: the timer is due at once.
    record->priority.SetPriority(ExeTimeGetMs() + (u32)firstDelayMs);
    *timer = record;
    TimerState &state = Timers();
    bool wake;
    {
        std::lock_guard<std::mutex> lock(s_timerLock);
        if (!state.thread) {
            state.running = true;
            state.thread = ThreadCreate(TimerThreadMain, nullptr, u"ExeTimer");
        }
        if (firstDelayMs != EXE_TIMER_STOP) state.procs.Add(record);
        wake = state.procs.Root() == record;
    }
    if (wake) state.event.Set();
}

void ExeTimerSet(ExeTimerRecord *timer, s32 delayMs, u32 flags) {
    ASSERT(timer);
    TimerState &state = Timers();
    bool wake;
    {
        std::lock_guard<std::mutex> lock(s_timerLock);
        if (delayMs == EXE_TIMER_STOP) {
            if (!(flags & EXE_TIMER_SET_EARLIER_ONLY)) timer->priority.Unlink();
        } else {
            u32 due = ExeTimeGetMs() + (u32)CheckDelay(timer, delayMs);
            if (!timer->priority.IsLinked()) {
                timer->priority.SetPriority(due);
                state.procs.Add(timer);
            } else if (!(flags & EXE_TIMER_SET_EARLIER_ONLY) ||
                       !PriQOrderTime::Before(timer->priority.GetPriority(), due)) {
                timer->priority.SetPriority(due);
            }
        }
        wake = state.procs.Root() == timer;
    }
    if (wake) state.event.Set();
}

void ExeTimerDestroy(ExeTimerRecord *timer, u32 flags) {
    ASSERT(timer);
    ExeTimerProc waitFor = (flags & EXE_TIMER_DESTROY_WAIT) ? timer->proc : nullptr;
    ASSERT(!timer->deleteLink.IsLinked());
    TimerState &state = Timers();
    {
        // The timer thread frees it the next time it wakes, before it runs any timer.
        std::lock_guard<std::mutex> lock(s_timerLock);
        state.deleteList.LinkTail(timer);
    }
    if (!waitFor) return;
    ASSERTMSG(ExeCanWait(), "AssertCanWait");
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(s_timerLock);
            if (state.runningProc != waitFor) return;
        }
        ExeSleep(1);
    }
}

void ExeTimerShutdown(u32 waitMs) {
    TimerState &state = Timers();
    ThreadHandle *thread;
    {
        std::lock_guard<std::mutex> lock(s_timerLock);
        state.running = false;
        thread = state.thread;
    }
    if (thread) {
        state.event.Set();
        ThreadWait(thread, waitMs);
        ThreadClose(thread);
        std::lock_guard<std::mutex> lock(s_timerLock);
        state.thread = nullptr;
        state.syncChanged.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(s_timerLock);
        DrainDeleteList(state);
        ASSERTMSG(!state.procs.Root(), "!s_timerProcs.Root()");
    }
    ASSERTMSG(!ExeIdleProcsCount(), "!s_idleProcs.Count()");
}

void ExeTimerTestSync() {
    TimerState &state = Timers();
    std::unique_lock<std::mutex> lock(s_timerLock);
    if (!state.thread || !state.running) return;
    u64 target = ++state.syncRequested;
    state.event.Set();
    state.syncChanged.wait(lock, [&] { return state.syncServed >= target || !state.running; });
}
