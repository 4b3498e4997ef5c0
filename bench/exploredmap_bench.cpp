// The explored map's run-length image decoded into its bits: 4096 x 4096 cells in strips of runs of every
// length (short runs of a few cells up to runs across a strip), in MB of bits per second, beside memset of
// the same bytes as the yardstick.
#include "game/char/cli/chcliquest.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr u32 SIDE = 4096;

// One strip of runs: lengths drawn from a fixed seed, each written as bytes of 255 and a last byte.
std::vector<u8> Image() {
    std::mt19937 random(7);
    std::vector<u8> image;
    for (u32 strip = 0; strip < SIDE / 16; ++strip) {
        std::vector<u8> runs;
        u64 cells = 0;
        while (cells < (u64)16 * SIDE) {
            u32 length = random() % 4 == 0 ? random() % 3000 : random() % 40;
            cells += length + 1;
            for (; length >= 255; length -= 255) runs.push_back(255);
            runs.push_back((u8)length);
            if (runs.size() > 60000) break;
        }
        image.push_back((u8)runs.size());
        image.push_back((u8)(runs.size() >> 8));
        image.insert(image.end(), runs.begin(), runs.end());
    }
    return image;
}

void BM_Decode(benchmark::State &state) {
    static const std::vector<u8> image = Image();
    TArray<u32> bits;
    for (auto _ : state) {
        CharMapDecode(image.data(), (u32)image.size(), SIDE, SIDE, &bits);
        benchmark::DoNotOptimize(bits.Ptr());
    }
    state.SetBytesProcessed((i64)state.iterations() * SIDE * SIDE / 8);
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Memset(benchmark::State &state) {
    std::vector<u32> bits(SIDE * SIDE / 32);
    for (auto _ : state) {
        memset(bits.data(), 0xA5, bits.size() * 4);
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetBytesProcessed((i64)state.iterations() * SIDE * SIDE / 8);
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
