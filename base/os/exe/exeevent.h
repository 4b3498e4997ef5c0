// Events of the executive: manual-reset events stay signalled until reset; auto-reset events release
// one wait and reset themselves.
#pragma once

#include "base/core/types.h"

struct ExeEventWaitLink;

class CExeEvent {
public:
    explicit CExeEvent(bool manualReset);
    ~CExeEvent();
    CExeEvent(const CExeEvent &) = delete;
    CExeEvent &operator=(const CExeEvent &) = delete;

    void Set();
    void Reset();
    // True when the event was signalled within waitMs (EXE_WAIT_INFINITE: no time-out).
    bool Wait(u32 waitMs);
    // Waits for any of the events; returns the index of the one that ended the wait, or -1 on time-out.
    // When several are signalled the lowest index wins.
    static int WaitAny(CExeEvent *const *events, u32 count, u32 waitMs);

private:
    bool m_manualReset;
    bool m_signalled = false;
    ExeEventWaitLink *m_waiters = nullptr; // threads blocked on this event, oldest first
};
