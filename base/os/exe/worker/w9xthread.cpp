#include "base/os/exe/worker/w9xthread.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/list.h"
#include "base/rtl/prop.h"

#include <unistd.h>

namespace {

struct W9xWaiter {
    CExeEvent event{false};
    TLink link;
};

struct W9xWorkItem {
    W9xWorkTarget *target;
    void *operation;
    u32 sequence;
    TListDeclare<W9xWaiter, offsetof(W9xWaiter, link)> waiters;
    TLink queueLink;
};

using WorkList = TListDeclare<W9xWorkItem, offsetof(W9xWorkItem, queueLink)>;

// The work lock guards both work lists, every item's waiter list, s_destroying and the sequence counter.
std::mutex s_workLock;
WorkList s_pending;
WorkList s_running;
bool s_destroying;
u32 s_sequence;

CExeEvent *s_destroyEvent;
CExeEvent *s_signalEvent;
CExeEvent *s_shutdownEvent;
ThreadHandle *s_workers[2];

// The worker that holds the turn runs the idle procedures.
W9xIdleTurn s_idleTurn;

// Set while a worker runs work items: such a thread must not block on long waits.
thread_local u32 s_tlsFailWaitCall;

// The idle procedures start and end with no property context current on the worker.
void ClearCurrentPropertyContext() {
    PropContextSet(nullptr);
}

u32 RunIdleProcs(u32 timeMs, u32 worker) {
    ClearCurrentPropertyContext();
    s_tlsFailWaitCall = 0;
    u32 result = ExeIdleProcsRun(timeMs, worker);
    s_tlsFailWaitCall = 1;
    ClearCurrentPropertyContext();
    return result;
}

// Entered holding the work lock; returns with it released.
void RunWorkItem(W9xWorkItem *item, std::unique_lock<std::mutex> &lock) {
    s_running.LinkTail(item);
    W9xWorkTarget *target = item->target;
    target->Run(item->operation, lock, item->sequence);
    if (lock.owns_lock()) lock.unlock();
    target->FreeOperation(item->operation);
    lock.lock();
    s_running.Unlink(item);
    // The item's reference goes before its waiters wake: a waiter that then closes its last reference
    // knows that the target (an open file, say) is gone, not merely idle.
    target->Release();
    while (W9xWaiter *waiter = item->waiters.Head()) {
        item->waiters.Unlink(waiter);
        waiter->event.Set();
    }
    lock.unlock();
    delete item;
}

u32 WorkerMain(ThreadRecord *record) {
    u32 worker = (u32)(unsigned_ptr)ThreadRecordGetParam(record) + 1;
    ExeHrClock clock;
    ExeHrClockInit(&clock);
    s_tlsFailWaitCall = 1;
    bool holding = false;
    for (;;) {
        u32 wait = EXE_WAIT_INFINITE;
        bool idleAgain = false;
        if (!holding) holding = s_idleTurn.TryTake();
        if (holding) {
            wait = RunIdleProcs(ExeHrClockGetMs(&clock), worker);
            if (wait) {
                holding = false;
                // The other worker knocked while this one ran the idle procedures (it may have taken the
                // signal meant for them, and sleeps): run them again rather than sleep through it.
                if (s_idleTurn.Give()) wait = 0;
            } else {
                idleAgain = true;
                // This worker stays on the idle procedures and takes no work item. When the signal of a
                // queued item woke this worker rather than the other one, hand the signal on, or the
                // item would wait while the other worker sleeps.
                bool pending;
                {
                    std::lock_guard<std::mutex> lock(s_workLock);
                    pending = s_pending.Head() != nullptr;
                }
                if (pending) s_signalEvent->Set();
            }
        }
        if (!idleAgain) {
            std::unique_lock<std::mutex> lock(s_workLock);
            if (W9xWorkItem *item = s_pending.Head()) {
                RunWorkItem(item, lock);
                wait = 0;
            }
        }
        CExeEvent *events[2] = {s_destroyEvent, s_signalEvent};
        if (CExeEvent::WaitAny(events, wait ? 2 : 1, wait) == 0) break;
    }
    if (holding) s_idleTurn.Give();
    return 0;
}

} // namespace

void W9xWorkTarget::Release() {
    u32 previous = m_refs.fetch_sub(1);
    ASSERT(previous);
    if (previous == 1) Destroy();
}

u32 W9xQueueWorkItem(W9xWorkTarget *target, void *operation) {
    auto *item = NEW(W9xWorkItem);
    item->target = target;
    item->operation = operation;
    u32 sequence;
    {
        std::lock_guard<std::mutex> lock(s_workLock);
        ASSERT(!s_destroying);
        target->AddRef();
        sequence = ++s_sequence;
        if (!sequence) sequence = s_sequence = 1;
        item->sequence = sequence;
        s_pending.LinkTail(item);
    }
    s_signalEvent->Set();
    return sequence;
}

void W9xInitialize() {
    {
        std::lock_guard<std::mutex> lock(s_workLock);
        s_destroying = false;
    }
    if (s_destroyEvent)
        s_destroyEvent->Reset();
    else
        s_destroyEvent = NEW(CExeEvent)(true);
    if (!s_signalEvent) s_signalEvent = NEW(CExeEvent)(false);
    if (s_shutdownEvent)
        s_shutdownEvent->Reset();
    else
        s_shutdownEvent = NEW(CExeEvent)(true);
    for (u32 i = 0; i < arrsize(s_workers); ++i) {
        if (!s_workers[i]) s_workers[i] = ThreadCreate(WorkerMain, (void *)(unsigned_ptr)i, u"W9xWorker");
    }
}

void W9xDestroy(u32 waitMs) {
    std::unique_lock<std::mutex> lock(s_workLock);
    while (s_pending.Head() || s_running.Head()) {
        lock.unlock();
        usleep(10 * 1000);
        lock.lock();
    }
    s_destroying = true;
    lock.unlock();
    if (s_destroyEvent) s_destroyEvent->Set();
    for (int i = (int)arrsize(s_workers) - 1; i >= 0; --i) {
        if (!s_workers[i]) continue;
        ThreadWait(s_workers[i], waitMs);
        ThreadClose(s_workers[i]);
        s_workers[i] = nullptr;
    }
    ExeSocketThreadShutdown();
    delete s_destroyEvent;
    delete s_shutdownEvent;
    delete s_signalEvent;
    s_destroyEvent = s_shutdownEvent = s_signalEvent = nullptr;
}

int W9xRun() {
    if (!s_shutdownEvent) return 0;
    s_signalEvent->Set();
    s_shutdownEvent->Wait(EXE_WAIT_INFINITE);
    return 0;
}

void W9xRequestShutdown() {
    if (s_shutdownEvent) s_shutdownEvent->Set();
}

bool W9xWaitRequest(void *file, u32 sequence, u32 waitMs) {
    std::unique_lock<std::mutex> lock(s_workLock);
    W9xWorkItem *found = nullptr;
    for (WorkList *list : {&s_pending, &s_running}) {
        for (W9xWorkItem *item = list->Head(); item && !found; item = list->Next(item)) {
            if (item->sequence == sequence) found = item;
        }
    }
    if (!found) return true;
    if (!waitMs) return false;
    W9xWaiter waiter;
    found->waiters.LinkTail(&waiter);
    lock.unlock();
    if (waiter.event.Wait(waitMs)) return true;
    lock.lock();
    // The item may have completed between the time-out and the lock: its event then says so.
    bool completed = !waiter.link.IsLinked();
    waiter.link.Unlink();
    return completed;
}

u32 W9xGetTargetItems(W9xWorkTarget *target, u32 *sequences, u32 max) {
    std::lock_guard<std::mutex> lock(s_workLock);
    u32 count = 0;
    for (WorkList *list : {&s_pending, &s_running}) {
        for (W9xWorkItem *item = list->Head(); item; item = list->Next(item)) {
            if (item->target != target) continue;
            if (count < max) sequences[count] = item->sequence;
            ++count;
        }
    }
    return count;
}

bool W9xCanWait() {
    return s_tlsFailWaitCall == 0;
}

void W9xSetSequenceCounter(u32 value) {
    std::lock_guard<std::mutex> lock(s_workLock);
    s_sequence = value;
}
