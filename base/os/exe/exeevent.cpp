#include "base/os/exe/exeevent.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr u32 EXE_EVENT_MAX_WAIT = 8; // events one wait may name

// Never destroyed: threads may still wait on events while the process runs its exit handlers.
std::mutex &EventLock() {
    static auto *s_lock = NEW(std::mutex);
    return *s_lock;
}

// One blocked thread; it lives on that thread's stack. Each event it waits on links it once.
struct ExeEventWaiter {
    std::condition_variable wake;
    int fired = -1; // index of the event that released it
};

} // namespace

struct ExeEventWaitLink {
    ExeEventWaiter *waiter;
    int index;
    ExeEventWaitLink *next;
};

CExeEvent::CExeEvent(bool manualReset) : m_manualReset(manualReset) {}

CExeEvent::~CExeEvent() {
    std::lock_guard<std::mutex> lock(EventLock());
    ASSERT(!m_waiters);
}

void CExeEvent::Set() {
    std::lock_guard<std::mutex> lock(EventLock());
    // Each waiter is woken on its own condition, so a set touches only the threads it releases.
    for (ExeEventWaitLink *link = m_waiters; link; link = link->next) {
        if (link->waiter->fired >= 0) continue; // released by another event already
        link->waiter->fired = link->index;
        link->waiter->wake.notify_one();
        if (!m_manualReset) return; // an auto-reset event releases one wait and stays clear
    }
    m_signalled = true;
}

void CExeEvent::Reset() {
    std::lock_guard<std::mutex> lock(EventLock());
    m_signalled = false;
}

bool CExeEvent::Wait(u32 waitMs) {
    CExeEvent *self = this;
    return WaitAny(&self, 1, waitMs) == 0;
}

int CExeEvent::WaitAny(CExeEvent *const *events, u32 count, u32 waitMs) {
    ASSERT(count && count <= EXE_EVENT_MAX_WAIT);
    std::unique_lock<std::mutex> lock(EventLock());
    for (u32 i = 0; i < count; ++i) {
        if (events[i]->m_signalled) {
            if (!events[i]->m_manualReset) events[i]->m_signalled = false;
            return (int)i;
        }
    }
    if (!waitMs) return -1;

    ExeEventWaiter waiter;
    ExeEventWaitLink links[EXE_EVENT_MAX_WAIT];
    for (u32 i = 0; i < count; ++i) {
        links[i] = {&waiter, (int)i, nullptr};
        ExeEventWaitLink **tail = &events[i]->m_waiters;
        while (*tail) tail = &(*tail)->next;
        *tail = &links[i];
    }
    auto released = [&] { return waiter.fired >= 0; };
    if (waitMs == EXE_WAIT_INFINITE) {
        waiter.wake.wait(lock, released);
    } else {
        waiter.wake.wait_for(lock, std::chrono::milliseconds(waitMs), released);
    }
    for (u32 i = 0; i < count; ++i) {
        ExeEventWaitLink **at = &events[i]->m_waiters;
        while (*at != &links[i]) at = &(*at)->next;
        *at = links[i].next;
    }
    return waiter.fired;
}
