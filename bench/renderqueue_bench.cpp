// The render queue and light collection. RenderModels: 20,000 visible submodels enqueued, culled, sorted
// and recorded as draw batches per call (items/s are submodels), against std::sort of 20,000 64-bit keys,
// the floor of any sorting queue. CollectLights: one draw's lights among 2,000 ranged omni lights, through
// the zone's partition against the same zone without one (a linear walk of every light).
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr u32 MODELS = 1000;
constexpr u32 SUBMODELS_PER_MODEL = 20;
// One material for each combination of the four sampler flags chosen in Scene.
constexpr u32 MATERIALS = 16;
constexpr u32 LIGHTS = 2000;
// 24576 / 256 makes a tile 96 units wide.
constexpr f32 MAP_SIZE = 24576; // 256 tiles

u32 IgnoreCommand(DxDeviceContext *, const DdiCommand *) {
    return DDI_OK;
}

// A device whose back end accepts every command and draws nothing, so only the core is measured.
struct Scene {
    HGrDevice device = nullptr;
    std::vector<HGrTexture> textures;
    std::vector<HGrMaterial> materials;
    std::vector<HGrGeoset> geosets;
    std::vector<HGrModel> models;

    Scene() {
        // The handlers are replaced before the device is created, so the commands of its creation
        // are swallowed too.
        for (u32 type = 0; type < DDI_CMDS; ++type) DxDdiSetHandler(type, IgnoreCommand);
        GrMaterialRegister();
        GrModelRegister();
        GrLightRegister();
        GrTransformInit();
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetMode(device, GR_MODE_HIDDEN);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 1000, 1.0f, GR_PERSPECTIVE_VERTICAL);
        // The eye sits at the origin and looks along +y with z up, which is why the models below
        // get their distance (20 to 900) in y.
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});
        for (u32 i = 0; i < 2; ++i) {
            auto *texture = new CIGrIdObject(DDI_ID_TEXTURE);
            textures.push_back(
                (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr));
        }
        const u32 flagChoices[] = {GR_TEXFLAG_CLAMP_U, GR_TEXFLAG_CLAMP_V, GR_TEXFLAG_MIP_POINT,
                                   GR_TEXFLAG_ANISOTROPIC};
        // The low four bits of m pick the flags, so no two materials have the same set: m = 5
        // (binary 0101) gives CLAMP_U and MIP_POINT. Materials 0 to 11 sort as opaque, 12 to 15 as
        // stencil tested.
        for (u32 m = 0; m < MATERIALS; ++m) {
            u32 op = GR_TEXOP_LOAD, flags = 0;
            for (u32 b = 0; b < 4; ++b)
                if (m & (1u << b)) flags |= flagChoices[b];
            materials.push_back(GrMaterialCreate(1, textures.data(), &op, &flags, nullptr, nullptr, 0,
                                                 m < 12 ? GR_SORT_OPAQUE : GR_SORT_STENCIL_TEST));
        }
        std::mt19937 random(7);
        std::uniform_real_distribution<f32> across(-100, 100), ahead(20, 900);
        for (u32 i = 0; i < MODELS; ++i) {
            // Braces evaluate their items from left to right, so the seeded generator yields the
            // same positions on each run.
            const GrVec3 p = {across(random), ahead(random), across(random) * 0.3f};
            const GrVec3 vertices[3] = {{p.x, p.y, p.z}, {p.x + 1, p.y, p.z}, {p.x, p.y, p.z + 1}};
            const u16 indices[3] = {0, 1, 2};
            geosets.push_back(GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0));
            std::vector<const void *> geometry(SUBMODELS_PER_MODEL, geosets.back());
            std::vector<HGrMaterial> material(SUBMODELS_PER_MODEL);
            // Neighbouring submodels never share a material, so the queue has real regrouping to
            // do. Model 3 starts at material 3, reaches 15 at submodel 12 and goes on from 0; its
            // 20 submodels use all 16 materials, four of them twice.
            for (u32 k = 0; k < SUBMODELS_PER_MODEL; ++k) material[k] = materials[(i + k) % MATERIALS];
            HGrModel model =
                GrModelCreate(SUBMODELS_PER_MODEL, geometry.data(), material.data(), nullptr, nullptr);
            // The vertices already hold their final positions, so the world transform stays
            // identity. The view was set before this loop and is in place when each model captures
            // it.
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(model, 0);
            GrModelCaptureView(model);
            models.push_back(model);
        }
    }
};

// Built on the first call and shared by the benchmarks that need a device. They call it ahead of
// their timed loop, so the setup is not measured.
Scene &TheScene() {
    static Scene s_scene;
    return s_scene;
}

void RenderModels(benchmark::State &state) {
    Scene &scene = TheScene();
    for (auto _ : state) {
        GrDeviceRenderModels(scene.device, (u32)scene.models.size(), scene.models.data(), 0);
        // Flushing in each iteration keeps the recorded work from piling up across iterations and
        // counts its cost in the result.
        GrDeviceFlush(scene.device);
    }
    state.SetItemsProcessed(state.iterations() * MODELS * SUBMODELS_PER_MODEL);
}
BENCHMARK(RenderModels)->Unit(benchmark::kMicrosecond);

void SortKeys(benchmark::State &state) {
    std::mt19937_64 random(3);
    std::vector<u64> keys(MODELS * SUBMODELS_PER_MODEL), work;
    for (u64 &key : keys) key = random();
    for (auto _ : state) {
        // std::sort leaves work ordered, so each pass starts from the unsorted keys again. The
        // copy of 160,000 bytes is part of the measured time.
        work = keys;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * MODELS * SUBMODELS_PER_MODEL);
}
BENCHMARK(SortKeys)->Unit(benchmark::kMicrosecond);

void CollectLights(benchmark::State &state, bool partitioned) {
    TheScene();
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_SELF_CONTAINED);
    std::vector<HGrLight> lights;
    // The fixed seed gives both variants the same lights and the same draws, so they differ in the
    // partition alone.
    std::mt19937 random(11);
    std::uniform_real_distribution<f32> where(0, MAP_SIZE);
    for (u32 i = 0; i < LIGHTS; ++i) {
        HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_OMNI, 0xFFFFFFFF, 1);
        GrLightSetPosition(light, {where(random), where(random), 0}, false);
        GrLightSetRange(light, 50, 400);
        lights.push_back(light);
    }
    // The rectangle covers the whole range that light positions are drawn from.
    if (partitioned) GrLightZoneSetPartition(zone, {0, 0, MAP_SIZE, MAP_SIZE}, 8);
    CIGrLightZone *zonePtr = GrLightZoneGetObject(zone);
    const u32 deviceId = GrDeviceGetDefaultId();
    std::vector<GrBound> draws;
    // The draws are made ahead so that random numbers cost nothing in the loop. The count is a
    // power of two, which lets next & 255 wrap around. The radius 17.3 matches the length of (10,
    // 10, 10), sqrt(300) = 17.32.
    for (u32 i = 0; i < 256; ++i) {
        const f32 x = where(random), y = where(random);
        draws.push_back({{x, y, 0}, 17.3f, {10, 10, 10}});
    }
    u32 next = 0, found = 0;
    for (auto _ : state) {
        u32 mask = 0, used = 0;
        GrLightCollect(deviceId, zonePtr, nullptr, draws[next++ & 255], true, &mask, &used);
        found += (u32)__builtin_popcount(mask);
        // After each 256 draws the light slots are freed and the device queues flushed, so neither
        // grows with the iteration count. This cost is spread over the timed draws.
        if (!(next & 255)) {
            GrLightFreeSlots();
            GrDeviceFlushQueues(deviceId);
        }
    }
    // An average over all iterations: 512 mask bits found in 256 draws would show as 2.
    state.counters["lights/draw"] = benchmark::Counter((double)found / (double)state.iterations());
    state.SetItemsProcessed(state.iterations());
    // The loop can stop between two multiples of 256, so what is left is released here before the
    // lights and then their zone are closed.
    GrLightFreeSlots();
    GrDeviceFlushQueues(deviceId);
    for (HGrLight light : lights) HandleClose(light);
    HandleClose(zone);
}
BENCHMARK_CAPTURE(CollectLights, Partition, true);
BENCHMARK_CAPTURE(CollectLights, LinearWalk, false);

} // namespace

BENCHMARK_MAIN();
