// Model instances: ModelCreate of a file whose records are loaded (the instance, its graphics model and its
// material sets; the geosets and textures are the geometry's), and ModelIntersectRay against a collision
// layer of about 10k triangles beside a plain loop over the same triangles (a ray-triangle test each).
#include "base/rtl/file.h"
#include "base/rtl/riff.h"
#include "bench/benchdevice.h"
#include "bench/benchmodel.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlformat.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "tools/mdlgen/mdlgen.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {


// A loose bloated model file of the mesh (also its one collision layer), written once under /tmp.
struct LooseModel {
    std::string path;
    std::u16string wide;
    MdlGenMesh mesh;
    explicit LooseModel(u32 cells) {
        mesh = MdlGenGrid(cells, 1000);
        MdlGenModel m;
        if (!MdlGenPreset("box", &m)) abort();
        m.submodels = {MdlGenSubmodelFromMesh(mesh, 0)};
        m.geometry.header.sectionFlags |= MDL_GEOM_SECTION_COLLISION_LAYERS;
        m.geometry.collisionLayers = {{0, mesh.indices, mesh.positions}};
        const MdlBytes shipped = BenchModelBuild(m);
        HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)shipped.size(), shipped.data());
        HRiff model = RiffCreate(RiffGetType((u32)shipped.size(), shipped.data()));
        HRiff collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
        if (!MdlBloatChunks(u"\x01FF\x0100", source, model, collision)) abort();
        TArray<u8> bytes;
        RiffSave(model, &bytes);
        HandleClose(source);
        HandleClose(model);
        HandleClose(collision);
        path = "/tmp/mdlinstance_bench_" + std::to_string(getpid()) + "_" + std::to_string(cells) + ".mdl";
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.Ptr(), 1, bytes.Count(), f);
        fclose(f);
        wide.assign(path.begin(), path.end());
    }
    ~LooseModel() { remove(path.c_str()); }
};

void BM_ModelCreateLoaded(benchmark::State &state) {
    BenchModelDevice device;
    LooseModel file(8);
    HModel keep = ModelCreateBasic(file.wide.c_str(), {0, 0, 0}); // loads the records once
    for (auto _ : state) {
        HModel model = ModelCreateBasic(file.wide.c_str(), {0, 0, 0});
        benchmark::DoNotOptimize(model);
        HandleClose(model);
    }
    HandleClose(keep);
    MdlFlushUnusedFiles();
}
BENCHMARK(BM_ModelCreateLoaded);

// ~10k triangles: a 71 x 71 grid.
constexpr u32 RAY_CELLS = 71;

void BM_ModelIntersectRay(benchmark::State &state) {
    BenchModelDevice device;
    LooseModel file(RAY_CELLS);
    HModel model = ModelCreateBasic(file.wide.c_str(), {0, 0, 0});
    u32 i = 0;
    for (auto _ : state) {
        f32 dist = 1e6f;
        u32 layer = 0;
        const f32 x = -400 + (f32)(i++ % 800);
        benchmark::DoNotOptimize(ModelIntersectRay(model, {x, 3, -100}, {0, 0, 1}, 0, &dist, &layer));
    }
    state.counters["triangles"] = (double)file.mesh.indices.size() / 3;
    HandleClose(model);
    MdlFlushUnusedFiles();
}
BENCHMARK(BM_ModelIntersectRay);

// The same rays against the same triangles, one Moeller-Trumbore test each.
void BM_PlainRayLoop(benchmark::State &state) {
    const MdlGenMesh mesh = MdlGenGrid(RAY_CELLS, 1000);
    const std::vector<f32> &p = mesh.positions;
    u32 i = 0;
    for (auto _ : state) {
        const f32 ox = -400 + (f32)(i++ % 800), oy = 3, oz = -100, dz = 1;
        f32 best = 1e6f;
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const f32 *a = &p[3 * mesh.indices[t]], *b = &p[3 * mesh.indices[t + 1]],
                      *c = &p[3 * mesh.indices[t + 2]];
            const f32 e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                      e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // direction (0, 0, dz): pvec = d x e2
            const f32 pv[3] = {-dz * e2[1], dz * e2[0], 0};
            const f32 det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
            if (std::fabs(det) < 1e-8f) continue;
            const f32 inv = 1 / det, tv[3] = {ox - a[0], oy - a[1], oz - a[2]};
            const f32 u = (tv[0] * pv[0] + tv[1] * pv[1] + tv[2] * pv[2]) * inv;
            if (u < 0 || u > 1) continue;
            const f32 q[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2],
                              tv[0] * e1[1] - tv[1] * e1[0]};
            const f32 v = q[2] * dz * inv;
            if (v < 0 || u + v > 1) continue;
            const f32 d = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
            if (d > 0 && d < best) best = d;
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_PlainRayLoop);

} // namespace

BENCHMARK_MAIN();
