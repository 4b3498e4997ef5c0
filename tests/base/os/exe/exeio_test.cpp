#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/worker/w9xthread.h"
#include "tests/testutil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <vector>

namespace exeio_test {

namespace {

// A work target whose operations record their order, check that they never overlap, and can be held
// at a gate by the test.
class RecordingTarget : public W9xWorkTarget {
public:
    struct Operation {
        int index;
        CExeEvent *gate; // waited on before the operation completes, when set
    };

    // Workers may still hold a reference for a moment after a waiter was released: the target lives
    // until the last reference goes.
    void Destroy() override { delete this; }
    void Run(void *operation, std::unique_lock<std::mutex> &workLock, u32 sequence) override {
        std::lock_guard<std::mutex> own(m_lock);
        workLock.unlock();
        auto *op = (Operation *)operation;
        EXPECT_FALSE(m_inside.exchange(true));
        if (op->gate) op->gate->Wait(EXE_WAIT_INFINITE);
        m_order.push_back(op->index);
        m_inside = false;
    }
    void FreeOperation(void *operation) override { delete (Operation *)operation; }

    u32 Queue(int index, CExeEvent *gate = nullptr) {
        return W9xQueueWorkItem(this, new Operation{index, gate});
    }

    std::mutex m_lock;
    std::atomic<bool> m_inside{false};
    std::vector<int> m_order;
};

struct TargetRef {
    RecordingTarget *m_target = new RecordingTarget;
    ~TargetRef() { m_target->Release(); }
    RecordingTarget *operator->() { return m_target; }
};

TEST(ExeWork, ItemsOfOneTargetRunInQueueOrder) {
    ExeEnsureStarted();
    TargetRef target;
    u32 last = 0;
    for (int i = 0; i < 200; ++i) last = target->Queue(i);
    EXPECT_TRUE(ExeWaitRequests(nullptr, last, EXE_WAIT_INFINITE));
    std::lock_guard<std::mutex> lock(target->m_lock);
    ASSERT_EQ(target->m_order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(target->m_order[i], i);
}

TEST(ExeWork, WaitingForPendingAndCompletedItems) {
    ExeEnsureStarted();
    // Both workers are held inside items of two targets; a third item stays queued. (A worker that
    // waits for a busy target keeps the work lock, so the held items must be on different targets.)
    TargetRef first, second, third;
    CExeEvent gate(true);
    u32 held1 = first->Queue(1, &gate);
    u32 held2 = second->Queue(2, &gate);
    u32 queued = third->Queue(3);
    EXPECT_FALSE(ExeWaitRequests(nullptr, queued, 0)); // not done: answered without blocking
    EXPECT_FALSE(ExeWaitRequests(nullptr, held1, 0));
    gate.Set();
    EXPECT_TRUE(ExeWaitRequests(nullptr, queued, EXE_WAIT_INFINITE));
    EXPECT_TRUE(ExeWaitRequests(nullptr, held2, EXE_WAIT_INFINITE));
    EXPECT_TRUE(ExeWaitRequests(nullptr, held1, EXE_WAIT_INFINITE));
    EXPECT_TRUE(ExeWaitRequests(nullptr, held1, 0)); // completed: true at once
    EXPECT_EQ(third->m_order, (std::vector<int>{3}));
}

TEST(ExeWork, SequenceSkipsZeroAfterTheWrap) {
    ExeEnsureStarted();
    TargetRef target;
    W9xSetSequenceCounter(0xFFFFFFFE);
    EXPECT_EQ(target->Queue(1), 0xFFFFFFFFu);
    u32 next = target->Queue(2);
    EXPECT_EQ(next, 1u);
    EXPECT_TRUE(ExeWaitRequests(nullptr, next, EXE_WAIT_INFINITE));
}

std::atomic<int> s_insideIdle{0};
std::atomic<int> s_idleCalls{0};
std::atomic<bool> s_overlap{false};
std::atomic<bool> s_spin{false};
CExeEvent s_idleDone(true);

u32 CountingIdle(u32, u32 worker) {
    if (s_insideIdle.fetch_add(1) != 0) s_overlap = true;
    EXPECT_TRUE(worker == 1 || worker == 2);
    if (++s_idleCalls >= 300) s_idleDone.Set();
    s_insideIdle.fetch_sub(1);
    return s_spin ? 0 : 1;
}

TEST(ExeIdle, OneWorkerAtATimeRunsTheIdleProcedures) {
    s_idleCalls = 0;
    s_idleDone.Reset();
    s_spin = false;
    ExeIdleProcAdd(CountingIdle);
    ExeIdleProcAdd(CountingIdle); // twice: both entries run
    // Work items make both workers compete for the idle token meanwhile.
    TargetRef target;
    u32 last = 0;
    for (int i = 0; i < 500; ++i) last = target->Queue(i);
    s_idleDone.Wait(EXE_WAIT_INFINITE);
    ExeWaitRequests(nullptr, last, EXE_WAIT_INFINITE);
    ExeIdleProcRemove(CountingIdle); // removes one of the two entries
    ExeIdleProcRemove(CountingIdle);
    EXPECT_FALSE(s_overlap);
}

TEST(ExeIdle, AnIdleProcedureAskingForZeroLeavesWorkToTheOtherWorker) {
    s_idleCalls = 0;
    s_idleDone.Reset();
    s_spin = true;
    ExeIdleProcAdd(CountingIdle);
    // Workers that found no idle procedure sleep until work is signalled (in the program, ExeRun
    // signals once game start added the event pump); one work item wakes them here.
    TargetRef target;
    EXPECT_TRUE(ExeWaitRequests(nullptr, target->Queue(0), EXE_WAIT_INFINITE));
    s_idleDone.Wait(EXE_WAIT_INFINITE); // one worker is now held by the idle procedure
    u32 sequence = target->Queue(1);
    EXPECT_TRUE(ExeWaitRequests(nullptr, sequence, EXE_WAIT_INFINITE));
    EXPECT_EQ(target->m_order, (std::vector<int>{0, 1}));
    s_spin = false;
    ExeIdleProcRemove(CountingIdle);
    EXPECT_FALSE(s_overlap);
}

TEST(ExeStop, DrainsTheQueueBeforeTheWorkersEnd) {
    ExeEnsureStarted();
    TargetRef target;
    for (int i = 0; i < 50; ++i) target->Queue(i);
    ExeStop(EXE_WAIT_INFINITE);
    EXPECT_EQ(target->m_order.size(), 50u);
    TestExpectAssertion([&] { target->Queue(99); }, "!s_destroying");
    ExeEnsureStarted(); // the executive starts again for the tests that follow
    u32 sequence = target->Queue(100);
    EXPECT_TRUE(ExeWaitRequests(nullptr, sequence, EXE_WAIT_INFINITE));
}

TEST(ProgramMain, RunsTheRegisteredGameStartAndStop) {
    static int s_calls;
    s_calls = 0;
    static const ProgramGameProcs game{[] { s_calls |= 1, ExeEnsureStarted(), ExeRequestShutdown(); },
                                       [] { s_calls |= 2; }};
    g_programGameSeam.Register(&game);
    EXPECT_EQ(ProgramMain(), 0);
    EXPECT_EQ(s_calls, 3);
    g_programGameSeam.Register(nullptr);
}

TEST(ProgramMain, WithoutAGameOnlyRunsTheExecutive) {
    ASSERT_FALSE(g_programGameSeam.IsRegistered());
    // The run loop returns at once when shutdown was already asked for.
    ExeEnsureStarted();
    ExeRequestShutdown();
    EXPECT_EQ(ProgramMain(), 0);
}

} // namespace

} // namespace exeio_test
