// Image conversion, mip building and the inverse palette. Conversions report pixels per second (shown as
// items/s: MPix/s in millions) beside a plain memcpy of the same bytes in the same run.
#include "base/core/heap.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr ImgDims DIMS = {1024, 1024};
constexpr u64 PIXELS = (u64)DIMS.cx * DIMS.cy;

std::vector<u8> RandomBytes(u64 count, u32 seed) {
    std::mt19937 random(seed);
    std::vector<u8> bytes(count);
    for (u8 &byte : bytes) byte = (u8)random();
    return bytes;
}

std::vector<u32> RandomPalette() {
    std::mt19937 random(7);
    std::vector<u32> palette(256);
    for (u32 &entry : palette) entry = (u32)random() | 0xff000000;
    palette[0] = 0; // the transparent entry
    return palette;
}

u32 Bytes(u32 format) {
    return ImgFmtGetBitCount(format) / 8;
}

// One level of DIMS through ImgBlt; the palette is given to both sides (ignored where not paletted).
void Convert(benchmark::State &state, u32 destFormat, u32 sourceFormat, u32 flags, bool samePalette) {
    std::vector<u8> source = RandomBytes(PIXELS * Bytes(sourceFormat), 1);
    std::vector<u8> dest = RandomBytes(PIXELS * Bytes(destFormat), 2);
    if (sourceFormat == GR_FORMAT_ARGB8888) {
        // Mostly opaque pixels with some translucent ones, as textures are.
        for (u64 i = 3; i < source.size(); i += 4) source[i] = source[i] < 64 ? source[i] : 255;
    }
    std::vector<u32> palette = RandomPalette(), otherPalette = RandomPalette();
    otherPalette[1] ^= 1;
    void *destBits[1] = {dest.data()};
    const void *sourceBits[1] = {source.data()};
    u32 passes = 0;
    for (auto _ : state) {
        ImgBlt(destBits, palette.data(), destFormat, nullptr, sourceBits,
               samePalette ? palette.data() : otherPalette.data(), sourceFormat, nullptr, DIMS, 1, flags,
               &passes);
        benchmark::ClobberMemory();
    }
    state.counters["passes"] = passes;
    state.SetItemsProcessed(state.iterations() * (i64)PIXELS);
    state.SetBytesProcessed(state.iterations() * (i64)(PIXELS * Bytes(sourceFormat)));
}

// memcpy of the source bytes of a conversion with pixels of the given size.
void Memcpy(benchmark::State &state) {
    u64 bytes = PIXELS * (u64)state.range(0);
    std::vector<u8> source = RandomBytes(bytes, 1), dest(bytes);
    for (auto _ : state) {
        memcpy(dest.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (i64)PIXELS);
    state.SetBytesProcessed(state.iterations() * (i64)bytes);
}

void Argb8888ToRgb565(benchmark::State &state) {
    Convert(state, GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0, true);
}
void Rgb565ToArgb8888(benchmark::State &state) {
    Convert(state, GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0, true);
}
void Argb8888ToArgb4444(benchmark::State &state) {
    Convert(state, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0, true);
}
void Argb4444ToArgb8888(benchmark::State &state) {
    Convert(state, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0, true);
}
// Includes building the inverse palette once per call, as every blit into P 8 does.
void Argb8888ToP8(benchmark::State &state) {
    Convert(state, GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0, true);
}
void P8ToArgb8888(benchmark::State &state) {
    Convert(state, GR_FORMAT_ARGB8888, GR_FORMAT_P8, 0, true);
}
void BlendArgb8888(benchmark::State &state) {
    Convert(state, GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_BLEND, true);
}
void BlendArgb4444(benchmark::State &state) {
    Convert(state, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, GR_BLT_BLEND, true);
}
void BlendP8(benchmark::State &state) {
    Convert(state, GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND, false);
}
// Through ARGB 8888: no direct blitter.
void TwoPassRgb565ToArgb4444(benchmark::State &state) {
    Convert(state, GR_FORMAT_ARGB4444, GR_FORMAT_RGB565, 0, true);
}
void TwoPassP8OtherPalette(benchmark::State &state) {
    Convert(state, GR_FORMAT_P8, GR_FORMAT_P8, 0, false);
}

// A full chain below a 2048 x 2048 level.
void MipChain2048(benchmark::State &state) {
    u32 format = (u32)state.range(0);
    const ImgDims dims = {2048, 2048};
    void **image = ImgAlloc(format, dims, 0, nullptr);
    std::vector<u8> top = RandomBytes(ImgFmtCalcLevelSize(format, dims, 0), 3);
    memcpy(image[0], top.data(), top.size());
    u32 levels = ImgCalcLevelCount(dims);
    for (auto _ : state) {
        ImgBuildMips(image, format, dims, nullptr, 1, levels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (i64)dims.cx * dims.cy); // source texels of level 0
    FREE(image);
}

void InversePaletteBuild(benchmark::State &state) {
    std::vector<u32> palette = RandomPalette();
    for (auto _ : state) {
        u8 *inverse = ImgPalBuildInverse(palette.data());
        benchmark::DoNotOptimize(inverse);
        ImgPalFreeInverse(inverse);
    }
}

} // namespace

BENCHMARK(Memcpy)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(Argb8888ToRgb565)->Unit(benchmark::kMillisecond);
BENCHMARK(Rgb565ToArgb8888)->Unit(benchmark::kMillisecond);
BENCHMARK(Argb8888ToArgb4444)->Unit(benchmark::kMillisecond);
BENCHMARK(Argb4444ToArgb8888)->Unit(benchmark::kMillisecond);
BENCHMARK(Argb8888ToP8)->Unit(benchmark::kMillisecond);
BENCHMARK(P8ToArgb8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BlendArgb8888)->Unit(benchmark::kMillisecond);
BENCHMARK(BlendArgb4444)->Unit(benchmark::kMillisecond);
BENCHMARK(BlendP8)->Unit(benchmark::kMillisecond);
BENCHMARK(TwoPassRgb565ToArgb4444)->Unit(benchmark::kMillisecond);
BENCHMARK(TwoPassP8OtherPalette)->Unit(benchmark::kMillisecond);
BENCHMARK(MipChain2048)
    ->Arg(GR_FORMAT_ARGB8888)
    ->Arg(GR_FORMAT_RGB565)
    ->Arg(GR_FORMAT_ARGB4444)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InversePaletteBuild)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
