/*
 * Answers spatial questions by reading terrain heights and the current box trees, without writing
 * to either. Altitude queries turn a disc into vertex and chunk rectangles, pass one AltitudeState
 * through every covered chunk, and settle the result in FinishAltitude; the mesh form walks each
 * chunk's box and triangle trees and falls back to the grid. Segment and ray queries walk chunks,
 * then cells, and stop at the first crossing from above. Normal queries blend vertex normals and
 * fall back to a single cell near the borders. Because z points down, "highest" is a minimum
 * throughout and upward normals have a negative z.
 */
#include "engine/map/terrain/trnquery.h"

#include "base/core/assert.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtex.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnseam.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/services/grid/gridwalker.h"

#include <cmath>
#include <limits>

namespace {

// The start value of every least-z search: fmin with any real height replaces it, so INF left at
// the end means that no height was taken.
constexpr f32 INF = std::numeric_limits<f32>::infinity();
constexpr f32 DIST = (f32)XY_DIST;

// These are bits that combine. With neither set, TriangleTest only reports whether the disc
// touches the triangle, which is how the mesh walk uses it on split triangles.
constexpr u32 QUERY_ALTITUDE = 1;
constexpr u32 QUERY_NORMAL = 2;

MathVec3 Sub(const MathVec3 &a, const MathVec3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
MathVec3 Cross(const MathVec3 &a, const MathVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
f32 Dot(const MathVec3 &a, const MathVec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The squared length goes into scale and the factor for unit length comes back in the same
// variable. Callers keep the zero vector away from here, for example by testing the sum or the
// found flag first.
MathVec3 Normalise(const MathVec3 &v) {
    f32 scale = Dot(v, v);
    MathRsqrt(&scale);
    return {v.x * scale, v.y * scale, v.z * scale};
}
// With x east and y north the result is negative when b points clockwise of a; PointInTriangle
// rests on this sign.
f32 CrossZ(const MathVec3 &a, const MathVec3 &b) {
    return a.x * b.y - a.y * b.x;
}

f32 Height(TrnTerrain *terrain, u32 col, u32 row) {
    return terrain->mapMgr.heights.At(col, row);
}

// The running result of an altitude query: the query flags, the radius, the least z and the normal sum.
struct AltitudeState {
    u32 flags;
    f32 radius;
    f32 altitude;
    MathVec3 normal;
};

// The comparison is strict, so a point exactly on the rim does not count as inside.
bool Inside(const MathVec3 &p, f32 r2) {
    return p.x * p.x + p.y * p.y < r2;
}

// Lowers *m to the z where the edge S + tE lies on or inside the circle's rim; whether it does anywhere.
bool EdgeTest(const MathVec3 &s, const MathVec3 &e, f32 r2, f32 *m) {
    const MathVec3 end = {s.x + e.x, s.y + e.y, s.z + e.z};
    // Height is linear along an edge, so when both ends are inside, the least z of the whole edge
    // is at one of them and no rim crossing is needed.
    if (Inside(s, r2) && Inside(end, r2)) {
        *m = std::fmin(*m, std::fmin(s.z, end.z));
        return true;
    }
    const f32 a = e.x * e.x + e.y * e.y;
    // An edge with no horizontal length would make the divisions by 2a below divide by zero.
    if (a == 0) return false;
    // Solves |S + tE|^2 = r2 in the x-y plane as a*t^2 + b*t + c = 0. For S = (-200, 0), E = (400,
    // 0) and a radius of 100: a = 160000, b = -160000, c = 30000, the root is 80000 and t is 0.75
    // and 0.25, the rim points x = 100 and x = -100.
    const f32 b = 2 * (s.x * e.x + s.y * e.y);
    const f32 c = s.x * s.x + s.y * s.y - r2;
    const f32 disc = b * b - 4 * a * c;
    if (disc < 0) return false;
    const f32 root = std::sqrt(disc);
    const f32 roots[2] = {(-b + root) / (2 * a), (-b - root) / (2 * a)};
    bool hit = false;
    for (f32 t : roots) {
        // The roots belong to the endless line; those outside 0 to 1 lie beyond the edge's ends.
        if (t < 0 || t > 1) continue;
        *m = std::fmin(*m, s.z + t * e.z);
        hit = true;
    }
    return hit;
}

// The vertices must run clockwise seen from above, since each edge needs the point on its right.
// Points on an edge count as inside. With the opposite winding, interior points would fail.
bool PointInTriangle(const MathVec3 &l, const MathVec3 &p0, const MathVec3 &p1, const MathVec3 &p2) {
    return CrossZ(Sub(p1, p0), Sub(l, p0)) <= 0 && CrossZ(Sub(p2, p1), Sub(l, p1)) <= 0 &&
           CrossZ(Sub(p0, p2), Sub(l, p2)) <= 0;
}

// The triangle test; the vertices are relative to the circle's centre. Whether the disc touches it.
bool TriangleTest(const MathVec3 &p0, const MathVec3 &p1, const MathVec3 &p2, AltitudeState *state) {
    const f32 r = state->radius, r2 = r * r;
    f32 m = INF;
    // The results are joined with |= so that all three edges run and each can lower m, even after
    // the first one has hit.
    bool hit = EdgeTest(p0, Sub(p1, p0), r2, &m);
    hit |= EdgeTest(p1, Sub(p2, p1), r2, &m);
    hit |= EdgeTest(p2, Sub(p0, p2), r2, &m);
    // For clockwise vertices this order of the factors gives an upward normal, with n.z below 0. A
    // triangle with any horizontal area therefore has a non-zero n.z for the divisions below.
    const MathVec3 n = Normalise(Cross(Sub(p2, p1), Sub(p0, p1)));
    bool vertexOnly = false;
    if (!hit) {
        // An inside vertex implies a rim crossing or an inside edge, so arriving here without a
        // hit takes float rounding. The least vertex z then stands in for the plane calculation.
        if (Inside(p0, r2) || Inside(p1, r2) || Inside(p2, r2)) {
            if (state->flags & QUERY_ALTITUDE)
                state->altitude = std::fmin(state->altitude, std::fmin(p0.z, std::fmin(p1.z, p2.z)));
            vertexOnly = true;
        } else {
            const MathVec3 origin = {0, 0, 0};
            // With no edge and no vertex in reach, the disc lies either wholly within the triangle
            // or wholly outside it, and testing the centre tells which.
            if (!PointInTriangle(origin, p0, p1, p2)) return false;
        }
    }
    if (!vertexOnly && (state->flags & QUERY_ALTITUDE)) {
        // m is still INF when the disc lies within the triangle, and fmin then changes nothing.
        state->altitude = std::fmin(state->altitude, m);
        const f32 d = -Dot(n, p0);
        // A level triangle has the same z everywhere, and its len of 0 would break the divisions
        // in the other branch.
        if (n.x == 0 && n.y == 0) {
            state->altitude = std::fmin(state->altitude, p0.z);
        } else {
            // The rim point where the plane is highest (least z): along +-(n.x, n.y).
            const f32 len = std::sqrt(n.x * n.x + n.y * n.y);
            // On the plane n.p + d = 0 the two rim points have n.x*x + n.y*y = +-r*len, which
            // gives z directly. For n = (0.6, 0, -0.8), d = 8 and r = 2: zPlus = 11.5 and zMinus =
            // 8.5, so the rim point is x = -2 at z 8.5.
            const f32 zPlus = -(d + r * len) / n.z, zMinus = -(d - r * len) / n.z;
            const f32 sign = zPlus < zMinus ? 1.0f : -1.0f;
            const MathVec3 rim = {sign * r * n.x / len, sign * r * n.y / len, std::fmin(zPlus, zMinus)};
            // If an edge was hit, the rim point may lie on the plane beyond the triangle, where
            // its z belongs to no surface. Without a hit the whole disc is within the triangle and
            // the test is not needed.
            if (!hit || PointInTriangle(rim, p0, p1, p2)) state->altitude = std::fmin(state->altitude, rim.z);
        }
    }
    // Unit normals are added, so every touched triangle weighs the same, however small the
    // overlap.
    if (state->flags & QUERY_NORMAL) {
        state->normal.x += n.x;
        state->normal.y += n.y;
        state->normal.z += n.z;
    }
    return true;
}

// The two triangles of every cell of the chunk inside the vertex rectangle, rows north to south.
bool ChunkGridTest(TrnTerrain *terrain, u32 cx, u32 cy, const TrnRect &vertexRect, const MathCircle &circle,
                   AltitudeState *state) {
    // The clipped rectangle is used as a range of cells. Its far bounds are exclusive and at most
    // dims, so the reads at col + 1 and row + 1 below end at the last vertex.
    const u32 col0 = vertexRect.x0 > cx * CHUNK_SIZE ? vertexRect.x0 : cx * CHUNK_SIZE;
    const u32 col1 =
        vertexRect.x1 < cx * CHUNK_SIZE + CHUNK_SIZE ? vertexRect.x1 : cx * CHUNK_SIZE + CHUNK_SIZE;
    const u32 row0 = vertexRect.y0 > cy * CHUNK_SIZE ? vertexRect.y0 : cy * CHUNK_SIZE;
    const u32 row1 =
        vertexRect.y1 < cy * CHUNK_SIZE + CHUNK_SIZE ? vertexRect.y1 : cy * CHUNK_SIZE + CHUNK_SIZE;
    bool found = false;
    const TrnWorldRect &rect = terrain->rect;
    for (u32 row = row0; row < row1; ++row)
        for (u32 col = col0; col < col1; ++col) {
            const f32 ax = rect.x0 + DIST * (f32)col - circle.x, ay = rect.y1 - DIST * (f32)row - circle.y;
            const MathVec3 a = {ax, ay, Height(terrain, col, row)};
            const MathVec3 b = {ax + DIST, ay, Height(terrain, col + 1, row)};
            const MathVec3 c = {ax, ay - DIST, Height(terrain, col, row + 1)};
            const MathVec3 d = {ax + DIST, ay - DIST, Height(terrain, col + 1, row + 1)};
            // Both halves must run even when found is already true, because each can still lower
            // the altitude or add its normal. The split runs from b (north-east) to c
            // (south-west), and both triangles are clockwise as PointInTriangle needs.
            found |= TriangleTest(a, b, c, state);
            found |= TriangleTest(b, d, c, state);
        }
    return found;
}

// The floor and not-found rules that end both altitude forms.
bool FinishAltitude(const TrnTerrain *terrain, bool found, AltitudeState *state, f32 *altitude,
                    MathVec3 *normal) {
    // A positive z is below the floor. INF is positive too, so a query that reached this point
    // without finding a surface also answers with the floor and returns true. The answer
    // overwrites a normal the caller has already stored.
    if (altitude && state->altitude > 0 && (terrain->flags & TRN_MAP_FLAG_FLOOR)) {
        *altitude = 0;
        if (normal) *normal = {0, 0, -1};
        return true;
    }
    if (altitude) *altitude = found ? state->altitude : 0;
    return found;
}

// The triangle (table entry) of a box scaled to the box and relative to the circle's centre.
MathVec3 TreeVertex(TrnTerrain *terrain, const TrnChunk *chunk, u32 boxX, u32 boxY, u32 shift, u32 vx, u32 vy,
                    const MathCircle &circle) {
    // Table vertices span a whole chunk, and the shift shrinks them to the box: for a box a
    // quarter of the chunk wide the shift is 2, and a table x of 8 becomes boxX + 2.
    const u32 cx = boxX + (vx >> shift), cy = boxY + (vy >> shift);
    return {chunk->worldX0 + DIST * (f32)cx - circle.x, chunk->worldTop - DIST * (f32)cy - circle.y,
            Height(terrain, chunk->x * CHUNK_SIZE + cx, chunk->y * CHUNK_SIZE + cy)};
}

// Works in two passes. The first walks the box tree, answers wholly covered boxes from one height
// lookup and collects the partly covered leaves; the second descends the triangle tree of each
// leaf. Only the altitude is produced, never the normal sum.
bool ChunkMeshTest(TrnTerrain *terrain, u32 cx, u32 cy, const TrnRect &vertexRect, const MathCircle &circle,
                   AltitudeState *state, TArray<u32> *boxStack, TArray<u32> *triStack) {
    TrnChunk *chunk = TrnChunkGet(&terrain->grid, {cx, cy});
    if (!chunk || !chunk->lod) {
        // The grid test runs on a copy with only the altitude flag, and just the altitude is
        // carried back. The copy starts from the least z so far, so earlier chunks' results
        // survive.
        AltitudeState gridState = *state;
        gridState.flags = QUERY_ALTITUDE;
        const bool found = ChunkGridTest(terrain, cx, cy, vertexRect, circle, &gridState);
        state->altitude = gridState.altitude;
        return found;
    }
    TerrainWaitChunk(terrain, {cx, cy}, 3);
    const TrnBoxMap &boxes = *TrnLodCurrentBoxes(chunk);
    const f32 r = state->radius, r2 = r * r;
    bool found = false;
    // Leaves of the box tree the circle touches and does not wholly cover.
    TArray<u32> &leaves = *boxStack;
    leaves.Truncate(0);
    u32 stackBase = 0;
    TArray<u32> stack(16);
    // Box 0 is the whole chunk and the children of box b are 4b + 1 to 4b + 4, so the root's are 1
    // to 4 and those of box 2 are 9 to 12. An unsplit root goes in without a touch test;
    // TriangleTest rejects what the disc misses.
    if (!TrnBoxMapIsSplit(boxes, 0)) {
        leaves.Add(0);
    } else {
        for (u32 i = 4; i >= 1; --i) stack.Add(i);
        while (stack.Count() > stackBase) {
            const u32 box = stack[stack.Count() - 1];
            stack.Truncate(stack.Count() - 1);
            const TrnLodBoxInfo &info = TrnLodBox(box);
            const f32 left = chunk->worldX0 + DIST * (f32)info.x - circle.x,
                      right = left + DIST * (f32)info.size;
            const f32 top = chunk->worldTop - DIST * (f32)info.y - circle.y,
                      bottom = top - DIST * (f32)info.size;
            // A disc is convex, so four inside corners prove that the whole box is inside.
            const bool corners[4] = {left * left + top * top < r2, right * right + top * top < r2,
                                     left * left + bottom * bottom < r2,
                                     right * right + bottom * bottom < r2};
            if (corners[0] && corners[1] && corners[2] && corners[3]) {
                f32 z;
                const u32 gx = chunk->x * CHUNK_SIZE + info.x, gy = chunk->y * CHUNK_SIZE + info.y;
                // A single cell reads its four corners directly. Larger boxes rely on m_peakField
                // naming the highest vertex of the box, so that table must stay in step with the
                // heights.
                if (info.size == 1) {
                    z = std::fmin(std::fmin(Height(terrain, gx, gy), Height(terrain, gx + 1, gy)),
                                  std::fmin(Height(terrain, gx, gy + 1), Height(terrain, gx + 1, gy + 1)));
                } else {
                    const u32 vertex = chunk->m_peakField[box];
                    const TrnCoord at = TrnLodVertexCell(vertex);
                    z = Height(terrain, chunk->x * CHUNK_SIZE + at.x, chunk->y * CHUNK_SIZE + at.y);
                }
                state->altitude = std::fmin(state->altitude, z);
                found = true;
                continue;
            }
            // The overlap test uses the circle's bounding square, so it can accept a box the disc
            // misses: with r = 100, a box from 80 to 176 on both axes passes although its nearest
            // corner is about 113 away. That costs time only, as the triangle tests reject it
            // later.
            const bool touched =
                corners[0] || corners[1] || corners[2] || corners[3] ||
                (std::fmin(right, r) > std::fmax(left, -r) && std::fmin(top, r) > std::fmax(bottom, -r));
            if (!touched) continue;
            // The limit is compared first, so the split map is asked only about boxes that can
            // split.
            if (box >= TRN_LOD_SPLITTABLE_BOXES || !TrnBoxMapIsSplit(boxes, box)) {
                leaves.Add(box);
            } else {
                for (u32 c = 4; c >= 1; --c) stack.Add(4 * box + c);
            }
        }
    }
    for (u32 l = 0; l < leaves.Count(); ++l) {
        const u32 box = leaves[l];
        const TrnLodBoxInfo &info = TrnLodBox(box);
        const u32 shift = CHUNK_SIZE_LOG2 - info.log2Size;
        // Triangles 0 and 1 are the box's halves and t has the children 2t + 2 and 2t + 3, so the
        // finest level starts at this index. For size 2 the levels are 0-1, 2-5 and 6-13, and the
        // limit is 6; for size 1 it is 0 and nothing splits.
        const u32 leafLimit = 2 * info.size * info.size - 2;
        TArray<u32> &tris = *triStack;
        tris.Truncate(0);
        tris.Add(1);
        tris.Add(0);
        while (tris.Count()) {
            const u32 t = tris[tris.Count() - 1];
            tris.Truncate(tris.Count() - 1);
            const bool split = t < leafLimit && TrnBoxMapTriangleSplit(boxes, box, t);
            const TrnLodTriangle &tri = TrnLodTriangleAt(t);
            const MathVec3 a = TreeVertex(terrain, chunk, info.x, info.y, shift, tri.ax, tri.ay, circle);
            const MathVec3 b = TreeVertex(terrain, chunk, info.x, info.y, shift, tri.bx, tri.by, circle);
            const MathVec3 c = TreeVertex(terrain, chunk, info.x, info.y, shift, tri.cx, tri.cy, circle);
            AltitudeState local = *state;
            // A split triangle is not drawn, so it is tested for touch alone and its own plane
            // must not affect the altitude. If the disc misses it, its children are skipped as
            // well.
            local.flags = split ? 0 : QUERY_ALTITUDE;
            if (!TriangleTest(a, b, c, &local)) continue;
            state->altitude = local.altitude;
            if (split) {
                tris.Add(2 * t + 3);
                tris.Add(2 * t + 2);
            } else {
                found = true;
            }
        }
    }
    return found;
}

// The level z = 0 facing up, so only a downward crossing counts as a hit.
constexpr GrPlane FLOOR_PLANE = {0, 0, -1, 0};

// The crossing of the segment with the plane from its front side; *t the fraction along the segment.
bool CrossPlane(const GrPlane &plane, const MathVec3 &start, const MathVec3 &end, f32 *t) {
    const MathVec3 n = {plane.x, plane.y, plane.z};
    // Movement along the normal would leave through the back. Movement parallel to the plane
    // passes here and is settled by the side tests below.
    if (Dot(n, Sub(end, start)) > 0) return false;
    // Signed distances of the two ends. Against the floor, a start at z -10 and an end at z 30
    // give e0 = 10 and e1 = -30, so t = 10 / 40 = 0.25. A segment lying in the plane has e0 == e1
    // and gets t = 0.
    const f32 e0 = Dot(n, start) + plane.w, e1 = Dot(n, end) + plane.w;
    if ((e0 > 0 && e1 > 0) || (e0 < 0 && e1 < 0)) return false;
    *t = e0 == e1 ? 0 : e0 / (e0 - e1);
    return *t >= 0;
}

bool ChunkSegmentTest(TrnTerrain *terrain, u32 cx, u32 cy, const MathVec3 &start, const MathVec3 &end,
                      f32 *t) {
    TrnBox box;
    TrnChunkBox(&terrain->mapMgr, terrain->rect, cx, cy, &box);
    // Cheap rejection on each axis before any cell is walked; the z test drops segments passing
    // wholly above or below this chunk's box.
    if (std::fmax(start.x, end.x) < box.x0 || std::fmin(start.x, end.x) > box.x1) return false;
    if (std::fmax(start.y, end.y) < box.y0 || std::fmin(start.y, end.y) > box.y1) return false;
    if (std::fmax(start.z, end.z) < box.z0 || std::fmin(start.z, end.z) > box.z1) return false;
    GridWalker walker;
    GridWalkerInit(&walker, {box.x0, box.y0, box.x1, box.y1}, {(i32)CHUNK_SIZE, (i32)CHUNK_SIZE});
    if (!GridWalkerStartSegment(&walker, {start.x, start.y}, {end.x, end.y})) return false;
    do {
        // In a do-while, continue jumps to the loop condition, so the walk still advances. The
        // cast turns a negative index into a huge one, and a single comparison covers both ends.
        if ((u32)walker.column >= CHUNK_SIZE || (u32)walker.row >= CHUNK_SIZE) continue;
        const u32 col = cx * CHUNK_SIZE + (u32)walker.column, row = cy * CHUNK_SIZE + (u32)walker.row;
        const f32 left = box.x0 + DIST * (f32)walker.column, right = left + DIST;
        const f32 top = box.y1 - DIST * (f32)walker.row, bottom = top - DIST;
        const GrVec3 nw = {left, top, Height(terrain, col, row)};
        const GrVec3 ne = {right, top, Height(terrain, col + 1, row)};
        const GrVec3 sw = {left, bottom, Height(terrain, col, row + 1)};
        const GrVec3 se = {right, bottom, Height(terrain, col + 1, row + 1)};
        f32 cellT;
        // The plane is endless, so the crossing must also lie in this half of the cell. The
        // diagonal is y - top = x - right, and both halves include it, which leaves no gap between
        // them.
        if (CrossPlane(GrPlaneFromPoints(nw, ne, sw), start, end, &cellT)) {
            const f32 x = start.x + cellT * (end.x - start.x), y = start.y + cellT * (end.y - start.y);
            if (x >= left && y <= top && (y - top) >= (x - right)) {
                *t = cellT;
                return true;
            }
        }
        if (CrossPlane(GrPlaneFromPoints(ne, se, sw), start, end, &cellT)) {
            const f32 x = start.x + cellT * (end.x - start.x), y = start.y + cellT * (end.y - start.y);
            if (x <= right && y >= bottom && (y - bottom) <= (x - left)) {
                *t = cellT;
                return true;
            }
        }
    } while (GridWalkerNextCell(&walker));
    return false;
}

TrnCoord PointCell(const TrnTerrain *terrain, const MathVec2 &point, f32 *east, f32 *south) {
    // Points on or beyond the far edges take the last cell, so that no corner lies outside the grid.
    f32 ex = point.x - terrain->rect.x0, sy = terrain->rect.y1 - point.y;
    const f32 maxX = (f32)terrain->dims.x * DIST, maxY = (f32)terrain->dims.y * DIST;
    // Clamping gives a point off the terrain the nearest border cell. At the far edge the column
    // would equal dims.x and is lowered by one, which leaves *east at a full DIST.
    ex = std::fmin(std::fmax(ex, 0.0f), maxX);
    sy = std::fmin(std::fmax(sy, 0.0f), maxY);
    u32 col = (u32)(ex / DIST), row = (u32)(sy / DIST);
    if (col >= terrain->dims.x) col = terrain->dims.x - 1;
    if (row >= terrain->dims.y) row = terrain->dims.y - 1;
    *east = ex - DIST * (f32)col;
    *south = sy - DIST * (f32)row;
    return {col, row};
}

// Central differences over two cells: z growing eastward means ground falling to the east, and the
// normal leans that way. The vertex must have neighbours on all four sides, so col and row need to
// be at least 1 and below dims.
MathVec3 VertexNormal(TrnTerrain *terrain, u32 col, u32 row) {
    const f32 e = Height(terrain, col + 1, row), w = Height(terrain, col - 1, row);
    const f32 n = Height(terrain, col, row - 1), s = Height(terrain, col, row + 1);
    return Normalise({e - w, n - s, -2 * DIST});
}

} // namespace

bool TerrainCircleCoverage(const TrnTerrain *terrain, const MathCircle &circle, TrnRect *vertexRect,
                           TrnRect *chunkRect) {
    ASSERTMSG(circle.radius != 0, "circle.radius");
    const TrnWorldRect &rect = terrain->rect;
    const f32 r = circle.radius;
    // The bounding square is clipped, not the circle, so the rectangles can include cells the disc
    // misses. A square that only touches the border counts as a miss.
    const f32 x0 = std::fmax(circle.x - r, rect.x0), x1 = std::fmin(circle.x + r, rect.x1);
    const f32 y0 = std::fmax(circle.y - r, rect.y0), y1 = std::fmin(circle.y + r, rect.y1);
    if (!(x0 < x1) || !(y0 < y1)) return false;
    // Rows count from the north, so the top y1 gives the first row. Near bounds round down and far
    // ones up: with a DIST of 96, offsets 100 to 300 give 1 to 4, the cells 1, 2 and 3.
    vertexRect->x0 = MathFloorToUnsigned((x0 - rect.x0) / DIST);
    vertexRect->y0 = MathFloorToUnsigned((rect.y1 - y1) / DIST);
    vertexRect->x1 = MathCeilToUnsigned((x1 - rect.x0) / DIST);
    vertexRect->y1 = MathCeilToUnsigned((rect.y1 - y0) / DIST);
    // The float rounding of a far edge never reaches past the last cell.
    if (vertexRect->x1 > terrain->dims.x) vertexRect->x1 = terrain->dims.x;
    if (vertexRect->y1 > terrain->dims.y) vertexRect->y1 = terrain->dims.y;
    chunkRect->x0 = vertexRect->x0 >> CHUNK_SIZE_LOG2;
    chunkRect->y0 = vertexRect->y0 >> CHUNK_SIZE_LOG2;
    chunkRect->x1 = (vertexRect->x1 + CHUNK_SIZE - 1) >> CHUNK_SIZE_LOG2;
    chunkRect->y1 = (vertexRect->y1 + CHUNK_SIZE - 1) >> CHUNK_SIZE_LOG2;
    return true;
}

bool TerrainQueryAltitude(TrnTerrain *terrain, const MathCircle &circle, f32 *altitude, MathVec3 *normal) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    // A radius of 0 would trip the coverage assertion and leave a disc without area, so points are
    // queried as small discs.
    const MathCircle query = {circle.x, circle.y, circle.radius > 1 ? circle.radius : 1};
    TrnRect vertexRect, chunkRect;
    if (!TerrainCircleCoverage(terrain, query, &vertexRect, &chunkRect)) {
        if (altitude) *altitude = 0;
        return false;
    }
    AltitudeState state = {0, query.radius, INF, {0, 0, 0}};
    if (altitude) state.flags |= QUERY_ALTITUDE;
    if (normal) state.flags |= QUERY_NORMAL;
    bool found = false;
    for (u32 cy = chunkRect.y0; cy < chunkRect.y1; ++cy)
        for (u32 cx = chunkRect.x0; cx < chunkRect.x1; ++cx)
            found |= ChunkGridTest(terrain, cx, cy, vertexRect, query, &state);
    // This must come before FinishAltitude, which may replace the normal with the floor's. The sum
    // is normalised only if some triangle was touched.
    if (normal) *normal = found ? Normalise(state.normal) : MathVec3{0, 0, 0};
    return FinishAltitude(terrain, found, &state, altitude, normal);
}

bool TerrainQueryAltitudeMesh(TrnTerrain *terrain, const MathCircle &circle, f32 *altitude) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    const MathCircle query = {circle.x, circle.y, circle.radius > 1 ? circle.radius : 1};
    TrnRect vertexRect, chunkRect;
    if (!TerrainCircleCoverage(terrain, query, &vertexRect, &chunkRect)) {
        if (altitude) *altitude = 0;
        return false;
    }
    // The stacks are borrowed after the early return, and both must be given back before leaving,
    // so no return may be added between here and TrnLodGiveStack.
    TArray<u32> *boxStack = TrnLodTakeStack(0), *triStack = TrnLodTakeStack(1);
    AltitudeState state = {QUERY_ALTITUDE, query.radius, INF, {0, 0, 0}};
    bool found = false;
    for (u32 cy = chunkRect.y0; cy < chunkRect.y1; ++cy)
        for (u32 cx = chunkRect.x0; cx < chunkRect.x1; ++cx)
            found |= ChunkMeshTest(terrain, cx, cy, vertexRect, query, &state, boxStack, triStack);
    TrnLodGiveStack(0);
    TrnLodGiveStack(1);
    return FinishAltitude(terrain, found, &state, altitude, nullptr);
}

bool TerrainIntersectSegment(TrnTerrain *terrain, const MathVec3 &start, const MathVec3 &end, f32 *t) {
    ASSERTMSG(terrain, "terrain");
    const TrnWorldRect &rect = terrain->rect;
    GridWalker walker;
    GridWalkerInit(&walker, {rect.x0, rect.y0, rect.x1, rect.y1},
                   {(i32)terrain->chunkDims.x, (i32)terrain->chunkDims.y});
    // This is the one miss that leaves *t alone; a miss after the walk has started sets it to 0.
    if (!GridWalkerStartSegment(&walker, {start.x, start.y}, {end.x, end.y})) return false;
    f32 floorT = 0;
    bool floorHit = false;
    // The floor crossing is worked out first so that it can be compared with the first surface
    // hit: with a floor at 0.3 and a surface at 0.5, the answer is 0.3.
    if ((terrain->flags & TRN_MAP_FLAG_FLOOR) && CrossPlane(FLOOR_PLANE, start, end, &floorT)) {
        const f32 x = start.x + floorT * (end.x - start.x), y = start.y + floorT * (end.y - start.y);
        floorHit = rect.x0 <= x && x < rect.x1 && rect.y0 <= y && y < rect.y1;
    }
    do {
        if ((u32)walker.column >= terrain->chunkDims.x || (u32)walker.row >= terrain->chunkDims.y) continue;
        f32 chunkT;
        if (ChunkSegmentTest(terrain, (u32)walker.column, (u32)walker.row, start, end, &chunkT)) {
            *t = floorHit && floorT < chunkT ? floorT : chunkT;
            return true;
        }
    } while (GridWalkerNextCell(&walker));
    *t = floorHit ? floorT : 0;
    return floorHit;
}

bool TerrainIntersectRay(TrnTerrain *terrain, const MathVec3 &start, const MathVec3 &direction, f32 *length) {
    ASSERTMSG(terrain, "terrain");
    // The direction need not be of unit length. A *length of 50000 is cut to 40000, and a hit at t
    // = 0.25 returns 10000; a miss leaves *length unchanged.
    const f32 limit = *length < TRN_RAY_MAX_LENGTH ? *length : TRN_RAY_MAX_LENGTH;
    const MathVec3 end = {start.x + direction.x * limit, start.y + direction.y * limit,
                          start.z + direction.z * limit};
    f32 t = 0;
    if (!TerrainIntersectSegment(terrain, start, end, &t)) return false;
    *length = t * limit;
    return true;
}

void TerrainQueryPointNormal(TrnTerrain *terrain, const MathVec2 &point, MathVec3 *normal) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    f32 e, s;
    // PointCell clamps, so a point outside the terrain still gets a normal, from the nearest
    // border cell.
    const TrnCoord cell = PointCell(terrain, point, &e, &s);
    const f32 nw = Height(terrain, cell.x, cell.y), ne = Height(terrain, cell.x + 1, cell.y);
    const f32 sw = Height(terrain, cell.x, cell.y + 1), se = Height(terrain, cell.x + 1, cell.y + 1);
    // The choice compares s with e, as the placements that depend on it always have.
    if (s < e)
        *normal = Normalise({se - sw, ne - se, -DIST});
    else
        *normal = Normalise({ne - nw, nw - sw, -DIST});
}

void TerrainQueryNormal(TrnTerrain *terrain, const MathCircle &circle, MathVec3 *normal) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    const f32 r = circle.radius;
    const MathVec2 centre = {circle.x, circle.y};
    // A disc smaller than a cell might contain no vertex to weigh.
    if (r < DIST) return TerrainQueryPointNormal(terrain, centre, normal);
    const TrnWorldRect &rect = terrain->rect;
    const f32 x0 = std::fmax(circle.x - r, rect.x0), x1 = std::fmin(circle.x + r, rect.x1);
    const f32 y0 = std::fmax(circle.y - r, rect.y0), y1 = std::fmin(circle.y + r, rect.y1);
    // A disc wholly off the terrain takes the normal of the nearest cell rather than failing.
    if (!(x0 < x1) || !(y0 < y1)) return TerrainQueryPointNormal(terrain, centre, normal);
    u32 c0 = MathFloorToUnsigned((x0 - rect.x0) / DIST), c1 = MathCeilToUnsigned((x1 - rect.x0) / DIST);
    u32 r0 = MathFloorToUnsigned((rect.y1 - y1) / DIST), r1 = MathCeilToUnsigned((rect.y1 - y0) / DIST);
    // VertexNormal reads the neighbours on each side, so border vertices are left out; at column 0
    // the unsigned col - 1 would wrap. On a narrow strip along the border nothing remains, and the
    // point normal answers instead.
    if (c0 < 1) c0 = 1;
    if (r0 < 1) r0 = 1;
    if (c1 >= terrain->dims.x) c1 = terrain->dims.x - 1;
    if (r1 >= terrain->dims.y) r1 = terrain->dims.y - 1;
    if (c0 >= c1 || r0 >= r1) return TerrainQueryPointNormal(terrain, centre, normal);
    MathVec3 sum = {0, 0, 0};
    const f32 r2 = r * r;
    for (u32 row = r0; row < r1; ++row)
        for (u32 col = c0; col < c1; ++col) {
            const f32 dx = rect.x0 + DIST * (f32)col - circle.x, dy = rect.y1 - DIST * (f32)row - circle.y;
            // The weight falls from 1 at the centre to 0 at the rim: with r = 200, a vertex 100
            // away gets 1 - 10000 / 40000 = 0.75. Negative weights are vertices outside the disc.
            const f32 w = 1 - (dx * dx + dy * dy) / r2;
            if (w < 0) continue;
            const MathVec3 n = VertexNormal(terrain, col, row);
            sum = {sum.x + w * n.x, sum.y + w * n.y, sum.z + w * n.z};
        }
    // No vertex had any weight, and a zero vector has no direction to normalise.
    if (sum.x == 0 && sum.y == 0 && sum.z == 0) return TerrainQueryPointNormal(terrain, centre, normal);
    *normal = Normalise(sum);
}

void TerrainGetElementSize(u32 element, MathVec2 *size) {
    switch (element) {
    case TRN_ELEMENT_CHUNK: *size = {(f32)TRN_CHUNK_WORLD, (f32)TRN_CHUNK_WORLD}; break;
    case TRN_ELEMENT_CELL: *size = {DIST, DIST}; break;
    default: FATAL("No valid case for switch variable 'element'");
    }
}

bool TerrainWorldRectToVertexRect(TrnTerrain *terrain, const TrnWorldRect &worldRect, u32 alignment,
                                  TrnRect *vertexRect, TrnCoord *centre, TrnCoord *size) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(vertexRect, "vertexRect");
    ASSERTMSG(worldRect.x1 >= worldRect.x0, "worldRect.x1 >= worldRect.x0");
    ASSERTMSG(worldRect.y1 >= worldRect.y0, "worldRect.y1 >= worldRect.y0");
    ASSERTMSG(alignment && !(alignment & (alignment - 1)), "MathBitCount(alignment) == 1");
    // The rectangle is moved so that its centre sits on a vertex, while its extent is kept. With a
    // DIST of 96, x from 10 to 202 has its centre moved from 106 to 96 and becomes 0 to 192, which
    // is 3 vertices.
    const f32 hx = (worldRect.x1 - worldRect.x0) / 2, hy = (worldRect.y1 - worldRect.y0) / 2;
    const f32 cx = (f32)MathRoundToInt((worldRect.x0 + hx) / DIST) * DIST;
    const f32 cy = (f32)MathRoundToInt((worldRect.y0 + hy) / DIST) * DIST;
    if (size) {
        // The + 1 counts the vertices at both ends. The size ignores the terrain's borders.
        size->x = (u32)(MathRoundToInt((cx + hx) / DIST) - MathRoundToInt((cx - hx) / DIST) + 1);
        size->y = (u32)(MathRoundToInt((cy + hy) / DIST) - MathRoundToInt((cy - hy) / DIST) + 1);
    }
    const TrnWorldRect &rect = terrain->rect;
    const f32 x0 = std::fmax(cx - hx, rect.x0), x1 = std::fmin(cx + hx, rect.x1);
    const f32 y0 = std::fmax(cy - hy, rect.y0), y1 = std::fmin(cy + hy, rect.y1);
    // Only a rectangle wholly outside is empty; one that just touches the border still yields a
    // line of vertices.
    if (x0 > x1 || y0 > y1) {
        *vertexRect = {0, 0, 0, 0};
    } else {
        *vertexRect = {MathRoundToUnsigned((x0 - rect.x0) / DIST), MathRoundToUnsigned((rect.y1 - y1) / DIST),
                       MathRoundToUnsigned((x1 - rect.x0) / DIST) + 1,
                       MathRoundToUnsigned((rect.y1 - y0) / DIST) + 1};
    }
    // Near bounds round down and far bounds up: with an alignment of 8, 13 to 18 becomes 8 to 24.
    // The masks work only for powers of two, hence the assertion. Far bounds are then capped at
    // dims, whereas an unaligned rectangle can end at dims + 1.
    if (alignment > 1) {
        const u32 mask = alignment - 1;
        vertexRect->x0 &= ~mask;
        vertexRect->y0 &= ~mask;
        vertexRect->x1 = (vertexRect->x1 + mask) & ~mask;
        vertexRect->y1 = (vertexRect->y1 + mask) & ~mask;
        if (vertexRect->x1 > terrain->dims.x) vertexRect->x1 = terrain->dims.x;
        if (vertexRect->y1 > terrain->dims.y) vertexRect->y1 = terrain->dims.y;
    }
    // The centre is not clipped, so it can lie off the terrain, where a negative vertex number
    // wraps to a large u32.
    if (centre) {
        centre->x = (u32)MathRoundToInt((cx - rect.x0) / DIST);
        centre->y = (u32)MathRoundToInt((rect.y1 - cy) / DIST);
    }
    return vertexRect->x0 < vertexRect->x1 && vertexRect->y0 < vertexRect->y1;
}

void TerrainGetVertexRect(const TrnTerrain *terrain, TrnRect *vertexRect) {
    *vertexRect = {0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
}

bool TerrainNearestVertex(const TrnTerrain *terrain, const MathVec2 &point, TrnCoord *coord) {
    ASSERTMSG(coord, "coord");
    const f32 ex = point.x - terrain->rect.x0, sy = terrain->rect.y1 - point.y;
    const f32 half = DIST / 2;
    // The negated comparisons also reject NaN, and the test must precede the unsigned casts. With
    // a DIST of 96, an offset of -40 gives vertex 0 and 60 gives vertex 1.
    if (!(ex >= -half) || !(sy >= -half) || !(ex < DIST * (f32)terrain->dims.x + half) ||
        !(sy < DIST * (f32)terrain->dims.y + half))
        return false;
    coord->x = (u32)MathRoundToInt(ex / DIST);
    coord->y = (u32)MathRoundToInt(sy / DIST);
    return true;
}

bool TerrainIsPointLit(TrnTerrain *terrain, const MathVec2 &point) {
    const TrnWorldRect &rect = terrain->rect;
    // The far edges are excluded, since a point on them would give a chunk index one past the
    // last.
    if (!(rect.x0 <= point.x && point.x < rect.x1 && rect.y0 <= point.y && point.y < rect.y1)) return false;
    // Measured in chunks: the whole part selects the chunk and the fraction is the place in its
    // light map, so 2.25 is chunk 2 at 0.25.
    const f32 fx = (point.x - rect.x0) / (f32)TRN_CHUNK_WORLD,
              fy = (rect.y1 - point.y) / (f32)TRN_CHUNK_WORLD;
    const f32 chunkX = std::floor(fx), chunkY = std::floor(fy);
    HGrTexture lightMap = nullptr;
    s32 level = 0;
    if (!g_trnTextureSeam.Get()->getChunkLightMap(terrain, (u32)chunkX * CHUNK_SIZE, (u32)chunkY * CHUNK_SIZE,
                                                  &lightMap, &level) ||
        !lightMap)
        return false;
    // The last argument is 2 at level 0, 1 at level 1 and 0 from level 2 up; the comparison keeps
    // the subtraction from going negative before the cast.
    const u32 alpha =
        GrTextureSampleAlpha(lightMap, {fx - chunkX, fy - chunkY}, level > 1 ? 0 : (u32)(2 - level));
    // The handle is closed only after the sample has been read from it.
    HandleClose(lightMap);
    // Only full alpha counts as lit, so a value of 254 already answers false.
    return alpha == 255;
}
