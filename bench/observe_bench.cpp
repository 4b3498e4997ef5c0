// The observer browser's rebuild difference (the listed keys against the table's, both sorted) and the auto
// switch's rotation merge at 50, 500 and 2000 games, beside the yardstick of std::sort and two
// std::set_difference passes over the same keys.
#include "base/rtl/random.h"
#include "game/ui/game/observe/observe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// A table and a listing that share three quarters of their keys, both in random order.
struct Keys {
    std::vector<u32> listed, table;
    explicit Keys(u32 games) {
        RandSeed(17, 29);
        for (u32 i = 0; i < games; ++i) {
            const u32 key = 1 + RandNext() % (games * 8);
            if (i % 4 != 0) listed.push_back(key);
            if (i % 4 != 1) table.push_back(key + (i % 4 == 2 ? 0 : 1));
        }
    }
};

void BM_ObserveRebuildDiff(benchmark::State &state) {
    const Keys keys((u32)state.range(0));
    TArray<u32> removed, added;
    for (auto _ : state) {
        std::vector<u32> listed = keys.listed, table = keys.table;
        std::sort(listed.begin(), listed.end());
        std::sort(table.begin(), table.end());
        ObKeyDiff(listed.data(), (u32)listed.size(), table.data(), (u32)table.size(), &removed, &added);
        benchmark::DoNotOptimize(removed.Count() + added.Count());
    }
}
BENCHMARK(BM_ObserveRebuildDiff)->Arg(50)->Arg(500)->Arg(2000);

void BM_ObserveRebuildDiffStd(benchmark::State &state) {
    const Keys keys((u32)state.range(0));
    std::vector<u32> removed, added;
    for (auto _ : state) {
        std::vector<u32> listed = keys.listed, table = keys.table;
        std::sort(listed.begin(), listed.end());
        std::sort(table.begin(), table.end());
        removed.clear();
        added.clear();
        std::set_difference(listed.begin(), listed.end(), table.begin(), table.end(), std::back_inserter(removed));
        std::set_difference(table.begin(), table.end(), listed.begin(), listed.end(), std::back_inserter(added));
        benchmark::DoNotOptimize(removed.size() + added.size());
    }
}
BENCHMARK(BM_ObserveRebuildDiffStd)->Arg(50)->Arg(500)->Arg(2000);

// The rotation takes the table's keys after a pick from the last listing: unlisted keys leave, new ones join.
void BM_ObserveRotationMerge(benchmark::State &state) {
    const Keys keys((u32)state.range(0));
    ObAutoRotation rotation;
    for (auto _ : state) {
        rotation.Merge(keys.listed.data(), (u32)keys.listed.size());
        benchmark::DoNotOptimize(rotation.Pick());
        rotation.Merge(keys.table.data(), (u32)keys.table.size());
        benchmark::DoNotOptimize(rotation.Pick());
    }
}
BENCHMARK(BM_ObserveRotationMerge)->Arg(50)->Arg(500)->Arg(2000);

} // namespace

BENCHMARK_MAIN();
