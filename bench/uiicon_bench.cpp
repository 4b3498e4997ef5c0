// The item icon cache on a Zipf-distributed stream of 1,000 item ids, beside a std::unordered_map plus
// std::list LRU of the same capacity (both print their hit rate), and a skill icon drawn with its overlays
// into an image list, each draw with the texture update of a frame that carries out the changes it queued.
#include "base/rtl/handle.h"
#include "bench/uibenchhost.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grhooks.h"
#include "game/seam/cpsseam.h"
#include "game/ui/uiicon.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <list>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr u32 ITEM_IDS = 1000;
constexpr u32 STREAM = 1 << 16;

// Item ids 1..1000 with probability proportional to 1 / rank, from a fixed seed.
const std::vector<u32> &ZipfStream() {
    static const std::vector<u32> s_stream = [] {
        std::vector<double> weights(ITEM_IDS);
        for (u32 i = 0; i < ITEM_IDS; ++i) weights[i] = 1.0 / (i + 1);
        std::discrete_distribution<u32> pick(weights.begin(), weights.end());
        std::mt19937 random(12345);
        std::vector<u32> stream(STREAM);
        for (u32 &id : stream) id = pick(random) + 1;
        return stream;
    }();
    return s_stream;
}

UiBenchHost *s_host;
HGrTexture s_icon;
u32 s_loads;

HGrTexture SharedIcon(u32) {
    ++s_loads;
    return (HGrTexture)HandleDuplicate(s_icon);
}

void Start() {
    if (s_host) return;
    s_host = new UiBenchHost;
    s_host->CreateContext();
    s_host->Start(256, 256);
    s_icon = GrTextureCreateSolidColor(0xFF406080);
    static GameCompositeProcs s_procs = g_gameCompositeSeam.Defaults();
    s_procs.compositeGetItemIcon = SharedIcon;
    g_gameCompositeSeam.Register(&s_procs);
    UiIconStartup();
    UiIconInitOverlays();
}

void BM_UiIconCacheLookup(benchmark::State &state) {
    Start();
    const std::vector<u32> &stream = ZipfStream();
    UiIconCache &cache = *UiIconGetCache(0);
    cache.Clear();
    s_loads = 0;
    u64 lookups = 0;
    size_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.Lookup(stream[at]));
        at = (at + 1) % stream.size();
        ++lookups;
    }
    state.counters["hit_rate"] = lookups ? 1.0 - (double)s_loads / (double)lookups : 0;
    cache.Clear();
}
BENCHMARK(BM_UiIconCacheLookup);

// The yardstick: the usual LRU of the standard library, with the same capacity and the same load.
void BM_StdLruLookup(benchmark::State &state) {
    Start();
    const std::vector<u32> &stream = ZipfStream();
    struct Entry {
        HGrTexture texture;
        std::list<u32>::iterator use;
    };
    std::unordered_map<u32, Entry> map;
    std::list<u32> order; // least recent first
    s_loads = 0;
    u64 lookups = 0;
    size_t at = 0;
    for (auto _ : state) {
        const u32 key = stream[at];
        at = (at + 1) % stream.size();
        ++lookups;
        auto it = map.find(key);
        if (it == map.end()) {
            if (map.size() == UI_ICON_ITEM_CACHE) {
                auto oldest = map.find(order.front());
                HandleClose(oldest->second.texture);
                map.erase(oldest);
                order.pop_front();
            }
            order.push_back(key);
            it = map.emplace(key, Entry{SharedIcon(key), std::prev(order.end())}).first;
        } else {
            order.splice(order.end(), order, it->second.use);
        }
        benchmark::DoNotOptimize(it->second.texture);
    }
    state.counters["hit_rate"] = lookups ? 1.0 - (double)s_loads / (double)lookups : 0;
    for (auto &[key, entry] : map) HandleClose(entry.texture);
}
BENCHMARK(BM_StdLruLookup);

void BM_UiIconDrawSkill(benchmark::State &state) {
    Start();
    HFrameImageList list = UiIconCreateImageList(1, 1);
    const u32 flags = (u32)state.range(0);
    // A draw queues changes of the image list's texture that the texture update at the end of a frame
    // carries out: each draw is followed by one, unthrottled, so that a draw's whole work is measured and
    // none piles up.
    GrTextureSetThrottle(0);
    for (auto _ : state) {
        UiIconDrawSkill(list, 0, 1, flags);
        g_grTextureSeam.Get()->frameUpdate();
    }
    GrTextureSetThrottle(1);
    HandleClose(list);
}
BENCHMARK(BM_UiIconDrawSkill)->Arg(0)->Arg(UI_ICON_DRAW_MARK_A)->Arg(UI_ICON_DRAW_GREYED);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (s_host) {
        UiIconStop();
        g_gameCompositeSeam.Register(nullptr);
        HandleClose(s_icon);
        delete s_host;
    }
    return 0;
}
