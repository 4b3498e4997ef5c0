// TPriQ against std::priority_queue on the same millisecond times: inserts and removals per second.
#include "base/rtl/priq.h"

#include <benchmark/benchmark.h>

#include <queue>
#include <random>
#include <vector>

namespace {

// The priority lives inside the element and Queue is told its place by offsetof. Timers are added
// by address, so the vectors holding them are sized once and never grow while queued.
struct Timer {
    TTimePriority<Timer> priority;
};
using Queue = TPriQDeclare<Timer, PriQOrderTime, offsetof(Timer, priority)>;

struct Entry {
    u32 m_time;
    Timer *m_timer;
    // The signed difference keeps the order right when the millisecond counter wraps: 5 against
    // 0xFFFFFFFB gives 10, so 5 counts as later. This holds while two times lie less than 2^31 ms
    // apart. With std::greater the earliest time comes to the top.
    bool operator>(const Entry &other) const { return (i32)(m_time - other.m_time) > 0; }
};
using StdQueue = std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>>;

// The fixed seed gives each benchmark the same times for the same count, from 1000000 to 1599999,
// and duplicates can occur.
std::vector<u32> Times(u32 count) {
    std::mt19937 random(23);
    std::vector<u32> times(count);
    for (u32 &time : times) time = 1000000 + (u32)(random() % 600000); // due within ten minutes
    return times;
}

void TPriQAdd(benchmark::State &state) {
    std::vector<u32> times = Times((u32)state.range(0));
    std::vector<Timer> timers(times.size());
    for (size_t i = 0; i < times.size(); ++i) timers[i].priority.SetPriority(times[i]);
    Queue queue;
    for (auto _ : state) {
        for (Timer &timer : timers) queue.Add(&timer);
        state.PauseTiming();
        // The same timers are added again in the next iteration, so the queue is emptied first,
        // outside the measured time.
        queue.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (i64)times.size());
}

void StdQueuePush(benchmark::State &state) {
    std::vector<u32> times = Times((u32)state.range(0));
    std::vector<Timer> timers(times.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Entry> storage;
        storage.reserve(times.size()); // like the TPriQ array once grown
        // The moved vector keeps its reserved capacity, so no push in the timed loop has to
        // reallocate.
        StdQueue queue(std::greater<Entry>(), std::move(storage));
        state.ResumeTiming();
        for (size_t i = 0; i < times.size(); ++i) queue.push({times[i], &timers[i]});
        benchmark::DoNotOptimize(queue.top());
    }
    state.SetItemsProcessed(state.iterations() * (i64)times.size());
}

void TPriQDequeue(benchmark::State &state) {
    std::vector<u32> times = Times((u32)state.range(0));
    std::vector<Timer> timers(times.size());
    for (size_t i = 0; i < times.size(); ++i) timers[i].priority.SetPriority(times[i]);
    Queue queue;
    for (auto _ : state) {
        state.PauseTiming();
        // Refilling is not timed. The loop below runs until Dequeue returns null, which leaves the
        // queue empty for the next refill.
        for (Timer &timer : timers) queue.Add(&timer);
        state.ResumeTiming();
        while (Timer *timer = queue.Dequeue()) benchmark::DoNotOptimize(timer);
    }
    state.SetItemsProcessed(state.iterations() * (i64)times.size());
}

void StdQueuePop(benchmark::State &state) {
    std::vector<u32> times = Times((u32)state.range(0));
    std::vector<Timer> timers(times.size());
    for (auto _ : state) {
        state.PauseTiming();
        StdQueue queue;
        for (size_t i = 0; i < times.size(); ++i) queue.push({times[i], &timers[i]});
        state.ResumeTiming();
        while (!queue.empty()) {
            // The top is read before pop, because pop returns nothing.
            benchmark::DoNotOptimize(queue.top());
            queue.pop();
        }
    }
    state.SetItemsProcessed(state.iterations() * (i64)times.size());
}

// Cancelling a timer anywhere in the queue by its stored index (std::priority_queue has no equivalent).
void TPriQRemoveAny(benchmark::State &state) {
    std::vector<u32> times = Times((u32)state.range(0));
    std::vector<Timer> timers(times.size());
    for (size_t i = 0; i < times.size(); ++i) timers[i].priority.SetPriority(times[i]);
    Queue queue;
    for (auto _ : state) {
        state.PauseTiming();
        for (Timer &timer : timers) queue.Add(&timer);
        state.ResumeTiming();
        // Timers leave in array order, which is unrelated to their random times, so removals fall
        // all over the queue. Once the last is unlinked the queue can be filled again.
        for (Timer &timer : timers) timer.priority.Unlink();
    }
    state.SetItemsProcessed(state.iterations() * (i64)times.size());
}

} // namespace

BENCHMARK(TPriQAdd)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(StdQueuePush)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(TPriQDequeue)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(StdQueuePop)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(TPriQRemoveAny)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK_MAIN();
