// CRC-32 throughput against zlib's crc32 on the same buffers, from small archive streams to large ones,
// on the road this processor takes and on the portable one.
#include "base/rtl/cpu.h"
#include "base/rtl/crc.h"
#include "bench/benchpair.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

namespace {

// Filled once, on the first call, then shared by every benchmark here. Its 4 MiB equal the largest
// registered size, so raising that range means enlarging this too.
const std::vector<u8> &Buffer() {
    static std::vector<u8> buffer = [] {
        std::vector<u8> b(4 << 20);
        u32 seed = 1;
        for (u8 &byte : b) {
            // The fixed seed gives the same bytes on every run; bits 16 to 23 are taken because
            // this generator's low bits repeat quickly.
            seed = seed * 1103515245 + 12345;
            byte = (u8)(seed >> 16);
        }
        return b;
    }();
    return buffer;
}

void BM_CrcCompute(benchmark::State &state) {
    const u32 bytes = (u32)state.range(0);
    const u8 *data = Buffer().data();
    u32 crc = 0;
    for (auto _ : state) {
        // Each result seeds the next call, so no iteration can be dropped or moved out of the
        // loop.
        crc = CrcCompute(crc, data, bytes);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}

void BM_CrcComputePortable(benchmark::State &state) {
    CpuForcePortable(true);
    BM_CrcCompute(state);
    // Undone here so that later benchmarks don't inherit the portable road.
    CpuForcePortable(false);
}

void BM_ZlibCrc32(benchmark::State &state) {
    const u32 bytes = (u32)state.range(0);
    const u8 *data = Buffer().data();
    uLong crc = 0;
    for (auto _ : state) {
        crc = crc32(crc, data, bytes);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * bytes);
}

// Six sizes: 4, 16, 64 and 256 KiB, then 1 and 4 MiB.
BENCHMARK(BM_CrcCompute)->RangeMultiplier(4)->Range(4 << 10, 4 << 20);
BENCHMARK(BM_CrcComputePortable)->RangeMultiplier(4)->Range(4 << 10, 4 << 20);
BENCHMARK(BM_ZlibCrc32)->RangeMultiplier(4)->Range(4 << 10, 4 << 20);

} // namespace

BENCH_MAIN_PAIRS({"BM_CrcCompute", "BM_ZlibCrc32"}, {"BM_CrcComputePortable", "BM_ZlibCrc32"})
