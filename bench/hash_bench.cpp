// THash against std::unordered_map on the same u32 keys: inserts, lookups and removals per second.
#include "base/rtl/hash.h"
#include "bench/benchpair.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Each benchmark pair times one operation on a hash table that links nodes through a field inside
// them and on the standard map, which allocates an entry per key. Both sides draw their keys from
// a generator with a fixed seed, so they see the same sequence in every run. The nodes sit in a
// vector sized before the timed loop, so their own allocation is not measured. Insert and remove
// restore their starting state with the timer paused.
struct Node {
    u32 key;
    THashLink link;
};
using Table = THashDeclare<Node, HashKeyU32, offsetof(Node, link)>;

std::vector<u32> Keys(u32 count) {
    std::mt19937 random(17);
    std::vector<u32> keys(count);
    for (u32 &key : keys) key = (u32)random();
    return keys;
}

// The same keys in another order, so that removals do not always hit the head of a slot.
std::vector<u32> Shuffled(std::vector<u32> keys) {
    // A seed of its own, fixed like the one in Keys, gives both removal benchmarks the same order.
    std::mt19937 random(29);
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

void THashInsert(benchmark::State &state) {
    std::vector<u32> keys = Keys((u32)state.range(0));
    std::vector<Node> nodes(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) nodes[i].key = keys[i];
    for (auto _ : state) {
        // A new table each iteration makes its growth from empty part of the measured cost.
        Table table;
        for (Node &node : nodes) table.Add(&node, HashU32(node.key));
        benchmark::DoNotOptimize(table.Head());
        state.PauseTiming();
        // The links live in the nodes, which outlast this table, so each must be unlinked before
        // the next iteration adds it to another one.
        for (Node &node : nodes) table.Unlink(&node);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (i64)keys.size());
}

void StdMapInsert(benchmark::State &state) {
    std::vector<u32> keys = Keys((u32)state.range(0));
    std::vector<Node> nodes(keys.size());
    for (auto _ : state) {
        std::unordered_map<u32, Node *> map;
        // The map stores the key itself, so the nodes' key fields stay unfilled here; a repeated
        // key would keep its first node.
        for (size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], &nodes[i]);
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (i64)keys.size());
}

void THashLookup(benchmark::State &state) {
    std::vector<u32> keys = Keys((u32)state.range(0));
    std::vector<Node> nodes(keys.size());
    Table table;
    for (size_t i = 0; i < keys.size(); ++i) {
        nodes[i].key = keys[i];
        // Add takes the hash from the caller while Find is given only the key, so both must hash a
        // key alike.
        table.Add(&nodes[i], HashU32(keys[i]));
    }
    for (auto _ : state) {
        // Every key looked up is present, so only hits are timed, in insertion order.
        for (u32 key : keys) benchmark::DoNotOptimize(table.Find(key));
    }
    state.SetItemsProcessed(state.iterations() * (i64)keys.size());
}

void StdMapLookup(benchmark::State &state) {
    std::vector<u32> keys = Keys((u32)state.range(0));
    std::vector<Node> nodes(keys.size());
    std::unordered_map<u32, Node *> map;
    for (size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], &nodes[i]);
    for (auto _ : state) {
        for (u32 key : keys) benchmark::DoNotOptimize(map.find(key));
    }
    state.SetItemsProcessed(state.iterations() * (i64)keys.size());
}

void THashRemove(benchmark::State &state) {
    std::vector<u32> keys = Keys((u32)state.range(0));
    std::vector<u32> order = Shuffled(keys);
    std::vector<Node> nodes(keys.size());
    Table table;
    for (size_t i = 0; i < keys.size(); ++i) nodes[i].key = keys[i];
    for (auto _ : state) {
        state.PauseTiming();
        // The table outlives the iterations: the removals below empty it, which lets the same
        // nodes be added again here.
        for (Node &node : nodes) table.Add(&node, HashU32(node.key));
        state.ResumeTiming();
        // Removal by key: find, then unlink.
        for (u32 key : order) table.Unlink(table.Find(key));
    }
    state.SetItemsProcessed(state.iterations() * (i64)keys.size());
}

void StdMapRemove(benchmark::State &state) {
    std::vector<u32> keys = Keys((u32)state.range(0));
    std::vector<u32> order = Shuffled(keys);
    std::vector<Node> nodes(keys.size());
    std::unordered_map<u32, Node *> map;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], &nodes[i]);
        state.ResumeTiming();
        for (u32 key : order) map.erase(key);
    }
    // Items are single keys, not passes: 3 iterations at 1000 keys count as 3000.
    state.SetItemsProcessed(state.iterations() * (i64)keys.size());
}

// The program's tables hold up to about 5,000 nodes; the larger sizes show the 1024-slot cap at work.
BENCHMARK(THashInsert)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(100000);
BENCHMARK(StdMapInsert)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(100000);
BENCHMARK(THashLookup)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(100000);
BENCHMARK(StdMapLookup)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(100000);
BENCHMARK(THashRemove)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(100000);
BENCHMARK(StdMapRemove)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(100000);

} // namespace

BENCH_MAIN_PAIRS({"THashInsert", "StdMapInsert"}, {"THashLookup", "StdMapLookup"},
                 {"THashRemove", "StdMapRemove"})
