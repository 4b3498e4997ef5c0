// Geometry of the graphics core. ConvertFvf's fast and generic paths in vertices per second (items/s)
// beside a memcpy of the destination's bytes, the ceiling for equal formats; the view test in ns per bound;
// the geoset queries in triangles per second beside a naive ray-triangle loop over the same triangles.
#include "engine/gr/grbound.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtrans.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr u32 VERTICES = 16384;

// Fills the vertices with floats from -1 to 1, whatever each field holds, from a fixed seed, so
// runs with the same format get the same bytes.
std::vector<u8> RandomVertices(u32 fvf, u32 count) {
    std::mt19937 random(5);
    std::uniform_real_distribution<f32> value(-1, 1);
    const u32 stride = GrFvfGetSize(fvf);
    std::vector<u8> bytes((size_t)count * stride);
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        f32 f = value(random);
        memcpy(&bytes[i], &f, 4);
    }
    // A random float's bits would make a wild matrix index, so the group word, 12 bytes into the
    // vertex after the three position floats, is overwritten. Groups cycle 0 to 3 to match the
    // four matrices of Transforms: vertex 5 gets group 1.
    if (fvf & GR_FVF_GROUP) {
        for (u32 v = 0; v < count; ++v) {
            u32 group = v % 4;
            memcpy(&bytes[(size_t)v * stride + 12], &group, 4);
        }
    }
    return bytes;
}

std::vector<GrMatrix> Transforms() {
    std::vector<GrMatrix> transforms(4, GrMatrixIdentity());
    // The matrices differ only in m[3], which runs from 0 to 3, so matrix 0 stays the identity.
    for (u32 g = 0; g < 4; ++g) transforms[g].m[3] = (f32)g;
    return transforms;
}

// Times one conversion by either path. Input, output and matrices are made before the loop, and
// both paths get the same arguments, so a pair of captures differs only in the function called.
void Convert(benchmark::State &state, u32 dest, u32 source, bool transform, bool generic) {
    const std::vector<u8> input = RandomVertices(source, VERTICES);
    std::vector<u8> output((size_t)VERTICES * GrFvfGetSize(dest));
    const std::vector<GrMatrix> transforms = Transforms();
    for (auto _ : state) {
        if (generic) {
            ConvertFvfGeneric(output.data(), 0, dest, input.data(), source, VERTICES, transforms.data(),
                              transform);
        } else {
            ConvertFvf(output.data(), 0, dest, input.data(), source, VERTICES, transforms.data(), transform);
        }
        // Makes the compiler treat the output as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * VERTICES);
}

// The ceiling: the destination's bytes copied.
void Memcpy(benchmark::State &state, u32 dest) {
    // The input is in the destination format, so the copy is as large as the output of Convert.
    // Both count vertices as items, which lets their rates be compared directly.
    const std::vector<u8> input = RandomVertices(dest, VERTICES);
    std::vector<u8> output(input.size());
    for (auto _ : state) {
        memcpy(output.data(), input.data(), input.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * VERTICES);
}

BENCHMARK_CAPTURE(Memcpy, P_N_1tex, 0x0105u);
BENCHMARK_CAPTURE(Convert, Copy_P_N_1tex, 0x0105u, 0x0105u, false, false);
// Dropping a normal (fast path 4), grouped skinning (8), packing a tangent frame under transforms (37).
BENCHMARK_CAPTURE(Convert, Fast4_DropNormal, 0x0101u, 0x0105u, false, false);
// Each generic capture repeats the formats and transform flag of the fast one above it; keep the
// two in step when changing either.
BENCHMARK_CAPTURE(Convert, Generic4_DropNormal, 0x0101u, 0x0105u, false, true);
BENCHMARK_CAPTURE(Convert, Fast8_Groups, 0x0105u, 0x0107u, true, false);
BENCHMARK_CAPTURE(Convert, Generic8_Groups, 0x0105u, 0x0107u, true, true);
// The ceiling for the two captures below, which write this same format.
BENCHMARK_CAPTURE(Memcpy, P_F_2tex, 0x0341u);
BENCHMARK_CAPTURE(Convert, Fast37_PackFrame, 0x0341u, 0x0337u, true, false);
BENCHMARK_CAPTURE(Convert, Generic37_PackFrame, 0x0341u, 0x0337u, true, true);

// Bounds scattered around a camera-like frustum: about half visible.
void BoundTestView(benchmark::State &state) {
    // The normals have unit length (0.64 + 0.36 = 1). Four planes pass through the origin and the
    // fifth caps the volume at y = 100. Points inside come out negative: (0, 50, 0) gives -30 on
    // each side plane and -50 on the cap, while (50, 50, 0) gives 40 - 30 = 10 on the third and
    // lies outside.
    const GrPlane planes[5] = {{-0.8f, -0.6f, 0, 0},
                               {0, -0.6f, -0.8f, 0},
                               {0.8f, -0.6f, 0, 0},
                               {0, -0.6f, 0.8f, 0},
                               {0, 1, 0, -100}};
    std::mt19937 random(3);
    std::uniform_real_distribution<f32> position(-120, 120), size(0.1f, 8);
    std::vector<GrBound> bounds(4096);
    for (GrBound &b : bounds) {
        GrVec3 lo = {position(random), position(random), position(random)};
        // The sizes are at least 0.1, so the second corner is above the first on each axis.
        b = GrBoundFromBox(lo, {lo.x + size(random), lo.y + size(random), lo.z + size(random)});
    }
    u32 visible = 0;
    for (auto _ : state) {
        for (const GrBound &b : bounds) {
            f32 depth;
            visible += GrBoundTestView(b, planes, 99.9f, 0, nullptr, &depth);
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * bounds.size());
    // A rate, inverted, is seconds per item: 4,096,000 bounds in 0.02048 s give 5e-9, which the
    // library prints with an n suffix.
    state.counters["ns/bound"] = benchmark::Counter(
        (f64)bounds.size() * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BoundTestView);

// A 128 x 128 grid of quads (32,768 triangles) across the ray at depth 50, facing it.
struct Mesh {
    std::vector<f32> positions;
    std::vector<u16> indices;
    Mesh() {
        // 129 vertices a side make 128 quads a side. The 16,641 vertices fit 16-bit indices, which
        // a side above 256 would not.
        constexpr u32 side = 129;
        for (u32 i = 0; i < side; ++i)
            for (u32 j = 0; j < side; ++j) positions.insert(positions.end(), {(f32)j - 64, 50, (f32)i - 64});
        for (u32 i = 0; i + 1 < side; ++i) {
            for (u32 j = 0; j + 1 < side; ++j) {
                // a and b are neighbours in one row, c and d lie below them in the next. For i =
                // 1, j = 2 they are 131, 132, 260 and 261, giving triangles (131, 132, 260) and
                // (132, 261, 260), both wound to face the origin.
                u16 a = (u16)(i * side + j), b = (u16)(a + 1), c = (u16)(a + side), d = (u16)(c + 1);
                indices.insert(indices.end(), {a, b, c, b, d, c});
            }
        }
    }
    u32 Triangles() const { return (u32)indices.size() / 3; }
};

const Mesh &TheMesh() {
    static Mesh s_mesh;
    return s_mesh;
}

// The kind picks the query: 0 a plain ray, 1 the same call with 0.05 in place of 0, 2 the
// cylinder. The geoset is created before the loop and closed after it, so neither is timed.
void Query(benchmark::State &state, int kind) {
    GrTransformInit();
    const Mesh &mesh = TheMesh();
    HGrGeoset geoset = GrGeosetCreate((u32)mesh.positions.size() / 3, GR_FVF_POSITION, mesh.positions.data(),
                                      (u32)mesh.indices.size(), mesh.indices.data(), 0);
    // The offsets 0.3 and 0.2 keep the ray off the grid's shared edges and corners.
    const GrVec3 origin = {0.3f, 0, 0.2f}, direction = {0, 1, 0};
    f32 distance = 1000;
    for (auto _ : state) {
        // The query writes its hit here, so the start value is restored to keep each pass the
        // same.
        distance = 1000;
        if (kind == 0) GrGeosetIntersectRay(geoset, origin, direction, 0, &distance);
        if (kind == 1) GrGeosetIntersectRay(geoset, origin, direction, 0.05f, &distance);
        if (kind == 2) GrGeosetIntersectCylinder(geoset, origin, direction, 2, &distance);
        benchmark::DoNotOptimize(distance);
    }
    state.SetItemsProcessed(state.iterations() * mesh.Triangles());
    // Reported so the result can be checked against NaiveRay; the plain ray meets the grid at 50.
    state.counters["distance"] = distance;
    HandleClose(geoset);
}
BENCHMARK_CAPTURE(Query, Ray, 0);
BENCHMARK_CAPTURE(Query, Cone, 1);
BENCHMARK_CAPTURE(Query, Cylinder, 2);

// The yardstick: Moller-Trumbore over every triangle, no rejection.
void NaiveRay(benchmark::State &state) {
    const Mesh &mesh = TheMesh();
    const f32 o[3] = {0.3f, 0, 0.2f}, d[3] = {0, 1, 0};
    for (auto _ : state) {
        f32 best = 1000;
        for (size_t t = 0; t < mesh.indices.size(); t += 3) {
            // Positions are packed three floats to a vertex, so an index is multiplied by 3.
            const f32 *v0 = &mesh.positions[3 * mesh.indices[t]],
                      *v1 = &mesh.positions[3 * mesh.indices[t + 1]],
                      *v2 = &mesh.positions[3 * mesh.indices[t + 2]];
            const f32 e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
            const f32 e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
            const f32 p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                              d[0] * e2[1] - d[1] * e2[0]};
            const f32 det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
            // A determinant near zero means the ray runs parallel to the triangle, and the
            // division below would blow up. Taking the absolute value lets triangles facing either
            // way through.
            if (std::fabs(det) < 1e-8f) continue;
            const f32 inv = 1 / det;
            const f32 s[3] = {o[0] - v0[0], o[1] - v0[1], o[2] - v0[2]};
            const f32 u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
            if (u < 0 || u > 1) continue;
            const f32 q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                              s[0] * e1[1] - s[1] * e1[0]};
            const f32 v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
            // u and v weigh the second and third corners. In the quad that is hit, the first
            // triangle gives u = 0.3, v = 0.2 and distance 50; the second gives u = -0.5 and has
            // already been dropped.
            if (v < 0 || u + v > 1) continue;
            const f32 t2 = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
            // Ignores hits behind the origin and keeps the nearest one.
            if (t2 > 0 && t2 < best) best = t2;
        }
        benchmark::DoNotOptimize(best);
        state.counters["distance"] = best;
    }
    state.SetItemsProcessed(state.iterations() * mesh.Triangles());
}
BENCHMARK(NaiveRay);

} // namespace

BENCHMARK_MAIN();
