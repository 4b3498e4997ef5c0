// The compass's per-frame and per-strip work: the stroke mesh rebuilt from 100, 1000 and 2000 knots beside a
// plain copy of the same vertex bytes; a 32-texel strip of the minimap filled from a world-map chunk that is
// decoded first (the kit's ATEX-packed 512 x 512 DXT1 picture), and the strip's block copies alone, beside
// memcpy of the same blocks.
#include "bench/benchdevice.h"
#include "engine/gr/grimage.h"
#include "game/ui/game/compass/compasscanvas.h"
#include "game/ui/game/compass/compassmapfill.h"
#include "tools/mapgen/mapgenatlas.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr u32 kVertexBytes = 24;

struct CanvasWorld {
    CanvasWorld() {
        BenchDeviceRegister();
        device = BenchDeviceCreate(64, 64);
    }
    HGrDevice device = nullptr;
};
CanvasWorld &World() {
    static CanvasWorld s_world;
    return s_world;
}

// A canvas holding one received stroke of n knots on a slow spiral inside the disc.
std::unique_ptr<CompassCanvas> CanvasWithKnots(u32 n) {
    World();
    auto canvas = std::make_unique<CompassCanvas>(0, FrameRect{0, 20, 200, 220}, nullptr);
    std::vector<i32> knots;
    for (u32 i = 0; i < n; ++i) {
        const float a = (float)i * 0.05f, r = 5 + 40 * (float)i / (float)n;
        knots.push_back((i32)(r * std::cos(a)));
        knots.push_back((i32)(r * std::sin(a)));
    }
    canvas->AddReceivedKnots(1, 1, n, knots.data());
    return canvas;
}

void BM_StrokeMesh(benchmark::State &state) {
    auto canvas = CanvasWithKnots((u32)state.range(0));
    const CompassView view{0, 0, 0, 1};
    for (auto _ : state) canvas->Update(view, 0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["vertices"] = canvas->VertexCount();
}
BENCHMARK(BM_StrokeMesh)->Arg(100)->Arg(1000)->Arg(2000);

void BM_StrokeMeshMemcpy(benchmark::State &state) {
    auto canvas = CanvasWithKnots((u32)state.range(0));
    canvas->Update(CompassView{0, 0, 0, 1}, 0);
    const u32 vertices = canvas->VertexCount();
    std::vector<u8> from(vertices * kVertexBytes, 1), to(from.size());
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrokeMeshMemcpy)->Arg(100)->Arg(1000)->Arg(2000);

struct ChunkFile {
    std::vector<u8> file = MapAtlasChunkFile(1, 1, 1);
    std::vector<u8> bits;
    ImgDims dims{};
    // Decodes the chunk (as a cache miss does) and hands its DXT1 blocks over.
    static CompassDxtImage Decode(void *context, u32, u32) {
        ChunkFile *c = (ChunkFile *)context;
        void **levels = nullptr;
        u32 format = 0, levelCount = 0;
        if (!GrImageDecode((u32)c->file.size(), c->file.data(), &levels, nullptr, &format, &c->dims,
                           &levelCount))
            return {nullptr, 0, 0};
        c->bits.assign((const u8 *)levels[0], (const u8 *)levels[0] + c->dims.cx * c->dims.cy / 2);
        GrImageFree(levels);
        return {c->bits.data(), c->dims.cx, c->dims.cy};
    }
    static CompassDxtImage Cached(void *context, u32, u32) {
        ChunkFile *c = (ChunkFile *)context;
        return {c->bits.data(), c->dims.cx, c->dims.cy};
    }
};

const u8 kFill[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// A strip one step wide and the window high, inside chunk (1, 1) of world 1.
constexpr CompassTexRect kStrip{96, 0, 128, 128};

void BM_StripFillWithDecode(benchmark::State &state) {
    ChunkFile chunk;
    std::vector<u8> window(COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 2);
    for (auto _ : state) {
        CompassMapFillChunks(window.data(), COMPASS_MAP_SIZE, kStrip, 512, 512, {&chunk, ChunkFile::Decode},
                             {kFill, 1, 1});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (kStrip.x1 - kStrip.x0) * (kStrip.y1 - kStrip.y0) / 2);
}
BENCHMARK(BM_StripFillWithDecode);

void BM_StripFillCopies(benchmark::State &state) {
    ChunkFile chunk;
    ChunkFile::Decode(&chunk, 0, 0);
    std::vector<u8> window(COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 2);
    for (auto _ : state) {
        CompassMapFillChunks(window.data(), COMPASS_MAP_SIZE, kStrip, 512, 512, {&chunk, ChunkFile::Cached},
                             {kFill, 1, 1});
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (kStrip.x1 - kStrip.x0) * (kStrip.y1 - kStrip.y0) / 2);
}
BENCHMARK(BM_StripFillCopies);

void BM_StripMemcpy(benchmark::State &state) {
    const size_t rowBytes = (kStrip.x1 - kStrip.x0) / 4 * 8, rows = (kStrip.y1 - kStrip.y0) / 4;
    std::vector<u8> from(512 * 512 / 2, 3), to(COMPASS_MAP_SIZE * COMPASS_MAP_SIZE / 2);
    for (auto _ : state) {
        for (size_t r = 0; r < rows; ++r) memcpy(to.data() + r * 256, from.data() + r * 1024, rowBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * rowBytes * rows);
}
BENCHMARK(BM_StripMemcpy);

} // namespace

BENCHMARK_MAIN();
