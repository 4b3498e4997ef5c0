// The walls of the ground plane from the terrain: every 96-unit tile is split into two triangles along its
// north-east to south-west diagonal, each triangle classified by its slope, the triangles reachable from the
// start points flooded, and the outline of the flooded area traced on the tile lattice into closed loops,
// simplified and cut into walls.
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/gr/grmatrix.h"
#include "engine/map/path/pathbuild.h"
#include "engine/services/grid/gridwalker.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

// World y grows north while rows are counted south from y1, so lattice point (i, j) lies at x0 +
// 96 * i, y1 - 96 * j.
constexpr f32 TILE = 96.0f;
// A chord may pass this far from a vertex it drops (squared), and this far summed over the dropped vertices.
constexpr f32 CHORD_MAX_DIST_SQ = 18496.0f;
// Plain distance, not squared like the limit above, whose root is 136.
constexpr f32 CHORD_MAX_DIST_SUM = 300.0f;
// Counts failures in a row; any accepted chord resets the count, so a few bad end points do not
// stop the search.
constexpr u32 CHORD_MAX_FAILURES = 7;
// Heights above this (every vertex) are blocked ground.
constexpr f32 BLOCK_HEIGHT = 40.0f;

// Returns false so that a caller can log and leave in one statement.
bool Fail(const char *what) {
    LogPrintfA(2, "Path build: the terrain outline is inconsistent (%s)", what);
    return false;
}

// One triangle of the grid: cell (c, r), 0 for U, 1 for L.
struct TriRef {
    // Unsigned on purpose of the bound checks: stepping west of column 0 or north of row 0 wraps
    // to a huge value, which a single >= test rejects.
    u32 c, r, lower;
};

PathFloodTri &Tri(PathFloodGrid *g, const TriRef &t) {
    PathFloodCell &cell = g->At(t.c, t.r);
    return t.lower ? cell.l : cell.u;
}

// Flags the 5 by 5 block around the cell, clipped to the grid, then opens the cell itself. The
// centre is accessed without a bound check, so callers must pass a cell inside the grid.
void MarkCellRing(PathFloodGrid *g, i32 c, i32 r) {
    for (i32 rr = r - 2; rr <= r + 2; ++rr)
        for (i32 cc = c - 2; cc <= c + 2; ++cc) {
            if (rr < 0 || cc < 0 || rr >= (i32)g->height || cc >= (i32)g->width) continue;
            PathFloodCell &cell = g->At((u32)cc, (u32)rr);
            cell.u.cls |= PATH_TRI_NEAR_OUTLINE;
            cell.l.cls |= PATH_TRI_NEAR_OUTLINE;
        }
    PathFloodCell &cell = g->At((u32)c, (u32)r);
    // Assignment, not |=: it wipes BLOCKED and STEEP, so the flood can enter the cell whatever its
    // slope. The angle stays and still counts when a steep neighbour is compared with it.
    cell.u.cls = cell.l.cls = PATH_TRI_OUTLINE | PATH_TRI_NEAR_OUTLINE;
}

GridRect FloodRect(const PathFloodGrid &g) {
    return {g.x0, g.y1 - TILE * (f32)g.height, g.x0 + TILE * (f32)g.width, g.y1};
}

// Takes the points in pairs, each pair a separate segment, and marks the cells the walker visits.
// A segment the walker will not start on is skipped.
void MarkOutlineCells(PathFloodGrid *g, u32 count, const MathVec2 *points) {
    GridWalker walker;
    GridWalkerInit(&walker, FloodRect(*g), {(i32)g->width, (i32)g->height});
    for (u32 i = 0; i + 1 < count; i += 2) {
        if (!GridWalkerStartSegment(&walker, points[i], points[i + 1])) continue;
        do {
            // The casts turn negative columns and rows into large numbers, so one comparison
            // covers both ends of the range.
            if ((u32)walker.column < g->width && (u32)walker.row < g->height)
                MarkCellRing(g, walker.column, walker.row);
        } while (GridWalkerNextCell(&walker));
    }
}

// The cell of a world point, or false when it lies outside the grid.
bool PointCell(const PathFloodGrid &g, MathVec2 p, i32 *c, i32 *r, f32 *fx, f32 *fy) {
    *fx = (p.x - g.x0) / TILE;
    *fy = (g.y1 - p.y) / TILE;
    // floor rather than a plain cast, which would round -0.5 to cell 0 and accept a point just
    // outside.
    const f32 cf = std::floor(*fx), rf = std::floor(*fy);
    // Written as a negated conjunction so that a NaN coordinate also counts as outside. The
    // fractions are already set at this point, while the cell is set only on success.
    if (!(cf >= 0 && rf >= 0 && cf < (f32)g.width && rf < (f32)g.height)) return false;
    *c = (i32)cf;
    *r = (i32)rf;
    return true;
}

// Opens the ground at each start point, so that a start on blocked or steep terrain can still
// flood.
void MarkPointCells(PathFloodGrid *g, u32 count, const MathVec2 *points) {
    for (u32 i = 0; i < count; ++i) {
        f32 fx = (points[i].x - g->x0) / TILE, fy = (g->y1 - points[i].y) / TILE;
        // Clamped into the grid.
        fx = std::fmin(std::fmax(fx, 0.0f), (f32)g->width - 1);
        fy = std::fmin(std::fmax(fy, 0.0f), (f32)g->height - 1);
        MarkCellRing(g, (i32)std::floor(fx), (i32)std::floor(fy));
    }
}

// Closes the grid with a ring of blocked cells at 90 degrees. It replaces whole cells and must run
// after the marking functions, which could otherwise leave an open cell on the edge and let the
// flood step out of the grid.
void MarkGridBorder(PathFloodGrid *g) {
    const PathFloodTri wall = {1.5707964f, PATH_TRI_BLOCKED};
    for (u32 c = 0; c < g->width; ++c) {
        g->At(c, 0) = {wall, wall};
        g->At(c, g->height - 1) = {wall, wall};
    }
    for (u32 r = 0; r < g->height; ++r) {
        g->At(0, r) = {wall, wall};
        g->At(g->width - 1, r) = {wall, wall};
    }
}

// Breadth-first flood over the sides of the triangles. The start is not tested here, so the caller
// must make sure it is not blocked. Flooded flags stay in the grid, so floods from several starts
// add up.
void FloodTriangles(PathFloodGrid *g, TriRef start, f32 stepLimit) {
    std::vector<TriRef> queue;
    queue.push_back(start);
    for (size_t head = 0; head < queue.size(); ++head) {
        // A copy, because push_back may move the queue's storage.
        const TriRef t = queue[head];
        PathFloodTri &tri = Tri(g, t);
        // A triangle can be queued by several neighbours before its turn comes; the later entries
        // end here.
        if (tri.cls & PATH_TRI_FLOODED) continue;
        tri.cls |= PATH_TRI_FLOODED;
        // Before it in the row, after it, across the horizontal side. The ring of blocked border cells keeps
        // every neighbour of a floodable triangle inside the grid.
        const TriRef next[3] = {
            t.lower ? TriRef{t.c, t.r, 0} : TriRef{t.c - 1, t.r, 1},
            t.lower ? TriRef{t.c + 1, t.r, 0} : TriRef{t.c, t.r, 1},
            t.lower ? TriRef{t.c, t.r + 1, 0} : TriRef{t.c, t.r - 1, 1},
        };
        for (const TriRef &n : next) {
            const PathFloodTri &o = Tri(g, n);
            if (o.cls & (PATH_TRI_BLOCKED | PATH_TRI_FLOODED)) continue;
            // Steep ground is entered only when its angle is close to that of the triangle being
            // left. With a step limit of 10 degrees, a steep triangle of 42 degrees is reached
            // from one of 35 but not from one of 30. Triangles that are not steep have no such
            // condition.
            if ((o.cls & PATH_TRI_STEEP) && !(std::fabs(o.angle - tri.angle) < stepLimit)) continue;
            queue.push_back(n);
        }
    }
}

// ---- tracing

struct TraceEdge {
    // Lattice points, with y counted southward. The edge runs so that its flooded triangle, tri,
    // lies on the right of the direction of travel; outer boundaries therefore run clockwise and
    // holes counterclockwise.
    u32 x0, y0, x1, y1;
    u32 type;
    TriRef tri;
    u32 removed;
};

// Packs 16 bits per coordinate, so lattice coordinates must stay below 65536. The key is directed:
// the same side run the other way has a different key.
u64 EdgeKey(u32 x0, u32 y0, u32 x1, u32 y1) {
    return (u64)x0 | (u64)y0 << 16 | (u64)x1 << 32 | (u64)y1 << 48;
}

// Edges in the order they were found; the lookup by their two vertices serves the walk around a vertex.
struct EdgeTable {
    std::vector<TraceEdge> edges;
    std::unordered_map<u64, u32> byVertices;
    size_t first = 0;
    u32 live = 0;

    // Types 0, 2 and 5 are the north, west and diagonal sides of U; 3, 1 and 4 are the east, south
    // and diagonal sides of L. The tables give each side's ends relative to the cell, so type 5 at
    // cell (4, 7) runs from (5, 7) to (4, 8).
    void Add(u32 type, const TriRef &t) {
        static const i32 from[6][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {0, 1}, {1, 0}};
        static const i32 to[6][2] = {{1, 0}, {0, 1}, {0, 0}, {1, 1}, {1, 0}, {0, 1}};
        TraceEdge e = {
            t.c + from[type][0], t.r + from[type][1], t.c + to[type][0], t.r + to[type][1], type, t, 0};
        byVertices[EdgeKey(e.x0, e.y0, e.x1, e.y1)] = (u32)edges.size();
        edges.push_back(e);
        ++live;
    }
    // Returns the oldest edge not yet taken, or null. The cursor only moves forward, so finding
    // all loop starts costs one pass over the edges.
    TraceEdge *Head() {
        while (first < edges.size() && edges[first].removed) ++first;
        return first < edges.size() ? &edges[first] : nullptr;
    }
    // Removes the edge from the lookup but leaves it in the vector, so indices stay valid. The
    // returned pointer holds until the next Add.
    TraceEdge *Take(u32 x0, u32 y0, u32 x1, u32 y1) {
        auto it = byVertices.find(EdgeKey(x0, y0, x1, y1));
        if (it == byVertices.end()) return nullptr;
        TraceEdge *e = &edges[it->second];
        byVertices.erase(it);
        e->removed = 1;
        --live;
        return e;
    }
};

bool Flooded(PathFloodGrid *g, const TriRef &t) {
    return (Tri(g, t).cls & PATH_TRI_FLOODED) != 0;
}

// Adds an edge wherever a flooded triangle meets one that is not flooded. The border ring is left
// out: it is never flooded, and skipping it keeps the neighbour lookups inside the grid. All U
// edges come before the L edges, which fixes where each loop starts.
void CollectEdges(PathFloodGrid *g, EdgeTable *table) {
    for (u32 r = 1; r + 1 < g->height; ++r)
        for (u32 c = 1; c + 1 < g->width; ++c) {
            if (!(g->At(c, r).u.cls & PATH_TRI_FLOODED)) continue;
            const TriRef u = {c, r, 0};
            if (!Flooded(g, {c, r, 1})) table->Add(5, u);
            if (!Flooded(g, {c - 1, r, 1})) table->Add(2, u);
            if (!Flooded(g, {c, r - 1, 1})) table->Add(0, u);
        }
    for (u32 r = 1; r + 1 < g->height; ++r)
        for (u32 c = 1; c + 1 < g->width; ++c) {
            if (!(g->At(c, r).l.cls & PATH_TRI_FLOODED)) continue;
            const TriRef l = {c, r, 1};
            if (!Flooded(g, {c + 1, r, 0})) table->Add(3, l);
            if (!Flooded(g, {c, r, 0})) table->Add(4, l);
            if (!Flooded(g, {c, r + 1, 0})) table->Add(1, l);
        }
}

// The walk around a vertex: per current edge type, five candidates in test order: tested triangle (lower,
// dc, dr), next edge type, next end relative to the current end.
struct Candidate {
    u32 lower;
    i32 dc, dr;
    u32 type;
    i32 ex, ey;
};
// Six triangles meet at a vertex. Each row lists the five besides the current one, in turning
// order around the edge's end, and finishes with the triangle across the current edge. That one is
// not flooded, so a consistent table always yields a pick.
const Candidate ROTATION[6][5] = {
    {{1, 0, 0, 5, -1, 1},
     {0, 1, 0, 3, 0, 1},
     {1, 1, -1, 0, 1, 0},
     {0, 1, -1, 4, 1, -1},
     {1, 0, -1, 2, 0, -1}},
    {{0, 0, 0, 4, 1, -1},
     {1, -1, 0, 2, 0, -1},
     {0, -1, 1, 1, -1, 0},
     {1, -1, 1, 5, -1, 1},
     {0, 0, 1, 3, 0, 1}},
    {{1, 0, -1, 0, 1, 0},
     {0, 0, -1, 4, 1, -1},
     {1, -1, -1, 2, 0, -1},
     {0, -1, 0, 1, -1, 0},
     {1, -1, 0, 5, -1, 1}},
    {{0, 0, 1, 1, -1, 0}, {1, 0, 1, 5, -1, 1}, {0, 1, 1, 3, 0, 1}, {1, 1, 0, 0, 1, 0}, {0, 1, 0, 4, 1, -1}},
    {{0, 1, 0, 3, 0, 1},
     {1, 1, -1, 0, 1, 0},
     {0, 1, -1, 4, 1, -1},
     {1, 0, -1, 2, 0, -1},
     {0, 0, 0, 1, -1, 0}},
    {{1, -1, 0, 2, 0, -1},
     {0, -1, 1, 1, -1, 0},
     {1, -1, 1, 5, -1, 1},
     {0, 0, 1, 3, 0, 1},
     {1, 0, 0, 0, 1, 0}},
};

// Takes the oldest edge, follows the boundary until it would repeat that edge, simplifies the loop
// and appends it with a separator. Earlier contents of out are dropped. An edge missing from the
// table fails the whole trace.
bool TraceLoops(PathFloodGrid *g, EdgeTable *table, TArray<PathLoopVertex> *out) {
    out->Clear();
    std::vector<PathLoopVertex> loop;
    while (TraceEdge *head = table->Head()) {
        // A copy, since the edge leaves the table at once; the end of the loop is recognised by
        // comparing with it, not by a lookup.
        const TraceEdge first = *head;
        table->Take(first.x0, first.y0, first.x1, first.y1);
        loop.clear();
        auto world = [&](u32 i, u32 j, u32 flags) {
            return PathLoopVertex{g->x0 + TILE * (f32)i, g->y1 - TILE * (f32)j, flags};
        };
        loop.push_back(world(first.x0, first.y0, Tri(g, first.tri).cls));
        TraceEdge cur = first;
        for (;;) {
            // The last edge ends where the first began, so the finished loop repeats its first
            // vertex at the end. Simplification and segment building both rely on this.
            loop.push_back(world(cur.x1, cur.y1, Tri(g, cur.tri).cls));
            const Candidate *pick = nullptr;
            TriRef nextTri = cur.tri;
            for (u32 k = 0; k < 5; ++k) {
                const Candidate &cand = ROTATION[cur.type][k];
                const TriRef tested = {cur.tri.c + cand.dc, cur.tri.r + cand.dr, cand.lower};
                if (tested.c >= g->width || tested.r >= g->height) return Fail("No adjacent edge");
                if (!Flooded(g, tested)) {
                    pick = &cand;
                    break;
                }
                // Still flooded, so the walk turns on through it. When the first dry triangle is
                // found, nextTri is the flooded one beside it, which owns the next edge.
                nextTri = tested;
            }
            if (!pick) return Fail("No adjacent edge");
            const u32 ex = cur.x1 + pick->ex, ey = cur.y1 + pick->ey;
            // Both ends are compared, because a loop may pass through its first vertex more than
            // once where flooded areas touch at a corner.
            if (cur.x1 == first.x0 && cur.y1 == first.y0 && ex == first.x1 && ey == first.y1) break;
            TraceEdge *next = table->Take(cur.x1, cur.y1, ex, ey);
            if (!next) return Fail("tableEdge");
            cur = *next;
            cur.tri = nextTri;
        }
        const i32 n = PathSimplifyLoop(loop.data(), (u32)loop.size(), g);
        if (n < 0) return Fail("(dest == vertices + 1) || (dest[-1].pos != dest[-2].pos)");
        // Zero means the loop collapsed during simplification; it gives no walls and is not an
        // error.
        if (n > 3) {
            out->AddCount(loop.data(), (u32)n);
            out->Add({0, 0, PATH_LOOP_SEPARATOR});
        }
    }
    if (table->live) return Fail("!m_edgeTable.Head()");
    return true;
}

// Gives a wall the same direction whichever way its ends are passed; swapped tells the caller that
// b became the start, so that side-dependent data can be exchanged.
PathSegment MakeSegment(f64 ax, f64 ay, f64 bx, f64 by, bool *swapped) {
    // The upper point starts the segment; on equal points the second one.
    const bool firstUpper = ay > by || (ay == by && ax > bx);
    *swapped = !firstUpper;
    PathSegment s;
    if (firstUpper)
        s.startX = ax, s.startY = ay, s.endX = bx, s.endY = by;
    else
        s.startX = bx, s.startY = by, s.endX = ax, s.endY = ay;
    s.vectorX = s.endX - s.startX;
    s.vectorY = s.endY - s.startY;
    s.map = 0;
    s.portal = -1;
    return s;
}

// Joins consecutive vertices. The repeated first vertex closes each loop, and pairs touching a
// separator are skipped so that no wall links two loops.
bool LoopsToSegments(const TArray<PathLoopVertex> &loops, TArray<PathSegment> *segments) {
    for (u32 i = 0; i + 1 < loops.Count(); ++i) {
        const PathLoopVertex &a = loops[i], &b = loops[i + 1];
        if ((a.flags | b.flags) & PATH_LOOP_SEPARATOR) continue;
        bool swapped;
        const PathSegment s = MakeSegment(a.x, a.y, b.x, b.y, &swapped);
        if (s.vectorX == 0 && s.vectorY == 0) return Fail("segment->vector.x || segment->vector.y");
        segments->Add(s);
    }
    return true;
}

bool CellHasOutline(const PathFloodGrid &g, const GridWalker &w) {
    if ((u32)w.column >= g.width || (u32)w.row >= g.height) return false;
    const PathFloodCell &cell = g.cells[(u32)w.row * g.width + (u32)w.column];
    return ((cell.u.cls | cell.l.cls) & PATH_TRI_OUTLINE) != 0;
}

// Tests whether one chord from a to e may replace the vertices between them. Heading east from (0,
// 0) to (192, 0) with flooded ground to the south, a vertex at (96, 96) refuses the chord, while a
// dent at (96, -96) may be bridged. Simplifying can thus add ground to the flooded area.
bool ChordAcceptable(const PathLoopVertex *v, u32 a, u32 e, const PathFloodGrid *grid) {
    const PathLoopVertex &A = v[a], &E = v[e];
    const f32 dx = E.x - A.x, dy = E.y - A.y;
    f32 inv = dx * dx + dy * dy;
    // When both ends coincide, inv stays 0 and distances are measured to A. A loop around a lone
    // triangle can vanish this way: its other corners lie at most 96 and about 135.8 away, 231.8
    // in sum.
    if (inv > 0) MathRecip(&inv);
    f32 sum = 0;
    bool walked = false;
    for (u32 k = a + 1; k < e; ++k) {
        const PathLoopVertex &K = v[k];
        // Only vertices on the chord's outer side may be dropped: the flooded area keeps its convex corners.
        if ((K.y - A.y) * dx - (K.x - A.x) * dy > 0) return false;
        // Position of the nearest point along the chord, clamped to 0..1 so that the distance is
        // to the segment and not to its endless line.
        f32 t = ((K.x - A.x) * dx + (K.y - A.y) * dy) * inv;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const f32 px = A.x + t * dx - K.x, py = A.y + t * dy - K.y;
        const f32 d2 = px * px + py * py;
        if (d2 > CHORD_MAX_DIST_SQ) return false;
        sum += std::sqrt(d2);
        if (sum > CHORD_MAX_DIST_SUM) return false;
        // The cells under the chord are walked only if a dropped vertex is near an outline, and
        // once per call, as the chord is the same for each vertex. A chord over an outline cell is
        // refused.
        if ((K.flags & PATH_TRI_NEAR_OUTLINE) && grid && !walked) {
            walked = true;
            GridWalker w;
            GridWalkerInit(&w, FloodRect(*grid), {(i32)grid->width, (i32)grid->height});
            if (GridWalkerStartSegment(&w, {A.x, A.y}, {E.x, E.y})) do {
                    if (CellHasOutline(*grid, w)) return false;
                } while (GridWalkerNextCell(&w));
        }
    }
    return true;
}

} // namespace

// Radians: 30, 35 and 15 degrees up to revision 1, then 40, 45 and 10.
PathSlopeLimits PathSlopeLimitsForRevision(u32 revision) {
    if (revision <= 1) return {0.5235988f, 0.6108653f, 0.2617994f};
    return {0.69813174f, 0.7853982f, 0.17453294f};
}

// The corners must run clockwise seen from above, as the sign of the cosine depends on it.
PathFloodTri PathClassifyTriangle(const MathVec3 &a, const MathVec3 &b, const MathVec3 &c,
                                  const PathSlopeLimits &limits, u32 checkFlag) {
    const GrPlane plane = GrPlaneFromPoints({a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z});
    // The table root may take the normal's length a little past 1; the cosine is kept within its range.
    f32 cosine = -plane.z;
    cosine = cosine > 1 ? 1 : cosine < -1 ? -1 : cosine;
    const f32 angle = std::acos(cosine);
    // With the flag set, a first corner at zero or higher leaves the triangle open whatever its
    // slope. The height test below then cannot apply, since it needs that corner above 40. Only
    // corner a counts: north-west for U, north-east for L.
    if (checkFlag && a.z >= 0) return {angle, 0};
    if (a.z > BLOCK_HEIGHT && b.z > BLOCK_HEIGHT && c.z > BLOCK_HEIGHT) return {angle, PATH_TRI_BLOCKED};
    if (angle > limits.block) return {angle, PATH_TRI_BLOCKED};
    if (angle > limits.walk) return {angle, PATH_TRI_STEEP};
    return {angle, 0};
}

// columns and rows count height samples, not tiles. Five columns give four tiles in cells 1 to 4,
// a copy of the last in cell 5, and cells 0 and 6 for the border, a width of 7.
void PathClassifyTiles(const PathTerrainInput &t, const PathSlopeLimits &limits, PathFloodGrid *g) {
    g->width = t.columns + 2;
    g->height = t.rows + 2;
    g->x0 = t.minX - TILE;
    g->y1 = t.maxY + TILE;
    g->cells.SetCount(g->width * g->height);
    g->cells.ZeroRange(0, g->cells.Count());
    // Samples are stored row by row, with row 0 at the north edge, maxY.
    auto h = [&](u32 i, u32 j) { return t.heights[(size_t)j * t.columns + i]; };
    for (u32 j = 0; j + 1 < t.rows; ++j) {
        for (u32 i = 0; i + 1 < t.columns; ++i) {
            PathFloodCell &cell = g->At(i + 1, j + 1);
            cell.u = PathClassifyTriangle({0, 0, h(i, j)}, {TILE, 0, h(i + 1, j)}, {0, -TILE, h(i, j + 1)},
                                          limits, t.checkFlag);
            cell.l = PathClassifyTriangle({TILE, 0, h(i + 1, j)}, {TILE, -TILE, h(i + 1, j + 1)},
                                          {0, -TILE, h(i, j + 1)}, limits, t.checkFlag);
        }
        if (t.columns >= 2) g->At(t.columns, j + 1) = g->At(t.columns - 1, j + 1);
    }
    // Runs after the column copies, so the south-east corner cell is filled as well.
    if (t.rows >= 2)
        for (u32 c = 1; c + 1 < g->width; ++c) g->At(c, t.rows) = g->At(c, t.rows - 1);
}

// Works in place on a closed loop whose last vertex repeats the first. Returns the new vertex
// count, 0 when too little is left, or -1 when the chords fold back on themselves.
i32 PathSimplifyLoop(PathLoopVertex *v, u32 n, const PathFloodGrid *grid) {
    if (n <= 2) return (i32)n;
    // 1, 2: greedy chords written in place; v[0] stays.
    u32 dest = 1, a = 0;
    while (a < n - 1) {
        // The next vertex is the fallback, so each round advances even when no chord is accepted.
        u32 best = a + 1, failures = 0;
        for (u32 e = a + 2; e < n; ++e) {
            if (ChordAcceptable(v, a, e, grid)) {
                best = e;
                failures = 0;
            } else if (++failures == CHORD_MAX_FAILURES)
                break;
        }
        // Copied before writing. dest never runs past the vertex being read, so the part still to
        // be scanned is intact.
        const PathLoopVertex b = v[best];
        const PathLoopVertex &last = v[dest - 1];
        if (b.x != last.x || b.y != last.y) {
            bool replaced = false;
            if (dest > 1) {
                const PathLoopVertex &p = v[dest - 2];
                const f32 cross = (last.x - p.x) * (b.y - p.y) - (last.y - p.y) * (b.x - p.x);
                // The last point lies on the line through its neighbours and is replaced: after
                // (0, 0) and (96, 0), the point (192, 0) overwrites (96, 0). A return to the point
                // before last also gives zero, and the check below then reports it with -1.
                if (cross == 0) {
                    v[dest - 1] = b;
                    replaced = true;
                }
            }
            if (!replaced) v[dest++] = b;
            if (dest > 1 && v[dest - 1].x == v[dest - 2].x && v[dest - 1].y == v[dest - 2].y) return -1;
        }
        a = best;
    }
    u32 count = dest;
    // 3: acute corners relaxed.
    if (count > 3) {
        // The first vertex and its closing copy are not moved, so the loop stays closed. A corner
        // moved here is already used in its new place by the next one.
        for (u32 p = 1; p + 1 < count; ++p) {
            const PathLoopVertex &next = p + 2 == count ? v[0] : v[p + 1];
            const f32 ux = v[p - 1].x - v[p].x, uy = v[p - 1].y - v[p].y;
            const f32 wx = next.x - v[p].x, wy = next.y - v[p].y;
            const f32 g = ux * wx + uy * wy;
            const f32 uu = ux * ux + uy * uy, ww = wx * wx + wy * wy;
            if (!(g > 0)) continue;
            // The squared cosine of the corner's angle: above 0.75 is sharper than 30 degrees,
            // above one half sharper than 45. The milder case counts only if one side is at most
            // 136 long.
            const f32 ratio = g * g / (uu * ww);
            if (!(ratio > 0.75f ||
                  (ratio > 0.49999997f && (uu <= CHORD_MAX_DIST_SQ || ww <= CHORD_MAX_DIST_SQ))))
                continue;
            // Moves the corner along its longer side to the foot of the perpendicular from the
            // shorter side's far end. With the corner at (0, 0), neighbours (96, 24) and (384, 0)
            // give g / ww = 36864 / 147456 = 0.25, so it moves to (96, 0).
            if (uu <= ww) {
                v[p].x += wx * (g / ww);
                v[p].y += wy * (g / ww);
            } else {
                v[p].x += ux * (g / uu);
                v[p].y += uy * (g / uu);
            }
            v[p].x = (f32)MathRoundToInt(v[p].x);
            v[p].y = (f32)MathRoundToInt(v[p].y);
        }
    }
    // 4: equal neighbours become one.
    u32 kept = 0;
    // Moving and rounding can bring neighbours together, and LoopsToSegments fails on a wall
    // without length.
    for (u32 i = 0; i < count; ++i)
        if (!kept || v[i].x != v[kept - 1].x || v[i].y != v[kept - 1].y) v[kept++] = v[i];
    // The closing vertex is counted, so three entries are only a line there and back; four are the
    // least that enclose an area.
    return kept > 3 ? (i32)kept : 0;
}

// Appends to segments and leaves earlier entries alone. On failure, walls already added for
// previous start points remain, unshuffled.
bool PathTerrainFloodBuild(const PathTerrainInput &terrain, u32 startCount, const MathVec2 *startPoints,
                           u32 outlineCount, const MathVec2 *outlinePoints, TArray<PathSegment> *segments) {
    if (outlineCount % 2) return Fail("pointCount % 2 == 0");
    if (terrain.columns < 2 || terrain.rows < 2) return Fail("the terrain has no tiles");
    const PathSlopeLimits limits = PathSlopeLimitsForRevision(terrain.revision);
    PathFloodGrid grid;
    PathClassifyTiles(terrain, limits, &grid);
    MarkOutlineCells(&grid, outlineCount, outlinePoints);
    MarkPointCells(&grid, startCount, startPoints);
    // Last of the marking steps, so that no outline or start point can reopen the border.
    MarkGridBorder(&grid);
    const u32 first = segments->Count();
    TArray<PathLoopVertex> loops(65536);
    for (u32 i = 0; i < startCount; ++i) {
        i32 c, r;
        f32 fx, fy;
        // A start on the ring around the terrain lies on a blocked triangle: it floods nothing, and its pass
        // outputs the earlier loops again. One beyond the ring has no triangle at all.
        const bool inGrid = PointCell(grid, startPoints[i], &c, &r, &fx, &fy);
        if (!inGrid || c < 1 || r < 1 || c + 2 > (i32)grid.width || r + 2 > (i32)grid.height)
            LogPrintfA(2, "Path build: start point (%g, %g) lies outside the terrain%s", startPoints[i].x,
                       startPoints[i].y, inGrid ? "" : "; skipped");
        if (!inGrid) continue;
        // Within a cell the diagonal is where the two fractions sum to 1: (0.7, 0.6) lies in L,
        // (0.2, 0.3) in U, and a point exactly on the diagonal goes to U.
        const TriRef start = {(u32)c, (u32)r, (fx - (f32)c) + (fy - (f32)r) > 1 ? 1u : 0u};
        if (!(Tri(&grid, start).cls & PATH_TRI_BLOCKED)) FloodTriangles(&grid, start, limits.step);
        EdgeTable table;
        // Collected from the whole grid, so each pass also traces the areas flooded from earlier
        // starts.
        CollectEdges(&grid, &table);
        if (!TraceLoops(&grid, &table, &loops)) return false;
        if (!LoopsToSegments(loops, segments)) return false;
    }
    // A fixed seed keeps the order repeatable.
    const u32 n = segments->Count() - first;
    CRandom random(0);
    for (u32 i = n; i-- > 0;) {
        // Each swap partner is drawn from all n new segments, not just the remaining ones; another
        // way of shuffling would change the order for the same seed. With n at 0 the loop does not
        // run, so the modulo is never by zero.
        const u32 j = random.Next() % n;
        const PathSegment t = (*segments)[first + i];
        (*segments)[first + i] = (*segments)[first + j];
        (*segments)[first + j] = t;
    }
    return true;
}

// Turns two source records into one wall, with map, flags and portal data taken from r alone. A
// wall without length is logged and refused, with nothing appended.
bool PathAppendSegment(const PathSourceRecord &r, const PathSourceRecord &q, u32 portalBase,
                       TArray<PathSegment> *segments, TArray<PathPortalRecord> *portals) {
    bool up;
    PathSegment s = MakeSegment(r.x, r.y, q.x, q.y, &up);
    if (s.vectorX == 0 && s.vectorY == 0) {
        LogPrintfA(0, "Degenerate pathing segment at (%g, %g)", s.startX, s.startY);
        return false;
    }
    s.map = (u16)r.map;
    s.portal = -1;
    if (r.flags & PATH_SOURCE_PORTAL) {
        const u32 u = up ? 1 : 0;
        u8 open = 0;
        // The open bits refer to the sides of the stored segment, so they trade places when its
        // ends were swapped: A sets bit 1 and B bit 2 unswapped, A sets 2 and B 1 swapped.
        if (r.flags & PATH_SOURCE_OPEN_A) open |= (u8)(u + 1);
        if (r.flags & PATH_SOURCE_OPEN_B) open |= (u8)(2 - u);
        // Taken before the Add below, so it is the index of the record about to be appended,
        // relative to portalBase. It must fit into 16 signed bits.
        s.portal = (i16)(portals->Count() - portalBase);
        portals->Add({(u16)r.map, r.otherMap, r.pair, open, {0, 0}});
    }
    segments->Add(s);
    return true;
}
