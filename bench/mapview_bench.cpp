// The world map view's work off the device: the chunk cache's first load of a 5 x 4 window (each chunk's
// file decoded as the view decodes it, an ATEX-packed 512 x 512 DXT1 picture of the kit's atlas, and its fog
// mesh) and one later chunk a tick, beside a plain copy of the DXT1 bytes; a fog update around the player;
// the contested world's frontier rebuild beside sampling its field alone on the same raster.
#include "engine/gr/grimage.h"
#include "game/ui/game/map/gmmapfog.h"
#include "game/ui/game/map/gmmapfrontier.h"
#include "game/ui/game/map/gmmapview.h"
#include "tools/mapgen/mapgenatlas.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kChunkBytes = 512 * 512 / 2; // DXT1: 8 bytes a 4 x 4 block

struct Explored {
    std::vector<u32> words = std::vector<u32>(64 / 32 * 64, 0x0F0F0F0Fu);
    GmMapExplored View() const { return {64, 64, words.data(), (u32)words.size()}; }
};

struct BenchSource {
    std::vector<u8> file = MapAtlasChunkFile(1, 1, 1);
    std::vector<GmMapFogVertex> vertices = std::vector<GmMapFogVertex>(GM_MAP_FOG_VERTICES);
    std::vector<u16> indices = std::vector<u16>(GM_MAP_FOG_INDICES);
    Explored explored;
    static void *Open(void *c, u32, u32) { return &((BenchSource *)c)->file; }
    static bool Ready(void *, void *) { return true; }
    static u32 Load(void *c, void *, u32 x, u32 y, bool, void **model) {
        BenchSource *s = (BenchSource *)c;
        void **levels = nullptr;
        u32 format = 0, levelCount = 0;
        ImgDims dims{};
        if (!GrImageDecode((u32)s->file.size(), s->file.data(), &levels, nullptr, &format, &dims,
                           &levelCount))
            return GM_MAP_CHUNK_LOAD_NOT_DECODED;
        benchmark::DoNotOptimize(levels[0]);
        GrImageFree(levels);
        GmMapChunkFogMeshBuild(x, y, s->explored.View(), s->vertices.data(), s->indices.data());
        *model = s;
        return GM_MAP_CHUNK_LOAD_MODEL;
    }
    static void Close(void *, void *) {}
    static void Release(void *, void *) {}
    GmMapChunkSource Procs() { return {this, Open, Ready, Load, Close, Release}; }
};

void BM_ChunkFirstLoad(benchmark::State &state) {
    BenchSource source;
    for (auto _ : state) {
        GmMapChunkCache cache{};
        GmMapChunkCacheCreate(&cache, source.Procs(), 16, 12);
        GmMapChunkCacheTick(&cache, 0, {0, 0, 5, 4});
        GmMapChunkCacheDestroy(&cache);
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_ChunkFirstLoad);

void BM_ChunkTick(benchmark::State &state) {
    BenchSource source;
    GmMapChunkCache cache{};
    GmMapChunkCacheCreate(&cache, source.Procs(), 16, 12);
    GmMapChunkCacheTick(&cache, 0, {0, 0, 5, 4});
    i32 x = 0;
    for (auto _ : state) {
        // One new column of four chunks comes into view every fourth tick; each tick decodes at most one.
        x = (x + 1) % 11;
        GmMapChunkCacheTick(&cache, 0.016f, {x, 0, 5, 4});
    }
    GmMapChunkCacheDestroy(&cache);
}
BENCHMARK(BM_ChunkTick);

void BM_CopyDxt1(benchmark::State &state) {
    std::vector<u8> from(kChunkBytes, 0x5A), to(kChunkBytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), kChunkBytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * (i64)kChunkBytes);
}
BENCHMARK(BM_CopyDxt1);

void BM_FogUpdate(benchmark::State &state) {
    Explored explored;
    std::vector<u8> blocks(256 * 256);
    TArray<GmMapFogPatch> patches;
    for (auto _ : state) {
        // A move of the player at (700, 900) map pixels: 5000 world units each way.
        GmMapFogUpdateRects r =
            GmMapFogUpdateRectsOf(700 - 52.083332f, 900 - 52.083332f, 700 + 52.083332f, 900 + 52.083332f);
        GmMapFogPlanPatches(r.texelLeft, r.texelTop, r.texelRight, r.texelBottom, 256, 1, 2, &patches);
        for (u32 i = 0; i < patches.Count(); ++i)
            GmMapFogFillPatch(explored.View(), patches[i], blocks.data());
        benchmark::DoNotOptimize(blocks.data());
    }
}
BENCHMARK(BM_FogUpdate);

void BM_FrontierRebuild(benchmark::State &state) {
    GmMapFrontier *frontier = GmMapFrontierCreate();
    GmMapFrontierSetUp(frontier, 2);
    for (auto _ : state) {
        GmMapFrontierGetLine(frontier, 0)->dirty = 1;
        benchmark::DoNotOptimize(GmMapFrontierGetLine(frontier, 0)->ribbon->indices.Count());
    }
    GmMapFrontierDestroy(frontier);
}
BENCHMARK(BM_FrontierRebuild)->Unit(benchmark::kMillisecond);

void BM_FrontierSampleField(benchmark::State &state) {
    GmMapFrontier *frontier = GmMapFrontierCreate();
    GmMapFrontierSetUp(frontier, 2);
    u32 nx, ny;
    GmMapFrontierBounds b = GmMapFrontierRasterBounds(frontier, &nx, &ny);
    for (auto _ : state) {
        float sum = 0;
        for (u32 j = 1; j <= ny; ++j)
            for (u32 i = 1; i <= nx; ++i)
                sum += GmMapFrontierSampleAt(frontier, 0, b.minX + i * frontier->cellSize,
                                             b.minY + j * frontier->cellSize)
                           .value;
        benchmark::DoNotOptimize(sum);
    }
    GmMapFrontierDestroy(frontier);
}
BENCHMARK(BM_FrontierSampleField)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
