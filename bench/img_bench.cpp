// Image conversion, mip building, the inverse palette and ATEX texture files. Conversions report pixels per
// second (shown as items/s: MPix/s in millions) beside a plain memcpy of the same bytes in the same run.
// ATEX coding reports MB/s of DXT data and the file size over the DXT size ("ratio") beside zlib's deflate
// at level 9 of the same data (the two reach different sizes: compare the speeds with their ratios); the
// expansion of a one-level 2048 x 2048 DXT5 file reports its worst step.
#include "base/core/heap.h"
#include "bench/benchpair.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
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

// A texture-like DXT5 level: smooth colour, an alpha ramp, fully transparent and solid areas, some noise.
std::vector<u8> TextureDxt5(ImgDims dims) {
    std::vector<u32> argb((size_t)dims.cx * dims.cy);
    std::mt19937 random(9);
    for (u32 y = 0; y < dims.cy; ++y) {
        for (u32 x = 0; x < dims.cx; ++x) {
            u32 a = y < dims.cy / 4 ? 0 : y < dims.cy / 2 ? 255 : (x * 255 / dims.cx);
            u32 r = (x * 7 + y) & 255, g = (y * 3) & 255, b = x < dims.cx / 3 ? 40 : (x ^ y) & 255;
            if (x > dims.cx * 3 / 4) r = g = b = 128; // a solid area
            if (random() % 16 == 0) b = random() & 255;
            argb[(size_t)y * dims.cx + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    std::vector<u8> dxt(ImgFmtCalcLevelSize(GR_FORMAT_DXT5, dims, 0));
    void *dest = dxt.data();
    const void *source = argb.data();
    ImgBlt(&dest, nullptr, GR_FORMAT_DXT5, nullptr, &source, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0,
           nullptr);
    return dxt;
}

constexpr ImgDims ATEX_DIMS = {1024, 1024};

void BM_AtexEncode(benchmark::State &state) {
    std::vector<u8> dxt = TextureDxt5(ATEX_DIMS);
    void *levels[1] = {dxt.data()};
    TArray<u8> file;
    for (auto _ : state) {
        ImgAtexWrite(levels, nullptr, GR_FORMAT_DXT5, ATEX_DIMS, 1, &file);
        benchmark::ClobberMemory();
    }
    state.counters["ratio"] = (double)file.Count() / (double)dxt.size();
    state.SetBytesProcessed(state.iterations() * (i64)dxt.size());
}

void BM_AtexDecode(benchmark::State &state) {
    std::vector<u8> dxt = TextureDxt5(ATEX_DIMS), back(dxt.size());
    void *levels[1] = {dxt.data()}, *out[1] = {back.data()};
    TArray<u8> file;
    ImgAtexWrite(levels, nullptr, GR_FORMAT_DXT5, ATEX_DIMS, 1, &file);
    for (auto _ : state) {
        ImgAtexRead(file.Ptr(), file.Count(), GR_FORMAT_DXT5, ATEX_DIMS, 1, out, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["ratio"] = (double)file.Count() / (double)dxt.size();
    state.SetBytesProcessed(state.iterations() * (i64)dxt.size());
}

void BM_ZlibDeflate9(benchmark::State &state) {
    std::vector<u8> dxt = TextureDxt5(ATEX_DIMS), out(compressBound(dxt.size()));
    uLongf bytes = 0;
    for (auto _ : state) {
        bytes = out.size();
        compress2(out.data(), &bytes, dxt.data(), dxt.size(), 9);
        benchmark::ClobberMemory();
    }
    state.counters["ratio"] = (double)bytes / (double)dxt.size();
    state.SetBytesProcessed(state.iterations() * (i64)dxt.size());
}

void BM_ZlibInflate(benchmark::State &state) {
    std::vector<u8> dxt = TextureDxt5(ATEX_DIMS), packed(compressBound(dxt.size())), back(dxt.size());
    uLongf bytes = packed.size();
    compress2(packed.data(), &bytes, dxt.data(), dxt.size(), 9);
    for (auto _ : state) {
        uLongf size = back.size();
        uncompress(back.data(), &size, packed.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["ratio"] = (double)bytes / (double)dxt.size();
    state.SetBytesProcessed(state.iterations() * (i64)dxt.size());
}

// The expansion of a one-level 2048 x 2048 DXT5 file, driven one step per call as the download does; the
// longest step is what a frame may have to wait for.
void AtexExpandWorstStep(benchmark::State &state) {
    const ImgDims dims = {2048, 2048};
    std::vector<u8> dxt = TextureDxt5(dims);
    void *levels[1] = {dxt.data()};
    TArray<u8> one, full;
    ImgAtexWrite(levels, nullptr, GR_FORMAT_DXT5, dims, 1, &one);
    double worst = 0, total = 0;
    u32 steps = 0;
    for (auto _ : state) {
        ImgAtexExpandState *expand = nullptr;
        steps = 0;
        do {
            auto start = std::chrono::steady_clock::now();
            ImgAtexExpand(one.Count(), one.Ptr(), &full, &expand);
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worst = ms > worst ? ms : worst;
            total += ms;
            ++steps;
        } while (expand);
    }
    state.counters["worst_step_ms"] = worst;
    state.counters["steps"] = steps;
    state.counters["mean_step_ms"] = total / ((double)steps * (double)state.iterations());
}

} // namespace

BENCHMARK(BM_AtexEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtexDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(AtexExpandWorstStep)->Unit(benchmark::kMillisecond)->Iterations(1);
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

BENCH_MAIN_PAIRS({"BM_AtexEncode", "BM_ZlibDeflate9"}, {"BM_AtexDecode", "BM_ZlibInflate"})
