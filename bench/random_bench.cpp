// Cost of the context generator (through the calling thread's property context), of the seedable
// generator and of the workers' high-resolution clock reading.
#include "base/os/exe/exetime.h"
#include "base/rtl/random.h"

#include <benchmark/benchmark.h>

static void BM_RandNext(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(RandNext());
}
BENCHMARK(BM_RandNext);

static void BM_CRandomNext(benchmark::State &state) {
    CRandom random(1);
    for (auto _ : state) benchmark::DoNotOptimize(random.Next());
}
BENCHMARK(BM_CRandomNext);

static void BM_ExeHrClockGetMs(benchmark::State &state) {
    ExeHrClock clock;
    ExeHrClockInit(&clock);
    for (auto _ : state) benchmark::DoNotOptimize(ExeHrClockGetMs(&clock));
}
BENCHMARK(BM_ExeHrClockGetMs);

BENCHMARK_MAIN();
