// Line draping: the line is walked chunk by chunk, and within a chunk triangle by triangle of the drawn mesh,
// appending the point where it enters each triangle.
#include "base/core/assert.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/services/grid/gridwalker.h"

#include <cmath>

namespace {

constexpr f32 DIST = (f32)XY_DIST;

// Shared by RawLine, Step and Simplify. RawLine empties it at the start, so one line must be
// finished before the next begins.
TArray<MathVec3> s_rawLine(64);

// A triangle's containment square and shape: half of an axis-aligned square (0..3: right angle at the
// north-west, south-east, south-west or north-east corner) or a quarter cut by both diagonals (4..7: the
// west, north, east or south quarter).
struct TriShape {
    // In units of the 32 x 32 reference square; TriangleContains scales them down to the box at
    // hand.
    u8 x, y, side, shape;
};
TriShape s_shapes[TRN_LOD_TRIANGLES];
bool s_shapesReady = false;

void BuildShapes() {
    if (s_shapesReady) return;
    TrnLodTablesInit();
    for (u32 t = 0; t < TRN_LOD_TRIANGLES; ++t) {
        const TrnLodTriangle &tri = TrnLodTriangleAt(t);
        TriShape &s = s_shapes[t];
        // Even depths have the right angle at a and legs along x and y. Triangle 0, (0, 0) (32, 0)
        // (0, 32), gives the square at (0, 0) of side 32 and shape 0.
        if (!(tri.depth & 1)) {
            // Legs along the axes: the square is the bounding box.
            const u8 x0 = std::min({tri.ax, tri.bx, tri.cx}), y0 = std::min({tri.ay, tri.by, tri.cy});
            const u8 x1 = std::max({tri.ax, tri.bx, tri.cx});
            s = {x0, y0, (u8)(x1 - x0), 0};
            const bool west = tri.ax == x0, north = tri.ay == y0;
            s.shape = west && north ? 0 : !west && !north ? 1 : west ? 2 : 3;
        } else {
            // The hypotenuse is a side of the square whose centre is the right angle.
            const u8 side = (u8)(tri.bx == tri.cx ? std::abs(tri.by - tri.cy) : std::abs(tri.bx - tri.cx));
            // Triangle 2, (16, 16) (0, 32) (0, 0), has its hypotenuse on x = 0, so side is 32, the
            // square starts at (0, 0) and the shape is 4.
            s = {(u8)(tri.ax - side / 2), (u8)(tri.ay - side / 2), side, 0};
            if (tri.bx == tri.cx)
                s.shape = tri.bx < tri.ax ? 4 : 6;
            else
                s.shape = tri.by < tri.ay ? 5 : 7;
        }
    }
    s_shapesReady = true;
}

// u and v are world distances from the chunk's west and top borders. The shape is shrunk by shift:
// a box of 8 cells has shift 2, so reference coordinate 16 becomes cell 4 of the box. Borders
// count as inside, so a point on a shared edge belongs to both triangles.
bool TriangleContains(const TrnLodBoxInfo &box, u32 t, f32 u, f32 v) {
    const TriShape &s = s_shapes[t];
    const u32 shift = CHUNK_SIZE_LOG2 - box.log2Size;
    const f32 a = (f32)(box.x + (s.x >> shift)), b = (f32)(box.y + (s.y >> shift));
    const f32 w = DIST * (f32)(s.side >> shift);
    const f32 p = u - DIST * a, q = v - DIST * b;
    if (p < 0 || p > w || q < 0 || q > w) return false;
    // The square's diagonals are p + q = w and p = q; the halves test one of them, the quarters
    // both.
    switch (s.shape) {
    case 0: return p + q <= w;
    case 1: return p + q >= w;
    case 2: return p <= q;
    case 3: return p >= q;
    case 4: return p + q <= w && p <= q;
    case 5: return p + q <= w && p >= q;
    case 6: return p + q >= w && p >= q;
    case 7: return p + q >= w && p <= q;
    default: FATAL("No valid case for switch variable 'triIndex'");
    }
}

struct Stepper {
    TrnTerrain *terrain;
    const TrnChunk *chunk;
    const TrnBoxMap *boxes;
    f32 west, south, east, north;
    // dx and dy are what is left of the line from (x, y) to its end, not a direction of unit
    // length.
    f32 x, y, dx, dy;
    u32 box, triangle;
};

// The leaf box and the triangle under the position.
void Locate(Stepper *st, TArray<u32> *stack) {
    // Clamping keeps a position that rounding put just past the border inside the chunk; v grows
    // downwards from the top border while world y falls.
    const f32 u = std::fmin(std::fmax(st->x - st->west, 0.0f), (f32)TRN_CHUNK_WORLD);
    const f32 v = std::fmin(std::fmax(st->north - st->y, 0.0f), (f32)TRN_CHUNK_WORLD);
    u32 leaf = 0;
    bool found = false;
    if (!TrnBoxMapIsSplit(*st->boxes, 0)) {
        found = true;
    } else {
        stack->Truncate(0);
        for (u32 c = 1; c <= 4; ++c) stack->Add(c);
        while (stack->Count() && !found) {
            const u32 box = (*stack)[stack->Count() - 1];
            stack->Truncate(stack->Count() - 1);
            const TrnLodBoxInfo &b = TrnLodBox(box);
            const f32 pu = u - DIST * (f32)b.x, pv = v - DIST * (f32)b.y, side = DIST * (f32)b.size;
            // The bounds are inclusive, so a point on a border between boxes fits more than one,
            // and the first leaf popped is taken.
            if (pu < 0 || pu > side || pv < 0 || pv > side) continue;
            if (box < TRN_LOD_SPLITTABLE_BOXES && TrnBoxMapIsSplit(*st->boxes, box)) {
                for (u32 c = 1; c <= 4; ++c) stack->Add(4 * box + c);
            } else {
                leaf = box;
                found = true;
            }
        }
    }
    ASSERTMSG(found, "found");
    st->box = leaf;
    const TrnLodBoxInfo &b = TrnLodBox(leaf);
    // A box of n x n cells has 4 * n * n - 2 triangles, and those from 2 * n * n - 2 on have no
    // children. For n = 2, triangles 0 to 5 can split and 6 to 13 cannot.
    const u32 finest = 2u * b.size * b.size - 2;
    u32 tris[64], top = 0;
    tris[top++] = 0;
    tris[top++] = 1;
    st->triangle = 0;
    while (top) {
        const u32 t = tris[--top];
        if (!TriangleContains(b, t, u, v)) continue;
        if (t < finest && TrnBoxMapTriangleSplit(*st->boxes, leaf, t)) {
            tris[top++] = 2 * t + 3;
            tris[top++] = 2 * t + 2;
            continue;
        }
        st->triangle = t;
        return;
    }
}

// Scales a reference corner to the box and places it in the chunk. The height comes from the
// map-wide grid, so chunks agree on the vertices of a shared border.
MathVec3 Vertex(const Stepper &st, u32 vx, u32 vy) {
    const TrnLodBoxInfo &b = TrnLodBox(st.box);
    const u32 shift = CHUNK_SIZE_LOG2 - b.log2Size;
    const u32 cx = b.x + (vx >> shift), cy = b.y + (vy >> shift);
    return {st.chunk->worldX0 + DIST * (f32)cx, st.chunk->worldTop - DIST * (f32)cy,
            st.terrain->mapMgr.heights.At(st.chunk->x * CHUNK_SIZE + cx, st.chunk->y * CHUNK_SIZE + cy)};
}

f32 Cross(f32 ax, f32 ay, f32 bx, f32 by) {
    return ax * by - ay * bx;
}

enum StepResult { STEP_ON, STEP_LEFT, STEP_ENDED };

// Cuts the rest of the line with the edges of the current triangle, appends the point of entry and
// moves on past the exit. STEP_LEFT means that the position has gone out of the chunk, STEP_ENDED
// that the line ends in this triangle.
StepResult Step(Stepper *st, TArray<u32> *stack) {
    const TrnLodTriangle &tri = TrnLodTriangleAt(st->triangle);
    const MathVec3 v[3] = {Vertex(*st, tri.ax, tri.ay), Vertex(*st, tri.bx, tri.by),
                           Vertex(*st, tri.cx, tri.cy)};
    s32 entry = -1, exit = -1;
    f32 entryT = 0, entryS = 0, exitT = 0;
    for (u32 k = 0; k < 3; ++k) {
        const MathVec3 &p0 = v[k], &p1 = v[(k + 1) % 3];
        const f32 ex = p1.x - p0.x, ey = p1.y - p0.y;
        ASSERTMSG(ex != 0 || ey != 0, "seg1Ray.y");
        const f32 wx = p0.x - st->x, wy = p0.y - st->y;
        const f32 denom = Cross(st->dx, st->dy, ex, ey);
        f32 t0, t1, s0;
        if (denom != 0) {
            // Solves position + t * d = p0 + s * e, with t along the rest of the line and s along
            // the edge. If either is outside 0 to 1 the two do not meet.
            const f32 t = Cross(wx, wy, ex, ey) / denom, s = Cross(wx, wy, st->dx, st->dy) / denom;
            if (t < 0 || t > 1 || s < 0 || s > 1) continue;
            t0 = t1 = t;
            s0 = s;
        } else {
            const f32 rr = st->dx * st->dx + st->dy * st->dy, ee = ex * ex + ey * ey;
            // For a parallel edge the cross product over the line's length is the distance between
            // them; beyond 0.0001 the edge is not on the line.
            if (rr == 0 || std::fabs(Cross(wx, wy, st->dx, st->dy)) / std::sqrt(rr) > 0.0001f) continue;
            // The edge's ends as fractions of the line, cut to its extent: -0.2 and 0.6 become 0
            // and 0.6, so the line enters at 0 and leaves at 0.6.
            f32 a = (wx * st->dx + wy * st->dy) / rr, b = ((wx + ex) * st->dx + (wy + ey) * st->dy) / rr;
            a = std::fmin(std::fmax(a, 0.0f), 1.0f), b = std::fmin(std::fmax(b, 0.0f), 1.0f);
            t0 = std::fmin(a, b), t1 = std::fmax(a, b);
            if (t0 == t1 && (t0 == 0 || t0 == 1) && a == b) {
                // Clamped to one end: the line and the edge meet only if the edge covers that end.
                const f32 px = st->x + t0 * st->dx - p0.x, py = st->y + t0 * st->dy - p0.y;
                const f32 s = (px * ex + py * ey) / ee;
                if (s < 0 || s > 1) continue;
            }
            const f32 px = st->x + t0 * st->dx - p0.x, py = st->y + t0 * st->dy - p0.y;
            s0 = std::fmin(std::fmax((px * ex + py * ey) / ee, 0.0f), 1.0f);
        }
        if (entry < 0 || t0 <= entryT) entry = (s32)k, entryT = t0, entryS = s0;
        if (exit < 0 || t1 >= exitT) exit = (s32)k, exitT = t1;
    }
    if (entry < 0) {
        // The end lies in this triangle: its height on the triangle's plane.
        const f32 x = st->x + st->dx, y = st->y + st->dy;
        const f32 e0x = v[1].x - v[0].x, e0y = v[1].y - v[0].y, e0z = v[1].z - v[0].z;
        const f32 e1x = v[2].x - v[1].x, e1y = v[2].y - v[1].y, e1z = v[2].z - v[1].z;
        const f32 nx = e0y * e1z - e0z * e1y, ny = e0z * e1x - e0x * e1z, nz = e0x * e1y - e0y * e1x;
        const f32 z = nz != 0 ? v[0].z - (nx * (x - v[0].x) + ny * (y - v[0].y)) / nz : v[0].z;
        s_rawLine.Add({x, y, z});
        st->dx = st->dy = 0;
        return STEP_ENDED;
    }
    const MathVec3 &a = v[entry], &b = v[(entry + 1) % 3];
    s_rawLine.Add({a.x + entryS * (b.x - a.x), a.y + entryS * (b.y - a.y), a.z + entryS * (b.z - a.z)});
    // The rest shrinks by the part travelled: with (40, 0) left and exitT = 0.25 the position
    // moves by 10 and (30, 0) remains.
    st->x += exitT * st->dx;
    st->y += exitT * st->dy;
    st->dx *= 1 - exitT;
    st->dy *= 1 - exitT;
    const f32 length = std::sqrt(st->dx * st->dx + st->dy * st->dy);
    // One more world unit along the line takes the position off the shared edge, so that Locate
    // finds the next triangle and not the one just left.
    if (length > 0) {
        st->x += st->dx / length, st->y += st->dy / length;
        st->dx -= st->dx / length, st->dy -= st->dy / length;
    }
    if (st->x < st->west || st->x > st->east || st->y < st->south || st->y > st->north) return STEP_LEFT;
    const u32 box = st->box, triangle = st->triangle;
    Locate(st, stack);
    // No progress was made, so the position jumps to the end and the rest becomes zero, which
    // stops the loop in RawLine.
    if (st->box == box && st->triangle == triangle) {
        st->x += st->dx, st->y += st->dy;
        st->dx = st->dy = 0;
    }
    return STEP_ON;
}

// Drops a point that lies within 0.1 of its successor on x, y and z alike. The last point has no
// successor and is kept.
void Simplify(TArray<MathVec3> *out) {
    const u32 n = s_rawLine.Count();
    if (n <= 2) {
        for (u32 i = 0; i < n; ++i) out->Add(s_rawLine[i]);
        return;
    }
    for (u32 i = 0; i + 1 < n; ++i) {
        const MathVec3 &p = s_rawLine[i], &q = s_rawLine[i + 1];
        if (std::fabs(p.x - q.x) > 0.1f || std::fabs(p.y - q.y) > 0.1f || std::fabs(p.z - q.z) > 0.1f)
            out->Add(p);
    }
    out->Add(s_rawLine[n - 1]);
}

bool RawLine(TrnTerrain *terrain, const MathVec3 &start, const MathVec3 &end) {
    s_rawLine.Truncate(0);
    const TrnWorldRect &rect = terrain->rect;
    GridWalker walker;
    GridWalkerInit(&walker, {rect.x0, rect.y0, rect.x1, rect.y1},
                   {(i32)terrain->chunkDims.x, (i32)terrain->chunkDims.y});
    if (!GridWalkerStartSegment(&walker, {start.x, start.y}, {end.x, end.y})) return false;
    f32 z = 0;
    if (!TerrainQueryAltitudeMesh(terrain, {walker.pointX, walker.pointY, 0}, &z)) z = 0;
    s_rawLine.Add({walker.pointX, walker.pointY, z});
    TArray<u32> *stack = TrnLodTakeStack(0);
    do {
        // The cast turns a negative column or row into a huge value, so one comparison covers both
        // ends. A continue in a do loop still runs the condition, which moves on to the next cell.
        if ((u32)walker.column >= terrain->chunkDims.x || (u32)walker.row >= terrain->chunkDims.y) continue;
        const TrnCoord coord = {(u32)walker.column, (u32)walker.row};
        TrnChunk *chunk = TrnChunkGet(&terrain->grid, coord);
        if (!chunk || !chunk->lod) continue;
        TerrainWaitChunk(terrain, coord, 3);
        // In each chunk the stepper starts at the walker's current point with the whole way to the
        // end left; the chunk's borders stop it through STEP_LEFT.
        Stepper st = {terrain,
                      chunk,
                      TrnLodCurrentBoxes(chunk),
                      chunk->worldX0,
                      chunk->worldTop - (f32)TRN_CHUNK_WORLD,
                      chunk->worldX0 + (f32)TRN_CHUNK_WORLD,
                      chunk->worldTop,
                      walker.pointX,
                      walker.pointY,
                      end.x - walker.pointX,
                      end.y - walker.pointY,
                      0,
                      0};
        Locate(&st, stack);
        for (u32 loop = 0;; ++loop) {
            ASSERTMSG(loop < 1000, "loop < 1000");
            // This is a squared length: once less than about 3.2 world units are left, the line is
            // not followed further in this chunk.
            if (st.dx * st.dx + st.dy * st.dy < 10) break;
            if (Step(&st, stack) != STEP_ON) break;
        }
    } while (GridWalkerNextCell(&walker));
    TrnLodGiveStack(0);
    return true;
}

} // namespace

bool TerrainQueryLine(TrnTerrain *terrain, const MathVec3 &start, const MathVec3 &end,
                      TArray<MathVec3> *vertices) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERTMSG(vertices, "lineVertices");
    BuildShapes();
    // The result reports whether the walk began, not how many points came out, so it can be true
    // together with the flat fallback below.
    const bool built = RawLine(terrain, start, end);
    if (built) Simplify(vertices);
    if (vertices->Count() < 2) {
        vertices->Truncate(0);
        vertices->Add({start.x, start.y, 0});
        vertices->Add({end.x, end.y, 0});
    }
    return built;
}
