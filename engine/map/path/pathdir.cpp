// The directional walk: a point moves across the path map in a direction for a distance, crossing from
// trapezoid to trapezoid and through portals into other planes. A wall (an edge piece with nothing behind it)
// stops a straight walk; otherwise the walk slides along it, following the outline around corners, until the
// distance is used up, the direction points back into open space or the wall turns against it.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/path/pathapi.h"

#include <cmath>
#include <cstring>

namespace {

// Bounds three loops separately: the trapezoids crossed in one stretch, the rounds of slide and
// stretch, and the wall pieces followed in one slide. Exceeding it makes PathDir report no points
// at all.
constexpr u32 LIMIT_STEPS = 500;
constexpr u32 LIMIT_BARRIER_TESTS = 20;
// The grown map rectangle in which the end of a walk is written.
constexpr f32 RECT_MARGIN = 1024.0f;
// A fraction of the edge's length, not a distance: on an edge of 1000 units it allows one unit
// beyond each end.
constexpr f32 EDGE_PARAM_SLACK = 0.001f;
// Serves as a distance along the walk when exit edges are compared, as a height difference in
// Overlap, and as a fraction of the edge in CrossPortal.
constexpr f32 TIE = 0.01f;
constexpr f32 CORNER = 0.01f;

// One flag for every limit of the walk: the message is written once per process.
bool s_limitLogged = false;

// The log prints floats as raw bits so that a failing walk can be repeated with exactly the same
// input; memcpy reads them without breaking the aliasing rules.
u32 Bits(f32 value) {
    u32 bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// A piece of wall. Its vector runs clockwise around the trapezoid (top to the right, right side
// down, bottom to the left, left side up), so open space lies on its right. The leave test in
// PathDirSlide depends on this.
struct PathBarrier {
    u32 side; // 0: the slide runs from start toward end; 1: from end toward start
    MathVec2 start, end, vector;
    u32 edge;
    u32 map; // the plane
    const PathTrapezoid *trapezoid;
};

// Call BuildEdges, then PathDirWalk, then SlideAndWalk if sliding is wanted. A stretch reads the
// edges BuildEdges stored for m_trapezoid; when it meets a wall, Leave puts that wall in
// m_barrier, from which the slide starts. After a false result the points already written must not
// be used.
class PathDirWalker {
public:
    PathDirWalker(PathState &path, const MapPoint &located, MathVec2 direction, f32 distance, u32 maxCount,
                  MapPoint *pathArray, const MapPoint &start)
        : m_distance(distance), m_dir(direction), m_plane(located.plane), m_path(path), m_begin(pathArray),
          m_cursor(pathArray), m_end(pathArray + maxCount), m_startX(start.x), m_startY(start.y),
          m_startPlane(start.plane), m_x(located.x), m_y(located.y), m_trapezoid(located.trapezoid) {
        // Without a current map there is no rectangle, and the end of a walk is then written
        // wherever it lies.
        if (const MapData *map = MapGetCurrent()) {
            m_rect = {map->params.minX, map->params.minY, map->params.maxX, map->params.maxY};
            m_hasRect = true;
        }
    }

    u32 Written() const { return (u32)(m_cursor - m_begin); }

    // Must run again after m_trapezoid changes and before the next crossing, since
    // PathDirCrossTrapezoid reads these copies. The points and vectors go round clockwise, and
    // BreakTie relies on where each edge starts.
    void BuildEdges() {
        ASSERTMSG(m_trapezoid, "trapezoid");
        const PathTrapezoid &t = *m_trapezoid;
        m_edgePoint[EDGE_TOP] = {t.topLeftX, t.topY};
        m_edgeVector[EDGE_TOP] = {t.topRightX - t.topLeftX, 0};
        m_edgePoint[EDGE_RIGHT] = {t.topRightX, t.topY};
        m_edgeVector[EDGE_RIGHT] = {t.bottomRightX - t.topRightX, t.bottomY - t.topY};
        m_edgePoint[EDGE_BOTTOM] = {t.bottomRightX, t.bottomY};
        m_edgeVector[EDGE_BOTTOM] = {t.bottomLeftX - t.bottomRightX, 0};
        m_edgePoint[EDGE_LEFT] = {t.bottomLeftX, t.bottomY};
        m_edgeVector[EDGE_LEFT] = {t.topLeftX - t.bottomLeftX, t.topY - t.bottomY};
    }

    // One straight stretch: true when it ended (distance used up or a wall met).
    bool PathDirWalk() {
        // A new stretch has not come in through an edge, so no edge may be excluded from the exit
        // search.
        m_entryEdge = EDGE_NONE;
        for (u32 moves = 0;;) {
            u32 exit;
            if (!PathDirCrossTrapezoid(&exit)) return false;
            // The crossing sets the distance to exactly 0 when it is used up, also when the walk
            // ends right on an edge; that edge is then not crossed and no barrier is set.
            if (m_distance == 0) {
                if (InGrownRect()) PathDirPushPoint();
                return true;
            }
            // The point on the wall is written with distance left over, and m_barrier now
            // describes the wall for a following slide.
            if (!Leave(exit)) {
                PathDirPushPoint();
                return true;
            }
            if (++moves > LIMIT_STEPS) return Limit(LIMIT_STEPS);
            BuildEdges();
        }
    }

    // The full walk after the first stretch: slides and stretches until done.
    bool SlideAndWalk() {
        const PathTrapezoid *previous = nullptr;
        for (u32 repetition = 0;; ++repetition) {
            // Meeting a wall in the same trapezoid as in the round before means no progress, so
            // the walk ends there successfully with distance to spare. In the first round previous
            // is null and cannot match.
            if (m_distance == 0 || m_trapezoid == previous) return true;
            previous = m_trapezoid;
            if (!PathDirSlide()) return false;
            if (m_distance == 0) return true;
            // The 500th slide may still finish the walk, but no further stretch follows it.
            if (repetition + 1 >= LIMIT_STEPS) return Limit(LIMIT_STEPS);
            if (!PathDirWalk()) return false;
        }
    }

private:
    // Returns false in every case so that callers can write it as their return value. During
    // playback nothing is logged and the flag stays unset, so a later live walk can still log.
    bool Limit(u32 limit) {
        if (!s_limitLogged && !MapIsPlayback()) {
            s_limitLogged = true;
            LogPrintfA(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", PathLogMapId(),
                       Bits(m_startX), Bits(m_startY), m_startPlane, Bits(m_dir.x), Bits(m_dir.y), limit);
        }
        return false;
    }

    void WarnOverlap() {
        if (MapIsPlayback()) return;
        LogPrintfAtA(1, __FILE__, __LINE__, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", PathLogMapId(),
                     Bits(m_startX), Bits(m_startY), m_startPlane, Bits(m_dir.x), Bits(m_dir.y));
    }

    // The lower bounds are inclusive and the upper ones exclusive. Only a stretch that runs out of
    // distance asks this; points at walls, portals and corners are written without it.
    bool InGrownRect() const {
        return !m_hasRect || (m_rect.minX - RECT_MARGIN <= m_x && m_x < m_rect.maxX + RECT_MARGIN &&
                              m_rect.minY - RECT_MARGIN <= m_y && m_y < m_rect.maxY + RECT_MARGIN);
    }

    void PathDirPushPoint() {
        // A full array drops further points silently while the walk goes on, so the caller gets
        // the first maxCount points and not the end of the walk.
        if (m_cursor == m_end) return;
        if (m_cursor != m_begin) {
            // Two points in a row do not share a position. Passing from plane 0 through plane 2
            // into plane 3 at one spot leaves a single entry, with plane 3; in an unchanged plane
            // the earlier entry stays as it is.
            MapPoint &last = m_cursor[-1];
            if (last.x == m_x && last.y == m_y) {
                if (last.plane == m_plane) return;
                last = {m_x, m_y, m_plane, m_trapezoid};
                return;
            }
        }
        *m_cursor++ = {m_x, m_y, m_plane, m_trapezoid};
    }

    // Crosses the current trapezoid along the direction: *exit receives the edge left by.
    bool PathDirCrossTrapezoid(u32 *exit) {
        // The sign of the direction's y rules out one horizontal edge. PathDir makes sure y is not
        // 0, so the remaining one is not parallel to the walk.
        const u32 candidates[3] = {m_dir.y > 0 ? EDGE_TOP : EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};
        // The edge just come in through is opposite the one last left by, two further on in the
        // edge order. Leaving by a right edge through a portal thus excludes the left edge of the
        // next trapezoid.
        const u32 skip = m_entryEdge == EDGE_NONE ? EDGE_NONE : (m_entryEdge + 2) % EDGES;
        u32 ties[3], tieCount = 0;
        f32 bestT = 0;
        u32 missEdge = EDGE_NONE;
        f32 missBest = INFINITY, missT = 0;
        const MathVec2 position = {m_x, m_y};
        for (u32 edge : candidates) {
            if (edge == skip) continue;
            f32 t, s;
            if (!MathLineIntersect(position, m_dir, m_edgePoint[edge], m_edgeVector[edge], &t, &s)) continue;
            if (s >= -EDGE_PARAM_SLACK && s <= 1 + EDGE_PARAM_SLACK) {
                // The farthest hit is the exit: a walk starting on the left wall meets that edge
                // at t = 0 and the top at, say, t = 30, and must leave by the top. Hits within
                // 0.01 of the best are kept as ties.
                if (!tieCount || t > bestT + TIE) {
                    ties[0] = edge;
                    tieCount = 1;
                    bestT = t;
                } else if (std::fabs(t - bestT) <= TIE) {
                    ties[tieCount++] = edge;
                }
                continue;
            }
            // Measures how far the line passes beyond the edge, as a fraction of its length: s =
            // -0.2 gives 0.2 and s = 1.3 gives 0.3. The nearest miss serves as exit when rounding
            // makes the line hit no edge.
            const f32 miss = s < -EDGE_PARAM_SLACK ? -s : s - 1;
            if (miss < missBest) missBest = miss, missEdge = edge, missT = t;
        }
        u32 chosen;
        f32 t;
        if (tieCount) {
            chosen = ties[0];
            t = bestT;
            if (tieCount > 1) chosen = BreakTie(ties, tieCount);
        } else {
            // No edge gave an intersection, so there is no way on; the whole walk fails and
            // reports no points.
            if (missEdge == EDGE_NONE) return false;
            chosen = missEdge;
            t = missT;
        }
        *exit = chosen;
        m_entryEdge = chosen;

        // The exit point on the chosen edge.
        const PathTrapezoid &tr = *m_trapezoid;
        // The point is put on the trapezoid's own coordinates and not on the computed ones,
        // because Leave and PathDirNextBarrier compare positions with exact equality.
        MathVec2 point;
        bool clamped = false;
        if (chosen == EDGE_TOP || chosen == EDGE_BOTTOM) {
            const f32 lo = chosen == EDGE_TOP ? tr.topLeftX : tr.bottomLeftX;
            const f32 hi = chosen == EDGE_TOP ? tr.topRightX : tr.bottomRightX;
            f32 x = m_x + m_dir.x * t;
            if (x < lo) x = lo, clamped = true;
            if (x > hi) x = hi, clamped = true;
            point = {x, chosen == EDGE_TOP ? tr.topY : tr.bottomY};
        } else {
            // On a slanted side a y outside the trapezoid's height means the line passed a corner,
            // so the corner itself becomes the exit.
            point = {m_x + m_dir.x * t, m_y + m_dir.y * t};
            const bool right = chosen == EDGE_RIGHT;
            if (point.y > tr.topY)
                point = {right ? tr.topRightX : tr.topLeftX, tr.topY}, clamped = true;
            else if (point.y < tr.bottomY)
                point = {right ? tr.bottomRightX : tr.bottomLeftX, tr.bottomY}, clamped = true;
        }
        // After a clamp t no longer matches the point, so the distance is measured anew from the
        // old position. A negative t, from a position slightly outside, counts as 0, so the
        // remaining distance cannot grow.
        if (clamped) {
            const f32 dx = point.x - m_x, dy = point.y - m_y;
            t = std::sqrt(dx * dx + dy * dy);
        } else if (t < 0) {
            t = 0;
        }
        // With 50 units left and the exit 30 away, the walk reaches the edge with 20 left; with 20
        // left it stops inside, and the distance becomes exactly 0, the value callers test for.
        if (t <= m_distance) {
            m_x = point.x;
            m_y = point.y;
            m_distance -= t;
        } else {
            m_x += m_dir.x * m_distance;
            m_y += m_dir.y * m_distance;
            m_distance = 0;
        }
        return true;
    }

    // Of edges the walk line meets at the same distance, the one that best follows the direction from the
    // trapezoid corner nearest the position.
    u32 BreakTie(const u32 *ties, u32 tieCount) const {
        // Example: near the top right corner with direction (0.8, 0.6), the top edge turned away
        // from the corner is (-1, 0) and scores -0.8, while a vertical right edge is (0, -1) and
        // scores -0.6, so the right edge wins.
        const PathTrapezoid &t = *m_trapezoid;
        const bool top = std::fabs(m_y - t.topY) < std::fabs(m_y - t.bottomY);
        const f32 cy = top ? t.topY : t.bottomY;
        const f32 left = top ? t.topLeftX : t.bottomLeftX, right = top ? t.topRightX : t.bottomRightX;
        const f32 cx = std::fabs(m_x - left) < std::fabs(m_x - right) ? left : right;
        u32 chosen = ties[0];
        f32 bestDot = -INFINITY;
        for (u32 i = 0; i < tieCount; ++i) {
            const u32 edge = ties[i];
            // A trapezoid without height has no usable sides, so only its horizontal edge can win.
            if ((edge == EDGE_LEFT || edge == EDGE_RIGHT) && t.topY == t.bottomY) continue;
            MathVec2 unit;
            MathNormalize2d(&unit, m_edgeVector[edge]);
            const MathVec2 &p = m_edgePoint[edge];
            // Edges are compared as they lead away from the corner, so one whose start is not at
            // the corner is reversed.
            if (!(std::fabs(p.x - cx) <= CORNER && std::fabs(p.y - cy) <= CORNER)) unit = {-unit.x, -unit.y};
            const f32 dot = unit.x * m_dir.x + unit.y * m_dir.y;
            if (dot > bestDot) bestDot = dot, chosen = edge;
        }
        return chosen;
    }

    void SetBarrier(MathVec2 start, MathVec2 end, u32 edge) {
        m_barrier.start = start;
        m_barrier.end = end;
        m_barrier.vector = {end.x - start.x, end.y - start.y};
        m_barrier.edge = edge;
        m_barrier.map = m_plane;
        m_barrier.trapezoid = m_trapezoid;
        // Picks the end of the wall the direction leans toward: (0.6, 0.8) against a top vector
        // (10, 0) gives 6 and so side 0. A dot product of 0 counts as side 1.
        m_barrier.side = m_dir.x * m_barrier.vector.x + m_dir.y * m_barrier.vector.y > 0 ? 0 : 1;
    }

    // The overlap of this trapezoid's horizontal edge with a neighbour's opposite edge.
    void Overlap(f32 left, f32 right, f32 y, f32 otherLeft, f32 otherRight, f32 otherY, f32 *lo, f32 *hi) {
        // Neighbours should share the height of the edge. A difference is only logged, and the
        // overlap is computed from x alone: 0..20 against 5..30 gives 5..20.
        if (std::fabs(otherY - y) >= TIE) WarnOverlap();
        *lo = left > otherLeft ? left : otherLeft;
        *hi = right < otherRight ? right : otherRight;
    }

    // Leaves through the exit edge: true when the walk moved on into another trapezoid, false when a
    // barrier was set.
    bool Leave(u32 edge) {
        const PathTrapezoid &t = *m_trapezoid;
        const f32 x = m_x;
        switch (edge) {
        case EDGE_TOP: {
            const MathVec2 topLeft = {t.topLeftX, t.topY}, topRight = {t.topRightX, t.topY};
            const PathTrapezoid *a = t.upperLeft, *b = t.upperRight;
            if (!a) return SetBarrier(topLeft, topRight, EDGE_TOP), false;
            // With a top of 0..30, a over 5..12 and b over 18..30: x = 3 meets the wall 0..5, x =
            // 12 goes into a, x = 15 meets the wall 12..18 and x = 20 goes into b.
            f32 aL, aR;
            Overlap(t.topLeftX, t.topRightX, t.topY, a->bottomLeftX, a->bottomRightX, a->bottomY, &aL, &aR);
            if (aL > x) return SetBarrier(topLeft, {aL, t.topY}, EDGE_TOP), false;
            if (!b) {
                if (x <= aR) return MoveTo(a);
                return SetBarrier({aR, t.topY}, topRight, EDGE_TOP), false;
            }
            f32 bL, bR;
            Overlap(t.topLeftX, t.topRightX, t.topY, b->bottomLeftX, b->bottomRightX, b->bottomY, &bL, &bR);
            if (bR < x) return SetBarrier({bR, t.topY}, topRight, EDGE_TOP), false;
            // Where a and b touch, the point belongs to both, so the direction decides; either one
            // alone could lead the walk into the wrong trapezoid.
            if (x == aR && x == bL) return MoveTo(m_dir.x > 0 ? b : a);
            if (x <= aR) return MoveTo(a);
            if (x >= bL) return MoveTo(b);
            return SetBarrier({aR, t.topY}, {bL, t.topY}, EDGE_TOP), false;
        }
        case EDGE_BOTTOM: {
            const MathVec2 bottomLeft = {t.bottomLeftX, t.bottomY}, bottomRight = {t.bottomRightX, t.bottomY};
            const PathTrapezoid *c = t.lowerLeft, *d = t.lowerRight;
            if (!c) return SetBarrier(bottomRight, bottomLeft, EDGE_BOTTOM), false;
            // Mirrors the top, except that barriers are given from the right end to the left to
            // keep the clockwise order.
            f32 cL, cR;
            Overlap(t.bottomLeftX, t.bottomRightX, t.bottomY, c->topLeftX, c->topRightX, c->topY, &cL, &cR);
            if (cL > x) return SetBarrier({cL, t.bottomY}, bottomLeft, EDGE_BOTTOM), false;
            if (!d) {
                if (x <= cR) return MoveTo(c);
                return SetBarrier(bottomRight, {cR, t.bottomY}, EDGE_BOTTOM), false;
            }
            f32 dL, dR;
            Overlap(t.bottomLeftX, t.bottomRightX, t.bottomY, d->topLeftX, d->topRightX, d->topY, &dL, &dR);
            if (dR < x) return SetBarrier(bottomRight, {dR, t.bottomY}, EDGE_BOTTOM), false;
            if (x == cR && x == dL) return MoveTo(m_dir.x > 0 ? d : c);
            if (x <= cR) return MoveTo(c);
            if (x >= dL) return MoveTo(d);
            return SetBarrier({dL, t.bottomY}, {cR, t.bottomY}, EDGE_BOTTOM), false;
        }
        case EDGE_LEFT:
            // A side edge has no neighbour in its own plane. Unless a portal lets the walk
            // through, the whole side is the barrier.
            if (CrossPortal(t.portalLeft, false)) return true;
            return SetBarrier({t.bottomLeftX, t.bottomY}, {t.topLeftX, t.topY}, EDGE_LEFT), false;
        default:
            if (CrossPortal(t.portalRight, true)) return true;
            return SetBarrier({t.topRightX, t.topY}, {t.bottomRightX, t.bottomY}, EDGE_RIGHT), false;
        }
    }

    // The plane stays the same and no point is written. The caller must rebuild the edges before
    // the next crossing.
    bool MoveTo(const PathTrapezoid *next) {
        m_trapezoid = next;
        return true;
    }

    const PathPortal *OpenPortal(u32 portalIndex) const {
        if (portalIndex == PATH_PORTAL_NONE) return nullptr;
        const PathMap &plane = m_path.staticData->map[m_plane];
        ASSERTMSG(portalIndex < plane.portalCount, "m_trapezoid->portalLeft < pathMap.portalCount");
        const PathPortal &portal = plane.portals[portalIndex];
        ASSERTMSG(portal.pair, "portal.pair");
        // A blocked plane makes its portals behave like walls, for the stretch as well as for the
        // outline trace.
        if (PathIsPlaneBlocked(&m_path, portal.other)) return nullptr;
        return &portal;
    }

    // Through the portal on the left or right edge into the pair's trapezoid onto whose facing edge the
    // position projects; the plane change is written.
    bool CrossPortal(u32 portalIndex, bool rightEdge) {
        const PathPortal *portal = OpenPortal(portalIndex);
        if (!portal) return false;
        const PathPortal &pair = *portal->pair;
        for (u32 i = 0; i < pair.count; ++i) {
            const PathTrapezoid &n = *pair.references[i];
            // The candidate's facing edge: its left edge (bottom-left upward) or its right edge (top-right
            // down).
            const MathVec2 a = rightEdge ? MathVec2{n.bottomLeftX, n.bottomY} : MathVec2{n.topRightX, n.topY};
            const MathVec2 b = rightEdge ? MathVec2{n.topLeftX, n.topY} : MathVec2{n.bottomRightX, n.bottomY};
            const f32 vx = b.x - a.x, vy = b.y - a.y, lengthSq = vx * vx + vy * vy;
            // A side shrunk to a point cannot be projected onto, and the division below would be
            // by zero.
            if (lengthSq == 0) continue;
            // 0 at the edge's start and 1 at its end: for an edge from (100, 0) to (100, 50), a
            // position at y = 25 gives 0.5. The first candidate within the slack is taken.
            const f32 u = ((m_x - a.x) * vx + (m_y - a.y) * vy) / lengthSq;
            if (u < -TIE || u > 1 + TIE) continue;
            m_trapezoid = &n;
            m_plane = pair.plane;
            // The position is unchanged, so this entry records where the path enters the new
            // plane.
            PathDirPushPoint();
            return true;
        }
        return false;
    }

    bool AtPoint(f32 x, f32 y) const { return std::fabs(m_x - x) <= CORNER && std::fabs(m_y - y) <= CORNER; }

    // False for a trapezoid that ends in a point with nothing above it; the outline then turns
    // from one side straight onto the other.
    static bool HasTopOrWidth(const PathTrapezoid &t) { return t.upperLeft || t.topRightX != t.topLeftX; }
    static bool HasBottomOrWidth(const PathTrapezoid &t) {
        return t.lowerLeft || t.bottomRightX != t.bottomLeftX;
    }

    // Traces a copy of the barrier around the outline from its far end to the next wall piece.
    bool PathDirNextBarrier(PathBarrier *next) {
        // The work is done on a copy because PathDirSlide still compares the result with
        // m_barrier. The side is kept, so the trace goes on in the same sense around the outline.
        PathBarrier b = m_barrier;
        const PathTrapezoid *t = b.trapezoid;
        u32 plane = b.map;
        u32 edge;
        // Side 0 continues clockwise (top, right, bottom, left) and side 1 the other way round; a
        // pointed top or bottom is skipped.
        switch (b.edge) {
        case EDGE_TOP: edge = b.side == 0 ? EDGE_RIGHT : EDGE_LEFT; break;
        case EDGE_BOTTOM: edge = b.side == 0 ? EDGE_LEFT : EDGE_RIGHT; break;
        case EDGE_RIGHT:
            edge = b.side == 1 ? (HasTopOrWidth(*t) ? EDGE_TOP : EDGE_LEFT)
                               : (HasBottomOrWidth(*t) ? EDGE_BOTTOM : EDGE_LEFT);
            break;
        case EDGE_LEFT:
            edge = b.side == 0 ? (HasTopOrWidth(*t) ? EDGE_TOP : EDGE_RIGHT)
                               : (HasBottomOrWidth(*t) ? EDGE_BOTTOM : EDGE_RIGHT);
            break;
        default: FATAL("No valid case for switch variable 'nextBarrier->edge'");
        }
        // The position stays fixed during the trace: only the trapezoid, edge and plane change
        // until a wall piece starting at this spot is found.
        const f32 x = m_x;
        auto found = [&](MathVec2 start, MathVec2 end) {
            b.start = start;
            b.end = end;
            b.vector = {end.x - start.x, end.y - start.y};
            b.edge = edge;
            b.trapezoid = t;
            b.map = plane;
            *next = b;
            return true;
        };
        for (u32 tests = 0; tests <= LIMIT_BARRIER_TESTS; ++tests) {
            ASSERTMSG(plane <= m_path.staticData->map.Count(),
                      "barrier->map <= m_path.staticData->map.Count()");
            switch (edge) {
            case EDGE_TOP: {
                const PathTrapezoid *a = t->upperLeft, *bn = t->upperRight;
                const MathVec2 topLeft = {t->topLeftX, t->topY}, topRight = {t->topRightX, t->topY};
                if (!a) return found(topLeft, topRight);
                const f32 aL = std::fmax(t->topLeftX, a->bottomLeftX),
                          aR = std::fmin(t->topRightX, a->bottomRightX);
                // At equality the side decides. With a top of 0..20 and a over 5..20, x = 5 on
                // side 1 continues along the wall 0..5, while side 0 turns up into a.
                if (aL > x || (aL == x && b.side == 1 && t->topLeftX < aL))
                    return found(topLeft, {aL, t->topY});
                const f32 rightEnd = bn ? std::fmin(t->topRightX, bn->bottomRightX) : aR;
                if (rightEnd < x || (rightEnd == x && b.side == 0 && rightEnd < t->topRightX))
                    return found({rightEnd, t->topY}, topRight);
                const PathTrapezoid *into;
                // A position on a's right end belongs to a only when sliding left; when sliding
                // right it goes on to the gap before b, or into b if there is none.
                if (!bn || x < aR || (x == aR && b.side == 1)) {
                    into = a;
                } else {
                    const f32 bL = std::fmax(t->topLeftX, bn->bottomLeftX);
                    if (bL > x || (bL == x && b.side == 1)) return found({aR, t->topY}, {bL, t->topY});
                    into = bn;
                }
                t = into;
                // Having turned the corner into the upper neighbour, side 0 follows its left edge
                // upward and side 1 its right edge.
                edge = b.side == 0 ? EDGE_LEFT : EDGE_RIGHT;
                break;
            }
            case EDGE_BOTTOM: {
                const PathTrapezoid *c = t->lowerLeft, *d = t->lowerRight;
                const MathVec2 bottomLeft = {t->bottomLeftX, t->bottomY};
                const MathVec2 bottomRight = {t->bottomRightX, t->bottomY};
                if (!c) return found(bottomRight, bottomLeft);
                const f32 cL = std::fmax(t->bottomLeftX, c->topLeftX);
                const f32 cR = std::fmin(t->bottomRightX, c->topRightX);
                if (cL > x || (cL == x && b.side == 0 && t->bottomLeftX < cL))
                    return found({cL, t->bottomY}, bottomLeft);
                const f32 rightEnd = d ? std::fmin(t->bottomRightX, d->topRightX) : cR;
                if (rightEnd < x || (rightEnd == x && b.side == 1 && rightEnd < t->bottomRightX))
                    return found(bottomRight, {rightEnd, t->bottomY});
                const PathTrapezoid *into;
                if (!d || x < cR || (x == cR && b.side == 0)) {
                    into = c;
                } else {
                    const f32 dL = std::fmax(t->bottomLeftX, d->topLeftX);
                    if (dL > x || (dL == x && b.side == 0)) return found({dL, t->bottomY}, {cR, t->bottomY});
                    into = d;
                }
                t = into;
                edge = b.side == 0 ? EDGE_RIGHT : EDGE_LEFT;
                break;
            }
            case EDGE_RIGHT:
            case EDGE_LEFT: {
                const bool right = edge == EDGE_RIGHT;
                const f32 topX = right ? t->topRightX : t->topLeftX;
                const f32 bottomX = right ? t->bottomRightX : t->bottomLeftX;
                // An entered neighbour may reach past this spot. If its bottom is 4..20 and the
                // position x = 10, side 0 came in for its left edge but is not at that corner, so
                // the bottom is tested next and yields the wall from 10 to 4.
                if (!AtPoint(topX, t->topY) && !AtPoint(bottomX, t->bottomY)) {
                    // Mid-edge: the outline goes on along this trapezoid's top or bottom.
                    edge = (b.side == 0) == right ? EDGE_TOP : EDGE_BOTTOM;
                    break;
                }
                const PathTrapezoid *taken = nullptr;
                u32 takenPlane = plane;
                const u32 portalIndex = right ? t->portalRight : t->portalLeft;
                if (portalIndex != PATH_PORTAL_NONE) {
                    const PathMap &map = m_path.staticData->map[plane];
                    ASSERTMSG(portalIndex < map.portalCount,
                              "m_trapezoid->portalRight < pathMap.portalCount");
                    const PathPortal &portal = map.portals[portalIndex];
                    if (!PathIsPlaneBlocked(&m_path, portal.other)) {
                        const PathPortal &pair = *portal.pair;
                        // The first candidate below the position (or level with it on the side that slides
                        // downward); else the last level one.
                        const u32 levelSide = right ? 0 : 1;
                        const PathTrapezoid *level = nullptr;
                        // Only the candidates' lower ends are compared, so the order of the pair's
                        // references decides between several that qualify.
                        for (u32 i = 0; i < pair.count && !taken; ++i) {
                            const PathTrapezoid *n = pair.references[i];
                            if (n->bottomY < m_y || (n->bottomY == m_y && b.side == levelSide))
                                taken = n;
                            else if (n->bottomY == m_y)
                                level = n;
                        }
                        if (!taken && b.side != levelSide) taken = level;
                        takenPlane = pair.plane;
                    }
                }
                if (taken) {
                    // The edge is kept on purpose: sliding right along a top into the next plane,
                    // the trace looks at the new trapezoid's right edge, finds the position is not
                    // at its corners, and continues with its top.
                    t = taken;
                    plane = takenPlane;
                    break;
                }
                if (right) return found({t->topRightX, t->topY}, {t->bottomRightX, t->bottomY});
                return found({t->bottomLeftX, t->bottomY}, {t->topLeftX, t->topY});
            }
            default: FATAL("No valid case for switch variable 'nextBarrier->edge'");
            }
        }
        return Limit(LIMIT_BARRIER_TESTS);
    }

    // Moves along the current barrier toward its far end (or as far as the distance goes).
    void MoveAlong() {
        const MathVec2 target = m_barrier.side == 0 ? m_barrier.end : m_barrier.start;
        // On a horizontal wall only x changes, so y keeps exactly the trapezoid's height.
        if (m_barrier.edge == EDGE_TOP || m_barrier.edge == EDGE_BOTTOM) {
            const f32 gap = target.x - m_x;
            if (std::fabs(gap) <= m_distance) {
                m_x = target.x;
                m_distance -= std::fabs(gap);
            } else {
                m_x += gap > 0 ? m_distance : -m_distance;
                m_distance = 0;
            }
            return;
        }
        const f32 dx = target.x - m_x, dy = target.y - m_y;
        const f32 gap = std::sqrt(dx * dx + dy * dy);
        if (gap <= m_distance) {
            // The target is copied, not computed, so that the exact comparisons of the next trace
            // hold. The division below is reached only with a gap greater than the remaining
            // distance, so not with a gap of 0.
            m_x = target.x;
            m_y = target.y;
            m_distance -= gap;
        } else {
            m_x += dx / gap * m_distance;
            m_y += dy / gap * m_distance;
            m_distance = 0;
        }
    }

    // Returns true when the slide is over; the remaining distance tells the caller whether a
    // straight stretch follows. False means the limit was hit.
    bool PathDirSlide() {
        for (u32 steps = 0;;) {
            MoveAlong();
            if (m_distance == 0) {
                PathDirPushPoint();
                return true;
            }
            PathBarrier next;
            if (!PathDirNextBarrier(&next)) return false;
            bool leave = false, stop = false;
            const f32 lengthSq = next.vector.x * next.vector.x + next.vector.y * next.vector.y;
            if (lengthSq == 0) {
                if (!next.trapezoid) {
                    PathDirPushPoint();
                    m_distance = 0;
                    return true;
                }
            } else if (lengthSq >= 0.0001f) {
                // Pieces shorter than 0.01 (squared length under 0.0001) give no dependable
                // direction, so they decide neither leaving nor stopping and the slide passes over
                // them.
                const f32 length = std::sqrt(lengthSq);
                const MathVec2 n = {next.vector.x / length, next.vector.y / length};
                f32 dot = m_dir.x * n.x + m_dir.y * n.y;
                // The vector runs from start to end, but side 1 travels the other way, so the sign
                // is turned to measure along the travel.
                if (next.side == 1) dot = -dot;
                // Negative when the direction points into open space: for a top wall (1, 0),
                // direction (0.6, -0.8) gives -0.8 and leaves, while (0.6, 0.8) gives 0.8 and
                // still presses on the wall. Otherwise a wall leading backwards stops the walk,
                // and one in another plane starts a new stretch there.
                if (n.x * m_dir.y - n.y * m_dir.x < 0)
                    leave = true;
                else if (dot < 0)
                    stop = true;
                else if (next.map != m_barrier.map)
                    leave = true;
            }
            if (leave || stop) {
                // The trace worked on its own copies, so plane and trapezoid must be taken over
                // before the point is written and the edges rebuilt.
                m_plane = next.map;
                m_trapezoid = next.trapezoid;
                PathDirPushPoint();
                if (stop)
                    m_distance = 0;
                else
                    BuildEdges();
                return true;
            }
            // A point is written only where the wall bends: (10, 0) followed by (5, 0) gives equal
            // products and no point, (10, 0) followed by (0, -8) gives -80 against 0 and one
            // point.
            if (lengthSq != 0 && m_barrier.vector.x * next.vector.y != m_barrier.vector.y * next.vector.x) {
                m_plane = next.map;
                m_trapezoid = next.trapezoid;
                PathDirPushPoint();
            }
            // Replaced only now, since the tests above compare the new piece with the old one.
            m_barrier = next;
            if (++steps > LIMIT_STEPS) return Limit(LIMIT_STEPS);
        }
    }

    // Meaningful only after Leave has returned false.
    PathBarrier m_barrier = {};
    // What is left to walk; exactly 0 means the walk is finished.
    f32 m_distance;
    // Must have unit length: the intersection parameter t is subtracted from the distance
    // directly.
    MathVec2 m_dir;
    MathVec2 m_edgePoint[EDGES], m_edgeVector[EDGES];
    // Holds the edge last left by, not the one entered; the crossing derives the opposite edge
    // from it.
    u32 m_entryEdge = EDGE_NONE;
    u32 m_plane;
    PathState &m_path;
    MapPoint *m_begin, *m_cursor, *m_end;
    // Kept for the log lines only; the walk itself starts from the located point.
    f32 m_startX, m_startY;
    u32 m_startPlane;
    f32 m_x, m_y;
    const PathTrapezoid *m_trapezoid;
    MapRect m_rect = {};
    bool m_hasRect = false;
};

} // namespace

// The count stays 0 when the start cannot be located or the walk fails, even if entries of
// pathArray were already filled. With straight set, the walk ends at the first wall. The starting
// position gets no entry of its own.
void PathDir(PathState *path, const MapPoint &start, MathVec2 direction, f32 distance, bool straight,
             u32 maxCount, u32 *pathCount, MapPoint *pathArray) {
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    MapPoint located;
    if (!PathLocate(path, start, &located)) return;
    // No walk runs exactly parallel to an axis.
    if (std::fabs(direction.y) < 0.001f)
        direction = {direction.x > 0 ? 0.999999f : -0.999999f, 0.001f};
    else if (std::fabs(direction.x) < 0.001f)
        direction = {0.001f, direction.y > 0 ? 0.999999f : -0.999999f};
    // A direction of (1, 0) has become (0.999999, 0.001), whose length is still about 1, so
    // distances along it stay true while each horizontal edge can be intersected.
    PathDirWalker walker(*path, located, direction, distance, maxCount, pathArray, start);
    walker.BuildEdges();
    if (!walker.PathDirWalk()) return;
    if (!straight && !walker.SlideAndWalk()) return;
    *pathCount = walker.Written();
}

// Tests reset the once-per-process limit message.
void PathDirResetLimitLog() {
    s_limitLogged = false;
}
