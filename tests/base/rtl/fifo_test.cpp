#include "base/rtl/fifo.h"

#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace fifo_test {

namespace {

TEST(Fifo, CapacityFollowsTheGrowthRule) {
    // Capacity after each push, from empty.
    TFifo<u32> fifo;
    std::vector<u32> capacities;
    for (u32 i = 0; i < 260; ++i) {
        fifo.Push(i);
        capacities.push_back(fifo.Capacity());
    }
    struct Step {
        u32 pushes, capacity;
    };
    const Step steps[] = {{1, 1},   {2, 2},    {3, 4},     {5, 8},     {9, 16},    {33, 64},
                          {64, 64}, {65, 128}, {128, 128}, {129, 192}, {193, 256}, {257, 320}};
    for (const Step &step : steps) EXPECT_EQ(capacities[step.pushes - 1], step.capacity) << step.pushes;
    EXPECT_EQ(fifo.m_chunkSize, 64u);
    for (u32 i = 0; i < 260; ++i) ASSERT_EQ(fifo.Pop(), i);
    // The ring never shrinks by itself.
    EXPECT_EQ(fifo.Capacity(), 320u);
}

TEST(Fifo, ExplicitCapacitiesRoundToTheStep) {
    TFifo<u32> fifo;
    fifo.SetCount(100, 0);
    fifo.m_chunkSize = 32;
    EXPECT_EQ(fifo.CalcAlloc(101), 132u); // one step reaches the request
    EXPECT_EQ(fifo.CalcAlloc(150), 160u); // rounded up to a multiple of the step
    EXPECT_EQ(fifo.CalcAlloc(250), 250u); // at least twice the capacity: exact
    EXPECT_EQ(fifo.CalcAlloc(90), 100u);
}

// Pushing past the capacity while the contents wrap keeps the order, whether the block grows in place
// (small elements) or moves (large ones).
template <typename T> void RunAgainstDeque(u32 seed) {
    std::mt19937 random(seed);
    TFifo<T> fifo;
    std::deque<T> model;
    u32 next = 0;
    for (int step = 0; step < 20000; ++step) {
        u32 action = random() % 10;
        if (action < 6) {
            T value{};
            value.tag = (decltype(value.tag))next++;
            fifo.Push(value);
            model.push_back(value);
        } else if (action < 9) {
            if (model.empty()) continue;
            ASSERT_EQ(fifo.Pop().tag, model.front().tag);
            model.pop_front();
        } else if (!model.empty() && random() % 50 == 0) {
            u32 keep = (u32)(random() % model.size());
            fifo.SetCount(fifo.Capacity(), keep);
            while (model.size() > keep) model.pop_front();
        }
        ASSERT_EQ(fifo.Count(), model.size());
        if (!model.empty()) {
            ASSERT_EQ(fifo.Head().tag, model.front().tag);
        }
    }
    for (u32 i = 0; i < model.size(); ++i) ASSERT_EQ(fifo[i].tag, model[i].tag);
}

struct Small {
    u8 tag;
};
struct Large {
    u32 tag;
    u32 payload[9];
};

TEST(Fifo, WrappedContentsSurviveGrowth) {
    RunAgainstDeque<Small>(7);
    RunAgainstDeque<Large>(8);
}

TEST(Fifo, GrowingAWrappedRingKeepsTheOrder) {
    TFifo<u8> fifo;
    fifo.SetCount(4, 0);
    for (u8 v = 1; v <= 4; ++v) fifo.Push(v);
    fifo.Pop();
    fifo.Pop();
    fifo.Push(5);
    fifo.Push(6); // contents 3 4 | 5 6, wrapped and full
    u8 *block = fifo.m_start;
    fifo.Push(7);
    EXPECT_EQ(fifo.Capacity(), 8u);
    // The C heap can grow a 4-byte block where it lies (the address sanitizer's heap cannot).
    if (fifo.m_start == block) {
        EXPECT_EQ(fifo.m_head, fifo.m_end - 2);
    } else {
        EXPECT_EQ(fifo.m_head, fifo.m_start);
    }
    std::vector<u8> order;
    while (fifo.Count()) order.push_back(fifo.Pop());
    EXPECT_EQ(order, (std::vector<u8>{3, 4, 5, 6, 7}));
}

TEST(Fifo, SetCountDropsTheOldest) {
    TFifo<u32> fifo;
    for (u32 i = 0; i < 6; ++i) fifo.Push(i);
    for (u32 i = 0; i < 5; ++i) fifo.Pop();
    for (u32 i = 6; i < 10; ++i) fifo.Push(i); // wrapped: 5 | 6 7 8 9
    fifo.SetCount(fifo.Capacity(), 2);
    EXPECT_EQ(fifo.Pop(), 8u);
    EXPECT_EQ(fifo.Pop(), 9u);
    fifo.Push(10);
    fifo.SetCount(0, 0); // frees the ring
    EXPECT_EQ(fifo.m_start, nullptr);
    fifo.Push(11);
    EXPECT_EQ(fifo.Pop(), 11u);
}

TEST(FifoDeathTest, PopOnAnEmptyQueueAsserts) {
    TestExpectAssertion(
        [&] {
            TFifo<u32> fifo;
            fifo.Push(1);
            fifo.Pop();
            fifo.Pop();
        },
        "m_count");
}

} // namespace

} // namespace fifo_test
