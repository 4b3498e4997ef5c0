// The environment's per-frame evaluation over 200 local records: EnvUpdate, which visits only the partition
// cells under the focus point, beside a linear walk that weighs every record at the focus.
#include "bench/benchpair.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envimport.h"
#include "tools/mapgen/mapgenenv.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr f32 MAP_RECT[4] = {-18432, -18432, 18432, 18432};

// 200 circles of radius 600 to 2400 strewn over the map, each with a haze of its own.
Environment *Strewn() {
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    std::mt19937 random(11);
    std::uniform_int_distribution<i32> place(-18000, 18000), radius(600, 2400);
    for (u32 i = 0; i < 200; ++i) {
        e.tables[2].push_back(MapGenEnvHazeRow((u8)i, 0x80, 0x80, 2000, 10000 + 10 * i, -1000, -1000));
        MapGenEnvironment::Local local;
        local.set = {0, 0, (u16)(2 + i), 0, 0, 0, 0, 0};
        local.x = place(random), local.y = place(random);
        local.outer = (u32)radius(random);
        local.inner = local.outer / 2;
        e.locals.push_back(local);
    }
    const MapGenBytes payload = MapGenEnvironmentPayload(e);
    return EnvLoad(MAP_RECT, (u32)payload.size(), payload.data(), nullptr, nullptr, nullptr);
}

std::vector<MathVec3> Foci() {
    std::mt19937 random(5);
    std::uniform_real_distribution<f32> place(-18000, 18000);
    std::vector<MathVec3> foci(256);
    for (MathVec3 &focus : foci) focus = {place(random), place(random), 0};
    return foci;
}

void EnvUpdatePartition(benchmark::State &state) {
    Environment *environment = Strewn();
    const std::vector<MathVec3> foci = Foci();
    u32 i = 0;
    for (auto _ : state) {
        EnvUpdate(environment, nullptr, 1.0f / 60, foci[i++ & 255], {0, 1, 0});
        benchmark::DoNotOptimize(environment->current.haze.end);
    }
    EnvDestroy(environment);
}

// What the partition saves: every record weighed at the focus, the sums as the evaluation forms them.
void EnvUpdateLinearWalk(benchmark::State &state) {
    Environment *environment = Strewn();
    const std::vector<MathVec3> foci = Foci();
    u32 i = 0;
    for (auto _ : state) {
        const MathVec3 &focus = foci[i++ & 255];
        f32 total = 0, end = 0;
        for (u32 r = 0; r < environment->envArray.Count(); ++r) {
            f32 w;
            if (!EnvRecordWeight({focus.x, focus.y}, *environment->envArray[r], &w)) continue;
            total += w;
            end += w * environment->envArray[r]->data.haze.end;
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(end);
    }
    EnvDestroy(environment);
}

BENCHMARK(EnvUpdatePartition);
BENCHMARK(EnvUpdateLinearWalk);

} // namespace

BENCH_MAIN_PAIRS({"EnvUpdatePartition", "EnvUpdateLinearWalk"})
