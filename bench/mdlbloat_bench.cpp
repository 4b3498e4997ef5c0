// The model bloat on waved grids of about 1k, 10k and 50k triangles (submodels of at most ~17k triangles,
// as a submodel's index list must stay below 65535), with and without the two detail levels: MB/s of shipped
// bytes and the time per model (the iteration time). Then the delta-delta key-time decode beside a memcpy of
// the same coded bytes, and a 64 x 64 cloth's barycentric mapping (every vertex outside the reduced mesh
// against every reduced triangle) beside the whole cloth bloat of the same cloth.
#include "base/rtl/array.h"
#include "base/rtl/riff.h"
#include "bench/benchmodel.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdlformat.h"
#include "tools/mdlgen/mdlgen.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A model of submodels of cells x cells waved grids side by side, with or without its two detail levels.
MdlBytes GridModel(u32 submodels, u32 cells, bool lods) {
    MdlGenModel m = BenchWavedGrids(submodels, cells);
    m.geometry.header.reduction1 = lods ? 0.9f : 0;
    m.geometry.header.reduction2 = lods ? 2.0f : 0;
    return BenchModelBuild(m);
}

void BloatOnce(const MdlBytes &shipped) {
    HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, (u32)shipped.size(), shipped.data());
    HRiff model = RiffCreate(RiffGetType((u32)shipped.size(), shipped.data()));
    HRiff collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
    benchmark::DoNotOptimize(MdlBloatChunks(u"\x01FF\x0100", source, model, collision));
    TArray<u8> bytes;
    RiffSave(model, &bytes);
    RiffSave(collision, &bytes);
    benchmark::DoNotOptimize(bytes.Ptr());
    HandleClose(source);
    HandleClose(model);
    HandleClose(collision);
}

// Arguments: triangles (thousands), detail levels.
void BM_Bloat(benchmark::State &state) {
    const u32 thousands = (u32)state.range(0);
    const bool lods = state.range(1) != 0;
    // 2 x cells^2 triangles per submodel.
    const u32 submodels = thousands <= 17 ? 1 : (thousands + 16) / 17;
    const u32 cells = (u32)std::lround(std::sqrt(thousands * 1000.0 / (2.0 * submodels)));
    const MdlBytes shipped = GridModel(submodels, cells, lods);
    for (auto _ : state) BloatOnce(shipped);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)shipped.size());
    state.counters["triangles"] = 2.0 * cells * cells * submodels;
    state.counters["shipped_bytes"] = (double)shipped.size();
}
BENCHMARK(BM_Bloat)
    ->ArgsProduct({{1, 10, 50}, {0, 1}})
    ->ArgNames({"ktris", "lods"})
    ->Unit(benchmark::kMillisecond);

// Rising key times with an irregular step, coded.
const std::vector<u8> &CodedTimes(std::vector<u32> *times) {
    static std::vector<u32> s_times;
    static const std::vector<u8> s_coded = [] {
        u32 t = 0;
        for (u32 i = 0; i < 100000; ++i) s_times.push_back(t += 33 + (i * 2654435761u >> 27));
        std::vector<u8> out;
        if (!CompressUnsignedDeltaDeltaVLEFromDword(&out, s_times.data(), (u32)s_times.size())) abort();
        return out;
    }();
    if (times) *times = s_times;
    return s_coded;
}

void BM_KeyTimesDecode(benchmark::State &state) {
    std::vector<u32> times;
    const std::vector<u8> &coded = CodedTimes(&times);
    std::vector<u32> out(times.size());
    for (auto _ : state) {
        u8 *output = (u8 *)out.data();
        const u8 *cursor = coded.data();
        benchmark::DoNotOptimize(
            ExpandUnsignedDeltaDeltaVLEToDword(&output, &cursor, coded.data() + coded.size(), (u32)times.size()));
        benchmark::ClobberMemory();
    }
    if (out != times) state.SkipWithError("the decode differs");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)coded.size());
    state.counters["values"] = (double)times.size();
}
BENCHMARK(BM_KeyTimesDecode);

void BM_KeyTimesMemcpy(benchmark::State &state) {
    const std::vector<u8> &coded = CodedTimes(nullptr);
    std::vector<u8> out(coded.size());
    for (auto _ : state) {
        memcpy(out.data(), coded.data(), coded.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)coded.size());
}
BENCHMARK(BM_KeyTimesMemcpy);

// The barycentric mapping of a 64 x 64 vertex cloth: the vertices from a sixth of the way on against the
// triangles of a coarser 16 x 16 grid over the same square (about a sixth of the full triangles' count).
void BM_ClothBarycentrics(benchmark::State &state) {
    const MdlGenMesh full = MdlGenGrid(63, 63), coarse = MdlGenGrid(21, 63);
    std::vector<f32> vertices = coarse.positions;
    std::vector<u16> indices = coarse.indices;
    const u32 first = coarse.VertexCount();
    vertices.insert(vertices.end(), full.positions.begin(), full.positions.end());
    const u32 count = (u32)vertices.size() / 3;
    TArray<f32> weights;
    TArray<u16> corners;
    for (auto _ : state) {
        weights.Clear();
        corners.Clear();
        ClothComputeBarycentrics(3, vertices.data(), first, count, (u32)indices.size(), indices.data(), &weights,
                                 &corners);
        benchmark::DoNotOptimize(weights.Ptr());
    }
    state.counters["mapped_vertices"] = count - first;
    state.counters["triangles"] = (double)indices.size() / 3;
}
BENCHMARK(BM_ClothBarycentrics)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
