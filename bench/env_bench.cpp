// The environment's per-frame evaluation over 200 local records: EnvUpdate, which visits only the partition
// cells under the focus point, beside a linear walk that weighs every record at the focus. The water's
// reflection pass (MapWaterRenderReflection: its target, the clip plane, a depth clear) beside the main pass of
// the same models on the software device: what a frame with a reflection pays on top of one without.
#include "bench/benchdevice.h"
#include "bench/benchpair.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grrender.h"
#include "engine/map/environment/mapwater.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envimport.h"
#include "tools/mapgen/mapgenenv.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr f32 MAP_RECT[4] = {-18432, -18432, 18432, 18432};

// 200 circles of radius 600 to 2400 strewn over the map, each with a haze of its own.
Environment *Strewn() {
    MapGenEnvironment e = MapGenEnvironmentDefaults();
    std::mt19937 random(11);
    std::uniform_int_distribution<i32> place(-18000, 18000), radius(600, 2400);
    for (u32 i = 0; i < 200; ++i) {
        e.tables[2].push_back(MapGenEnvHazeRow((u8)i, 0x80, 0x80, 2000, 10000 + 10 * i, -1000, -1000));
        MapGenEnvironment::Local local;
        local.set = {0, 0, (u16)(2 + i), 0, 0, 0, 0, 0};
        local.x = place(random), local.y = place(random);
        local.outer = (u32)radius(random);
        local.inner = local.outer / 2;
        e.locals.push_back(local);
    }
    const MapGenBytes payload = MapGenEnvironmentPayload(e);
    return EnvLoad(MAP_RECT, (u32)payload.size(), payload.data(), nullptr, nullptr, nullptr);
}

std::vector<MathVec3> Foci() {
    std::mt19937 random(5);
    std::uniform_real_distribution<f32> place(-18000, 18000);
    std::vector<MathVec3> foci(256);
    for (MathVec3 &focus : foci) focus = {place(random), place(random), 0};
    return foci;
}

void EnvUpdatePartition(benchmark::State &state) {
    Environment *environment = Strewn();
    const std::vector<MathVec3> foci = Foci();
    u32 i = 0;
    for (auto _ : state) {
        EnvUpdate(environment, nullptr, 1.0f / 60, foci[i++ & 255], {0, 1, 0});
        benchmark::DoNotOptimize(environment->current.haze.end);
    }
    EnvDestroy(environment);
}

// What the partition saves: every record weighed at the focus, the sums as the evaluation forms them.
void EnvUpdateLinearWalk(benchmark::State &state) {
    Environment *environment = Strewn();
    const std::vector<MathVec3> foci = Foci();
    u32 i = 0;
    for (auto _ : state) {
        const MathVec3 &focus = foci[i++ & 255];
        f32 total = 0, end = 0;
        for (u32 r = 0; r < environment->envArray.Count(); ++r) {
            f32 w;
            if (!EnvRecordWeight({focus.x, focus.y}, *environment->envArray[r], &w)) continue;
            total += w;
            end += w * environment->envArray[r]->data.haze.end;
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(end);
    }
    EnvDestroy(environment);
}

BENCHMARK(EnvUpdatePartition);
BENCHMARK(EnvUpdateLinearWalk);

// A 320 x 240 device, 16 ground tiles of 16 x 16 quads around the water, a camera above looking at the shore,
// and a water surface of the noise technique (its reflection target 128 x 64).
struct WaterScene {
    HGrDevice device = nullptr;
    MapWater *water = nullptr;
    std::vector<HGrModel> models;

    WaterScene() {
        BenchDeviceRegister();
        device = BenchDeviceCreate(320, 240);
        if (!device) abort();
        HGrTexture texture = GrTextureCreateSolidColor(0xFF607040);
        const u32 op = GR_TEXOP_LOAD, flags = 0;
        const i32 source = 0, transform = -1;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &flags, &source, &transform, 0, GR_SORT_OPAQUE);
        constexpr u32 N = 16;
        for (u32 tile = 0; tile < 16; ++tile) {
            std::vector<f32> vertices;
            std::vector<u16> indices;
            const f32 x0 = -4000 + 2000.0f * (f32)(tile % 4), y0 = -4000 + 2000.0f * (f32)(tile / 4);
            for (u32 j = 0; j <= N; ++j)
                for (u32 i = 0; i <= N; ++i) {
                    const f32 x = x0 + 2000.0f * (f32)i / N, y = y0 + 2000.0f * (f32)j / N;
                    const f32 v[5] = {x, y, 200 - 400 * std::cos(x / 3000) * std::cos(y / 3000), (f32)i / N,
                                      (f32)j / N};
                    vertices.insert(vertices.end(), v, v + 5);
                }
            for (u32 j = 0; j < N; ++j)
                for (u32 i = 0; i < N; ++i) {
                    const u16 a = (u16)(j * (N + 1) + i), b = (u16)(a + 1), c = (u16)(a + N + 1), d = (u16)(c + 1);
                    const u16 quad[6] = {a, c, b, b, c, d};
                    indices.insert(indices.end(), quad, quad + 6);
                }
            HGrGeoset geoset = GrGeosetCreate((u32)(vertices.size() / 5), GR_FVF_POSITION | GR_FVF_TEXCOORD0,
                                              vertices.data(), (u32)indices.size(), indices.data(), 0);
            models.push_back(GrModelCreate(1, (const void *const *)&geoset, &material, nullptr, nullptr));
            HandleClose(geoset);
        }
        HandleClose(material);
        HandleClose(texture);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 60000, 320.0f / 240, GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -6000, -2500}, {0, 0, 0}, {0, 0, -1});
        GrModelCaptureViewArray((u32)models.size(), models.data());
        water = MapWaterCreateDefault();
        WaterParams p = {};
        p.radius = 33941, p.amplitude = 1, p.noiseDetail = 1, p.patternScale = 1;
        p.absorption = 0xC080B0D0, p.surface = 0x60808080, p.windX = 1;
        const u8 sun[3] = {255, 255, 255};
        u32 wanted = 0;
        MapWaterUpdate(water, 0, {0, 0, 0}, {0, 0, 1}, sun, p, &wanted);
        if (!wanted || !water->m_textureReflection) abort();
    }
    ~WaterScene() {
        MapWaterDestroy(water);
        for (HGrModel model : models) HandleClose(model);
        HandleClose(device);
    }
};

void MapWaterMainPass(benchmark::State &state) {
    WaterScene scene;
    for (auto _ : state) {
        GrDeviceClear(scene.device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF203040);
        GrDeviceRenderModels(scene.device, (u32)scene.models.size(), scene.models.data(), 0);
        GrDeviceEndFrame(scene.device);
    }
}

void MapWaterRenderReflection(benchmark::State &state) {
    WaterScene scene;
    for (auto _ : state) {
        MapWaterRenderReflection(scene.water, (u32)scene.models.size(), scene.models.data());
        GrDeviceEndFrame(scene.device);
    }
}

BENCHMARK(MapWaterMainPass);
BENCHMARK(MapWaterRenderReflection);

} // namespace

BENCH_MAIN_PAIRS({"EnvUpdatePartition", "EnvUpdateLinearWalk"}, {"MapWaterRenderReflection", "MapWaterMainPass"})
