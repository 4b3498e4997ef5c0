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
