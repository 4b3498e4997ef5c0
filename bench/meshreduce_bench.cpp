// The edge-collapse simplifier on a 20 000-triangle waved grid and a UV-seamed sphere, reduced to 50 and
// 10 percent of their triangles, beside libmeshoptimizer's meshopt_simplify on the same meshes when it is
// installed (measured here only, never linked into the program). Each result is given its geometric error:
// the largest and the mean distance from the source vertices to the reduced surface, in units of the mesh's
// extent, the same measure for both. Then the adjacency build: ns per vertex beside a plain
// std::unordered_map version of the same exact and welded adjacency.
#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "tools/mdlgen/mdlgen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#ifdef TN_BENCH_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

namespace {

// Eight floats a vertex: three of position, three of normal, two of texture coordinates. Make
// appends them in this order, so a change here needs the same change there.
constexpr u32 FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

// Holds each mesh in two forms: the separate source arrays, from which the errors are measured,
// and the interleaved copy that the simplifier and its adjacency build read.
struct Mesh {
    MdlGenMesh source;
    std::vector<f32> vertices; // FVF
    MeshReduceAdjacency adjacency;
    f32 extent;
};

Mesh Make(MdlGenMesh source) {
    Mesh m;
    m.source = std::move(source);
    const MdlGenMesh &s = m.source;
    // The bounds start inverted, so the first vertex sets both ends on each axis.
    f32 lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (u32 i = 0; i < s.VertexCount(); ++i) {
        m.vertices.insert(m.vertices.end(), s.positions.begin() + 3 * i, s.positions.begin() + 3 * i + 3);
        m.vertices.insert(m.vertices.end(), s.normals.begin() + 3 * i, s.normals.begin() + 3 * i + 3);
        m.vertices.insert(m.vertices.end(), s.uvs.begin() + 2 * i, s.uvs.begin() + 2 * i + 2);
        for (u32 k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], s.positions[3 * i + k]);
            hi[k] = std::max(hi[k], s.positions[3 * i + k]);
        }
    }
    m.extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    // Built here once, so the time of BM_MeshReduceByCount leaves the adjacency out;
    // BM_MeshReduceAdjacency times it separately.
    MeshReduceBuildAdjacency(GrFvfGetSize(FVF), s.VertexCount(), m.vertices.data(), (u32)s.indices.size(),
                             s.indices.data(), MESH_REDUCE_WELD_TOLERANCE, &m.adjacency);
    return m;
}

const Mesh &Grid() {
    static const Mesh mesh = [] {
        MdlGenMesh g = MdlGenGrid(100, 1000); // 20 000 triangles
        // Only the heights change, by at most 40 either way; the normals and texture coordinates
        // stay as the generator made them.
        for (u32 i = 0; i < g.VertexCount(); ++i)
            g.positions[3 * i + 2] =
                40 * std::sin(g.positions[3 * i] / 90) * std::cos(g.positions[3 * i + 1] / 130);
        return Make(std::move(g));
    }();
    return mesh;
}

const Mesh &Sphere() {
    static const Mesh mesh = Make(MdlGenSphere(71, 142, 500)); // 19 880 triangles
    return mesh;
}

const Mesh &Pick(int which) {
    return which ? Sphere() : Grid();
}

// Squared distance from p to the triangle abc.
f32 PointTriangleDistanceSq(const f32 *p, const f32 *a, const f32 *b, const f32 *c) {
    // The closest point, found by which vertex, edge or face region of the triangle p projects into.
    auto sub = [](const f32 *x, const f32 *y, f32 *o) {
        for (u32 i = 0; i < 3; ++i) o[i] = x[i] - y[i];
    };
    auto dot = [](const f32 *x, const f32 *y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    f32 ab[3], ac[3], ap[3], q[3];
    sub(b, a, ab);
    sub(c, a, ac);
    sub(p, a, ap);
    const f32 d1 = dot(ab, ap), d2 = dot(ac, ap);
    // Sets the closest point q to base + s * dir + t * dir2; a null dir2 drops the last term,
    // which is how the vertex and edge cases use it.
    auto at = [&](const f32 *base, f32 s, const f32 *dir, f32 t, const f32 *dir2) {
        for (u32 i = 0; i < 3; ++i) q[i] = base[i] + s * dir[i] + (dir2 ? t * dir2[i] : 0);
    };
    if (d1 <= 0 && d2 <= 0) {
        at(a, 0, ab, 0, nullptr);
    } else {
        f32 bp[3], cp[3];
        sub(p, b, bp);
        sub(p, c, cp);
        const f32 d3 = dot(ab, bp), d4 = dot(ac, bp), d5 = dot(ab, cp), d6 = dot(ac, cp);
        // These are the unscaled weights of c, b and a. For a = (0,0,0), b = (1,0,0), c = (0,1,0)
        // and p = (0.25,0.25,2) they come to 0.25, 0.25 and 0.5, so p projects inside the face and
        // the squared distance is 4. A weight at or below zero puts p's projection on or beyond
        // the opposite edge.
        const f32 vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
        if (d3 >= 0 && d4 <= d3) {
            at(b, 0, ab, 0, nullptr);
        } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
            // In the same triangle p = (0.5,-1,0) gives d1 = 0.5 and d3 = -0.5, so the point lies
            // 0.5 of the way from a to b.
            at(a, d1 / (d1 - d3), ab, 0, nullptr);
        } else if (d6 >= 0 && d5 <= d6) {
            at(c, 0, ab, 0, nullptr);
        } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
            at(a, d2 / (d2 - d6), ac, 0, nullptr);
        } else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
            f32 bc[3];
            sub(c, b, bc);
            // Here p = (1,1,0) gives 1 for both differences, hence the middle of the edge from b
            // to c.
            at(b, (d4 - d3) / ((d4 - d3) + (d5 - d6)), bc, 0, nullptr);
        } else {
            const f32 denom = 1 / (va + vb + vc);
            at(a, vb * denom, ab, vc * denom, ac);
        }
    }
    f32 d[3];
    sub(p, q, d);
    return dot(d, d);
}

// Largest and mean distance from the source vertices to the reduced triangles, over the extent.
void Error(const Mesh &m, const std::vector<u32> &indices, f32 *maximum, f32 *mean) {
    const std::vector<f32> &p = m.source.positions;
    f64 sum = 0;
    f32 worst = 0;
    // Tests every source vertex against every kept triangle: about 102 million tests for the grid
    // at 50 percent, which is why callers run it after their timed loop. The indices must still
    // number the source vertices, as the corners are looked up in the source positions.
    for (u32 v = 0; v < m.source.VertexCount(); ++v) {
        f32 best = 1e30f;
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
            best = std::min(best, PointTriangleDistanceSq(&p[3 * v], &p[3 * indices[t]],
                                                          &p[3 * indices[t + 1]], &p[3 * indices[t + 2]]));
        // The search compares squared distances, so one root per vertex is enough.
        best = std::sqrt(best);
        worst = std::max(worst, best);
        sum += best;
    }
    *maximum = worst / m.extent;
    *mean = (f32)(sum / m.source.VertexCount() / m.extent);
}

// The target is a triangle count rounded down: 10 percent of the sphere's 19 880 is 1988. The
// result is widened to 32 bits so that Error can take both simplifiers' output, and that copy
// falls inside the timed loop.
std::vector<u32> Ours(const Mesh &m, u32 percent) {
    TArray<u16> out;
    const u32 triangles = (u32)m.source.indices.size() / 3;
    MeshReduceByCount(FVF, m.source.VertexCount(), m.vertices.data(), (u32)m.source.indices.size(),
                      m.source.indices.data(), 0, nullptr, m.adjacency, triangles * percent / 100, 100, 100,
                      &out);
    return std::vector<u32>(out.Ptr(), out.Ptr() + out.Count());
}

void ReportError(benchmark::State &state, const Mesh &m, const std::vector<u32> &indices) {
    f32 maximum, mean;
    Error(m, indices, &maximum, &mean);
    state.counters["triangles"] = (f64)indices.size() / 3;
    state.counters["max_error"] = maximum;
    state.counters["mean_error"] = mean;
}

// Arguments: mesh (0 grid, 1 sphere), percent of the triangles kept.
void BM_MeshReduceByCount(benchmark::State &state) {
    const Mesh &m = Pick((int)state.range(0));
    std::vector<u32> result;
    for (auto _ : state) {
        result = Ours(m, (u32)state.range(1));
        benchmark::DoNotOptimize(result.data());
    }
    ReportError(state, m, result);
}
BENCHMARK(BM_MeshReduceByCount)->ArgsProduct({{0, 1}, {50, 10}})->Unit(benchmark::kMillisecond);

#ifdef TN_BENCH_MESHOPTIMIZER
void BM_MeshoptSimplify(benchmark::State &state) {
    const Mesh &m = Pick((int)state.range(0));
    const std::vector<u32> indices(m.source.indices.begin(), m.source.indices.end());
    // This target counts indices, not triangles, and is cut to a multiple of three. The sphere's
    // 59 640 indices at 10 percent give 5964, the same 1988 triangles that Ours asks for.
    const size_t target = indices.size() * (size_t)state.range(1) / 100 / 3 * 3;
    std::vector<u32> result(indices.size());
    for (auto _ : state) {
        // The 12 is the byte stride of packed positions. The error limit of 1.0 is relative to the
        // mesh's extent, loose enough to leave the index target in charge.
        const size_t count =
            meshopt_simplify(result.data(), indices.data(), indices.size(), m.source.positions.data(),
                             m.source.VertexCount(), 12, target, 1.0f, 0, nullptr);
        result.resize(count);
        benchmark::DoNotOptimize(result.data());
        // The library needs room for the full source index count in its destination, so the vector
        // is grown back before the next pass.
        result.resize(indices.size());
    }
    // The loop leaves the vector at full size with a zeroed tail, so one more untimed run yields
    // the trimmed list that the error is measured on.
    result.resize(meshopt_simplify(result.data(), indices.data(), indices.size(), m.source.positions.data(),
                                   m.source.VertexCount(), 12, target, 1.0f, 0, nullptr));
    ReportError(state, m, result);
}
BENCHMARK(BM_MeshoptSimplify)->ArgsProduct({{0, 1}, {50, 10}})->Unit(benchmark::kMillisecond);
#endif

void BM_MeshReduceAdjacency(benchmark::State &state) {
    const Mesh &m = Pick((int)state.range(0));
    MeshReduceAdjacency adjacency;
    for (auto _ : state) {
        MeshReduceBuildAdjacency(GrFvfGetSize(FVF), m.source.VertexCount(), m.vertices.data(),
                                 (u32)m.source.indices.size(), m.source.indices.data(),
                                 MESH_REDUCE_WELD_TOLERANCE, &adjacency);
        benchmark::DoNotOptimize(adjacency.welded.Ptr());
    }
    // The inverted rate is time / (iterations * vertices * 1e-9), which is nanoseconds per vertex:
    // 10 201 vertices in 1.0201 ms give 100.
    state.counters["ns_per_vertex"] =
        benchmark::Counter((f64)m.source.VertexCount() * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MeshReduceAdjacency)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The yardstick: the same two adjacencies with std::unordered_map, welding by rounding to cells of the
// tolerance and looking in the neighbouring cells.
void UnorderedMapAdjacency(const Mesh &m, std::vector<i32> *exact, std::vector<i32> *welded) {
    const MdlGenMesh &s = m.source;
    const f32 cell = MESH_REDUCE_WELD_TOLERANCE;
    std::unordered_map<u64, std::vector<u32>> cells;
    std::vector<u32> weld(s.VertexCount());
    auto key = [](i64 x, i64 y, i64 z) {
        // Packs 21 bits of each cell coordinate, so -1 becomes 2097151. Cells 2^21 apart on an
        // axis share a key, which the distance test below sorts out.
        return (u64)((x & 0x1FFFFF) | (y & 0x1FFFFF) << 21 | (z & 0x1FFFFF) << 42);
    };
    for (u32 v = 0; v < s.VertexCount(); ++v) {
        const f32 *p = &s.positions[3 * v];
        // Floor keeps the cells equally wide across zero; a plain cast would merge the cells on
        // its two sides.
        const i64 cx = (i64)std::floor(p[0] / cell), cy = (i64)std::floor(p[1] / cell),
                  cz = (i64)std::floor(p[2] / cell);
        weld[v] = v;
        // Points within the tolerance differ by at most one cell on each axis, so these 27 cells
        // suffice. The loops end once a weld is found, since weld[v] then names an earlier vertex.
        for (i64 dx = -1; dx <= 1 && weld[v] == v; ++dx)
            for (i64 dy = -1; dy <= 1 && weld[v] == v; ++dy)
                for (i64 dz = -1; dz <= 1 && weld[v] == v; ++dz) {
                    const auto it = cells.find(key(cx + dx, cy + dy, cz + dz));
                    if (it == cells.end()) continue;
                    for (u32 w : it->second) {
                        const f32 *q = &s.positions[3 * w];
                        const f32 d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                      (p[2] - q[2]) * (p[2] - q[2]);
                        if (d <= cell * cell) {
                            // Takes the other vertex's representative, not the vertex itself: if 5
                            // is welded to 2 and 9 lies near 5, 9 becomes 2 as well. The first
                            // match wins, not the nearest.
                            weld[v] = weld[w];
                            break;
                        }
                    }
                }
        // Added only after the search, so a vertex never meets itself and welds only to earlier
        // ones.
        cells[key(cx, cy, cz)].push_back(v);
    }
    std::unordered_map<u64, i32> exactEdges, weldedEdges;
    const u32 triangles = (u32)s.indices.size() / 3;
    for (u32 t = 0; t < triangles; ++t)
        for (u32 k = 0; k < 3; ++k) {
            const u32 a = s.indices[3 * t + k], b = s.indices[3 * t + (k + 1) % 3];
            // Edges are keyed with their direction, start vertex in the high half. Emplace keeps
            // the first triangle when the same directed edge occurs again.
            exactEdges.emplace((u64)a << 32 | b, (i32)t);
            weldedEdges.emplace((u64)weld[a] << 32 | weld[b], (i32)t);
        }
    // The lookups need a second pass, because a triangle's neighbour may come later in the index
    // list.
    exact->resize(s.indices.size());
    welded->resize(s.indices.size());
    for (u32 t = 0; t < triangles; ++t)
        for (u32 k = 0; k < 3; ++k) {
            const u32 a = s.indices[3 * t + k], b = s.indices[3 * t + (k + 1) % 3];
            // With consistent winding the neighbour runs along the shared edge the other way,
            // hence b before a. For triangles 0 1 2 and 2 1 3, the edge 1 to 2 of the first finds
            // 2 to 1 of the second, so slot 1 gets 1 and slot 3 gets 0. Border edges get -1.
            const auto e = exactEdges.find((u64)b << 32 | a);
            (*exact)[3 * t + k] = e == exactEdges.end() ? -1 : e->second;
            // Across a texture seam the two sides use different vertices, so the exact lookup
            // finds nothing while the welded numbers still meet.
            const auto w = weldedEdges.find((u64)weld[b] << 32 | weld[a]);
            (*welded)[3 * t + k] = w == weldedEdges.end() ? -1 : w->second;
        }
}

void BM_UnorderedMapAdjacency(benchmark::State &state) {
    const Mesh &m = Pick((int)state.range(0));
    // The result vectors outlive the passes and keep their storage, while the hash maps are built
    // anew each time and count in the result.
    std::vector<i32> exact, welded;
    for (auto _ : state) {
        UnorderedMapAdjacency(m, &exact, &welded);
        benchmark::DoNotOptimize(welded.data());
    }
    state.counters["ns_per_vertex"] =
        benchmark::Counter((f64)m.source.VertexCount() * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnorderedMapAdjacency)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
