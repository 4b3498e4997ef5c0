// Decal geometry: a walk of the box tree (and, in chunks with a record, of each leaf's triangle tree) that
// collects the triangles under a shape.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/hash.h"
#include "engine/gr/grfvf.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnterrain.h"

#include <cmath>

namespace {

// Distance in world units between neighbouring height points.
constexpr f32 DIST = (f32)XY_DIST;

// Corner positions, three for each triangle. Collect empties this shared array and Walk appends to
// it, so two collections must not run at the same time.
TArray<MathVec3> s_collected(256);

// A shape's tests: boxes (left, right, top, bottom in world units) and triangles (world x, y).
struct Shape {
    // A false answer drops the box with everything below it, so an implementation may let a box
    // through needlessly but must not refuse one that the shape overlaps. World y grows upwards,
    // so top is greater than bottom.
    virtual bool Box(f32 left, f32 right, f32 top, f32 bottom) const = 0;
    virtual bool Triangle(const MathVec3 v[3]) const = 0;
};

// With y upwards, the result is positive when b points to the left of a, negative when it points
// to the right and 0 when they are parallel.
f32 Cross(f32 ax, f32 ay, f32 bx, f32 by) {
    return ax * by - ay * bx;
}

struct CircleShape : Shape {
    MathCircle c;
    bool Box(f32 left, f32 right, f32 top, f32 bottom) const override {
        const f32 r = c.radius;
        left -= c.x, right -= c.x, top -= c.y, bottom -= c.y;
        // Tests against the square around the circle, which is coarser than the circle but never
        // refuses a box that the circle overlaps. Merely touching is not enough: with radius 5, a
        // box whose left edge is at 5 from the centre fails, as 5 > 5 is false.
        return std::fmin(right, r) > std::fmax(left, -r) && std::fmin(top, r) > std::fmax(bottom, -r);
    }
    // Looks for a corner inside the circle, then for the centre inside the triangle, then for an
    // edge that crosses the circle. Together these cover a small triangle, a large one and a
    // partial overlap.
    bool Triangle(const MathVec3 v[3]) const override {
        const f32 r2 = c.radius * c.radius;
        for (u32 k = 0; k < 3; ++k) {
            const f32 dx = v[k].x - c.x, dy = v[k].y - c.y;
            if (dx * dx + dy * dy < r2) return true;
        }
        bool inside = true;
        for (u32 k = 0; k < 3; ++k) {
            const MathVec3 &p = v[k], &q = v[(k + 1) % 3];
            // The corners run clockwise, so a centre to the left of an edge lies outside. A centre
            // exactly on an edge counts as inside.
            if (Cross(q.x - p.x, q.y - p.y, c.x - p.x, c.y - p.y) > 0) inside = false;
        }
        if (inside) return true;
        for (u32 k = 0; k < 3; ++k) {
            const MathVec3 &p = v[k], &q = v[(k + 1) % 3];
            const f32 sx = p.x - c.x, sy = p.y - c.y, ex = q.x - p.x, ey = q.y - p.y;
            // Solves |s + t * e| = r for t, where 0 to 1 is the edge itself. An edge from (-3, 1)
            // to (3, 1) about the centre with radius 2 gives a = 36, b = -36, cc = 6, and t is
            // about 0.21 and 0.79, so it crosses.
            const f32 a = ex * ex + ey * ey, b = 2 * (sx * ex + sy * ey), cc = sx * sx + sy * sy - r2;
            const f32 disc = b * b - 4 * a * cc;
            // An edge of zero length would divide by zero, and its end points were already tested
            // above. A negative discriminant means that the edge's line misses the circle.
            if (a == 0 || disc < 0) continue;
            const f32 root = std::sqrt(disc);
            const f32 t1 = (-b + root) / (2 * a), t2 = (-b - root) / (2 * a);
            if ((t1 >= 0 && t1 <= 1) || (t2 >= 0 && t2 <= 1)) return true;
        }
        return false;
    }
};

struct QuadShape : Shape {
    // Corners in clockwise order with y upwards, forming a convex shape. In the opposite order
    // Inside would reject every point.
    MathVec2 q[4];
    // Strictly right of all four directed edges (clockwise corners).
    bool Inside(f32 x, f32 y) const {
        for (u32 k = 0; k < 4; ++k) {
            const MathVec2 &a = q[k], &b = q[(k + 1) % 4];
            if (Cross(b.x - a.x, b.y - a.y, x - a.x, y - a.y) >= 0) return false;
        }
        return true;
    }
    // Whether the segment a..b meets the box (a slab test).
    static bool SegmentBox(const MathVec2 &a, const MathVec2 &b, f32 left, f32 right, f32 top, f32 bottom) {
        // t0 to t1 is the part of the segment still within the slabs seen so far. From (0, 0) to
        // (10, 10) against x 4 to 6 and y 2 to 5, x leaves 0.4 to 0.6 and y cuts that to 0.4 to
        // 0.5, so the segment meets the box.
        f32 t0 = 0, t1 = 1;
        const f32 d[2] = {b.x - a.x, b.y - a.y}, o[2] = {a.x, a.y}, lo[2] = {left, bottom},
                  hi[2] = {right, top};
        for (u32 axis = 0; axis < 2; ++axis) {
            // A segment parallel to this slab is within it for its whole length or not at all, and
            // the division below would have a zero divisor.
            if (d[axis] == 0) {
                if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
                continue;
            }
            f32 e0 = (lo[axis] - o[axis]) / d[axis], e1 = (hi[axis] - o[axis]) / d[axis];
            if (e0 > e1) std::swap(e0, e1);
            t0 = std::fmax(t0, e0), t1 = std::fmin(t1, e1);
            if (t0 > t1) return false;
        }
        return true;
    }
    bool Box(f32 left, f32 right, f32 top, f32 bottom) const override {
        for (u32 k = 0; k < 4; ++k)
            if (SegmentBox(q[k], q[(k + 1) % 4], left, right, top, bottom)) return true;
        // No edge meets the box, so it lies wholly inside or wholly outside the quad and a single
        // corner decides.
        return Inside(right, top);
    }
    // If no pair of edges crosses, the two shapes are either apart or one contains the other. One
    // corner of each is then enough: q[0] against the triangle and v[0] against the quad.
    bool Triangle(const MathVec3 v[3]) const override {
        for (u32 k = 0; k < 3; ++k) {
            const MathVec2 p = {v[k].x, v[k].y}, d = {v[(k + 1) % 3].x - v[k].x, v[(k + 1) % 3].y - v[k].y};
            for (u32 j = 0; j < 4; ++j) {
                const MathVec2 e = {q[(j + 1) % 4].x - q[j].x, q[(j + 1) % 4].y - q[j].y};
                if (MathSegmentsIntersect(p, d, q[j], e)) return true;
            }
        }
        bool inside = true;
        for (u32 k = 0; k < 3; ++k) {
            const MathVec3 &a = v[k], &b = v[(k + 1) % 3];
            if (Cross(b.x - a.x, b.y - a.y, q[0].x - a.x, q[0].y - a.y) >= 0) inside = false;
        }
        return inside || Inside(v[0].x, v[0].y);
    }
};

// cx and cy count points from the chunk's corner and may equal CHUNK_SIZE, which reads the next
// chunk's first point or the repeated edge of the map.
f32 Height(TrnTerrain *terrain, const TrnChunk *chunk, u32 cx, u32 cy) {
    return terrain->mapMgr.heights.At(chunk->x * CHUNK_SIZE + cx, chunk->y * CHUNK_SIZE + cy);
}

// Box 0 covers the chunk and the children of box b are 4 * b + 1 to 4 * b + 4. With a box map the
// walk gathers the leaf boxes and then descends into their triangles; without one it goes down to
// single cells and adds their triangles directly.
void Walk(TrnTerrain *terrain, TrnChunk *chunk, const Shape &shape) {
    const TrnBoxMap *boxes = chunk->lod ? TrnLodCurrentBoxes(chunk) : nullptr;
    TArray<u32> stack(32), leaves(32);
    auto boxTest = [&](u32 box) {
        const TrnLodBoxInfo &b = TrnLodBox(box);
        const f32 left = chunk->worldX0 + DIST * (f32)b.x, top = chunk->worldTop - DIST * (f32)b.y;
        return shape.Box(left, left + DIST * (f32)b.size, top, top - DIST * (f32)b.size);
    };
    if (boxes && !TrnBoxMapIsSplit(*boxes, 0)) {
        leaves.Add(0);
    } else {
        // Pushed in reverse so that child 1 is popped first. The order of visits has to stay
        // fixed, because Collect's checksum depends on the order of the corners.
        for (u32 c = 4; c >= 1; --c) stack.Add(c);
    }
    while (stack.Count()) {
        const u32 box = stack[stack.Count() - 1];
        stack.Truncate(stack.Count() - 1);
        if (!boxTest(box)) continue;
        const TrnLodBoxInfo &b = TrnLodBox(box);
        if (!boxes) {
            if (b.size >= 2) {
                for (u32 c = 4; c >= 1; --c) stack.Add(4 * box + c);
                continue;
            }
            // One cell: its two triangles, split from north-east to south-west.
            const f32 x = chunk->worldX0 + DIST * (f32)b.x, y = chunk->worldTop - DIST * (f32)b.y;
            const MathVec3 nw = {x, y, Height(terrain, chunk, b.x, b.y)};
            const MathVec3 ne = {x + DIST, y, Height(terrain, chunk, b.x + 1, b.y)};
            const MathVec3 sw = {x, y - DIST, Height(terrain, chunk, b.x, b.y + 1)};
            const MathVec3 se = {x + DIST, y - DIST, Height(terrain, chunk, b.x + 1, b.y + 1)};
            // Both triangles are added once the cell's box has passed, without a triangle test of
            // their own.
            for (const MathVec3 &v : {nw, ne, sw, se, ne, sw}) s_collected.Add(v);
            continue;
        }
        // Boxes from TRN_LOD_SPLITTABLE_BOXES upwards have no split state to ask for, so the index
        // is compared first.
        if (box < TRN_LOD_SPLITTABLE_BOXES && TrnBoxMapIsSplit(*boxes, box)) {
            for (u32 c = 4; c >= 1; --c) stack.Add(4 * box + c);
        } else {
            leaves.Add(box);
        }
    }
    if (!boxes) return;
    for (u32 l = 0; l < leaves.Count(); ++l) {
        const TrnLodBoxInfo &b = TrnLodBox(leaves[l]);
        // The triangle table uses the coordinates of a full chunk, and shift scales them to the
        // box: in a box of size 8, 16 >> 2 gives 4. finest is the index of the first triangle that
        // can't be split further: size 2 has 2 + 4 coarser triangles, so 2 * 4 - 2 = 6.
        const u32 shift = CHUNK_SIZE_LOG2 - b.log2Size, finest = 2u * b.size * b.size - 2;
        // Each split takes one triangle off and puts two on, so the stack grows by one a level. A
        // box of size 32 has ten splits on a path, which needs 12 places.
        u32 tris[64], top = 0;
        tris[top++] = 1;
        tris[top++] = 0;
        while (top) {
            const u32 t = tris[--top];
            const TrnLodTriangle &tri = TrnLodTriangleAt(t);
            const u32 xs[3] = {tri.ax, tri.bx, tri.cx}, ys[3] = {tri.ay, tri.by, tri.cy};
            MathVec3 v[3];
            for (u32 k = 0; k < 3; ++k) {
                const u32 cx = b.x + (xs[k] >> shift), cy = b.y + (ys[k] >> shift);
                v[k] = {chunk->worldX0 + DIST * (f32)cx, chunk->worldTop - DIST * (f32)cy,
                        Height(terrain, chunk, cx, cy)};
            }
            // Children lie within their parent in x and y, so a miss ends the whole branch.
            if (!shape.Triangle(v)) continue;
            if (t < finest && TrnBoxMapTriangleSplit(*boxes, leaves[l], t)) {
                // The children of t are 2 * t + 2 and 2 * t + 3: triangle 0 has 2 and 3, triangle
                // 1 has 4 and 5.
                tris[top++] = 2 * t + 3;
                tris[top++] = 2 * t + 2;
                continue;
            }
            for (const MathVec3 &p : v) s_collected.Add(p);
        }
    }
}

// Releases the caller's geoset and reports a change, even if there was no geoset before.
void Empty(HGrGeoset *geoset, u32 *checksum, bool *changed) {
    *checksum = 0;
    if (*geoset) HandleClose(*geoset);
    *geoset = nullptr;
    *changed = true;
}

// The caller keeps geoset and checksum together between calls, as the pair tells whether the last
// geometry still holds.
void Collect(TrnTerrain *terrain, const TrnWorldRect &bounds, const Shape &shape, HGrGeoset *geoset,
             u32 *checksum, bool *changed) {
    TrnRect chunks;
    TerrainRectChunkCoverage(terrain, bounds, &chunks);
    if (chunks.x0 >= chunks.x1 || chunks.y0 >= chunks.y1) return Empty(geoset, checksum, changed);
    s_collected.Truncate(0);
    for (u32 cy = chunks.y0; cy < chunks.y1; ++cy)
        for (u32 cx = chunks.x0; cx < chunks.x1; ++cx) {
            TrnChunk *chunk = TrnChunkGet(&terrain->grid, {cx, cy});
            if (chunk && chunk->lod) {
                // The wait comes before Walk, which reads the chunk's box map.
                TerrainWaitChunk(terrain, {cx, cy}, 3);
                Walk(terrain, chunk, shape);
            } else {
                // A chunk without a record walks the full grid: a stand-in record with its corner.
                TrnChunk bare{};
                bare.x = cx, bare.y = cy;
                bare.worldX0 = terrain->rect.x0 + (f32)(cx * TRN_CHUNK_WORLD);
                bare.worldTop = terrain->rect.y1 - (f32)(cy * TRN_CHUNK_WORLD);
                Walk(terrain, &bare, shape);
            }
        }
    if (!s_collected.Count()) return Empty(geoset, checksum, changed);
    const u32 sum = HashBytes(s_collected.Ptr(), s_collected.Bytes()) ^ s_collected.Count();
    // The hash covers the heights too, so moved ground rebuilds the geoset even under an unmoved
    // shape. The handle is checked as well, because a checksum alone does not prove that a geoset
    // exists.
    if (sum == *checksum && *geoset) {
        *changed = false;
        return;
    }
    ASSERTMSG(s_collected.Count() < 16 * 1024, "count < 16 * 1024");
    *checksum = sum;
    if (*geoset) HandleClose(*geoset);
    *geoset = GrGeosetCreate(s_collected.Count(), GR_FVF_POSITION, s_collected.Ptr(), s_collected.Count(),
                             TerrainMakeSequentialIndices(s_collected.Count()), GR_GEOSET_ADOPT_INDICES);
    *changed = true;
}

} // namespace

void TerrainRectChunkCoverage(TrnTerrain *terrain, const TrnWorldRect &rect, TrnRect *chunks) {
    const TrnWorldRect &w = terrain->rect;
    const f32 side = (f32)TRN_CHUNK_WORLD;
    const f32 fx0 = std::floor((rect.x0 - w.x0) / side), fy0 = std::floor((w.y1 - rect.y1) / side);
    const f32 fx1 = std::ceil((rect.x1 - w.x0) / side), fy1 = std::ceil((w.y1 - rect.y0) / side);
    const TrnRect &win = terrain->update.window;
    // Compares as floats before converting, since a negative float has no defined u32 value. A
    // rectangle wholly outside the window ends with equal limits, which Collect treats as empty.
    auto clamp = [](f32 v, u32 lo, u32 hi) { return v < (f32)lo ? lo : v > (f32)hi ? hi : (u32)v; };
    *chunks = {clamp(fx0, win.x0, win.x1), clamp(fy0, win.y0, win.y1), clamp(fx1, win.x0, win.x1),
               clamp(fy1, win.y0, win.y1)};
}

u16 *TerrainMakeSequentialIndices(u32 count) {
    ASSERTMSG(count, "count");
    ASSERTMSG(count < 16 * 1024, "count < 16 * 1024");
    // Rounds up to an even number of indices: 9 becomes 10, 8 stays 8. The padding entry is filled
    // too, but callers pass on the unpadded count. The caller owns the array until it hands it
    // over.
    const u32 padded = (count + 1) & ~1u;
    u16 *indices = (u16 *)ALLOC(padded * sizeof(u16));
    for (u32 i = 0; i < padded; ++i) indices[i] = (u16)i;
    return indices;
}

void TerrainGeometryCircle(TrnTerrain *terrain, const MathCircle &circle, HGrGeoset *geoset, u32 *checksum,
                           bool *changed) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    // Written as a negation so that a NaN radius is turned away along with zero and negative ones.
    if (!(circle.radius > 0)) return Empty(geoset, checksum, changed);
    const TrnWorldRect &w = terrain->rect;
    // Clipping to the terrain only limits which chunks are visited. The shape keeps the full
    // circle for the exact tests.
    const TrnWorldRect bounds = {
        std::fmax(circle.x - circle.radius, w.x0), std::fmax(circle.y - circle.radius, w.y0),
        std::fmin(circle.x + circle.radius, w.x1), std::fmin(circle.y + circle.radius, w.y1)};
    if (!(bounds.x0 < bounds.x1) || !(bounds.y0 < bounds.y1)) return Empty(geoset, checksum, changed);
    CircleShape shape;
    shape.c = circle;
    Collect(terrain, bounds, shape, geoset, checksum, changed);
}

void TerrainGeometryQuad(TrnTerrain *terrain, const MathVec2 corners[4], HGrGeoset *geoset, u32 *checksum,
                         bool *changed) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    QuadShape shape;
    // Starts from corner 0 and grows over all four corners, so a rotated quad gets its enclosing
    // upright rectangle. Chunks under that rectangle but outside the quad are sorted out by the
    // shape's tests.
    TrnWorldRect bounds = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (u32 k = 0; k < 4; ++k) {
        shape.q[k] = corners[k];
        bounds = {std::fmin(bounds.x0, corners[k].x), std::fmin(bounds.y0, corners[k].y),
                  std::fmax(bounds.x1, corners[k].x), std::fmax(bounds.y1, corners[k].y)};
    }
    const TrnWorldRect &w = terrain->rect;
    bounds = {std::fmax(bounds.x0, w.x0), std::fmax(bounds.y0, w.y0), std::fmin(bounds.x1, w.x1),
              std::fmin(bounds.y1, w.y1)};
    if (!(bounds.x0 < bounds.x1) || !(bounds.y0 < bounds.y1)) return Empty(geoset, checksum, changed);
    Collect(terrain, bounds, shape, geoset, checksum, changed);
}
