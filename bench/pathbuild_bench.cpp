// The path build: the terrain's walkability flood with outline tracing on hilly terrains of 256^2 to 4096^2
// heights, and the wall partition with the trapezoid builder on 10^3 to 10^5 walls (rooms in a field),
// beside Recast's navigation mesh build (rcRasterizeTriangles through rcBuildPolyMesh) over the same terrain
// triangles. Each reports the peak resident size; the walls' counts show the growth (n log n expected).
#include "base/rtl/random.h"
#include "engine/map/path/pathbuildmap.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <sys/resource.h>
#include <utility>
#include <vector>

#ifdef TN_BENCH_RECAST
#include <Recast.h>
#endif

namespace {

constexpr f32 TILE = 96.0f;

// Rolling hills with a few steep ridges: heights in world units, z down.
std::vector<f32> Hills(u32 n) {
    std::vector<f32> h((size_t)n * n);
    for (u32 j = 0; j < n; ++j)
        for (u32 i = 0; i < n; ++i) {
            const f32 x = (f32)i / 37.0f, y = (f32)j / 53.0f;
            h[(size_t)j * n + i] =
                -120.0f * std::sin(x) * std::cos(y) - 60.0f * std::sin(3.1f * x + 1.7f * y);
        }
    return h;
}

void PeakRss(benchmark::State &state) {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = (double)usage.ru_maxrss / 1024.0;
}

void BM_FloodAndTrace(benchmark::State &state) {
    const u32 n = (u32)state.range(0);
    const std::vector<f32> heights = Hills(n);
    const PathTerrainInput t = {3, n, n, heights.data(), 0, TILE * (f32)n, 0};
    const MathVec2 start = {TILE * (f32)n / 2, TILE * (f32)n / 2};
    size_t walls = 0;
    for (auto _ : state) {
        TArray<PathSegment> segments(65536);
        PathTerrainFloodBuild(t, 1, &start, 0, nullptr, &segments);
        walls = segments.Count();
    }
    state.counters["walls"] = (double)walls;
    PeakRss(state);
}
BENCHMARK(BM_FloodAndTrace)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// Square rooms on a grid inside a closed field: four walls a room. The terrain's flood hands its walls over
// shuffled with a fixed seed; the decomposition takes them in that order (its output, and so the check value,
// depends on it), and it is the shuffle that keeps its search structure about log n deep. In grid order,
// every room lies beyond all earlier ones and the search structure grows as deep as there are walls.
PathBuildInput Rooms(u32 walls, bool shuffled) {
    PathBuildInput input;
    const u32 side = (u32)std::ceil(std::sqrt((f64)walls / 4));
    const f64 span = 1000.0 * side + 1000;
    auto add = [&](f64 x0, f64 y0, f64 x1, f64 y1) {
        const bool up = y0 > y1 || (y0 == y1 && x0 > x1);
        const f64 sx = up ? x0 : x1, sy = up ? y0 : y1, ex = up ? x1 : x0, ey = up ? y1 : y0;
        input.segments.Add({sx, sy, ex, ey, ex - sx, ey - sy, 0, -1});
    };
    add(0, 0, span, 0), add(span, 0, span, span), add(span, span, 0, span), add(0, span, 0, 0);
    for (u32 k = 0; k * 4 < walls; ++k) {
        const f64 x = 1000.0 * (k % side) + 700, y = 1000.0 * (k / side) + 700;
        add(x, y, x + 400, y), add(x + 400, y, x + 400, y + 400), add(x + 400, y + 400, x, y + 400),
            add(x, y + 400, x, y);
    }
    if (shuffled) {
        const u32 n = input.segments.Count();
        CRandom random(0);
        for (u32 i = n; i-- > 0;) std::swap(input.segments[i], input.segments[random.Next() % n]);
    }
    input.starts.Add({100, 100, 0});
    input.planeProps.Add(0);
    return input;
}

void BspAndDecomposition(benchmark::State &state, bool shuffled) {
    const PathBuildInput input = Rooms((u32)state.range(0), shuffled);
    size_t bytes = 0;
    for (auto _ : state) {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        TArray<u8> out(1 << 20);
        if (!PathBuildMaps(input, &progress, &out)) state.SkipWithError("the build failed");
        bytes = out.Count();
    }
    state.SetComplexityN(state.range(0));
    state.counters["walls"] = (double)input.segments.Count();
    state.counters["bytes"] = (double)bytes;
    PeakRss(state);
}

void BM_BspAndDecomposition(benchmark::State &state) {
    BspAndDecomposition(state, true);
}
BENCHMARK(BM_BspAndDecomposition)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMillisecond);

// The same rooms in grid order: quadratic, the search structure's depth growing with the walls (10^5 walls
// take minutes).
void BM_BspAndDecompositionGridOrder(benchmark::State &state) {
    BspAndDecomposition(state, false);
}
BENCHMARK(BM_BspAndDecompositionGridOrder)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Complexity(benchmark::oNSquared)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

#ifdef TN_BENCH_RECAST
// Recast over the same triangles (y up): heightfield, filters, compact field, regions, contours, polygons.
void BM_RecastNavmesh(benchmark::State &state) {
    const u32 n = (u32)state.range(0);
    const std::vector<f32> heights = Hills(n);
    std::vector<f32> verts((size_t)n * n * 3);
    for (u32 j = 0; j < n; ++j)
        for (u32 i = 0; i < n; ++i) {
            f32 *v = &verts[((size_t)j * n + i) * 3];
            v[0] = TILE * (f32)i, v[1] = -heights[(size_t)j * n + i], v[2] = TILE * (f32)j;
        }
    std::vector<int> tris;
    tris.reserve((size_t)(n - 1) * (n - 1) * 6);
    for (u32 j = 0; j + 1 < n; ++j)
        for (u32 i = 0; i + 1 < n; ++i) {
            const int a = (int)(j * n + i), b = a + 1, c = a + (int)n, d = c + 1;
            tris.insert(tris.end(), {a, c, b, b, c, d});
        }
    const int nv = (int)(n * n), nt = (int)(tris.size() / 3);
    f32 bmin[3], bmax[3];
    rcCalcBounds(verts.data(), nv, bmin, bmax);
    const f32 cs = TILE, ch = 8;
    int w = 0, h = 0;
    rcCalcGridSize(bmin, bmax, cs, &w, &h);
    for (auto _ : state) {
        rcContext ctx(false);
        rcHeightfield *hf = rcAllocHeightfield();
        rcCreateHeightfield(&ctx, *hf, w, h, bmin, bmax, cs, ch);
        std::vector<unsigned char> areas((size_t)nt, 0);
        rcMarkWalkableTriangles(&ctx, 40.0f, verts.data(), nv, tris.data(), nt, areas.data());
        rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf, 4);
        rcFilterLowHangingWalkableObstacles(&ctx, 4, *hf);
        rcFilterLedgeSpans(&ctx, 20, 4, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, 20, *hf);
        rcCompactHeightfield *chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, 20, 4, *hf, *chf);
        rcFreeHeightField(hf);
        rcBuildDistanceField(&ctx, *chf);
        rcBuildRegions(&ctx, *chf, 0, 8, 20);
        rcContourSet *cset = rcAllocContourSet();
        rcBuildContours(&ctx, *chf, 1.3f, 12, *cset);
        rcPolyMesh *mesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *cset, 6, *mesh);
        benchmark::DoNotOptimize(mesh->npolys);
        rcFreePolyMesh(mesh);
        rcFreeContourSet(cset);
        rcFreeCompactHeightfield(chf);
    }
    PeakRss(state);
}
BENCHMARK(BM_RecastNavmesh)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
