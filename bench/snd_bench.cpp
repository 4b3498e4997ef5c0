// The sound system's voice manager on the mute device over 256 looping 3-D sounds in 16 categories that allow
// 8 voices each, with the listener still or swinging between two points (every pass then moving half the
// sounds between voices and waiting), beside std::sort of the same (category, squared distance) keys: the
// sort is the floor of the manager's pass.
#include "base/os/exe/exetime.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndsound.h"
#include "engine/sound/sndutility.h"
#include "tests/engine/sound/sndfake.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr u32 SOUNDS = 256, CATEGORIES = 16, CATEGORY_VOICES = 8;

struct Scene {
    std::vector<HSound> handles;
    std::vector<std::pair<u32, float>> keys;

    Scene() {
        ExeTimeTestClockSet(0x10000000);
        SndFakeCacheRegister();
        SndSetDevicePreference(SND_DEVICE_MUTE);
        SndInitialize(1);
        std::mt19937 random(31);
        for (u32 i = 0; i < SOUNDS; ++i) {
            SndPlayInfo info;
            info.flags = SND_FLAG_LOOPING | SND_FLAG_3D | SND_FLAG_CATEGORY;
            info.category = 0x30000000 + i % CATEGORIES;
            CSndCategory *category = SndGetCategory(info.category);
            category->m_minSounds = category->m_maxSounds = category->m_limit = CATEGORY_VOICES;
            info.position = {(float)(random() % 20000), (float)(random() % 20000), 0};
            handles.push_back(SndPlayFile(u"amb", info));
            keys.push_back(
                {info.category, info.position.x * info.position.x + info.position.y * info.position.y});
        }
    }
    ~Scene() {
        SndShutdown();
        for (HSound handle : handles) HandleClose(handle);
        SndFakeCacheUnregister();
        ExeTimeTestClockClear();
    }
};

// Argument 1: the listener swings, half the sounds change between a voice and waiting each pass; 0: it
// stays, and the pass only tests the ranges, sorts and admits.
void SndUpdateVoicesBench(benchmark::State &state) {
    Scene scene;
    u32 pass = 0;
    const bool swing = state.range(0) != 0;
    for (auto _ : state) {
        const float x = swing && (pass++ & 1) ? 20000.0f : 0.0f;
        SndSetListener({x, x, 0}, {0, 1, 0});
        SndUpdateVoices();
    }
    state.SetItemsProcessed(state.iterations() * SOUNDS);
}
BENCHMARK(SndUpdateVoicesBench)->Arg(0)->Arg(1);

void StdSortOfTheKeys(benchmark::State &state) {
    Scene scene;
    std::vector<std::pair<u32, float>> keys;
    for (auto _ : state) {
        keys = scene.keys;
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * SOUNDS);
}
BENCHMARK(StdSortOfTheKeys);

} // namespace

BENCHMARK_MAIN();
