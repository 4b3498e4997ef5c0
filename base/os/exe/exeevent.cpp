#include "base/os/exe/exeevent.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// All events share one lock and one condition: waits on several events at once stay simple, and the
// program has few threads waiting at any time.
// Never destroyed: threads may still wait on events while the process runs its exit handlers.
std::mutex &EventLock() {
    static auto *s_lock = new std::mutex;
    return *s_lock;
}
std::condition_variable &EventCondition() {
    static auto *s_condition = new std::condition_variable;
    return *s_condition;
}

} // namespace

CExeEvent::CExeEvent(bool manualReset) : m_manualReset(manualReset) {}

void CExeEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(EventLock());
        m_signalled = true;
    }
    EventCondition().notify_all();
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
    std::unique_lock<std::mutex> lock(EventLock());
    int found = -1;
    auto ready = [&] {
        for (u32 i = 0; i < count; ++i) {
            if (events[i]->m_signalled) {
                found = (int)i;
                return true;
            }
        }
        return false;
    };
    if (waitMs == EXE_WAIT_INFINITE) {
        EventCondition().wait(lock, ready);
    } else if (!EventCondition().wait_for(lock, std::chrono::milliseconds(waitMs), ready)) {
        return -1;
    }
    if (!events[found]->m_manualReset) events[found]->m_signalled = false;
    return found;
}
