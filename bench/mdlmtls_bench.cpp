// Model material sets: acquiring a set that exists (a lookup along the geometry's list, which grows with the
// sets of other requests) and building one (every material of the geometry built), as sets per geometry
// grow. Geometry: four layered materials of two layers each.
#include "engine/gr/grbuild.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "tests/engine/model/mdlgeomtest.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

CModelGeom *Geometry() {
    MdlTestGeomDesc desc;
    for (u32 m = 0; m < 4; ++m) desc.layered.push_back({0, 0, 0, {{0, 0, -1, m}, {13, 0, -1, (m + 1) % 4}}});
    return MdlTestGeomCreate(desc);
}

struct Holders {
    CModelGeom *geom = Geometry();
    std::vector<HGrTexture> blits;
    std::vector<CModelMtls *> sets;
    // n sets, each for another blit texture in slot 0.
    explicit Holders(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            blits.push_back(GrTextureCreateSolidColor(0xFF000000 | i));
            HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {blits.back()};
            CModelMtls *set = nullptr;
            u32 flags = 0x20;
            ModelMtlsAcquire(geom, 0, slots, 4, &set, &flags);
            sets.push_back(set);
        }
    }
    ~Holders() {
        for (CModelMtls *set : sets) ModelMtlsRelease(geom, set);
        ModelMtlsFlushIdle();
        for (HGrTexture t : blits) HandleClose(t);
        MdlFileDestroy(geom);
    }
};

void BM_MtlsAcquireExisting(benchmark::State &state) {
    Holders holders((u32)state.range(0));
    // The first request made: released sets move to the head, so the walk meets it last.
    HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {holders.blits.front()};
    for (auto _ : state) {
        CModelMtls *set = nullptr;
        u32 flags = 0x20;
        ModelMtlsAcquire(holders.geom, 0, slots, 4, &set, &flags);
        ModelMtlsRelease(holders.geom, set);
        benchmark::DoNotOptimize(set);
    }
    state.counters["sets"] = (double)state.range(0);
}
BENCHMARK(BM_MtlsAcquireExisting)->Arg(1)->Arg(8)->Arg(64)->Arg(256);

void BM_MtlsAcquireNew(benchmark::State &state) {
    Holders holders((u32)state.range(0));
    const HGrTexture fresh = GrTextureCreateSolidColor(0xFFFFFFFF);
    HGrTexture slots[MODEL_NUM_TEX_BLITIDS] = {fresh};
    for (auto _ : state) {
        CModelMtls *set = nullptr;
        u32 flags = 0x20;
        ModelMtlsAcquire(holders.geom, 0, slots, 4, &set, &flags);
        ModelMtlsRelease(holders.geom, set);
        ModelMtlsFlushIdle(); // the next acquire builds again
    }
    HandleClose(fresh);
    state.counters["sets"] = (double)state.range(0);
}
BENCHMARK(BM_MtlsAcquireNew)->Arg(1)->Arg(64);

} // namespace

BENCHMARK_MAIN();
