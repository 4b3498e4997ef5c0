// The path search: A* over trapezoids, each entered at a concrete point of the edge it was reached through,
// then string pulling (a funnel walk along the found chain) that turns the chain into corner points. Where
// the path changes plane, the crossing point is written with the new plane.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/map/mapseam.h"
#include "engine/map/path/pathapi.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

using IPath::PathNode;

// String pulling handles at most this many chain links and finishes.
constexpr u32 FUNNEL_MAX_STEPS = 3000;

// Copies the float's bits as they are, so the failure log can print the exact coordinates in hex
// where a decimal print would round.
u32 Bits(f32 value) {
    u32 bits;
    memcpy(&bits, &value, 4);
    return bits;
}

f32 Clamp(f32 v, f32 lo, f32 hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The negated test turns zero, negative values and NaN into 0 before MathSqrt, which works in
// place on the local copy.
f32 FastSqrt(f32 value) {
    if (!(value > 0)) return 0;
    MathSqrt(&value);
    return value;
}

f32 Distance(f32 ax, f32 ay, f32 bx, f32 by) {
    return FastSqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// The 2-D cross product a.x b.y - b.x a.y with a tolerance: 0 for nearly parallel vectors.
f32 PathCrossTol(MathVec2 a, MathVec2 b) {
    // A zero vector gives 0, and the funnel counts on that: a side with no vector yet passes
    // neither the "< 0" nor the "> 0" test, so the first opening replaces it.
    if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0)) return 0;
    const f32 cross = a.x * b.y - b.x * a.y;
    if (std::fabs(cross) < 0.01f) return 0;
    // A small cross product can come from short vectors or from a small angle, so the unit vectors
    // decide. (1,0) with (100,0.5) has cross 0.5 but a unit cross near 0.005, so the result is 0;
    // (1,0) with (1,0.5) has a unit cross near 0.447, so the raw 0.5 is returned.
    if (std::fabs(cross) < 1) {
        MathVec2 na, nb;
        MathNormalize2d(&na, a);
        MathNormalize2d(&nb, b);
        const f32 unit = na.x * nb.y - nb.x * na.y;
        if (unit >= -0.01f && unit <= 0.01f) return 0;
    }
    return cross;
}

// Holds one search over the scratch in PathState: at most one node per trapezoid, found through
// searchNodes by trapezoid index. The goal is kept by reference and must outlive the object. The
// nodes die with the object, so a funnel that walks them has to finish first.
class PathSearch {
public:
    PathSearch(PathState &path, const MapPoint &goal, f32 maxLength)
        : m_path(path), m_goal(goal), m_maxLength(maxLength) {}

    ~PathSearch() {
        // Every return leaves the scratch empty.
        while (m_path.openList.Dequeue()) {
        }
        // The open list is drained before this loop, so no node is freed while still queued. The
        // slot to clear comes from the node's own entry, which must therefore be read before the
        // destructor call; a slot left set would hand the next search a dangling node.
        for (u32 i = 0; i < m_path.liveNodes.Count(); ++i) {
            PathNode *node = m_path.liveNodes[i];
            m_path.searchNodes[node->entry.trapezoid->index] = nullptr;
            node->~PathNode();
            m_path.nodePool.Free(node);
        }
        m_path.liveNodes.Truncate(0);
        m_path.crossings.Truncate(0);
    }

    PathNode *NodeOf(const PathTrapezoid *t) const { return m_path.searchNodes[t->index]; }

    // Creates the trapezoid's node or moves it to a better entry. An existing node with a strictly
    // lower f wins; on a tie the new entry replaces the old one. Closed nodes would be reopened
    // here, so the expansion code filters them with Expandable first.
    void PathFindOpenNode(const MapPoint &entry, PathNode *parent, f32 g, f32 f) {
        PathNode *node = NodeOf(entry.trapezoid);
        if (!node) {
            node = new (m_path.nodePool.Alloc(sizeof(PathNode), "IPath::PathNode")) PathNode();
            node->priority.SetPriority(0);
            m_path.searchNodes[entry.trapezoid->index] = node;
            m_path.liveNodes.Add(node);
        } else if (node->priority.GetPriority() < f) {
            return;
        }
        // The node may still be queued under its old priority, so it is unlinked before the
        // priority changes and is then added again.
        node->priority.Unlink();
        node->closed = 0;
        node->g = g;
        node->priority.SetPriority(f);
        node->parent = parent;
        node->entry = entry;
        m_path.openList.Add(node);
    }

    // A trapezoid without a node has not been reached yet and counts as expandable.
    bool Expandable(const PathTrapezoid *t) const {
        const PathNode *node = NodeOf(t);
        return !node || !node->closed;
    }

    // Scores a step from one entry point to the next. g sums the straight legs between entry
    // points, and h estimates the rest from the goal to the nearer of n's two horizontal edges.
    void PathFindRelax(PathNode *from, const MapPoint &entry) {
        const MapPoint &p = from->entry;
        const f32 g = from->g + Distance(p.x, p.y, entry.x, entry.y);
        // The limit is exclusive and covers the legs up to this entry; the last leg inside the
        // goal's trapezoid is not part of g. Written this way, the test also rejects a NaN length.
        if (!(g < m_maxLength)) return;
        const PathTrapezoid &n = *entry.trapezoid;
        // Clamping the goal's x to an edge gives the closest point on it. With the goal at (50,50)
        // and a trapezoid spanning x 0..100 and y 0..20, the bottom is 50 away and the top 30, so
        // h is 30.
        const f32 bottomX = Clamp(m_goal.x, n.bottomLeftX, n.bottomRightX);
        const f32 topX = Clamp(m_goal.x, n.topLeftX, n.topRightX);
        f32 h = Distance(m_goal.x, m_goal.y, bottomX, n.bottomY);
        const f32 hTop = Distance(m_goal.x, m_goal.y, topX, n.topY);
        if (hTop < h) h = hTop;
        // A trapezoid level with the goal gets a slight preference, which breaks near ties; h can
        // reach -0.01 when the goal lies on an edge.
        if (n.bottomY <= m_goal.y && m_goal.y <= n.topY) h -= 0.01f;
        PathFindOpenNode(entry, from, g, g + h);
    }

    // Where the way from p toward the goal crosses the horizontal edge piece [lo, hi] at y into n.
    MapPoint PathFindEdgeCrossing(const MapPoint &p, f32 y, f32 lo, f32 hi, const PathTrapezoid *n) const {
        // t stays negative when the goal is at the same height as p, which avoids a reciprocal of
        // zero and selects the blended point below.
        f32 t = -1;
        if (m_goal.y != p.y) {
            f32 recip = m_goal.y - p.y;
            MathRecip(&recip);
            t = (y - p.y) * recip;
        }
        f32 x;
        // For p (0,0), goal (100,50) and the piece [30,80] at y 10, t is 0.2 and x is 20, clamped
        // to 30. With the goal at (100,-50), t is -0.2, so x blends 90% of p's clamped x with 10%
        // of the goal's: 0.9 * 30 + 0.1 * 80 = 35. The plane is carried over, since horizontal
        // edges join trapezoids of one plane.
        if (t >= 0)
            x = Clamp(p.x + (m_goal.x - p.x) * t, lo, hi);
        else
            x = 0.9f * Clamp(p.x, lo, hi) + 0.100000024f * Clamp(m_goal.x, lo, hi);
        return {x, y, p.plane, n};
    }

    // Where the way from p toward the goal crosses the slanted piece from top along v.
    MathVec2 PathFindPortalCrossing(const MapPoint &p, MathVec2 top, MathVec2 v) const {
        const MathVec2 toGoal = {m_goal.x - p.x, m_goal.y - p.y};
        f32 u, s;
        // s is the position along the piece, 0 at top and 1 at its far end; values past 1 stop at
        // that end. From p (0,10) to goal (20,10), a piece from (10,20) down to (10,0) gives s 0.5
        // and the point (10,10).
        if (MathLineIntersect({p.x, p.y}, toGoal, top, v, &u, &s) && s >= 0) {
            const f32 k = s < 1 ? s : 1;
            return {top.x + v.x * k, top.y + v.y * k};
        }
        // Without a usable intersection, p and the goal are projected onto the piece and blended
        // 90 to 10: projections of 0.5 and 1 give k 0.55. A piece of zero length skips the
        // division and yields top.
        const f32 lengthSq = v.x * v.x + v.y * v.y;
        f32 k = 0;
        if (lengthSq > 0) {
            const f32 fromP = ((p.x - top.x) * v.x + (p.y - top.y) * v.y) / lengthSq;
            const f32 fromG = ((m_goal.x - top.x) * v.x + (m_goal.y - top.y) * v.y) / lengthSq;
            k = 0.9f * Clamp(fromP, 0, 1) + 0.1f * Clamp(fromG, 0, 1);
        }
        return {top.x + v.x * k, top.y + v.y * k};
    }

    void ExpandEdge(PathNode *from, const PathTrapezoid *n, bool upper) {
        if (!n || !Expandable(n)) return;
        const PathTrapezoid &o = *from->entry.trapezoid;
        // The passable piece is the overlap of the two touching edges: a top edge over x 0..40
        // below a bottom edge over 20..60 leaves [20,40].
        const f32 lo = upper ? std::fmax(o.topLeftX, n->bottomLeftX) : std::fmax(o.bottomLeftX, n->topLeftX);
        const f32 hi =
            upper ? std::fmin(o.topRightX, n->bottomRightX) : std::fmin(o.bottomRightX, n->topRightX);
        const f32 y = upper ? o.topY : o.bottomY;
        const MapPoint &p = from->entry;
        PathFindRelax(from, PathFindEdgeCrossing(p, y, lo, hi, n));
    }

    // Steps through a slanted side into another plane. The portal index refers to the portal table
    // of the plane the node was entered on, and the paired portal lists the trapezoids across the
    // edge; each one still expandable is tried.
    void ExpandPortal(PathNode *from, u16 portalIndex, bool rightEdge) {
        if (portalIndex == PATH_PORTAL_NONE) return;
        const PathMap &plane =
            m_path.staticData
                ->map[from->entry.plane < m_path.staticData->map.Count() ? from->entry.plane : 0];
        ASSERTMSG(portalIndex < plane.portalCount, "index < pathMap.portalCount");
        const PathPortal &portal = plane.portals[portalIndex];
        if ((portal.openSides & PATH_PORTAL_OPEN_SIDES_NO_SEARCH) ||
            PathIsPlaneBlocked(&m_path, portal.other))
            return;
        const PathPortal &pair = *portal.pair;
        const PathTrapezoid &o = *from->entry.trapezoid;
        const MapPoint &p = from->entry;
        for (u32 i = 0; i < pair.count; ++i) {
            const PathTrapezoid *n = pair.references[i];
            if (!Expandable(n)) continue;
            const f32 nTopX = rightEdge ? n->topLeftX : n->topRightX;
            const f32 nBottomX = rightEdge ? n->bottomLeftX : n->bottomRightX;
            const f32 oTopX = rightEdge ? o.topRightX : o.topLeftX;
            const f32 oBottomX = rightEdge ? o.bottomRightX : o.bottomLeftX;
            // The opening runs from the lower of the two tops to the higher of the two bottoms.
            // With o at y 0..20 and n at 10..30 it spans 20 down to 10. If bottom ends up above
            // top the two do not meet; equal heights leave a single point, which is accepted.
            const MathVec2 top = n->topY <= o.topY ? MathVec2{nTopX, n->topY} : MathVec2{oTopX, o.topY};
            const MathVec2 bottom =
                o.bottomY <= n->bottomY ? MathVec2{nBottomX, n->bottomY} : MathVec2{oBottomX, o.bottomY};
            if (bottom.y > top.y) continue;
            const MathVec2 v = {bottom.x - top.x, bottom.y - top.y};
            const MathVec2 point = PathFindPortalCrossing(p, top, v);
            // The entry takes the pair's plane, so further portal lookups from this node use the
            // new plane's table.
            PathFindRelax(from, {point.x, point.y, pair.plane, n});
        }
    }

    void Expand(PathNode *node) {
        const PathTrapezoid &t = *node->entry.trapezoid;
        ExpandEdge(node, t.upperLeft, true);
        ExpandEdge(node, t.upperRight, true);
        ExpandEdge(node, t.lowerLeft, false);
        ExpandEdge(node, t.lowerRight, false);
        ExpandPortal(node, t.portalLeft, false);
        ExpandPortal(node, t.portalRight, true);
    }

    PathState &m_path;
    const MapPoint &m_goal;
    f32 m_maxLength;
};

// One boundary of the funnel. Its point carries the trapezoid and plane just past the opening,
// which is what the walk needs to resume there once the side becomes a corner.
struct FunnelSide {
    MapPoint point;
    u32 crossings;   // the crossing-list length when the side was taken
    MathVec2 vector; // from the apex; zero when unset
};

// Walks a reversed chain and writes corners into the caller's array. Link yields each opening,
// PathFunnelAddPortal narrows the funnel or turns a corner, and PathFunnelFinish tests the end
// point. Resuming looks nodes up in searchNodes, so the search that made them must still be alive.
// The start point is not written for its own sake.
class PathFunnel {
public:
    PathFunnel(PathState &path, const MapPoint &start, const MapPoint &end, MapPoint *out, u32 maxCount)
        : m_path(path), m_start(start), m_end(end), m_begin(out), m_cursor(out), m_term(out + maxCount) {}

    u32 Written() const { return (u32)(m_cursor - m_begin); }

    // Pulls the string along the chain from startNode (each node's parent now links toward the end node).
    void Pull(PathNode *startNode, PathNode *endNode) {
        m_apex = m_start;
        m_left = m_right = {m_start, 0, {0, 0}};
        m_path.crossings.Truncate(0);
        m_plane = m_start.plane;
        PathNode *node = startNode;
        for (u32 steps = 1;; ++steps) {
            // Each corner can send the walk back over links already passed, so the step count may
            // exceed the chain length. On this exit, as on a missing link, the points written so
            // far remain and are counted by Written.
            if (steps > FUNNEL_MAX_STEPS) {
                if (!MapIsPlayback())
                    LogPrintfA(1, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", PathLogMapId(),
                               Bits(m_start.x), Bits(m_start.y), m_start.plane, Bits(m_end.x), Bits(m_end.y),
                               m_end.plane);
                return;
            }
            if (node != endNode && node->parent) {
                MapPoint left, right;
                if (!Link(node->entry.trapezoid, node->parent->entry.trapezoid, &left, &right)) {
                    if (!MapIsPlayback())
                        LogPrintfAtA(1, __FILE__, __LINE__, "Next pathing trapezoid not found");
                    return;
                }
                node = PathFunnelAddPortal(node, left, right);
            } else {
                node = PathFunnelFinish(node);
                if (!node) return;
            }
        }
    }

private:
    // The opening between trapezoid o and the next one, t, seen from o: left and right as the walker faces.
    bool Link(const PathTrapezoid *o, const PathTrapezoid *t, MapPoint *left, MapPoint *right) {
        // Going up, the walker's left is the smaller x; the mirrored branch below goes down, so
        // its left is the larger x. Neither changes m_plane.
        if (t == o->upperLeft || t == o->upperRight) {
            *left = {std::fmax(o->topLeftX, t->bottomLeftX), o->topY, m_plane, t};
            *right = {std::fmin(o->topRightX, t->bottomRightX), o->topY, m_plane, t};
            return true;
        }
        if (t == o->lowerLeft || t == o->lowerRight) {
            *left = {std::fmin(o->bottomRightX, t->topRightX), o->bottomY, m_plane, t};
            *right = {std::fmax(o->bottomLeftX, t->topLeftX), o->bottomY, m_plane, t};
            return true;
        }
        ASSERTMSG(m_plane < m_path.staticData->map.Count(), "m_map < m_path.staticData->map.Count()");
        const PathMap &plane = m_path.staticData->map[m_plane];
        for (u32 side = 0; side < 2; ++side) {
            const bool rightEdge = side == 0;
            const u16 index = rightEdge ? o->portalRight : o->portalLeft;
            if (index == PATH_PORTAL_NONE) continue;
            ASSERTMSG(index < plane.portalCount, "index < pathMap.portalCount");
            const PathPortal &portal = plane.portals[index];
            const PathPortal &pair = *portal.pair;
            bool listed = false;
            // Being listed in the pair's references is what proves that t lies across this edge;
            // otherwise the other side is tried.
            for (u32 i = 0; i < pair.count && !listed; ++i) listed = pair.references[i] == t;
            if (!listed) continue;
            const MathVec2 oTop = {rightEdge ? o->topRightX : o->topLeftX, o->topY};
            const MathVec2 tTop = {rightEdge ? t->topLeftX : t->topRightX, t->topY};
            const MathVec2 oBottom = {rightEdge ? o->bottomRightX : o->bottomLeftX, o->bottomY};
            const MathVec2 tBottom = {rightEdge ? t->bottomLeftX : t->bottomRightX, t->bottomY};
            const MathVec2 top = oTop.y <= tTop.y ? oTop : tTop;
            const MathVec2 bottom = oBottom.y >= tBottom.y ? oBottom : tBottom;
            // The plane switches and the crossing is recorded before the caller reads the list
            // length, so a side taken at this opening counts its own crossing. Heading right, the
            // upper end of the opening is on the left; heading left, the lower end is.
            m_plane = portal.other;
            m_path.crossings.Add({top.x, top.y, bottom.x - top.x, bottom.y - top.y, m_plane, t});
            const MapPoint topPoint = {top.x, top.y, m_plane, t},
                           bottomPoint = {bottom.x, bottom.y, m_plane, t};
            *left = rightEdge ? topPoint : bottomPoint;
            *right = rightEdge ? bottomPoint : topPoint;
            return true;
        }
        return false;
    }

    PathNode *NodeOf(const FunnelSide &side) const { return m_path.searchNodes[side.point.trapezoid->index]; }

    // Narrows the funnel by the opening; the node the walk continues from.
    PathNode *PathFunnelAddPortal(PathNode *node, const MapPoint &left, const MapPoint &right) {
        const MathVec2 toLeft = {left.x - m_apex.x, left.y - m_apex.y};
        const MathVec2 toRight = {right.x - m_apex.x, right.y - m_apex.y};
        const bool oldLeftSet = m_left.vector.x != 0 || m_left.vector.y != 0;
        const u32 crossings = m_path.crossings.Count();
        const FunnelSide previousLeft = m_left, previousRight = m_right;
        // A negative cross product means the new left lies outside the old one, so the old one
        // stays. Against an old left of (-1,1), a new (-3,1) gives -2 and is dropped, while (0,1)
        // gives 1 and narrows the funnel. The right side mirrors this.
        const bool keepLeft = PathCrossTol(toLeft, m_left.vector) < 0;
        const bool keepRight = PathCrossTol(toRight, m_right.vector) > 0;
        FunnelSide newLeft = keepLeft ? m_left : FunnelSide{left, crossings, toLeft};
        FunnelSide newRight = keepRight ? m_right : FunnelSide{right, crossings, toRight};
        newLeft.point.plane = keepLeft ? newLeft.point.plane : m_plane;
        newRight.point.plane = keepRight ? newRight.point.plane : m_plane;
        // The sides have swapped over, so the string bends at a previous side. With a kept left
        // (-1,1) and a new right (-2,1) the cross product is 1, and the left point becomes the
        // corner. Without a previous left there is no funnel to cross yet.
        if (oldLeftSet && PathCrossTol(newLeft.vector, newRight.vector) > 0) {
            if (keepLeft) return PathFunnelRestart(previousLeft);
            if (keepRight) return PathFunnelRestart(previousRight);
            const f32 dl = toLeft.x * toLeft.x + toLeft.y * toLeft.y;
            const f32 dr = toRight.x * toRight.x + toRight.y * toRight.y;
            Corner(dl < dr ? previousLeft : previousRight);
            return node;
        }
        m_left = newLeft;
        m_right = newRight;
        return node->parent;
    }

    // The side becomes the apex; the walk resumes at the node of its trapezoid.
    PathNode *PathFunnelRestart(const FunnelSide &side) {
        Corner(side);
        return NodeOf(side);
    }

    void Corner(const FunnelSide &side) {
        // Crossings recorded after the side was taken lie beyond the corner, so they are dropped
        // before the rest is written. The corner must be emitted while m_apex still holds the old
        // apex, because the crossings are intersected with the line from there.
        m_path.crossings.Truncate(side.crossings);
        PathFunnelEmitCorner(side.point);
        m_apex = side.point;
        // side may refer to m_left or m_right itself when called from PathFunnelFinish. Both keep
        // its point and lose only the vector, so reading side afterwards, here and in
        // PathFunnelRestart, still gives the corner.
        m_left = m_right = {side.point, side.crossings, {0, 0}};
        m_plane = side.point.plane;
    }

    // Ends at the end point unless the funnel must turn a corner first; the node to resume at, or null.
    PathNode *PathFunnelFinish(PathNode *) {
        const MathVec2 d = {m_end.x - m_apex.x, m_end.y - m_apex.y};
        // The end lies left of the left side here, or right of the right side below, so the
        // straight line to it would leave the funnel. A restart clears both vectors, and each test
        // then gives 0 until new openings are added.
        if (PathCrossTol(d, m_left.vector) < 0) return PathFunnelRestart(m_left);
        if (PathCrossTol(d, m_right.vector) > 0) return PathFunnelRestart(m_right);
        PathFunnelEmitCorner(m_end);
        return nullptr;
    }

    // Writes the plane crossings on the way from the apex to c, then c.
    void PathFunnelEmitCorner(const MapPoint &c) {
        const MathVec2 toC = {c.x - m_apex.x, c.y - m_apex.y};
        for (u32 i = 0; i < m_path.crossings.Count() && m_cursor != m_term; ++i) {
            const PathPortalCrossing &r = m_path.crossings[i];
            f32 u, s = 0;
            // A crossing that is a single point, or one the line does not intersect, uses s 0, its
            // first end.
            if ((r.dx != 0 || r.dy != 0) &&
                !MathLineIntersect({m_apex.x, m_apex.y}, toC, {r.x, r.y}, {r.dx, r.dy}, &u, &s))
                s = 0;
            MathVec2 point;
            // Overshoot within 0.01 is used as computed, and anything further snaps to the nearer
            // end: s 1.005 stays, s 1.2 becomes the far end.
            if (s < -0.01f)
                point = {r.x, r.y};
            else if (s > 1.01f)
                point = {r.x + r.dx, r.y + r.dy};
            else
                point = {r.x + r.dx * s, r.y + r.dy * s};
            Write({point.x, point.y, r.plane, r.trapezoid});
        }
        m_path.crossings.Truncate(0);
        Write(c);
    }

    void Write(const MapPoint &p) {
        // The last-point fields start at infinity, so the first finite point cannot be mistaken
        // for a repeat.
        if (p.x == m_lastX && p.y == m_lastY && p.plane == m_lastPlane) return;
        // The same spot on a different plane overwrites the previous entry, so the later plane
        // wins: (10,5) on plane 2 followed by (10,5) on plane 3 leaves one point on plane 3. This
        // needs no room and works even with a full array; new points beyond the capacity are
        // dropped.
        if (m_cursor != m_begin && m_cursor[-1].x == p.x && m_cursor[-1].y == p.y) {
            m_cursor[-1] = p;
        } else {
            if (m_cursor == m_term) return;
            *m_cursor++ = p;
        }
        m_lastX = p.x, m_lastY = p.y, m_lastPlane = p.plane;
    }

    PathState &m_path;
    MapPoint m_start, m_end;
    MapPoint *m_begin, *m_cursor, *m_term;
    MapPoint m_apex = {};
    FunnelSide m_left = {}, m_right = {};
    u32 m_plane = 0;
    f32 m_lastX = INFINITY, m_lastY = INFINITY;
    u32 m_lastPlane = ~0u;
};

// Turns the parent links of the chain ending at `end` into links toward it; the chain's first node.
PathNode *ReverseChain(PathNode *end) {
    // For start A, then B, then end C, the links C to B to A become A to B to C, and A is
    // returned. The search can't continue on nodes turned this way, so both callers return after
    // pulling.
    PathNode *previous = nullptr;
    for (PathNode *node = end; node;) {
        PathNode *parent = node->parent;
        node->parent = previous;
        previous = node;
        node = parent;
    }
    return previous;
}

} // namespace

void PathFind(PathState *path, const MapPoint &start, const MapPoint &goal, f32 maxLength, u32 maxCount,
              u32 *pathCount, MapPoint *pathArray) {
    ASSERTMSG(maxCount, "maxCount");
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    // Without a trapezoid under the start there is nothing to search from, and the caller gets a
    // count of 0.
    const PathTrapezoid *startTrapezoid = PathFindBufferTrapezoid(path, start.x, start.y, start.plane);
    if (!startTrapezoid) return;
    MapPoint located;
    const PathTrapezoid *goalTrapezoid = PathLocate(path, goal, &located);
    // Within a single trapezoid the straight line suffices, so the located goal is the whole path.
    // Writing it unchecked relies on maxCount being at least 1.
    if (startTrapezoid == goalTrapezoid) {
        pathArray[0] = located;
        *pathCount = 1;
        return;
    }
    {
        // The enclosing block ends the search's lifetime before PathDir runs on the same
        // PathState, so the scratch is empty by then.
        PathSearch search(*path, located, maxLength);
        search.PathFindOpenNode({start.x, start.y, start.plane, startTrapezoid}, nullptr, 0, 0);
        PathNode *best = nullptr;
        f32 bestDistSq = INFINITY;
        while (PathNode *node = path->openList.Dequeue()) {
            node->closed = 1;
            const PathTrapezoid *t = node->entry.trapezoid;
            if (t == goalTrapezoid) {
                PathNode *first = ReverseChain(node);
                PathFunnel funnel(*path, {start.x, start.y, start.plane, startTrapezoid}, located, pathArray,
                                  maxCount);
                funnel.Pull(first, node);
                *pathCount = funnel.Written();
                return;
            }
            // Remembers the expanded trapezoid closest to the located goal, for the case where the
            // goal's own trapezoid is not reached; on a tie the earlier one stays.
            const f32 d = PathTrapezoidDistSq(*t, located.x, located.y);
            if (d < bestDistSq) bestDistSq = d, best = node;
            search.Expand(node);
        }
        // The open list ran out, yet the closest trapezoid may still cover the requested x and y,
        // for instance on another plane. The path then ends at the raw goal coordinates on that
        // trapezoid's plane.
        if (best && PathPointInTrapezoid(*best->entry.trapezoid, goal.x, goal.y)) {
            PathNode *first = ReverseChain(best);
            const MapPoint end = {goal.x, goal.y, best->entry.plane, best->entry.trapezoid};
            PathFunnel funnel(*path, {start.x, start.y, start.plane, startTrapezoid}, end, pathArray,
                              maxCount);
            funnel.Pull(first, best);
            *pathCount = funnel.Written();
            return;
        }
    }
    // Unreachable: walk straight toward the goal.
    MathVec2 direction = {goal.x - start.x, goal.y - start.y};
    f32 scale = direction.x * direction.x + direction.y * direction.y;
    // Scales the direction to unit length: (3,4) has a squared length of 25, whose reciprocal root
    // 0.2 gives (0.6,0.8). A zero direction stays zero rather than going through MathRsqrt.
    if (scale > 0) {
        MathRsqrt(&scale);
        direction = {direction.x * scale, direction.y * scale};
    }
    PathDir(path, start, direction, maxLength, true, maxCount, pathCount, pathArray);
}
