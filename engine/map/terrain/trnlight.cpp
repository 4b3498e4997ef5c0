// Per-vertex light intensity: the normal of each height point from its four neighbouring triangles, lit by
// a light direction in the x-z plane.
#include "base/core/assert.h"
#include "engine/map/terrain/trnterrain.h"

#include <cmath>

namespace {

struct Vec {
    f32 x, y, z;
};

// The cross product of the edges leaving p1, scaled to length 1. A triangle without area keeps the
// zero vector, which avoids a division by zero.
Vec Normal(const Vec &p0, const Vec &p1, const Vec &p2) {
    const Vec a = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z}, b = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
    Vec n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const f32 length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length > 0) n = {n.x / length, n.y / length, n.z / length};
    return n;
}

// Heights hC at the vertex and its neighbours above, left, right and below.
u8 Intensity(f32 hC, f32 hU, f32 hL, f32 hR, f32 hD, const MathVec3 &light) {
    const f32 d = (f32)XY_DIST;
    const Vec U = {0, -d, hU}, L = {-d, 0, hL}, C = {0, 0, hC}, R = {d, 0, hR}, D = {0, d, hD};
    // The corners are listed in the same turning sense for these triangles, so their normals point
    // to +z and add up instead of cancelling; level ground sums to (0, 0, 4).
    const Vec n1 = Normal(U, C, L), n2 = Normal(U, R, C), n3 = Normal(L, C, D), n4 = Normal(C, R, D);
    Vec n = {n1.x + n2.x + n3.x + n4.x, n1.y + n2.y + n3.y + n4.y, n1.z + n2.z + n3.z + n4.z};
    const f32 length2 = n.x * n.x + n.y * n.y + n.z * n.z;
    if (length2 > 0) {
        const f32 inv = 1.0f / std::sqrt(length2);
        n = {n.x * inv, n.y * inv, n.z * inv};
    }
    // The y term is left out, which is exact only for a light with y = 0, as TrnIntensityMap
    // asserts.
    f32 dot = n.x * light.x + n.z * light.z;
    dot = dot < 0 ? 0 : dot > 1 ? 1 : dot;
    // The curve 1 - (1 - dot)^4 lifts weak light: a dot of 0.5 gives k = 0.5, then 1 - 0.0625 =
    // 0.9375 and an intensity of 239.
    const f32 k = 1 - dot;
    return (u8)MathRoundToUnsigned(255.0f * (1 - k * k * k * k));
}

} // namespace

void TrnIntensityMap(const TrnDims &dims, const MathVec3 &lightDir, const f32 *heightsChunkMajor,
                     TArray<u8> *out) {
    ASSERTMSG(lightDir.y == 0, "lightDir.y == 0");
    const u32 chunksX = dims.x / CHUNK_SIZE, chunksY = dims.y / CHUNK_SIZE;
    // The input comes chunk after chunk, so it is first laid out in plain rows; otherwise the
    // neighbours of a point on a chunk border would not sit at fixed offsets.
    TArray<f32> rows(4096);
    rows.SetCount(dims.x * dims.y);
    const f32 *in = heightsChunkMajor;
    for (u32 cy = 0; cy < chunksY; ++cy)
        for (u32 cx = 0; cx < chunksX; ++cx)
            for (u32 r = 0; r < CHUNK_SIZE; ++r, in += CHUNK_SIZE)
                memcpy(&rows[(cy * CHUNK_SIZE + r) * dims.x + cx * CHUNK_SIZE], in, CHUNK_SIZE * sizeof(f32));
    auto at = [&](u32 x, u32 y) { return rows[y * dims.x + x]; };
    // New values go after those already in out, in the same chunk order as the input.
    const u32 first = out->Count();
    out->SetCount(first + dims.x * dims.y);
    u8 *dst = out->Ptr() + first;
    for (u32 cy = 0; cy < chunksY; ++cy)
        for (u32 cx = 0; cx < chunksX; ++cx)
            for (u32 r = 0; r < CHUNK_SIZE; ++r)
                for (u32 c = 0; c < CHUNK_SIZE; ++c) {
                    const u32 x = cx * CHUNK_SIZE + c, y = cy * CHUNK_SIZE + r;
                    // At the edge of the map the point's own height stands in for the missing
                    // neighbour, so that side counts as level.
                    const f32 h = at(x, y);
                    *dst++ = Intensity(h, y ? at(x, y - 1) : h, x ? at(x - 1, y) : h,
                                       x + 1 < dims.x ? at(x + 1, y) : h, y + 1 < dims.y ? at(x, y + 1) : h,
                                       lightDir);
                }
}

void TrnIntensityRect(TrnTerrain *terrain, const TrnRect &rect) {
    TrnMapMgr &mgr = terrain->mapMgr;
    const u32 lastX = terrain->dims.x, lastY = terrain->dims.y;
    // The rectangle is half open, and the point grid has one more column and row than there are
    // cells, hence the bound of dims + 1.
    ASSERT(rect.x1 <= lastX + 1 && rect.y1 <= lastY + 1);
    for (u32 y = rect.y0; y < rect.y1; ++y)
        for (u32 x = rect.x0; x < rect.x1; ++x) {
            const f32 h = mgr.heights.At(x, y);
            mgr.intensity.At(x, y) =
                Intensity(h, y ? mgr.heights.At(x, y - 1) : h, x ? mgr.heights.At(x - 1, y) : h,
                          x < lastX ? mgr.heights.At(x + 1, y) : h, y < lastY ? mgr.heights.At(x, y + 1) : h,
                          terrain->tex.lightDir);
        }
}
