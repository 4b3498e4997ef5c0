// Worker threads of the executive: the idle procedures and the queued work items.
#pragma once

#include "base/core/types.h"

#include <atomic>
#include <mutex>

// The object a work item runs on. It holds one counted reference for every queued item.
class W9xWorkTarget {
public:
    // Called when the last reference goes.
    virtual void Destroy() = 0;
    // Runs one operation. Must lock the target's own lock first and then unlock the work lock, so that
    // items of one target never overlap while other targets run in parallel.
    virtual void Run(void *operation, std::unique_lock<std::mutex> &workLock, u32 sequence) = 0;
    virtual void FreeOperation(void *operation) = 0;

    void AddRef() { m_refs.fetch_add(1); }
    void Release();

protected:
    virtual ~W9xWorkTarget() = default;
    std::atomic<u32> m_refs{1};
};

// The turn at the idle procedures: one worker at a time holds it. A worker that tries for the turn first
// knocks; the holder, giving the turn back, learns of every knock since it took the turn and then runs the
// idle procedures once more. A wake-up that reached the worker without the turn (the run signal, a queued
// item's signal) is thus never lost: it is either served by the holder's run that is under way, or the
// holder runs again. The turn is taken only when free, so a failed try never makes it look held.
class W9xIdleTurn {
public:
    // Knocks, then takes the turn if no one holds it.
    bool TryTake() {
        m_knocked.store(true);
        bool held = false;
        if (!m_held.compare_exchange_strong(held, true)) return false;
        m_knocked.store(false); // the run that follows serves the knocks so far
        return true;
    }
    // Gives the turn back; true when another worker knocked meanwhile: the caller takes the turn again and
    // runs the idle procedures before it waits.
    bool Give() {
        m_held.store(false);
        return m_knocked.exchange(false);
    }
    bool IsHeld() const { return m_held.load(); }

private:
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_knocked{false};
};

// Queues an operation on a target; returns its sequence number (never 0).
u32 W9xQueueWorkItem(W9xWorkTarget *target, void *operation);

void W9xInitialize();
void W9xDestroy(u32 waitMs);
int W9xRun();
void W9xRequestShutdown();
bool W9xWaitRequest(void *file, u32 sequence, u32 waitMs);
// The sequences of the target's work items that have not completed (queued, running, or notifying),
// at most max of them; returns how many there are. Each still holds a reference to the target.
u32 W9xGetTargetItems(W9xWorkTarget *target, u32 *sequences, u32 max);
bool W9xCanWait();

// For tests: the next sequence number handed out follows this value.
void W9xSetSequenceCounter(u32 value);
