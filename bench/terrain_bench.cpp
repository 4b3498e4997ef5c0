// The terrain's codecs and its work loop. Height decode in megabytes of decoded heights a second, beside
// zlib inflating the same heights as raw floats; the shadow mask codec on a chunk's 9,248-byte mask beside a
// memcpy of it; and the work loop's units a microsecond (Build, Predecimate, Decimate and Texture steps of a
// whole window, the geometry and texture bodies empty), to calibrate the budgets of 3,000 and 5,000 units.
#include "engine/map/terrain/trncodecheight.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"
#include "tools/mapgen/mapgenterrain.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>
#include <zlib.h>

namespace {

// A hills terrain of 8 x 8 chunks.
MapGenTerrain Hills() {
    MapGenTerrain terrain;
    MapGenTerrainInit(8, 8, &terrain);
    const f32 rect[4] = {0, 0, 8 * 3072, 8 * 3072};
    std::string error;
    MapGenTerrainRecipe({"recipe", "hills", "height", "800", "seed", "7"}, rect, &terrain, &error);
    return terrain;
}

void HeightDecode(benchmark::State &state) {
    const MapGenTerrain terrain = Hills();
    MapGenBytes stream;
    std::string error;
    MapGenHeightEncode(terrain.dimsX, terrain.dimsY, terrain.heights, false, &stream, &error);
    TArray<u8> out(1 << 20);
    for (auto _ : state) {
        out.Truncate(0);
        const u8 *cursor = stream.data();
        benchmark::DoNotOptimize(
            TrnHeightDecode({terrain.dimsX, terrain.dimsY}, &cursor, stream.data() + stream.size(), &out));
    }
    state.SetBytesProcessed(state.iterations() * (i64)terrain.heights.size() * 4);
    state.counters["stream_bytes"] = (f64)stream.size();
}
BENCHMARK(HeightDecode);

void HeightZlibInflate(benchmark::State &state) {
    const MapGenTerrain terrain = Hills();
    std::vector<f32> floats(terrain.heights.begin(), terrain.heights.end());
    const uLong raw = (uLong)(floats.size() * 4);
    uLongf packedBytes = compressBound(raw);
    std::vector<u8> packed(packedBytes);
    compress2(packed.data(), &packedBytes, (const Bytef *)floats.data(), raw, 9);
    std::vector<u8> out(raw);
    for (auto _ : state) {
        uLongf outBytes = raw;
        benchmark::DoNotOptimize(uncompress(out.data(), &outBytes, packed.data(), packedBytes));
    }
    state.SetBytesProcessed(state.iterations() * (i64)raw);
    state.counters["stream_bytes"] = (f64)packedBytes;
}
BENCHMARK(HeightZlibInflate);

// A mask of runs like a hillside's shadow: rows of a few long runs.
std::vector<u8> ShadowMask() {
    std::vector<u8> mask(TRN_SHADOW_MASK_BYTES, 0);
    std::mt19937 random(4);
    for (u32 row = 0; row < TRN_SHADOW_ROWS; ++row) {
        u32 at = random() % 60;
        while (at < TRN_SHADOW_ROW_BITS) {
            const u32 length = 8 + random() % 60;
            for (u32 bit = at; bit < at + length && bit < TRN_SHADOW_ROW_BITS; ++bit)
                mask[row * TRN_SHADOW_ROW_PITCH + bit / 8] |= (u8)(0x80 >> bit % 8);
            at += length + 8 + random() % 90;
        }
    }
    return mask;
}

void ShadowEncode(benchmark::State &state) {
    const std::vector<u8> mask = ShadowMask();
    std::vector<u8> out(TRN_SHADOW_MASK_BYTES * 2);
    u32 bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(TrnShadowEncode(mask.data(), TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_PITCH,
                                                 TRN_SHADOW_ROWS, out.data(), (u32)out.size(), &bytes));
    state.SetBytesProcessed(state.iterations() * (i64)mask.size());
    state.counters["compressed_bytes"] = bytes;
}
BENCHMARK(ShadowEncode);

void ShadowDecode(benchmark::State &state) {
    const std::vector<u8> mask = ShadowMask();
    std::vector<u8> compressed(TRN_SHADOW_MASK_BYTES * 2), out(TRN_SHADOW_MASK_BYTES);
    u32 bytes = 0;
    TrnShadowEncode(mask.data(), TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_PITCH, TRN_SHADOW_ROWS,
                    compressed.data(), (u32)compressed.size(), &bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(TrnShadowDecode(compressed.data(), bytes, out.data(), TRN_SHADOW_ROW_BITS,
                                                 TRN_SHADOW_ROW_PITCH, TRN_SHADOW_ROWS));
    state.SetBytesProcessed(state.iterations() * (i64)mask.size());
}
BENCHMARK(ShadowDecode);

void ShadowMemcpy(benchmark::State &state) {
    const std::vector<u8> mask = ShadowMask();
    std::vector<u8> out(TRN_SHADOW_MASK_BYTES);
    for (auto _ : state) {
        memcpy(out.data(), mask.data(), mask.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (i64)mask.size());
}
BENCHMARK(ShadowMemcpy);

// The window of a fresh terrain built under an unlimited budget: units spent per microsecond.
void WorkLoopUnits(benchmark::State &state) {
    i64 units = 0;
    f64 seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrnTerrain *terrain = TrnCreateDefault({0, 0, 24 * 3072, 24 * 3072}, 0);
        TerrainUpdate(terrain, {12 * 3072 + 100, 12 * 3072 - 100, -500}, {0, 0, 0}, 0);
        const u32 tasks = terrain->queue.total;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // One loop at a time, so the allowance spent is known.
        while (terrain->queue.total) {
            TrnWorkLoop(terrain, 1000);
            units += 1000000;
        }
        seconds += std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        state.counters["tasks"] = tasks;
        TrnTerrainDestroy(terrain);
        state.ResumeTiming();
    }
    state.counters["units_per_us"] = seconds > 0 ? (f64)units / (seconds * 1e6) : 0;
}
BENCHMARK(WorkLoopUnits)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
