// The timer queues of the two worlds: a binary min-heap per world whose clock only an advance moves.
#include "base/core/assert.h"
#include "engine/agent/agint.h"

// Keeps a world's timers in firing order and calls them as its clock goes forward. Insert,
// Reposition and RemoveAt keep the earliest timer at the root of the heap, and Advance fires that
// root until the elapsed time is used up. Timer and queue point at each other: m_heapIndex must
// match the timer's slot, and m_queue is null while it is in no queue. The destructor relies on
// both to take a timer that is still queued out of the heap, which would otherwise keep a dangling
// pointer.
AgentTimer::~AgentTimer() {
    if (m_queue) m_queue->RemoveAt(m_heapIndex);
}

// Equal targets are ordered by m_tieBreak, lower first, so their firing order does not depend on
// heap slots.
bool AgentTimerQueue::Before(const AgentTimer *a, const AgentTimer *b) {
    s32 diff = AgentTimeDiff(a->m_targetMs, b->m_targetMs);
    return diff < 0 || (diff == 0 && a->m_tieBreak < b->m_tieBreak);
}

void AgentTimerQueue::Place(AgentTimer *timer, u32 index) {
    m_heap.m_data[index] = timer;
    timer->m_heapIndex = index;
}

void AgentTimerQueue::SiftUp(u32 index) {
    AgentTimer *timer = m_heap.m_data[index];
    while (index > 0) {
        u32 parent = (index - 1) / 2;
        AgentTimer *parentTimer = m_heap.m_data[parent];
        if (!Before(timer, parentTimer)) break;
        Place(parentTimer, index);
        index = parent;
    }
    Place(timer, index);
}

void AgentTimerQueue::SiftDown(u32 index) {
    AgentTimer *timer = m_heap.m_data[index];
    u32 count = m_heap.Count();
    for (u32 child = 2 * index + 1; child < count; child = 2 * index + 1) {
        if (child + 1 < count && Before(m_heap.m_data[child + 1], m_heap.m_data[child])) ++child;
        if (!Before(m_heap.m_data[child], timer)) break;
        Place(m_heap.m_data[child], index);
        index = child;
    }
    Place(timer, index);
}

// The target may not lie in the past. While m_errorRepsAtTime is set it may not be the present
// either, which catches timers that keep requeueing at one instant.
u32 AgentTimerQueue::Insert(AgentTimer *timer) {
    ASSERT(!timer->m_queue);
    s32 delay = AgentTimeDiff(timer->m_targetMs, m_time);
    ASSERT(m_errorRepsAtTime ? delay > 0 : delay >= 0);
    timer->m_queue = this;
    u32 index = m_heap.Add(timer);
    timer->m_heapIndex = index;
    SiftUp(index);
    return (u32)delay;
}

void AgentTimerQueue::Reposition(AgentTimer *timer) {
    ASSERT(timer->m_queue == this);
    s32 delay = AgentTimeDiff(timer->m_targetMs, m_time);
    ASSERT(m_errorRepsAtTime ? delay > 0 : delay >= 0);
    u32 index = timer->m_heapIndex;
    if (index > 0 && Before(timer, m_heap.m_data[(index - 1) / 2])) {
        SiftUp(index);
    } else {
        SiftDown(index);
    }
}

// The last entry fills the hole. It may come from another branch, so it can belong above the hole
// as well as below it.
void AgentTimerQueue::RemoveAt(u32 index) {
    ASSERT(index < m_heap.Count());
    AgentTimer *removed = m_heap.m_data[index];
    removed->m_queue = nullptr;
    removed->m_heapIndex = 0;
    AgentTimer *last = m_heap.Pop();
    if (index == m_heap.Count()) return;
    Place(last, index);
    if (index > 0 && Before(last, m_heap.m_data[(index - 1) / 2])) {
        SiftUp(index);
    } else {
        SiftDown(index);
    }
}

// Fire must move its timer later or take it out: a timer left at the present time fires again
// until the repeat limit asserts. Returns the delay to the next timer, or -1 when none is queued.
s32 AgentTimerQueue::Advance(u32 elapsedMs) {
    ASSERT(!m_advancing);
    ASSERT((s32)elapsedMs >= 0);
    m_advancing = true;
    u32 reps = 0;
    AgentContext *ctx = AgentCtx();
    for (;;) {
        AgentNotifyFlush(ctx);
        if (!m_heap.Count()) break;
        AgentTimer *top = m_heap.m_data[0];
        u32 delay = top->m_targetMs - m_time;
        if (delay == 0) {
            ++reps;
            m_errorRepsAtTime = reps > AGENT_TIMER_REPS_WARN;
            ASSERT(reps < AGENT_TIMER_REPS_MAX);
            top->Fire();
            continue;
        }
        ASSERT((s32)delay >= 0);
        if (elapsedMs < delay) break;
        // The clock stands exactly at the target before the timer fires. With 100 ms to go and a
        // timer due in 30, it fires at +30 and 70 remain.
        m_time += delay;
        elapsedMs -= delay;
        reps = 0;
        m_errorRepsAtTime = false;
        top->Fire();
    }
    if (elapsedMs) {
        m_time += elapsedMs;
        m_errorRepsAtTime = false;
    }
    m_advancing = false;
    if (!m_heap.Count()) return -1;
    return (s32)(m_heap.m_data[0]->m_targetMs - m_time);
}

void AgentTimerQueue::SetTime(u32 t) {
    u32 shift = t - m_time;
    // Every target moves by the same amount, so the heap's order stays.
    for (u32 i = 0; i < m_heap.Count(); ++i) m_heap.m_data[i]->m_targetMs += shift;
    m_time = t;
}

void AgentTimerQueue::UnlinkAll() {
    for (u32 i = 0; i < m_heap.Count(); ++i) {
        m_heap.m_data[i]->m_queue = nullptr;
        m_heap.m_data[i]->m_heapIndex = 0;
    }
    m_heap.Truncate(0);
}

void AgentTimerSet(AgentTimer *timer, u32 targetMs) {
    ASSERT(timer);
    timer->m_targetMs = targetMs;
    if (timer->m_queue) {
        timer->m_queue->Reposition(timer);
    } else {
        // A timer in no queue goes to the synced world; one already queued stays in its own queue.
        AgentCtx()->world[WORLD_SYNC].timerQueue.Insert(timer);
    }
}

void AgentPriqRemoveAt(AgentTimerQueue *queue, u32 heapIndex) {
    ASSERT(queue && queue->m_heap.Count());
    queue->RemoveAt(heapIndex);
}
