// A binary space partition of the walls of one path map while it is decomposed: each insertion reports where
// the new wall crosses, touches or overlaps the walls inserted before it, so that the decomposition only
// receives walls that meet at their end points. All arithmetic is exact double arithmetic on the inputs.
#include "engine/map/path/pathbuild.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace IPath {
struct BspNode {
    f64 startX, startY, endX, endY, vectorX, vectorY;
    u32 portal;
    BspNode *a, *b; // a: where the side is negative, b: positive
};
struct RangeEntry {
    f64 from, to;
};
} // namespace IPath

namespace {
// A node still to compare the new wall with; store: whether the new wall has points in its region (its
// empty slots there receive a copy).
struct BspVisit {
    IPath::BspNode *node;
    bool store;
};
} // namespace

struct PathBsp {
    std::vector<IPath::BspNode **> slots;
    std::vector<IPath::RangeEntry> ranges; // sorted by from, disjoint
    IPath::BspNode *root = nullptr;
    std::deque<IPath::BspNode> nodes;
    std::vector<BspVisit> stack;
    std::vector<PathBspParam> work;
};

namespace {

void AddRange(PathBsp *tree, f64 from, f64 to) {
    std::vector<IPath::RangeEntry> &r = tree->ranges;
    size_t i = 0;
    while (i < r.size() && r[i].to < from) ++i;
    // Every entry from i on that overlaps or touches [from, to] merges into it.
    size_t j = i;
    while (j < r.size() && r[j].from <= to) {
        from = std::min(from, r[j].from);
        to = std::max(to, r[j].to);
        ++j;
    }
    r.erase(r.begin() + (ptrdiff_t)i, r.begin() + (ptrdiff_t)j);
    r.insert(r.begin() + (ptrdiff_t)i, {from, to});
}

void Store(PathBsp *tree, IPath::BspNode **slot, const PathBspSegment &s) {
    tree->nodes.push_back({s.startX, s.startY, s.endX, s.endY, s.vectorX, s.vectorY, s.portal >= 0 ? 1u : 0u,
                           nullptr, nullptr});
    *slot = &tree->nodes.back();
}

} // namespace

PathBsp *PathBspCreate() {
    return new PathBsp;
}

u32 PathBspNodeCount(const PathBsp *tree) {
    return (u32)tree->nodes.size();
}

void PathBspDestroy(PathBsp *tree) {
    delete tree;
}

void PathBspInsert(PathBsp *tree, const PathBspSegment &s, PathBspSegment *clipped,
                   TArray<PathBspParam> *params) {
    *clipped = s;
    if (!tree->root) {
        Store(tree, &tree->root, s);
        params->Add({0, 1});
        params->Add({1, 1});
        return;
    }
    tree->slots.clear();
    tree->ranges.clear();
    std::vector<PathBspParam> &work = tree->work;
    work.clear();
    work.push_back({0, 1});
    work.push_back({1, 1});
    const f64 px = s.startX, py = s.startY, dx = s.vectorX, dy = s.vectorY;
    // Every node whose side the new wall reaches is visited, so that it meets every wall it touches. It is
    // stored only in the empty slots on the sides where it has points, though: a wall that only touches a
    // node's line, or lies on it, goes on to both sides to be compared, but a copy on the side it merely
    // touches would add nothing (a later wall that meets it there touches the line as well and visits the
    // side that holds it) and would double the copies for every wall along one line.
    std::vector<BspVisit> &stack = tree->stack;
    stack.clear();
    stack.push_back({tree->root, true});
    auto visit = [&](IPath::BspNode **slot, bool store) {
        if (*slot)
            stack.push_back({*slot, store});
        else if (store)
            tree->slots.push_back(slot);
    };
    while (!stack.empty()) {
        const BspVisit top = stack.back();
        stack.pop_back();
        IPath::BspNode *n = top.node;
        const bool store = top.store;
        const f64 vx = n->vectorX, vy = n->vectorY;
        const f64 denom = dx * vy - dy * vx;
        if (denom == 0) {
            if ((n->endX - px) * dy == (n->endY - py) * dx) {
                // Collinear: the stretch of the new wall that n covers.
                const f64 ex = px + dx, ey = py + dy;
                if ((px == n->startX && py == n->startY) || (px == n->endX && py == n->endY))
                    work[0].newVertex = 0;
                if ((ex == n->startX && ey == n->startY) || (ex == n->endX && ey == n->endY))
                    work[1].newVertex = 0;
                f64 ta, tb;
                if (std::fabs(dx) > std::fabs(dy))
                    ta = (n->startX - px) / dx, tb = (n->endX - px) / dx;
                else
                    ta = (n->startY - py) / dy, tb = (n->endY - py) / dy;
                const f64 t0 = std::min(ta, tb), t1 = std::max(ta, tb);
                if (t0 > 0 && t0 < 1) work.push_back({t0, 0});
                if (t1 > 0 && t1 < 1) work.push_back({t1, 0});
                if (t1 > 0 && t0 < 1) AddRange(tree, t0, t1);
            }
        } else {
            const f64 qx = n->startX - px, qy = n->startY - py;
            const f64 t = (qx * vy - qy * vx) / denom;
            const f64 u = (qx * dy - qy * dx) / denom;
            const bool atEnd = u == 0 || u == 1;
            if (t == 0 && atEnd) work[0].newVertex = 0;
            if (t == 1 && atEnd) work[1].newVertex = 0;
            if (t > 0 && t < 1) {
                if (atEnd)
                    work.push_back({t, 0});
                else if (u > 0 && u < 1)
                    work.push_back({t, 1});
                // Across the node's line: points on both sides.
                visit(&n->a, store);
                visit(&n->b, store);
                continue;
            }
        }
        const f64 s0 = vy * (px - n->startX) - vx * (py - n->startY);
        const f64 s1 = vy * (px + dx - n->startX) - vx * (py + dy - n->startY);
        if (s0 < 0 && s1 < 0) {
            visit(&n->a, store);
        } else if (s0 > 0 && s1 > 0) {
            visit(&n->b, store);
        } else {
            // Touching the line, lying on it, or crossing it outside the node's wall. On the line, the copy
            // goes to side B.
            const bool onLine = s0 == 0 && s1 == 0;
            visit(&n->a, store && (s0 < 0 || s1 < 0));
            visit(&n->b, store && (s0 > 0 || s1 > 0 || onLine));
        }
    }
    // Wholly covered by collinear walls: nothing to add.
    const std::vector<IPath::RangeEntry> &ranges = tree->ranges;
    for (const IPath::RangeEntry &r : ranges) {
        if (r.to < 0) continue;
        if (r.from <= 0 && r.to >= 1) return;
        break;
    }
    // Equal parameters are merged below, whatever their order.
    std::sort(work.begin(), work.end(),
              [](const PathBspParam &a, const PathBspParam &b) { return a.t < b.t; });
    const u32 first = params->Count();
    for (const PathBspParam &p : work) {
        bool covered = false;
        for (const IPath::RangeEntry &r : ranges)
            if (r.from < p.t && p.t < r.to) covered = true;
        if (covered) continue;
        if (params->Count() > first && (*params)[params->Count() - 1].t == p.t) {
            (*params)[params->Count() - 1].newVertex &= p.newVertex;
            continue;
        }
        params->Add(p);
    }
    if (params->Count() - first < 2) {
        params->Truncate(first);
        return;
    }
    const f64 t0 = (*params)[first].t, t1 = (*params)[params->Count() - 1].t;
    clipped->startX = px + t0 * dx;
    clipped->startY = py + t0 * dy;
    clipped->endX = px + t1 * dx;
    clipped->endY = py + t1 * dy;
    clipped->vectorX = clipped->endX - clipped->startX;
    clipped->vectorY = clipped->endY - clipped->startY;
    for (IPath::BspNode **slot : tree->slots) Store(tree, slot, *clipped);
}
