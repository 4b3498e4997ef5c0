// The trapezoid builder of one path map: the walls are cut where they meet, inserted one by one into a
// trapezoidal decomposition of the plane with its search structure, zero-height pieces are removed, the
// pieces no start point reaches are dropped, the portals resolved, and the plane written in the chunk's
// records.
//
// Points are ordered by y, then by x, so no two vertices share a height. The walls are split at every
// point where two of them meet (both of them, not only the later one), and those points are snapped to
// 1/64 unit, which floats hold exactly across the whole map: sub-segments then meet only at end points with
// identical coordinates, and every test of the decomposition is exact.
#include "engine/map/path/pathbuildmap.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

namespace IPath {
namespace IBuild {
struct Trapezoid;
struct QueryNodeContainer;
} // namespace IBuild
} // namespace IPath

namespace {

using Trap = IPath::IBuild::Trapezoid;
using Node = IPath::IBuild::QueryNodeContainer;

// Wall ends lie on this 1/64 grid and below 2^17 in size, so a coordinate needs at most 23 bits
// and a product of two differences about 48, which f64 holds without rounding.
constexpr f64 SNAP = 64.0;
constexpr u8 NODE_REACHED = 1;

struct Pt {
    f64 x, y;
    bool operator==(const Pt &o) const { return x == o.x && y == o.y; }
    bool operator!=(const Pt &o) const { return !(*this == o); }
};

// Equal heights are settled by x, the larger x counting as higher: (5, 2) is above (3, 2). A
// horizontal wall therefore still has an upper end, its right one, and can be inserted like the
// others.
bool Above(const Pt &a, const Pt &b) {
    return a.y > b.y || (a.y == b.y && a.x > b.x);
}

// A piece of wall between two snapped points. Its portal is an index into the portal records
// handed to PathBuildMap for this map, negative on a plain wall.
struct Sub {
    Pt p, q; // p above q
    i16 portal;
};

// Negative (or zero) on the sub-segment's left, positive on its right.
f64 Side(const Sub &s, const Pt &P) {
    // For p = (0, 10), q = (0, 0) and P = (1, 5) this is (-5) * 0 - 1 * (-10) = 10, so P is on the
    // right. The sign holds only while p is the upper end; swapping the ends flips it.
    return (P.y - s.p.y) * (s.q.x - s.p.x) - (P.x - s.p.x) * (s.q.y - s.p.y);
}

f64 Snap(f64 v) {
    return std::nearbyint(v * SNAP) / SNAP;
}

} // namespace

namespace IPath {
namespace IBuild {
// One piece of the plane between a left and a right wall (null where unbounded), cut off at the
// heights of top and bottom. Of two neighbours above or below, slot 0 is the left one and slot 1
// the right; a single neighbour sits in slot 0, and the walk and the linking code depend on that.
// There are no links across a wall.
struct Trapezoid {
    u32 serial, output;
    Trapezoid *above[2], *below[2];
    const Sub *left, *right;
    Pt top, bottom;
    QueryNodeContainer *sink;
    bool alive;
};
// A node of the search structure. Pieces merged along a wall are shared by several parents, so it
// is a graph without cycles rather than a tree, and each traversal must cope with meeting a node
// twice.
struct QueryNodeContainer {
    u8 type, flags;
    u32 id;
    const Sub *segment;           // X node
    Pt point;                     // Y node
    QueryNodeContainer *child[2]; // X: left, right; Y: upper, lower
    Trapezoid *trapezoid;         // sink
    // Compared with Builder::visit; raising that counter makes all earlier marks stale without
    // clearing them.
    u32 visit;
};
} // namespace IBuild
} // namespace IPath

namespace {

// The state of one map's build. Walls go in through InsertSub first; then RemoveDegenerate is
// repeated until it finds nothing, and Flood runs last, as it cuts unreached branches out of the
// search structure. Trapezoids and nodes are not freed on the way: a replaced trapezoid only loses
// its alive flag.
struct Builder {
    u32 mapIndex;
    bool error = false;
    // Deques, because the trapezoids, nodes and sub-segments point at each other: push_back on a
    // deque leaves existing elements where they are, while a vector would move them.
    std::deque<Trap> traps;
    std::deque<Node> nodes;
    std::deque<Sub> subs;
    Node *root = nullptr;
    u32 serial = 0, visit = 0;
    // Vertices in the order they were met; the output numbers them so.
    std::vector<Pt> vertices;
    std::map<std::pair<f64, f64>, u32> vertexIndex;

    // Logs the first failure only and returns false, so callers can write return Fail(...). The
    // error flag stays set and decides the result at the end of PathBuildMap.
    bool Fail(const char *what) {
        if (!error) LogPrintfA(2, "Path build: map %u: %s", mapIndex, what);
        error = true;
        return false;
    }
    void AddVertex(const Pt &p) {
        // The key is the exact coordinate pair, and a point already present keeps its first
        // number.
        if (vertexIndex.emplace(std::make_pair(p.x, p.y), (u32)vertices.size()).second) vertices.push_back(p);
    }
    Node *NewNode(u8 type) {
        nodes.push_back({});
        Node *n = &nodes.back();
        n->type = type;
        return n;
    }
    // The piece starts without neighbours, which the caller must link. It comes with its own sink
    // node, and the two point at each other until the sink is turned into an inner node.
    Trap *NewTrap(const Sub *left, const Sub *right, const Pt &top, const Pt &bottom) {
        traps.push_back({});
        Trap *t = &traps.back();
        t->serial = ++serial;
        t->left = left;
        t->right = right;
        t->top = top;
        t->bottom = bottom;
        t->alive = true;
        t->sink = NewNode(SINK_NODE);
        t->sink->trapezoid = t;
        return t;
    }

    // The trapezoid holding P; with a direction point O, the one a segment from P toward O enters.
    Trap *Locate(const Pt &P, const Pt *O) {
        Node *n = root;
        // A descent visits a node at most once, so more steps than nodes means a broken structure,
        // and the search gives up with null. Null also comes back where a branch has been removed.
        for (u32 steps = 0; n && n->type != SINK_NODE; ++steps) {
            if (steps > nodes.size()) return nullptr;
            if (n->type == Y_NODE) {
                bool upper;
                // P is itself a vertex here, so height alone cannot choose: the piece wanted is
                // below P when the wall runs down from it and above P when the wall runs up to it.
                if (O && P == n->point)
                    upper = Above(*O, P);
                else
                    upper = Above(P, n->point) || P == n->point;
                n = n->child[upper ? 0 : 1];
            } else {
                f64 s = Side(*n->segment, P);
                // P lies on the line of this wall, as when two walls share an end point. The other
                // end tells on which side the new wall leaves; if that is zero too, the left child
                // is taken.
                if (s == 0 && O) s = Side(*n->segment, *O);
                n = n->child[s <= 0 ? 0 : 1];
            }
        }
        return n ? n->trapezoid : nullptr;
    }

    static void Replace(Trap **list, Trap *from, Trap *to) {
        for (u32 i = 0; i < 2; ++i)
            if (list[i] == from) list[i] = to;
    }
    static u32 Count(Trap *const *list) { return (list[0] ? 1 : 0) + (list[1] ? 1 : 0); }

    // Cuts t at the height of v into an upper and a lower piece that keep both of its walls. The
    // old neighbours are redirected to the new pieces, and t is dead afterwards, so callers must
    // go on with the two results.
    void SplitAtPoint(Trap *t, const Pt &v, Trap **upperOut, Trap **lowerOut) {
        Trap *u = NewTrap(t->left, t->right, t->top, v);
        Trap *l = NewTrap(t->left, t->right, v, t->bottom);
        u->above[0] = t->above[0];
        u->above[1] = t->above[1];
        for (Trap *a : t->above)
            if (a) Replace(a->below, t, u);
        l->below[0] = t->below[0];
        l->below[1] = t->below[1];
        for (Trap *b : t->below)
            if (b) Replace(b->above, t, l);
        u->below[0] = l;
        l->above[0] = u;
        // The sink is rewritten in place instead of being replaced, so all parents that point at
        // it lead to the new Y node without having to be found.
        Node *n = t->sink;
        n->type = Y_NODE;
        n->point = v;
        n->child[0] = u->sink;
        n->child[1] = l->sink;
        n->trapezoid = nullptr;
        t->alive = false;
        AddVertex(v);
        *upperOut = u;
        *lowerOut = l;
    }

    // The new pieces at the top point p of the first crossed trapezoid d.
    bool ConnectTop(Trap *d, Trap *l, Trap *r, const Pt &p) {
        const u32 n = Count(d->above);
        // Two neighbours above mean that a wall between them already ends at p. The new wall
        // carries on from there, so each new piece gets the neighbour on its own side.
        if (n == 2) {
            l->above[0] = d->above[0];
            r->above[0] = d->above[1];
            Replace(d->above[0]->below, d, l);
            Replace(d->above[1]->below, d, r);
            return true;
        }
        if (n == 0) return true;
        Trap *u = d->above[0];
        // A wall of d that also starts at p closes the new piece on that side to a point at the
        // top. That piece has no neighbour above, and only the other one is linked to u.
        const bool leftApex = d->left && d->left->p == p, rightApex = d->right && d->right->p == p;
        if (leftApex && rightApex) {
            Replace(u->below, d, nullptr);
            // Moves the remaining neighbour into slot 0, which must not be empty while slot 1 is
            // in use.
            if (!u->below[0]) u->below[0] = u->below[1], u->below[1] = nullptr;
            return true;
        }
        if (leftApex || rightApex) {
            Trap *piece = leftApex ? r : l;
            piece->above[0] = u;
            Replace(u->below, d, piece);
            return true;
        }
        // The new wall starts in the middle of u's lower edge, so d must have been the only piece
        // there; both slots are needed for l and r.
        if (Count(u->below) != 1) return Fail("inconsistent neighbours above a new wall");
        u->below[0] = l;
        u->below[1] = r;
        l->above[0] = u;
        r->above[0] = u;
        return true;
    }

    // The mirror image of ConnectTop for the wall's lower end: the walls are compared by q, and
    // the links below are handed on.
    bool ConnectBottom(Trap *d, Trap *l, Trap *r, const Pt &q) {
        const u32 n = Count(d->below);
        if (n == 2) {
            l->below[0] = d->below[0];
            r->below[0] = d->below[1];
            Replace(d->below[0]->above, d, l);
            Replace(d->below[1]->above, d, r);
            return true;
        }
        if (n == 0) return true;
        Trap *b = d->below[0];
        const bool leftApex = d->left && d->left->q == q, rightApex = d->right && d->right->q == q;
        if (leftApex && rightApex) {
            Replace(b->above, d, nullptr);
            if (!b->above[0]) b->above[0] = b->above[1], b->above[1] = nullptr;
            return true;
        }
        if (leftApex || rightApex) {
            Trap *piece = leftApex ? r : l;
            piece->below[0] = b;
            Replace(b->above, d, piece);
            return true;
        }
        if (Count(b->above) != 1) return Fail("inconsistent neighbours below a new wall");
        b->above[0] = l;
        b->above[1] = r;
        l->below[0] = b;
        r->below[0] = b;
        return true;
    }

    // Adds one wall. Both ends are first made boundaries of trapezoids, then the trapezoids
    // between them are split into a left and a right piece, and pieces not separated by a vertex
    // on their side are merged. The wall may meet others only at end points, which is why the
    // caller cuts them first. On false the structure may be half changed and must not be used
    // further.
    bool InsertSub(const Sub *s) {
        AddVertex(s->p);
        AddVertex(s->q);
        Trap *top = Locate(s->p, &s->q);
        if (!top) return Fail("a wall's end lies outside the search structure");
        // If p is already a vertex, the direction given to Locate leads to the piece directly
        // below it, whose top is p, and no cut is needed.
        if (top->top != s->p) {
            Trap *u, *l;
            SplitAtPoint(top, s->p, &u, &l);
        }
        // This search must come after the first cut: when both ends lie in one trapezoid, that
        // trapezoid no longer exists and q is in its lower half.
        Trap *bottom = Locate(s->q, &s->p);
        if (!bottom) return Fail("a wall's end lies outside the search structure");
        if (bottom->bottom != s->q) {
            Trap *u, *l;
            SplitAtPoint(bottom, s->q, &u, &l);
        }
        // The trapezoids the wall crosses, from its top down.
        std::vector<Trap *> crossed;
        // Searched again because either cut may have replaced the trapezoid found first.
        Trap *cur = Locate(s->p, &s->q);
        while (cur) {
            crossed.push_back(cur);
            if (cur->bottom == s->q) break;
            // The walk should end exactly at q. Being below q, or having taken more steps than
            // there are trapezoids, shows that the links do not fit the wall.
            if (crossed.size() > traps.size() || Above(s->q, cur->bottom))
                return Fail("a wall passes through a vertex");
            if (cur->below[1])
                cur = Side(*s, cur->bottom) <= 0 ? cur->below[1] : cur->below[0];
            else
                cur = cur->below[0];
        }
        if (!cur) return Fail("a wall leaves the decomposition");
        const size_t k = crossed.size();
        std::vector<Trap *> L(k), R(k);
        for (size_t i = 0; i < k; ++i) {
            Trap *d = crossed[i];
            // d->top is the vertex between this trapezoid and the previous one, and it cuts only
            // the side it lies on. With a wall from (0, 10) to (0, 0) and the vertex (5, 6), Side
            // gives 50: the right side gets a new piece, while the left piece of the previous step
            // simply grows down to d's bottom. For the first trapezoid both pieces are new.
            const bool mergeLeft = i > 0 && Side(*s, d->top) > 0;
            const bool mergeRight = i > 0 && !mergeLeft;
            if (mergeLeft) {
                L[i] = L[i - 1];
                L[i]->bottom = d->bottom;
            } else {
                L[i] = NewTrap(d->left, s, d->top, d->bottom);
            }
            if (mergeRight) {
                R[i] = R[i - 1];
                R[i]->bottom = d->bottom;
            } else {
                R[i] = NewTrap(s, d->right, d->top, d->bottom);
            }
            if (i == 0) {
                if (!ConnectTop(d, L[0], R[0], s->p)) return false;
            } else {
                Trap *prev = crossed[i - 1];
                if (mergeLeft) {
                    // The right side is cut at the vertex between them.
                    if (prev->below[0] != d || (d->above[0] != prev))
                        return Fail("inconsistent neighbours along a new wall");
                    // R[i - 1] ends at the vertex and takes over what prev had below it; R[i]
                    // starts there and takes over what d had above it. prev and d themselves are
                    // on their way out, so neighbours that pointed at them are redirected as well.
                    R[i - 1]->below[0] = R[i];
                    R[i - 1]->below[1] = prev->below[1];
                    if (prev->below[1]) Replace(prev->below[1]->above, prev, R[i - 1]);
                    R[i]->above[0] = R[i - 1];
                    R[i]->above[1] = d->above[1];
                    if (d->above[1]) Replace(d->above[1]->below, d, R[i]);
                } else {
                    // Here the vertex is left of the wall, so d is the right one of two pieces
                    // below prev, and prev the right one of two above d. Any left one, x or y,
                    // stays in slot 0 and the new piece goes to slot 1.
                    const bool prevTwo = prev->below[1] != nullptr, dTwo = d->above[1] != nullptr;
                    if ((prevTwo ? prev->below[1] : prev->below[0]) != d ||
                        (dTwo ? d->above[1] : d->above[0]) != prev)
                        return Fail("inconsistent neighbours along a new wall");
                    Trap *x = prevTwo ? prev->below[0] : nullptr, *y = dTwo ? d->above[0] : nullptr;
                    L[i - 1]->below[0] = x ? x : L[i];
                    L[i - 1]->below[1] = x ? L[i] : nullptr;
                    if (x) Replace(x->above, prev, L[i - 1]);
                    L[i]->above[0] = y ? y : L[i - 1];
                    L[i]->above[1] = y ? L[i - 1] : nullptr;
                    if (y) Replace(y->below, d, L[i]);
                }
            }
            // As in SplitAtPoint the old sink becomes the inner node. A merged piece has one sink,
            // which then hangs under the X nodes of several crossed trapezoids.
            Node *n = d->sink;
            n->type = X_NODE;
            n->segment = s;
            n->child[0] = L[i]->sink;
            n->child[1] = R[i]->sink;
            n->trapezoid = nullptr;
            d->alive = false;
        }
        return ConnectBottom(crossed[k - 1], L[k - 1], R[k - 1], s->q);
    }

    // A piece between two vertices of equal height has no area. It stays if it has two neighbours
    // on one side, since unlinking joins one piece above to one below, or if a portal is one of
    // its walls.
    bool Degenerate(const Trap *t) const {
        return t->top.y == t->bottom.y && Count(t->above) <= 1 && Count(t->below) <= 1 &&
               !(t->left && t->left->portal >= 0) && !(t->right && t->right->portal >= 0);
    }

    // One pass; whether it removed anything. The degenerate pieces are chosen before anything changes, since
    // unlinking one changes its neighbours' counts.
    bool RemoveDegenerate() {
        std::unordered_map<const Trap *, bool> gone;
        for (Trap &t : traps)
            if (t.alive && Degenerate(&t) && !(root->type == SINK_NODE && root->trapezoid == &t))
                gone[&t] = true;
        if (gone.empty()) return false;
        auto nearest = [&](Trap *t, bool down) {
            // Several zero-height pieces can lie on top of each other, so the walk skips all that
            // are going. The guard ends it should the links form a loop.
            for (u32 guard = 0; t && gone.count(t) && guard <= traps.size(); ++guard)
                t = down ? t->below[0] : t->above[0];
            return t && !gone.count(t) ? t->sink : nullptr;
        };
        ++visit;
        std::vector<Node *> stack = {root};
        root->visit = visit;
        // The parents are rewired before the pieces are unlinked, because the loop below clears
        // the sinks' trapezoids, which this traversal still reads.
        while (!stack.empty()) {
            Node *n = stack.back();
            stack.pop_back();
            if (n->type == SINK_NODE) continue;
            for (u32 c = 0; c < 2; ++c) {
                Node *child = n->child[c];
                if (child && child->type == SINK_NODE && gone.count(child->trapezoid)) {
                    // A Y node's upper side continues below the piece, its lower side above it.
                    n->child[c] = n->type == X_NODE ? nullptr : nearest(child->trapezoid, c == 0);
                    child = n->child[c];
                }
                if (child && child->visit != visit) {
                    child->visit = visit;
                    stack.push_back(child);
                }
            }
        }
        for (Trap &t : traps) {
            if (!gone.count(&t)) continue;
            Trap *u = t.above[0], *d = t.below[0];
            if (u) {
                // Joins the neighbours above and below directly. In a chain of removed pieces each
                // step passes on the links left by the one before, so the outermost pieces end up
                // linked to each other.
                Replace(u->below, &t, d);
                if (!u->below[0]) u->below[0] = u->below[1], u->below[1] = nullptr;
            }
            if (d) {
                Replace(d->above, &t, u);
                if (!d->above[0]) d->above[0] = d->above[1], d->above[1] = nullptr;
            }
            t.alive = false;
            t.sink->trapezoid = nullptr;
        }
        return true;
    }

    // Drops what no start point reaches. False when nothing is reached.
    bool Flood(const std::vector<Pt> &starts) {
        std::vector<Trap *> stack;
        ++visit;
        for (const Pt &p : starts) {
            // A start point has no direction, so one lying exactly on a wall counts as left of it.
            // Points in an area already flooded add nothing.
            Trap *t = Locate(p, nullptr);
            if (t && !(t->sink->flags & NODE_REACHED)) {
                t->sink->flags |= NODE_REACHED;
                stack.push_back(t);
            }
            while (!stack.empty()) {
                Trap *c = stack.back();
                stack.pop_back();
                // Spreading goes only through upper and lower edges, so a wall stops it. As all
                // neighbours of a reached piece are reached, no kept piece is left with a link to
                // a dropped one.
                for (Trap *n : {c->above[0], c->above[1], c->below[0], c->below[1]})
                    if (n && !(n->sink->flags & NODE_REACHED)) {
                        n->sink->flags |= NODE_REACHED;
                        stack.push_back(n);
                    }
            }
        }
        // Whether each node's subtree holds a reached sink, children first.
        std::unordered_map<Node *, bool> keep;
        std::vector<std::pair<Node *, bool>> work = {{root, false}};
        while (!work.empty()) {
            // Each node is pushed twice: the first time it queues its children, the second time,
            // when their answers are known, it clears the children that hold nothing reached. An
            // explicit stack keeps deep structures from exhausting the call stack.
            auto [n, expanded] = work.back();
            work.pop_back();
            if (keep.count(n)) continue;
            if (n->type == SINK_NODE) {
                keep[n] = (n->flags & NODE_REACHED) != 0;
                continue;
            }
            if (!expanded) {
                work.push_back({n, true});
                for (Node *c : n->child)
                    if (c && !keep.count(c)) work.push_back({c, false});
                continue;
            }
            bool any = false;
            for (Node *&c : n->child) {
                if (c && !keep[c]) c = nullptr;
                if (c) any = true;
            }
            keep[n] = any;
        }
        for (Trap &t : traps)
            if (t.alive && !(t.sink->flags & NODE_REACHED)) t.alive = false;
        return keep[root];
    }
};

} // namespace

namespace {

// Where the walls of a map meet: every wall's parameters, from the partition in input order and in reverse
// order, so that both walls of a crossing are cut there.
void CutWalls(const std::vector<const PathSegment *> &walls, std::vector<std::vector<f64>> *cuts,
              std::vector<bool> *covered) {
    const size_t n = walls.size();
    cuts->assign(n, {});
    covered->assign(n, false);
    TArray<PathBspParam> params(16);
    // In input order only the later wall of a crossing is cut; the reverse pass makes the other
    // one the later. A wall crossed in its middle ends up with the cuts 0, 0.5 and 1, that is two
    // sub-segments.
    for (u32 pass = 0; pass < 2; ++pass) {
        PathBsp *tree = PathBspCreate();
        for (size_t k = 0; k < n; ++k) {
            const size_t i = pass ? n - 1 - k : k;
            const PathSegment &w = *walls[i];
            const PathBspSegment s = {w.startX, w.startY, w.endX, w.endY, w.vectorX, w.vectorY, w.portal};
            PathBspSegment clipped;
            params.Clear();
            PathBspInsert(tree, s, &clipped, &params);
            // No parameters in the first pass means that nothing of the wall is left beside
            // earlier ones, and the caller then skips it. The reverse pass must not decide this,
            // or two equal walls would both be dropped.
            if (!pass && !params.Count()) (*covered)[i] = true;
            for (u32 j = 0; j < params.Count(); ++j) (*cuts)[i].push_back(params[j].t);
        }
        PathBspDestroy(tree);
    }
    for (std::vector<f64> &c : *cuts) {
        c.push_back(0);
        c.push_back(1);
        std::sort(c.begin(), c.end());
        // Only identical values are merged here. Parameters that differ by a trace give end points
        // that snap together, and the caller drops that empty piece.
        c.erase(std::unique(c.begin(), c.end()), c.end());
    }
}

// The x of a wall at height y. A horizontal wall has no single x, so the trapezoid's own point is
// used, and the end points are returned as stored to keep shared corners free of rounding. For p =
// (0, 10), q = (4, 2) and y = 6 the result is 0 + (-4) * 4 / (-8) = 2.
f32 XAtY(const Sub *s, f64 y, const Pt &bound) {
    if (s->p.y == s->q.y) return (f32)bound.x;
    if (y == s->p.y) return (f32)s->p.x;
    if (y == s->q.y) return (f32)s->q.x;
    return (f32)(s->p.x + (y - s->p.y) * (s->q.x - s->p.x) / (s->q.y - s->p.y));
}

// A portal's record with the trapezoids that border it; first and count give its range in the
// reference list.
struct PortalBuild {
    PathPortalRecord record;
    std::vector<Trap *> sides[2]; // 0: the portal is their right wall, 1: their left wall
    u32 count = 0, first = 0;
};

} // namespace

bool PathBuildMap(u32 mapIndex, const PathSegment *segments, u32 segmentCount,
                  const PathPortalRecord *portalRecords, u32 portalCount, const MathVec2 *startPoints,
                  u32 startCount, PathPortalEdgeTable *edges, MsProgress *progress, TArray<u8> *out) {
    Builder b;
    b.mapIndex = mapIndex;
    // The decomposition starts as one unbounded trapezoid without walls, so the first wall's ends
    // are sure to be found in it.
    b.root = b.NewTrap(nullptr, nullptr, {INFINITY, INFINITY}, {-INFINITY, -INFINITY})->sink;
    // 1. The walls, cut where they meet, as sub-segments; each once.
    std::vector<const PathSegment *> walls;
    for (u32 i = 0; i < segmentCount; ++i) walls.push_back(&segments[i]);
    std::vector<std::vector<f64>> cuts;
    std::vector<bool> covered;
    CutWalls(walls, &cuts, &covered);
    // Overlapping walls can yield the same sub-segment after snapping. Only the first is inserted,
    // and its portal index is the one that counts.
    std::map<std::pair<std::pair<f64, f64>, std::pair<f64, f64>>, bool> seen;
    for (size_t i = 0; i < walls.size(); ++i) {
        if (progress) MsProgressSet(progress, 0.8f * (f32)i / (f32)walls.size());
        if (covered[i]) continue;
        const PathSegment &w = *walls[i];
        for (size_t j = 0; j + 1 < cuts[i].size(); ++j) {
            const f64 t0 = cuts[i][j], t1 = cuts[i][j + 1];
            Pt a = {Snap(w.startX + t0 * w.vectorX), Snap(w.startY + t0 * w.vectorY)};
            Pt c = {Snap(w.startX + t1 * w.vectorX), Snap(w.startY + t1 * w.vectorY)};
            if (a == c) continue;
            if (Above(c, a)) std::swap(a, c);
            if (!seen.emplace(std::make_pair(std::make_pair(a.x, a.y), std::make_pair(c.x, c.y)), true)
                     .second)
                continue;
            // The trapezoids and X nodes keep the address of this element, so the sub-segment must
            // be stored before it is inserted. The ends are already ordered, as Side and InsertSub
            // require.
            b.subs.push_back({a, c, w.portal});
            if (!b.InsertSub(&b.subs.back())) return false;
        }
    }
    // 2. Zero-height pieces, then what no start point reaches.
    while (b.RemoveDegenerate()) {
    }
    std::vector<Pt> starts;
    for (u32 i = 0; i < startCount; ++i) starts.push_back({startPoints[i].x, startPoints[i].y});
    if (!b.Flood(starts)) return b.Fail("no start point lies in a closed walkable area");
    if (progress) MsProgressSet(progress, 0.9f);
    // 3. Portals. A prop's map first meets the edge the map on the other side registered: the pieces along
    // its portal wall are cut at that edge's ends, and what lies beyond the edge is no portal.
    std::unordered_map<const Trap *, u32> noPortal; // 1: not on the left wall, 2: not on the right wall
    if (mapIndex && edges) {
        // Splitting adds to the deque, so the loop has a fixed end and uses indices: push_back
        // invalidates a deque's iterators but not pointers to its elements.
        const size_t before = b.traps.size();
        for (size_t i = 0; i < before; ++i) {
            Trap *t = &b.traps[i];
            for (u32 side = 0; side < 2 && t->alive; ++side) {
                const Sub *w = side ? t->right : t->left;
                const u32 bit = side ? 2 : 1;
                if (!w || w->portal < 0 || (u32)w->portal >= portalCount) continue;
                const PathPortalRecord &rec = portalRecords[w->portal];
                // The key is the registering map and the pair id: map 2 looking for pair 7 in map
                // 1 uses 0x10007, the key map 1 wrote further down. If the other map has
                // registered nothing yet, the portal stays whole.
                const auto it = edges->find((u32)rec.otherMap << 16 | rec.pairId);
                if (it == edges->end()) continue;
                const f64 top = it->second.topY, bottom = it->second.bottomY;
                // For an edge from 100 down to 20, a piece from 140 to 100 lies wholly outside and
                // loses the portal. One from 120 to 10 is cut at 100 and at 20, and only the
                // middle part keeps it.
                if (t->bottom.y >= top || t->top.y <= bottom) {
                    noPortal[t] |= bit;
                    continue;
                }
                auto at = [&](f64 y) { return Pt{(f64)XAtY(w, y, t->top), y}; };
                Trap *upper, *lower;
                if (t->top.y > top) {
                    b.SplitAtPoint(t, at(top), &upper, &lower);
                    noPortal[upper] |= noPortal[t] | bit;
                    noPortal[lower] |= noPortal[t];
                    // The part still level with the edge goes on as t, for the lower cut and then
                    // for the other wall. The new pieces carry no reached flag, but from here on
                    // only alive is read.
                    t = lower;
                }
                if (t->bottom.y < bottom) {
                    b.SplitAtPoint(t, at(bottom), &upper, &lower);
                    noPortal[lower] |= noPortal[t] | bit;
                    noPortal[upper] |= noPortal[t];
                    t = upper;
                }
            }
        }
    }
    // Portal indices are 16-bit with 0xFFFF for none (a split may add one record per portal).
    if (portalCount >= PATH_PORTAL_NONE / 2) return b.Fail("too many portals");
    std::vector<PortalBuild> portals(portalCount);
    for (u32 i = 0; i < portalCount; ++i) portals[i].record = portalRecords[i];
    // Gathered after the cuts so that it holds their results. Its order, that of creation, also
    // fixes the numbers and the order of the trapezoid records.
    std::vector<Trap *> live;
    for (Trap &t : b.traps)
        if (t.alive) live.push_back(&t);
    for (Trap *t : live) {
        const auto np = noPortal.find(t);
        const u32 off = np == noPortal.end() ? 0 : np->second;
        if (!(off & 2) && t->right && t->right->portal >= 0 && (u32)t->right->portal < portalCount)
            portals[t->right->portal].sides[0].push_back(t);
        if (!(off & 1) && t->left && t->left->portal >= 0 && (u32)t->left->portal < portalCount)
            portals[t->left->portal].sides[1].push_back(t);
    }
    std::vector<Trap *> references;
    // Portal indices per piece side: the record index, possibly a split-off record.
    std::unordered_map<const Trap *, u16> leftPortal, rightPortal;
    // The size is read afresh on each turn, as a split appends to the vector. An appended entry
    // has pieces on one side only and is not split again. The push_back may move the elements, so
    // p must not be used after it.
    for (u32 i = 0; i < portals.size(); ++i) {
        PortalBuild &p = portals[i];
        if (!p.sides[0].empty() && !p.sides[1].empty()) {
            if (p.record.otherMap != mapIndex) {
                const Trap *t = p.sides[1][0];
                LogPrintfA(2, "Failure: Dual-sided portal singleton at (%f, %f)",
                           t->left ? XAtY(t->left, t->top.y, t->top) : 0.0, t->top.y);
                return b.Fail("a portal has walkable ground on both sides");
            }
            // A portal within the map: the pieces on its left-wall side take a record of their own.
            PortalBuild split;
            split.record = p.record;
            split.sides[1] = p.sides[1];
            p.sides[1].clear();
            const u8 open = p.record.openSides & 3;
            // The record of the closed side is excluded from the search: the split-off one when
            // the open bits are 1, the original when they are 2. With any other value both keep
            // what they have.
            if (open == 1) split.record.openSides = PATH_PORTAL_OPEN_SIDES_NO_SEARCH;
            if (open == 2) p.record.openSides = PATH_PORTAL_OPEN_SIDES_NO_SEARCH;
            portals.push_back(split);
        }
    }
    for (u32 i = 0; i < portals.size(); ++i) {
        PortalBuild &p = portals[i];
        const u32 side = p.sides[0].empty() ? 1 : 0;
        std::vector<Trap *> &list = p.sides[side];
        // Each piece in the list learns its portal's index, including those that the run below
        // leaves out of the reference list.
        for (Trap *t : list) (side ? leftPortal : rightPortal)[t] = (u16)i;
        std::stable_sort(list.begin(), list.end(), [](const Trap *a, const Trap *c) {
            return a->top.y != c->top.y ? a->top.y > c->top.y : a->top.x > c->top.x;
        });
        // Only the first contiguous run.
        size_t run = list.empty() ? 0 : 1;
        while (run < list.size() && std::fabs(list[run]->top.y - list[run - 1]->bottom.y) <= 0.01) ++run;
        p.first = (u32)references.size();
        p.count = (u32)run;
        for (size_t k = 0; k < run; ++k) references.push_back(list[k]);
        // Registers the stretch of this portal that borders walkable ground, for the map on the
        // other side to trim its own portal to when it is built later.
        if (run && p.record.otherMap != mapIndex && edges) {
            const Sub *wall = side ? list[0]->left : list[0]->right;
            const Sub *wallEnd = side ? list[run - 1]->left : list[run - 1]->right;
            const f64 topY = list[0]->top.y, bottomY = list[run - 1]->bottom.y;
            (*edges)[(u32)mapIndex << 16 | p.record.pairId] = {XAtY(wall, topY, list[0]->top), (f32)topY,
                                                               XAtY(wallEnd, bottomY, list[run - 1]->bottom),
                                                               (f32)bottomY};
        }
        if (p.count >= 1024) return b.Fail("a portal borders 1024 trapezoids or more");
    }
    // 4. Numbering: trapezoids in creation order, nodes depth first from the root.
    u32 trapCount = 0;
    for (Trap *t : live) t->output = trapCount++;
    std::vector<Node *> xs, ys, sinks;
    {
        ++b.visit;
        std::vector<Node *> stack = {b.root};
        while (!stack.empty()) {
            Node *n = stack.back();
            stack.pop_back();
            // Tested on popping, since a shared node may be on the stack twice. The second child
            // is popped first, so its subtree is numbered before the first child's.
            if (n->visit == b.visit) continue;
            n->visit = b.visit;
            if (n->type == X_NODE)
                n->id = FIRST_X_NODE_INDEX + (u32)xs.size(), xs.push_back(n);
            else if (n->type == Y_NODE)
                n->id = FIRST_Y_NODE_INDEX + (u32)ys.size(), ys.push_back(n);
            else
                n->id = FIRST_SINK_NODE_INDEX + (u32)sinks.size(), sinks.push_back(n);
            if (n->type != SINK_NODE)
                for (Node *c : n->child)
                    if (c && c->visit != b.visit) stack.push_back(c);
        }
    }
    auto id = [](const Node *n) { return n ? n->id : PATH_NODE_INDEX_NONE; };
    auto vertex = [&](const Pt &p, u32 *index) {
        auto it = b.vertexIndex.find({p.x, p.y});
        if (it == b.vertexIndex.end()) return b.Fail("a vertex is missing from the table");
        *index = it->second;
        return true;
    };
    // 5. The ten records.
    auto record = [&](u32 tag, u32 length) { MsChunkWriteTag(MAP_STAGE_BLOAT, tag, length, nullptr, out); };
    record(0, 32);
    for (u32 v : {startCount, (u32)b.vertices.size(), trapCount, (u32)xs.size(), (u32)ys.size(),
                  (u32)sinks.size(), (u32)portals.size(), (u32)references.size()})
        MsAppendU32(out, v);
    // The start points' length field holds twice their bytes (readers size the record by the count).
    record(11, 16 * startCount);
    for (u32 i = 0; i < startCount; ++i)
        MsAppendF32(out, startPoints[i].x), MsAppendF32(out, startPoints[i].y);
    record(1, 8 * (u32)b.vertices.size());
    for (const Pt &p : b.vertices) MsAppendF32(out, (f32)p.x), MsAppendF32(out, (f32)p.y);
    // 44 bytes each: four neighbours of 4, two portal indices of 2 and six floats of 4.
    record(2, 44 * trapCount);
    for (Trap *t : live) {
        for (Trap *n : {t->above[0], t->above[1], t->below[0], t->below[1]})
            MsAppendU32(out, n ? n->output : PATH_TRAPEZOID_INDEX_NONE);
        auto lp = leftPortal.find(t), rp = rightPortal.find(t);
        MsAppendU16(out, lp != leftPortal.end() ? lp->second : PATH_PORTAL_NONE);
        MsAppendU16(out, rp != rightPortal.end() ? rp->second : PATH_PORTAL_NONE);
        f32 topY = (f32)t->top.y, bottomY = (f32)t->bottom.y;
        f32 tl = t->left ? XAtY(t->left, t->top.y, t->top) : -INFINITY;
        f32 tr = t->right ? XAtY(t->right, t->top.y, t->top) : INFINITY;
        f32 bl = t->left ? XAtY(t->left, t->bottom.y, t->bottom) : -INFINITY;
        f32 br = t->right ? XAtY(t->right, t->bottom.y, t->bottom) : INFINITY;
        // An infinite bound means that the flood got out of the enclosed area into the unbounded
        // outside. Writing goes on, but the error flag makes the function return false, so the
        // bytes already in out must not be used.
        if (!std::isfinite(topY) || !std::isfinite(bottomY) || !std::isfinite(tl) || !std::isfinite(tr) ||
            !std::isfinite(bl) || !std::isfinite(br)) {
            if (!b.error) LogPrintfA(2, "Failure: Infinite trapezoid bounds");
            b.error = true;
        }
        // Conversion to f32 and the substitute x of horizontal walls can leave the corners
        // slightly out of order; the clamps guarantee right >= left and top >= bottom in the
        // record.
        if (tr < tl) tr = tl;
        if (br < bl) br = bl;
        if (topY < bottomY) topY = bottomY;
        for (f32 f : {topY, bottomY, tl, tr, bl, br}) MsAppendF32(out, f);
    }
    record(3, 1);
    // The type is enough to find the root: it is numbered first, so it has the first index of its
    // kind.
    MsAppendU8(out, (u8)b.root->type);
    record(4, 16 * (u32)xs.size());
    for (Node *n : xs) {
        u32 s = 0, e = 0;
        if (!vertex(n->segment->p, &s) || !vertex(n->segment->q, &e)) return false;
        MsAppendU32(out, s);
        MsAppendU32(out, e);
        MsAppendU32(out, id(n->child[0]));
        MsAppendU32(out, id(n->child[1]));
    }
    record(5, 12 * (u32)ys.size());
    for (Node *n : ys) {
        u32 v = 0;
        if (!vertex(n->point, &v)) return false;
        MsAppendU32(out, v);
        MsAppendU32(out, id(n->child[0]));
        MsAppendU32(out, id(n->child[1]));
    }
    record(6, 4 * (u32)sinks.size());
    for (Node *n : sinks) MsAppendU32(out, n->trapezoid ? n->trapezoid->output : 0);
    record(10, 4 * (u32)references.size());
    for (Trap *t : references) MsAppendU32(out, t->output);
    // Nine bytes each: four 16-bit values and one byte.
    record(9, 9 * (u32)portals.size());
    for (const PortalBuild &p : portals) {
        MsAppendU16(out, (u16)p.count);
        MsAppendU16(out, (u16)p.first);
        MsAppendU16(out, p.record.otherMap);
        MsAppendU16(out, p.record.pairId);
        MsAppendU8(out, p.record.openSides);
    }
    if (progress) MsProgressSet(progress, 1.0f);
    return !b.error;
}

// ---- the maps of a build
// -----------------------------------------------------------------------------------

namespace {

// Just under 2^17. Together with the six fraction bits of the 1/64 grid this stays within the 24
// bits of precision of an f32.
constexpr f32 COORD_LIMIT = 131071.0f;

bool InRange(f32 x, f32 y) {
    // A NaN fails these comparisons and is therefore out of range as well.
    return x < COORD_LIMIT && x > -COORD_LIMIT && y < COORD_LIMIT && y > -COORD_LIMIT;
}

} // namespace

bool PathStartInRange(f32 x, f32 y) {
    return InRange(x, y);
}

f32 PathSnapStart(f32 v) {
    const i32 rounded = MathRoundToInt(v);
    // Yields multiples of 4, cutting toward zero: a value that rounds to 11 gives 11 / 4 = 2 and
    // so 8, one that rounds to -7 gives -4. Up to the coordinate limit the quotient is at most
    // 32767, which just fits 16 bits.
    return (f32)(4 * (i32)(i16)(rounded / 4));
}

// Turns the source points into walls, start points and portals. Each point is joined to the next
// record unless it is the last of its polyline. On false, what was added before the bad point
// remains in input.
bool PathBuildAddPolylines(u32 count, const PathSourceRecord *records, u32 planeCount,
                           PathBuildInput *input) {
    // The index of each map's first portal record: maps come in ascending order.
    u32 portalBase = input->portals.Count(), baseMap = 0xFFFFFFFF;
    for (u32 i = 0; i < count; ++i) {
        const PathSourceRecord &r = records[i];
        if (!InRange(r.x, r.y)) {
            LogPrintfA(2, "Path build: a polyline point (%g, %g) lies beyond the map's coordinates", r.x,
                       r.y);
            return false;
        }
        if (r.flags & PATH_SOURCE_START) {
            input->starts.Add({r.x, r.y, r.map & 0xFFFF});
            continue;
        }
        if ((r.flags & PATH_SOURCE_LAST) || i + 1 >= count) continue;
        // On a change of map, finds that map's first portal record, or the end of the list if it
        // has none yet. With portals of maps 0, 0 and 1, map 1 has base 2 and map 2 would start at
        // 3. The initial 0xFFFFFFFF matches no 16-bit map number, so the first wall sets the base.
        if ((r.map & 0xFFFF) != baseMap) {
            baseMap = r.map & 0xFFFF;
            portalBase = input->portals.Count();
            for (u32 k = 0; k < input->portals.Count(); ++k)
                if (input->portals[k].map == baseMap) {
                    portalBase = k;
                    break;
                }
        }
        // A portal joins two planes: one into its own map or into a plane the map does not have (its prop is
        // not there) could never pair with another, and is a plain wall.
        PathSourceRecord wall = r;
        if ((r.flags & PATH_SOURCE_PORTAL) && (r.otherMap >= planeCount || r.otherMap == (r.map & 0xFFFF))) {
            LogPrintfA(1,
                       "Path build: the portal edge at (%g, %g) of map %u leads to map %u, which it cannot "
                       "join; it is a wall",
                       r.x, r.y, r.map & 0xFFFF, r.otherMap);
            wall.flags &= ~(u32)PATH_SOURCE_PORTAL;
        }
        // The end point is range-checked on its own turn of the loop, and a bad one still fails
        // the whole call.
        PathAppendSegment(wall, records[i + 1], portalBase, &input->segments, &input->portals);
    }
    return true;
}

// Builds the maps in ascending order and appends them behind their count. Segments, portals and
// start points must each be grouped by map in that order, as one cursor runs through each list.
// The order also lets a later map find the portal edges of the earlier ones.
bool PathBuildMaps(const PathBuildInput &input, MsProgress *progress, TArray<u8> *out) {
    // An offset, not a pointer, since out grows while the maps are written and may move. The zero
    // is replaced by the count at the end.
    const u32 countAt = out->Count();
    MsAppendU32(out, 0);
    PathPortalEdgeTable edges;
    u32 seg = 0, portal = 0, start = 0, maps = 0;
    const u32 segCount = input.segments.Count();
    for (u32 k = 0; seg < segCount; ++k) {
        const u32 segFirst = seg, portalFirst = portal;
        // The map numbers must have no gaps: walls for maps 0 and 2 alone stop here at k = 1.
        if (input.segments[seg].map != k) {
            LogPrintfA(2, "Path build: the walls of map %u are out of order", k);
            LogPrintfA(2, "Failed to build path map for map index %d", (int)k);
            return false;
        }
        while (seg < segCount && input.segments[seg].map == k) ++seg;
        while (portal < input.portals.Count() && input.portals[portal].map == k) ++portal;
        TArray<MathVec2> starts(16);
        while (start < input.starts.Count() && input.starts[start].map == k) {
            starts.Add({(f32)input.starts[start].x, (f32)input.starts[start].y});
            ++start;
        }
        MsProgressPushTask(progress, k == 0 ? 1.0f : 0.0f);
        const bool built = PathBuildMap(k, input.segments.Ptr() + segFirst, seg - segFirst,
                                        input.portals.Ptr() + portalFirst, portal - portalFirst, starts.Ptr(),
                                        starts.Count(), &edges, progress, out);
        // Popped before the result is looked at, so that the task stack is balanced on failure
        // too.
        MsProgressPopTask(progress);
        if (!built) {
            LogPrintfA(2, "Failed to build path map for map index %d", (int)k);
            return false;
        }
        ++maps;
    }
    // Stored low byte first: 258 maps become 2, 1, 0, 0.
    out->Ptr()[countAt] = (u8)maps;
    out->Ptr()[countAt + 1] = (u8)(maps >> 8);
    out->Ptr()[countAt + 2] = (u8)(maps >> 16);
    out->Ptr()[countAt + 3] = (u8)(maps >> 24);
    // The loop ends with the last wall, so props at the end of the list that left no walls get no
    // map and show up only in this comparison.
    if (maps < input.planeProps.Count()) {
        LogPrintfA(
            2,
            "This map has %u pathable props but only %u pathing maps were built. This can happen when "
            "there are props that have nothing but degenerate pathing segments. Check for props that have "
            "been placed in ways that would invalidate their pathing.  For example a horizontal walkable "
            "plane that has been rotated making it vertical would cause this error. The log lists the "
            "locations of the degenerate pathing data.",
            input.planeProps.Count(), maps);
        return false;
    }
    return true;
}
