// The program's own UTF-16 formatting against the C library's narrow snprintf on the same text.
#include "base/rtl/str.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// The counter i changes the arguments on each pass, so the digits vary. At i = 61 the text has
// district 61 at 07:01 (-61%), since 61 >> 3 is 7 and 61 % 60 is 1. The cast to int comes before
// the minus because negating the unsigned remainder would wrap.
void BM_SnprintfNarrow(benchmark::State &state) {
    char buf[256];
    u32 i = 0;
    for (auto _ : state) {
        int n = snprintf(buf, sizeof(buf), "Player %s joined district %u at %02u:%02u (%d%%, 0x%08x)",
                         "Kestrel", i & 1023, (i >> 3) % 24, i % 60, -(int)(i % 100), i * 2654435761u);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}
BENCHMARK(BM_SnprintfNarrow);

// Keep the format and arguments in step with BM_SnprintfNarrow, or the two times no longer
// compare.
void BM_StrPrintfNarrow(benchmark::State &state) {
    char buf[256];
    u32 i = 0;
    for (auto _ : state) {
        int n = StrPrintfA(buf, 256, "Player %s joined district %u at %02u:%02u (%d%%, 0x%08x)", "Kestrel",
                           i & 1023, (i >> 3) % 24, i % 60, -(int)(i % 100), i * 2654435761u);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}
BENCHMARK(BM_StrPrintfNarrow);

void BM_StrPrintfWide(benchmark::State &state) {
    wchar buf[256];
    u32 i = 0;
    for (auto _ : state) {
        // The 256 counts wchar elements, so sizeof(buf) would overstate the room.
        int n = StrPrintf(buf, 256, u"Player %s joined district %u at %02u:%02u (%d%%, 0x%08x)", u"Kestrel",
                          i & 1023, (i >> 3) % 24, i % 60, -(int)(i % 100), i * 2654435761u);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        ++i;
    }
}
BENCHMARK(BM_StrPrintfWide);

void BM_SnprintfNarrowFloat(benchmark::State &state) {
    char buf[128];
    // Stepping by 0.5 from 0.125 gives 0.625, 1.125 and so on, exact in binary, so %.2f meets a
    // rounding tie while %g prints 0.375, 1.875, 3.375.
    double v = 0.125;
    for (auto _ : state) {
        int n = snprintf(buf, sizeof(buf), "x=%.2f y=%g", v, v * 3);
        benchmark::DoNotOptimize(n);
        v += 0.5;
    }
}
BENCHMARK(BM_SnprintfNarrowFloat);

void BM_StrPrintfWideFloat(benchmark::State &state) {
    wchar buf[128];
    double v = 0.125;
    for (auto _ : state) {
        int n = StrPrintf(buf, 128, u"x=%.2f y=%g", v, v * 3);
        benchmark::DoNotOptimize(n);
        v += 0.5;
    }
}
BENCHMARK(BM_StrPrintfWideFloat);

} // namespace

BENCHMARK_MAIN();
