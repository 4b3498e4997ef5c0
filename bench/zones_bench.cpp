// The ground cover's population and windows over mapgen's Zones payloads on a flat synthetic ground: one
// chunk's population per level, a whole-map export of a 6 x 6-chunk map (the kit's largest), the windows'
// scroll per eye step of a tile, and the atlas packing beside stb_rect_pack on the same rectangles.
#include "bench/benchpair.h"
#include "engine/map/zones/znint.h"
#include "tools/mapgen/mapgenzones.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#ifdef TN_BENCH_STB_RECT
// Static: another benchmark of the same executable compiles the packer too.
#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#endif

namespace {

constexpr f32 MAP_RECT[4] = {-9216, -9216, 9216, 9216};

// Flat ground 100 above the zones, everything admitted.
bool Tile(void *, u32, u32, u32 *flags) {
    *flags = 0;
    return true;
}
bool Height(void *, u32, u32, f32 *height) {
    *height = 0;
    return true;
}
void Normal(void *, f32, f32, MathVec3 *normal) {
    *normal = {0, 0, -1};
}
bool Lit(void *, f32, f32) {
    return true;
}
f32 Altitude(void *, f32, f32) {
    return 0;
}

// One definition with a model per level (levels 1 to 4 only when withModels, as they create instances outside
// an export), over the whole map.
ZonesData *Covered(bool withModels) {
    MapGenZones z;
    MapGenZoneDef def{1, u"all", {}};
    const f32 radii[5] = {9.5f, 19, 38, 76, 100};
    for (u32 level = 0; level < (withModels ? 5u : 1u); ++level) {
        MapGenZoneModel m;
        m.radius = radii[level];
        m.clearance = radii[level] / 2;
        m.density = 0.8f;
        m.scale = 0.25f;
        m.pattern = level % 5;
        m.variants = {{u"model" + std::u16string(1, (char16_t)('0' + level)) + u".mdl", 1, 0}};
        def.models.push_back(m);
    }
    z.defs.push_back(def);
    z.textures.push_back({0, 2});
    z.zones.push_back(
        {1, 9, MapGenZoneHeightCode(100), {{-9000, -9000}, {-9000, 9000}, {9000, 9000}, {9000, -9000}}});
    const MapGenBytes stripped = MapGenZonesPayload(z);
    TArray<u8> bloated(1 << 16);
    ZonesBloat(MAP_RECT, 0, (u32)stripped.size(), stripped.data(), &bloated);
    std::vector<wchar> names;
    for (const std::u16string &name : MapGenZonesNames(z)) {
        names.insert(names.end(), name.begin(), name.end());
        names.push_back(0);
    }
    names.push_back(0);
    ZonesData *zones = ZonesLoad(MAP_RECT, 0, bloated.Count(), bloated.Ptr(), names.data());
    zones->store.ground = {nullptr, Tile, Height, Normal, Lit, Altitude};
    return zones;
}

void BM_ZonePopulateChunk(benchmark::State &state) {
    ZonesData *zones = Covered(true);
    const u32 level = (u32)state.range(0);
    TArray<ZoneExportRecord> records(1 << 16);
    ZoneExportBegin(zones, &records, 0);
    i32 cx = 0;
    for (auto _ : state) {
        // Export mode: the placements are computed and stored without model instances.
        ZonePopulateChunk(zones, level, cx % 8, cx / 8 % 8);
        ++cx;
        state.PauseTiming();
        ZoneWindowsRelease(zones, 0);
        ZoneExportEnd(zones);
        ZoneExportBegin(zones, &records, 0);
        records.Truncate(0);
        state.ResumeTiming();
    }
    ZoneExportEnd(zones);
    ZonesDestroy(zones);
}
BENCHMARK(BM_ZonePopulateChunk)->DenseRange(0, 4);

void BM_ZonesExportPlacements(benchmark::State &state) {
    ZonesData *zones = Covered(true);
    size_t placements = 0;
    for (auto _ : state) {
        TArray<ZoneExportRecord> records(1 << 16);
        ZonesExportPlacements(zones, (u32)state.range(0), 0, &records);
        placements = records.Count();
    }
    state.counters["placements"] = (f64)placements;
    ZonesDestroy(zones);
}
BENCHMARK(BM_ZonesExportPlacements)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The eye walks east a tile a step over level-0 cover: a column of chunks enters and leaves each time it
// crosses four tiles.
void BM_ZonesWindowScroll(benchmark::State &state) {
    ZonesData *zones = Covered(false);
    f32 x = -4000;
    ZonesUpdate(zones, {x, 0, -300}, {x, 100, 0});
    for (auto _ : state) {
        x += 96;
        if (x > 4000) x = -4000;
        ZonesUpdate(zones, {x, 0, -300}, {x, 100, 0});
    }
    ZonesDestroy(zones);
}
BENCHMARK(BM_ZonesWindowScroll);

// 200 textures of the sizes level-0 models carry.
void Sizes(std::vector<u32> *w, std::vector<u32> *h) {
    std::mt19937 random(3);
    for (u32 i = 0; i < 200; ++i) {
        const u32 side = 8u << (random() % 5);
        w->push_back(side);
        h->push_back(random() % 2 ? side : side / 2);
    }
}

void BM_ZoneAtlasPack(benchmark::State &state) {
    std::vector<u32> w, h;
    Sizes(&w, &h);
    std::vector<ZoneAtlasRect> offsets(w.size());
    u32 atlasClass = 0;
    for (auto _ : state) {
        ZoneAtlasPack((u32)w.size(), w.data(), h.data(), &atlasClass, offsets.data());
        benchmark::DoNotOptimize(offsets.data());
    }
    u32 aw, ah;
    ZoneTextureSize(atlasClass, &aw, &ah);
    state.counters["atlas_texels"] = (f64)aw * ah;
}
BENCHMARK(BM_ZoneAtlasPack);

#ifdef TN_BENCH_STB_RECT
void BM_StbRectPack(benchmark::State &state) {
    std::vector<u32> w, h;
    Sizes(&w, &h);
    std::vector<stbrp_rect> rects(w.size());
    std::vector<stbrp_node> nodes(1024);
    for (auto _ : state) {
        for (size_t i = 0; i < rects.size(); ++i) rects[i] = {(int)i, (int)w[i], (int)h[i], 0, 0, 0};
        stbrp_context context;
        stbrp_init_target(&context, 1024, 1024, nodes.data(), (int)nodes.size());
        benchmark::DoNotOptimize(stbrp_pack_rects(&context, rects.data(), (int)rects.size()));
    }
}
BENCHMARK(BM_StbRectPack);
#endif

} // namespace

#ifdef TN_BENCH_STB_RECT
BENCH_MAIN_PAIRS({"BM_ZoneAtlasPack", "BM_StbRectPack"})
#else
BENCHMARK_MAIN();
#endif
