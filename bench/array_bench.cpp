// Appending to growable arrays and linking list nodes: both must stay amortised constant time.
#include "base/rtl/array.h"
#include "base/rtl/list.h"

#include <benchmark/benchmark.h>
#include <vector>

static void BM_ArrayAppend(benchmark::State &state) {
    for (auto _ : state) {
        TArray<u32> array;
        for (u32 i = 0; i < (u32)state.range(0); ++i) array.Add(i);
        benchmark::DoNotOptimize(array.Ptr());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArrayAppend)->Range(1 << 10, 1 << 20);

struct BenchNode {
    TLink link;
};

static void BM_ListLinkUnlink(benchmark::State &state) {
    std::vector<BenchNode> nodes((size_t)state.range(0));
    TListDeclare<BenchNode, offsetof(BenchNode, link)> list;
    for (auto _ : state) {
        for (BenchNode &n : nodes) list.LinkTail(&n);
        list.UnlinkAll();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListLinkUnlink)->Range(1 << 10, 1 << 16);

BENCHMARK_MAIN();
