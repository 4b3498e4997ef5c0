// The skill icon texture cache: trimming 150 cached icons, 60 of them held, to the 100 the cache keeps.
#include "bench/uibenchhost.h"
#include "game/ui/game/controls/gmctltexcache.h"

#include <benchmark/benchmark.h>

namespace {

// The graphics core on a hidden software device, for the icon textures.
struct IconWorld {
    IconWorld() {
        m_host.CreateContext();
        m_host.Start(64, 64);
    }
    static IconWorld &Get() {
        static IconWorld world;
        return world;
    }
    UiBenchHost m_host;
};

constexpr u32 kIcons = 150, kHeld = 60, kFirstIcon = 500000;

void BM_SkillIconCacheTrim150(benchmark::State &state) {
    IconWorld::Get();
    for (auto _ : state) {
        state.PauseTiming();
        auto *cache = NEW(GmCtlTextureCache)();
        for (u32 i = 0; i < kIcons; ++i) {
            HGrTexture texture = nullptr;
            cache->AddRef(kFirstIcon + i, &texture);
            HandleClose(texture);
            if (i >= kHeld) cache->Release(kFirstIcon + i);
        }
        state.ResumeTiming();
        cache->Trim(100);
        state.PauseTiming();
        benchmark::DoNotOptimize(cache->GetCount());
        for (u32 i = 0; i < kHeld; ++i) cache->Release(kFirstIcon + i);
        delete cache;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SkillIconCacheTrim150);

} // namespace

BENCHMARK_MAIN();
