// The game camera's rig: one step over hills with the terrain lift of eye and back point, the obstacle test
// and the sphere kept clear of the terrain (the budget is 0.1 ms a step), beside the map's altitude query at
// the same points, which a plain camera without terrain avoidance would need at least. The map is an 8 x 8-
// chunk terrain of rolling hills whose chunks have their meshes (the lift drapes its line over them).
#include "base/rtl/prop.h"
#include "bench/benchdevice.h"
#include "bench/benchpair.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"
#include "game/ui/game/gmcamrig.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Hills {
    Hills() {
        BenchDeviceRegister();
        device = BenchDeviceCreate(64, 64);
        TerrainRegister();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const f32 dims[2] = {8 * 3072, 8 * 3072};
        map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
        TrnMapMgr &mgr = map->terrain->mapMgr;
        for (u32 y = 0; y <= mgr.dims.y; ++y)
            for (u32 x = 0; x <= mgr.dims.x; ++x)
                mgr.heights.At(x, y) = -400.0f * (1 + std::sin((f32)x * 0.09f) * std::cos((f32)y * 0.07f));
        PropSet(PROP_SLOT_MAP, map);
        MapRect rect;
        MapGetRect(&rect);
        // The meshes of the chunks around the points.
        MapSetTerrainBudget(MAP_TERRAIN_BUDGET_UNLIMITED);
        MathVec3 view;
        const MathVec3 centre = {(rect.minX + rect.maxX) / 2, (rect.minY + rect.maxY) / 2, -3000};
        for (int i = 0; i < 3; ++i) MapUpdate(0, centre, {centre.x + 1, centre.y, 0}, {0, 0, -1}, &view);
        std::mt19937 random(3);
        std::uniform_real_distribution<f32> x(centre.x - 3000, centre.x + 3000), y(centre.y - 3000, centre.y + 3000),
            yaw(-3.14f, 3.14f);
        for (u32 i = 0; i < 256; ++i) {
            Spot spot;
            spot.focus = {x(random), y(random), 0};
            spot.focus.z = MapGetAltitude({spot.focus.x, spot.focus.y, 0, nullptr}, 0) - 90;
            spot.yaw = yaw(random);
            spots.push_back(spot);
        }
    }
    ~Hills() {
        PropSet(PROP_SLOT_MAP, nullptr);
        MapDataDestroy(map);
        HandleCloseSafe(device);
    }
    struct Spot {
        MathVec3 focus;
        float yaw;
    };
    HGrDevice device = nullptr;
    MapData *map = nullptr;
    std::vector<Spot> spots;
};

Hills &World() {
    static Hills s_hills;
    return s_hills;
}

void BM_RigStep(benchmark::State &state) {
    Hills &hills = World();
    CGmCamRig rig;
    GmCamRigReset(&rig, 1.309f);
    u32 i = 0;
    u64 lineVertices = 0, steps = 0;
    for (auto _ : state) {
        const Hills::Spot &spot = hills.spots[i++ & 255];
        rig.m_targetYaw = rig.m_yaw = spot.yaw;
        rig.m_targetPitch = rig.m_pitch = 0.1f;
        GmCamRigStep(&rig, 1 / 60.0f, 6, spot.focus, {1, 0}, 1.309f);
        benchmark::DoNotOptimize(rig.m_eyePoint.current);
        lineVertices += rig.m_lineList.Count();
        ++steps;
    }
    state.counters["line vertices"] = (double)lineVertices / (double)(steps ? steps : 1);
}
BENCHMARK(BM_RigStep)->Unit(benchmark::kMicrosecond);

void BM_MapGetAltitude(benchmark::State &state) {
    Hills &hills = World();
    u32 i = 0;
    for (auto _ : state) {
        const Hills::Spot &spot = hills.spots[i++ & 255];
        benchmark::DoNotOptimize(MapGetAltitude({spot.focus.x, spot.focus.y, 0, nullptr}, 0));
    }
}
BENCHMARK(BM_MapGetAltitude)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_PAIRS({"BM_RigStep", "BM_MapGetAltitude"})
