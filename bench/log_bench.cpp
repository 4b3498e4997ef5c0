// Cost of a log call that a queue keeps, of reading it back, and of the repeat check.
#include "base/rtl/log.h"

#include <benchmark/benchmark.h>

static void BM_LogPrintfAKeptAndRead(benchmark::State &state) {
    LogQueue *queue = LogQueueCreate(0);
    u32 severity;
    for (auto _ : state) {
        LogPrintfA(2, "CmpDecompress(): corrupt data %u", 42u);
        benchmark::DoNotOptimize(LogQueueRead(queue, &severity));
    }
    LogQueueDestroy(queue);
}
BENCHMARK(BM_LogPrintfAKeptAndRead);

static void BM_LogPrintfAtARepeatDropped(benchmark::State &state) {
    LogQueue *queue = LogQueueCreate(0);
    for (auto _ : state) LogPrintfAtA(2, __FILE__, __LINE__, "repeated %u", 7u);
    LogQueueDestroy(queue);
}
BENCHMARK(BM_LogPrintfAtARepeatDropped);

BENCHMARK_MAIN();
