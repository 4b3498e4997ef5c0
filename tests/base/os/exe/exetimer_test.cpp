#include "base/os/exe/exetimer.h"

#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/worker/w9xthread.h"
#include "base/os/osfolder.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace exetimer_test {

namespace {

// The timers' procedures run on the timer thread; each call is recorded with the test clock's time.
struct Call {
    int m_tag;
    u32 m_time;
    bool operator==(const Call &) const = default;
};

std::mutex s_callLock;
std::vector<Call> s_calls;

struct TestTimer {
    int tag = 0;
    ExeTimerRecord *timer = nullptr;
    // Returns the procedure's result; by default the timer stops after each call.
    std::function<s32(TestTimer &)> body;
};

s32 TestTimerProc(void *param) {
    auto *t = (TestTimer *)param;
    {
        std::lock_guard<std::mutex> lock(s_callLock);
        s_calls.push_back({t->tag, ExeTimeGetMs()});
    }
    return t->body ? t->body(*t) : EXE_TIMER_STOP;
}

std::vector<Call> TakeCalls() {
    std::lock_guard<std::mutex> lock(s_callLock);
    std::vector<Call> calls;
    calls.swap(s_calls);
    return calls;
}

class ExeTimer : public testing::Test {
protected:
    static constexpr u32 START = 0x40000000;

    void SetUp() override {
        ExeTimeTestClockSet(START);
        TakeCalls();
    }
    void TearDown() override {
        for (TestTimer *t : m_timers) {
            if (t->timer) ExeTimerDestroy(t->timer, EXE_TIMER_DESTROY_WAIT);
            delete t;
        }
        ExeTimerTestSync();
        ExeTimeTestClockClear();
    }
    TestTimer *Create(int tag, s32 firstDelay, std::function<s32(TestTimer &)> body = {},
                      PropContext *context = nullptr) {
        auto *t = new TestTimer{tag, nullptr, std::move(body)};
        m_timers.push_back(t);
        ExeTimerCreate(&t->timer, TestTimerProc, firstDelay, t, context);
        return t;
    }
    void Destroy(TestTimer *t, u32 flags) {
        ExeTimerDestroy(t->timer, flags);
        t->timer = nullptr;
    }
    // Moves the test clock on and lets the timer thread run what became due.
    static void Advance(u32 ms) {
        ExeTimeTestClockAdvance(ms);
        ExeTimerTestSync();
    }
    std::vector<TestTimer *> m_timers;
};

TEST_F(ExeTimer, AnUnarmedTimerRunsOnlyOnceSet) {
    TestTimer *t = Create(1, EXE_TIMER_STOP);
    Advance(1000000);
    EXPECT_TRUE(TakeCalls().empty());
    ExeTimerSet(t->timer, 10, 0);
    Advance(9);
    EXPECT_TRUE(TakeCalls().empty());
    Advance(1);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{1, START + 1000010}}));
    // Stopped by its result: it stays out of the queue.
    Advance(1000000);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(ExeTimer, DueTimesKeepTheirOrderAcrossTheWrapOfTheClock) {
    // The clock's first reading for a raw system time: just below the unsigned wrap when bit 7 of the
    // raw time is clear, just below the signed wrap when it is set.
    for (u32 raw : {0x12345u, 0x123C5u, 0x0000FFFFu, 0x0000FF80u}) {
        u32 start = raw + ExeTimeCalcOffset(raw);
        ExeTimeTestClockSet(start);
        // Created out of order; 65536 ms from the start at the latest, the clock wraps.
        const s32 delays[] = {70000, 30000, 65000, 100000, 66000, 0, 65536};
        for (int i = 0; i < (int)arrsize(delays); ++i) Create(i, delays[i]);
        ExeTimerTestSync();
        const int order[] = {5, 1, 2, 6, 4, 0, 3};
        u32 elapsed = 0;
        for (int tag : order) {
            u32 due = (u32)delays[tag];
            if (due > elapsed) {
                Advance(due - 1 - elapsed);
                EXPECT_TRUE(TakeCalls().empty()) << raw << " before " << tag;
                Advance(1);
                elapsed = due;
            }
            EXPECT_EQ(TakeCalls(), (std::vector<Call>{{tag, start + due}})) << raw;
        }
    }
}

TEST_F(ExeTimer, AProcedureReArmingItsOwnTimerRunsAtTheEarlierTime) {
    struct Case {
        s32 setDelay, result;
    } cases[] = {{5, 100}, {100, 5}, {5, EXE_TIMER_STOP}, {5, 5}};
    for (const Case &c : cases) {
        int calls = 0;
        TestTimer *t = Create(7, 0, [&](TestTimer &self) {
            if (++calls > 1) return EXE_TIMER_STOP;
            ExeTimerSet(self.timer, c.setDelay, 0);
            return c.result;
        });
        ExeTimerTestSync();
        u32 now = ExeTimeGetMs();
        EXPECT_EQ(TakeCalls(), (std::vector<Call>{{7, now}}));
        Advance(4);
        EXPECT_TRUE(TakeCalls().empty()) << c.setDelay << " " << c.result;
        Advance(1);
        EXPECT_EQ(TakeCalls(), (std::vector<Call>{{7, now + 5}})) << c.setDelay << " " << c.result;
        Destroy(t, 0);
    }
}

TEST_F(ExeTimer, EarlierOnlyNeverPostponesAndNeverDisarms) {
    TestTimer *t = Create(3, 100);
    ExeTimerSet(t->timer, 200, EXE_TIMER_SET_EARLIER_ONLY);
    ExeTimerSet(t->timer, EXE_TIMER_STOP, EXE_TIMER_SET_EARLIER_ONLY);
    Advance(99);
    EXPECT_TRUE(TakeCalls().empty());
    Advance(1);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{3, START + 100}}));

    // Unqueued, the flag does not matter: the timer is armed.
    ExeTimerSet(t->timer, 50, EXE_TIMER_SET_EARLIER_ONLY);
    ExeTimerSet(t->timer, 20, EXE_TIMER_SET_EARLIER_ONLY);
    Advance(20);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{3, START + 120}}));

    // Without the flag a later time postpones and -1 disarms.
    ExeTimerSet(t->timer, 10, 0);
    ExeTimerSet(t->timer, 30, 0);
    Advance(10);
    EXPECT_TRUE(TakeCalls().empty());
    ExeTimerSet(t->timer, EXE_TIMER_STOP, 0);
    Advance(1000);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(ExeTimer, ANegativeDelayIsLoggedOnceAndBecomesTwoMinutes) {
    LogQueue *queue = LogQueueCreate(0);
    TestTimer *t = Create(4, 0, [](TestTimer &) { return -2; });
    ExeTimerTestSync();
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{4, START}}));
    Advance(EXE_TIMER_NEGATIVE_DELAY_MS - 1);
    EXPECT_TRUE(TakeCalls().empty());
    Advance(1);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{4, START + 120000}}));
    // A negative delay given to ExeTimerSet counts as the same fault of the same timer.
    ExeTimerSet(t->timer, -5, 0);
    Advance(EXE_TIMER_NEGATIVE_DELAY_MS);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{4, START + 240000}}));

    std::vector<std::u16string> logged;
    u32 severity;
    while (const wchar *text = LogQueueRead(queue, &severity)) {
        EXPECT_EQ(severity, 2u);
        logged.push_back(text);
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind(u"ExeTimer: negative sleep from ", 0), 0u);
    LogQueueDestroy(queue);
}

// The timer thread runs a procedure while the test holds it inside; these events are set by the test.
CExeEvent *s_entered;
CExeEvent *s_release;
std::atomic<bool> s_finished;
std::atomic<u32> s_sleepsWhileRunning;
void (*s_realSleep)(u32);

s32 BlockingBody(TestTimer &) {
    s_entered->Set();
    s_release->Wait(EXE_WAIT_INFINITE);
    s_finished = true;
    // Due again at once, unless destroyed meanwhile.
    return 0;
}

// Reached only while ExeTimerDestroy waits for a running call: releases the call.
void SleepThenRelease(u32 ms) {
    ++s_sleepsWhileRunning;
    s_release->Set();
    s_realSleep(ms);
}

TEST_F(ExeTimer, DestroyWhileRunningWithWaitReturnsAfterTheCall) {
    CExeEvent entered(true), release(true);
    s_entered = &entered, s_release = &release, s_finished = false, s_sleepsWhileRunning = 0;
    TestTimer *t = Create(5, 0, BlockingBody);
    entered.Wait(EXE_WAIT_INFINITE);
    s_realSleep = ExeApiGet().sleep;
    ExeApiGet().sleep = SleepThenRelease;
    Destroy(t, EXE_TIMER_DESTROY_WAIT);
    bool finishedAtReturn = s_finished;
    ExeApiGet().sleep = s_realSleep;
    EXPECT_GE(s_sleepsWhileRunning.load(), 1u);
    EXPECT_TRUE(finishedAtReturn);
    Advance(1000);
    EXPECT_EQ(TakeCalls().size(), 1u);
}

TEST_F(ExeTimer, DestroyWhileRunningWithoutWaitEndsTheTimerAfterTheCall) {
    CExeEvent entered(true), release(true);
    s_entered = &entered, s_release = &release, s_finished = false;
    TestTimer *t = Create(6, 0, BlockingBody);
    entered.Wait(EXE_WAIT_INFINITE);
    Destroy(t, 0);
    EXPECT_FALSE(s_finished);
    release.Set();
    ExeTimerTestSync();
    EXPECT_TRUE(s_finished);
    Advance(1000);
    EXPECT_EQ(TakeCalls().size(), 1u);
}

TEST_F(ExeTimer, ProceduresRunOnTheExeTimerThreadWithTheirOwnContext) {
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE | PROP_CONTEXT_NO_CREATE_PROCS);
    PropContext *seen[2] = {};
    char name[16] = {};
    Create(
        1, 0,
        [&](TestTimer &) {
            seen[0] = PropContextGet();
            pthread_getname_np(pthread_self(), name, sizeof(name));
            return EXE_TIMER_STOP;
        },
        context);
    Create(2, 1, [&](TestTimer &) {
        seen[1] = PropContextGet();
        return EXE_TIMER_STOP;
    });
    Advance(1);
    EXPECT_EQ(seen[0], context);
    EXPECT_EQ(seen[1], nullptr);
    EXPECT_STREQ(name, "ExeTimer");
    PropContextDestroy(context);
}

TEST_F(ExeTimer, ProceduresMayCreateSetAndDestroyTimers) {
    TestTimer *victim = Create(9, 50);
    TestTimer *child = nullptr;
    Create(1, 10, [&](TestTimer &) {
        Destroy(victim, 0);
        child = Create(2, 0);
        ExeTimerSet(child->timer, 5, 0);
        return EXE_TIMER_STOP;
    });
    Advance(10);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{1, START + 10}}));
    Advance(5);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{2, START + 15}}));
    Advance(100);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(ExeTimer, ShutdownEndsTheThreadAndATimerCreatedLaterStartsItAgain) {
    TestTimer *t = Create(1, 10);
    Destroy(t, 0);
    ExeTimerShutdown(EXE_WAIT_INFINITE);
    Create(2, 10);
    Advance(10);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{2, START + 10}}));
}

TEST_F(ExeTimer, ShutdownWithAnArmedTimerAsserts) {
    TestExpectAssertion(
        [&] {
            Create(1, 100000);
            ExeTimerShutdown(EXE_WAIT_INFINITE);
        },
        "!s_timerProcs.Root()");
}

// A work item that destroys a timer with the wait flag: workers running work items must not block.
class DestroyingTarget : public W9xWorkTarget {
public:
    void Destroy() override {}
    void Run(void *operation, std::unique_lock<std::mutex> &workLock, u32) override {
        workLock.unlock();
        ExeTimerDestroy((ExeTimerRecord *)operation, EXE_TIMER_DESTROY_WAIT);
    }
    void FreeOperation(void *) override {}
};

TEST_F(ExeTimer, DestroyWithWaitOnAWorkerRunningAWorkItemAsserts) {
    TestExpectAssertion(
        [&] {
            ExeEnsureStarted();
            TestTimer *t = Create(1, EXE_TIMER_STOP);
            static DestroyingTarget target;
            u32 sequence = W9xQueueWorkItem(&target, t->timer);
            ExeWaitRequests(nullptr, sequence, EXE_WAIT_INFINITE);
        },
        "AssertCanWait");
}

// Idle procedures start and end with no property context current on their worker.
std::atomic<int> s_idlePasses;
std::atomic<bool> s_idleSawContext;
PropContext *s_idleContext;
CExeEvent *s_idleDone;

u32 IdleSettingAContext(u32, u32) {
    int pass = s_idlePasses++;
    if (pass == 0) {
        PropContextSet(s_idleContext);
        return 0; // again at once, on the same worker
    }
    if (pass == 1) {
        s_idleSawContext = PropContextGet() != nullptr;
        s_idleDone->Set();
    }
    return EXE_IDLE_NO_WISH;
}

// An empty work item: workers that found no idle procedure sleep until work arrives, so a test that adds
// one after earlier tests let the workers sleep wakes them with this.
struct WakeTarget : W9xWorkTarget {
    void Destroy() override { delete this; }
    void Run(void *, std::unique_lock<std::mutex> &workLock, u32) override { workLock.unlock(); }
    void FreeOperation(void *) override {}
};

void WakeWorkers() {
    WakeTarget *target = new WakeTarget;
    u32 sequence = W9xQueueWorkItem(target, nullptr);
    target->Release();
    ExeWaitRequests(nullptr, sequence, EXE_WAIT_INFINITE);
}

TEST(ExeIdleProcs, EachPassStartsWithoutAPropertyContext) {
    CExeEvent done(true);
    s_idleDone = &done;
    s_idleContext = PropContextCreate(PROP_CONTEXT_INTERACTIVE | PROP_CONTEXT_NO_CREATE_PROCS);
    s_idlePasses = 0;
    s_idleSawContext = true;
    ExeIdleProcAdd(IdleSettingAContext);
    WakeWorkers();
    done.Wait(EXE_WAIT_INFINITE);
    ExeIdleProcRemove(IdleSettingAContext);
    EXPECT_FALSE(s_idleSawContext);
    EXPECT_EQ(ExeIdleProcsCount(), 0u);
    PropContextDestroy(s_idleContext);
}

} // namespace

} // namespace exetimer_test
