// Appending to growable arrays (against std::vector, neither reserving) and linking list nodes: both must
// stay amortised constant time.
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "bench/benchpair.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// A plain record of the size the program's arrays often hold.
struct Record {
    u32 id;
    u32 flags;
    float x, y;
};

// The if constexpr discards the branch not taken for each T, so the cast of a u32 to Record is
// never instantiated. The index goes into the value, so elements differ: i = 10 gives the Record
// {10, 2, 10.0f, 1.0f}, since 10 & 7 is 2.
template <typename T> T MakeElement(u32 i) {
    if constexpr (std::is_same_v<T, Record>) {
        return Record{i, i & 7, (float)i, 1.0f};
    } else {
        return (T)i;
    }
}

template <typename T> void BM_ArrayAppend(benchmark::State &state) {
    for (auto _ : state) {
        // Built anew in every iteration, so each timing covers growth from empty and the release
        // at the end of the scope.
        TArray<T> array;
        for (u32 i = 0; i < (u32)state.range(0); ++i) array.Add(MakeElement<T>(i));
        benchmark::DoNotOptimize(array.Ptr());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename T> void BM_VectorAppend(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<T> vector;
        for (u32 i = 0; i < (u32)state.range(0); ++i) vector.push_back(MakeElement<T>(i));
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Sizes run 64, 512, 4096, 32768, 262144, then the upper bound 1048576 itself, although it is only
// four times the one before.
BENCHMARK_TEMPLATE(BM_ArrayAppend, u32)->RangeMultiplier(8)->Range(1 << 6, 1 << 20);
BENCHMARK_TEMPLATE(BM_VectorAppend, u32)->RangeMultiplier(8)->Range(1 << 6, 1 << 20);
BENCHMARK_TEMPLATE(BM_ArrayAppend, Record)->RangeMultiplier(8)->Range(1 << 6, 1 << 20);
BENCHMARK_TEMPLATE(BM_VectorAppend, Record)->RangeMultiplier(8)->Range(1 << 6, 1 << 20);

struct BenchNode {
    TLink link;
};

void BM_ListLinkUnlink(benchmark::State &state) {
    std::vector<BenchNode> nodes((size_t)state.range(0));
    TListDeclare<BenchNode, offsetof(BenchNode, link)> list;
    for (auto _ : state) {
        for (BenchNode &n : nodes) list.LinkTail(&n);
        // Every node must be off the list again before the next iteration links the same nodes.
        list.UnlinkAll();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListLinkUnlink)->Range(1 << 10, 1 << 16);

} // namespace

BENCH_MAIN_PAIRS({"BM_ArrayAppend<u32>", "BM_VectorAppend<u32>"},
                 {"BM_ArrayAppend<Record>", "BM_VectorAppend<Record>"})
