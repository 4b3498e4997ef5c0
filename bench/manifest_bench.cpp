// Decoding a manifest's file-id list (the deltas of one phase buffer) in MB/s of list bytes, beside memcpy
// of the same buffer: lists of byte deltas (the common case of packed archive files), of word escapes and of
// long escapes.
#include "base/rtl/array.h"
#include "game/mission/cli/mscliapi.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A list of count ids whose deltas take the escape: 0 byte deltas, 1 word escapes, 2 long escapes.
std::vector<u8> List(u32 count, int kind) {
    std::vector<u8> b = {(u8)count, (u8)(count >> 8), 1, 0, 0, 0};
    u32 seed = 7;
    for (u32 i = 1; i < count; ++i) {
        seed = seed * 1103515245 + 12345;
        if (kind == 0) {
            b.push_back((u8)((seed >> 16) % 254));
        } else if (kind == 1) {
            u16 v = (u16)(seed >> 16);
            b.push_back(254);
            b.push_back((u8)v);
            b.push_back((u8)(v >> 8));
        } else {
            u32 v = seed >> 4;
            b.push_back(255);
            for (int k = 0; k < 4; ++k) b.push_back((u8)(v >> (8 * k)));
        }
    }
    return b;
}

void BM_ManifestDecode(benchmark::State &state) {
    std::vector<u8> list = List(60000, (int)state.range(0));
    TArray<u32> ids;
    for (auto _ : state) {
        MissionCliManifestDecode((u32)list.size(), list.data(), &ids);
        benchmark::DoNotOptimize(ids.Ptr());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)list.size());
}

void BM_Memcpy(benchmark::State &state) {
    std::vector<u8> list = List(60000, (int)state.range(0));
    std::vector<u8> copy(list.size());
    for (auto _ : state) {
        memcpy(copy.data(), list.data(), list.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)list.size());
}

} // namespace

BENCHMARK(BM_ManifestDecode)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_MAIN();
