// The worlds' timer queues: order by due time and tie-break id over the wrap of the clock, exact clock
// moves, re-queues at one clock value, and clock resets that keep every remaining delay.
#include "tests/engine/agent/agtest.h"

namespace agtimer_test {

using namespace agtest;

// Records its fires (name and clock); re-queues itself by a rule.
class TestTimer : public AgentTimer {
public:
    TestTimer(const char *name, u32 tieBreak, std::vector<std::pair<std::string, u32>> *log)
        : AgentTimer(tieBreak), m_name(name), m_log(log) {}
    // The queue leaves the firing timer in its heap, so a fire has to end with the timer either
    // set again or removed by its heap index. An empty m_requeue means one fire and out; a rule
    // placed there takes over that duty.
    void Fire() override {
        m_log->push_back({m_name, m_queue->m_time});
        // Counted before the rule runs, so a rule sees the number of the fire in progress, 1 on
        // the first.
        ++m_fires;
        if (m_requeue) {
            m_requeue(this);
        } else {
            AgentPriqRemoveAt(m_queue, m_heapIndex);
        }
    }
    std::string m_name;
    // Not owned: the log has to outlive the timers that write to it.
    std::vector<std::pair<std::string, u32>> *m_log;
    std::function<void(TestTimer *)> m_requeue;
    u32 m_fires = 0;
};

class AgentTimerTest : public AgentTest {
protected:
    // AgentTimerSet names no queue; the timers these tests set land in this one, which is why
    // advancing it fires them.
    AgentTimerQueue &Queue() { return Ctx()->world[WORLD_SYNC].timerQueue; }
    std::vector<std::pair<std::string, u32>> m_log;
};

TEST_F(AgentTimerTest, TimersFireInTimeThenTieBreakOrderAcrossTheWrapOfTheClock) {
    struct Case {
        // From 0xFFFFFF00 the last due time, start + 300, wraps to 44, and from 0x7FFFFFF0 the
        // first one crosses the sign bit to 0x80000054. A plain unsigned or signed comparison of
        // due times would misorder one of these cases.
        u32 start;
    } cases[] = {{0}, {0xFFFFFF00u}, {0x7FFFFFF0u}};
    for (const Case &c : cases) {
        m_log.clear();
        Queue().SetTime(c.start);
        TestTimer late("late", 1, &m_log), tieHigh("tie9", 9, &m_log), tieLow("tie2", 2, &m_log),
            early("early", 7, &m_log);
        // Set latest first and tie9 before tie2, so the order of insertion cannot produce the
        // expected log.
        AgentTimerSet(&late, c.start + 300);
        AgentTimerSet(&tieHigh, c.start + 200);
        AgentTimerSet(&tieLow, c.start + 200);
        AgentTimerSet(&early, c.start + 100);
        // Across a due time the clock stops exactly there, fires, then goes on by the rest.
        EXPECT_EQ(Queue().Advance(250), 50);
        EXPECT_EQ(Queue().m_time, c.start + 250);
        // Advance returns the delay left to the next due timer: 300 - 250 = 50 above, and -1 here
        // because the last fire emptied the queue.
        EXPECT_EQ(Queue().Advance(100), -1);
        std::vector<std::pair<std::string, u32>> expected = {{"early", c.start + 100},
                                                             {"tie2", c.start + 200},
                                                             {"tie9", c.start + 200},
                                                             {"late", c.start + 300}};
        EXPECT_EQ(m_log, expected) << c.start;
    }
}

TEST_F(AgentTimerTest, AdvancingByZeroFiresOnlyWhatIsDueNowAndWhatItRequeuesNow) {
    TestTimer now("now", 1, &m_log), later("later", 2, &m_log);
    // Fires 1 and 2 set the timer to the current clock again and fire 3 removes it, all within one
    // Advance(0). The result 1 is the delay of the other timer, which stays untouched.
    now.m_requeue = [](TestTimer *t) {
        if (t->m_fires < 3) {
            AgentTimerSet(t, t->m_queue->m_time);
        } else {
            AgentPriqRemoveAt(t->m_queue, t->m_heapIndex);
        }
    };
    AgentTimerSet(&now, 0);
    AgentTimerSet(&later, 1);
    EXPECT_EQ(Queue().Advance(0), 1);
    EXPECT_EQ(now.m_fires, 3u);
    EXPECT_EQ(later.m_fires, 0u);
    EXPECT_EQ(Queue().Advance(0), 1);
    EXPECT_EQ(now.m_fires, 3u);
}

TEST_F(AgentTimerTest, RequeuesAtOneClockValueAreCountedAndAreRefusedAfter3071) {
    TestTimer spin("spin", 1, &m_log);
    u32 requeues = 3071;
    spin.m_requeue = [&](TestTimer *t) {
        // The 3072nd fire sees the warning set and must go later; it is cleared when the clock moves.
        u32 at = t->m_fires <= requeues ? t->m_queue->m_time : t->m_queue->m_time + 1;
        // Fires 1 to 3071 go back in at the same clock value and fire 3072 goes in one later, so
        // Advance(0) ends with 1 left to wait. Fire 3073 comes during Advance(5) and removes the
        // timer.
        if (t->m_fires <= requeues + 1) {
            AgentTimerSet(t, at);
        } else {
            AgentPriqRemoveAt(t->m_queue, t->m_heapIndex);
        }
    };
    AgentTimerSet(&spin, 0);
    EXPECT_EQ(Queue().Advance(0), 1);
    EXPECT_EQ(spin.m_fires, 3072u);
    EXPECT_TRUE(Queue().m_errorRepsAtTime);
    Queue().Advance(5);
    EXPECT_FALSE(Queue().m_errorRepsAtTime);
    EXPECT_EQ(spin.m_fires, 3073u);
}

TEST_F(AgentTimerTest, TheRequeueThatBreaksTheLimitIsAProgrammingError) {
    TestExpectAssertion(
        [&] {
            TestTimer spin("spin", 1, &m_log);
            // This rule never moves on, so it still asks for a delay of 0 once the warning is set,
            // when only a delay above 0 is accepted.
            spin.m_requeue = [](TestTimer *t) { AgentTimerSet(t, t->m_queue->m_time); };
            AgentTimerSet(&spin, 0);
            Queue().Advance(0);
        },
        "m_errorRepsAtTime ? delay > 0 : delay >= 0");
}

TEST_F(AgentTimerTest, SetTimeKeepsEveryRemainingDelayAndDeletingATimerTakesItOut) {
    TestTimer a("a", 1, &m_log), c("c", 3, &m_log);
    // On the heap so that it can be deleted while still queued.
    auto *b = new TestTimer("b", 2, &m_log);
    AgentTimerSet(&a, 40);
    AgentTimerSet(b, 60);
    AgentTimerSet(&c, 90);
    Queue().Advance(10);
    Queue().SetTime(0xFFFFFFF0u);
    EXPECT_EQ(AgentGetTime(), 0xFFFFFFF0u);
    delete b;
    EXPECT_EQ(Queue().m_heap.Count(), 2u);
    Queue().Advance(100);
    // After 10 ms the delays left are 30 for a and 80 for c. Added to the new clock they wrap to
    // 14 and 64, and b leaves no entry.
    std::vector<std::pair<std::string, u32>> expected = {{"a", 0xFFFFFFF0u + 30}, {"c", 0xFFFFFFF0u + 80}};
    EXPECT_EQ(m_log, expected);
}

} // namespace agtimer_test
