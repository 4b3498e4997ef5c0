// The two-dimensional BSP of a zone's edges: the inside of the polygon lies on the positive side of every
// edge; a walk that must go to a missing front child is inside, to a missing back child outside. Edges go in
// a shuffled order (a fixed seed, so a polygon always yields the same tree) to keep the tree shallow.
#include "base/core/assert.h"
#include "base/rtl/random.h"
#include "engine/map/zones/znint.h"

namespace {

// Split parameters closer to an end than this leave the segment whole.
constexpr f32 SPLIT_MIN = 0.0001f;
constexpr f32 SPLIT_MAX = 0.9999f;

f32 Side(const ZoneBspNode &node, const MathVec2 &p) {
    return node.direction.y * (p.x - node.origin.x) - node.direction.x * (p.y - node.origin.y);
}

u32 NewNode(ZoneStore *store, const MathVec2 &start, const MathVec2 &vector) {
    return store->nodes.Add(ZoneBspNode{start, vector, -1, -1});
}

// Where the segment crosses the node's line strictly inside itself: the parameter along the segment.
bool SplitAt(const ZoneBspNode &node, const MathVec2 &start, const MathVec2 &vector, f32 *e) {
    f32 t;
    return MathLineIntersect(start, vector, node.origin, node.direction, e, &t) && *e > SPLIT_MIN &&
           *e < SPLIT_MAX;
}

// The two parts of a split segment: *startSide goes with the part from the start.
void Split(const MathVec2 &start, const MathVec2 &vector, f32 e, ZoneSegmentPart *first,
           ZoneSegmentPart *second) {
    const MathVec2 mid = {start.x + vector.x * e, start.y + vector.y * e};
    first->start = start;
    first->vector = {mid.x - start.x, mid.y - start.y};
    second->start = mid;
    second->vector = {start.x + vector.x - mid.x, start.y + vector.y - mid.y};
}

void Insert(ZoneStore *store, u32 root, const MathVec2 &start, const MathVec2 &vector) {
    TArray<ZoneSegmentPart> &stack = store->segmentStack;
    stack.Add({(i32)root, start, vector});
    while (stack.Count()) {
        const ZoneSegmentPart part = stack.Pop();
        const ZoneBspNode node = store->nodes[(u32)part.node];
        // Sends a piece to a side: a new node at a missing child, else on down.
        auto send = [&](const ZoneSegmentPart &piece, bool front) {
            const i32 child = front ? store->nodes[(u32)part.node].front : store->nodes[(u32)part.node].back;
            if (child < 0) {
                const i32 created = (i32)NewNode(store, piece.start, piece.vector);
                if (front)
                    store->nodes[(u32)part.node].front = created;
                else
                    store->nodes[(u32)part.node].back = created;
            } else {
                stack.Add({child, piece.start, piece.vector});
            }
        };
        f32 e;
        if (SplitAt(node, part.start, part.vector, &e)) {
            ZoneSegmentPart a, b;
            Split(part.start, part.vector, e, &a, &b);
            const bool startBack = Side(node, part.start) < 0;
            send(a, !startBack);
            send(b, startBack);
        } else {
            const MathVec2 mid = {part.start.x + part.vector.x * 0.5f, part.start.y + part.vector.y * 0.5f};
            send(part, Side(node, mid) > 0);
        }
    }
}

} // namespace

u32 ZoneBspBuild(ZoneStore *store, u32 firstVertex, u32 vertexCount) {
    ASSERTMSG(vertexCount > 2, "zone->vertexCount > 2");
    const MathVec2 *v = store->vertices.Ptr() + firstVertex;
    // 1-2. The first v - 1 edges shuffled; the closing edge goes last.
    const u32 open = vertexCount - 1;
    TArray<u32> order(64);
    order.SetCount(open);
    for (u32 i = 0; i < open; ++i) order[i] = i;
    CRandom random(0);
    for (u32 i = 0; i < open; ++i) {
        const u32 j = random.Next() % open;
        const u32 swap = order[i];
        order[i] = order[j];
        order[j] = swap;
    }
    auto edge = [&](u32 k, MathVec2 *start, MathVec2 *vector) {
        const MathVec2 &a = v[k];
        const MathVec2 &b = v[k + 1 < vertexCount ? k + 1 : 0];
        *start = a;
        *vector = {b.x - a.x, b.y - a.y};
    };
    // 3.
    MathVec2 start, vector;
    edge(order[0], &start, &vector);
    const u32 root = NewNode(store, start, vector);
    for (u32 i = 1; i < open; ++i) {
        edge(order[i], &start, &vector);
        Insert(store, root, start, vector);
    }
    edge(vertexCount - 1, &start, &vector);
    Insert(store, root, start, vector);
    return root;
}

bool ZonePointInside(ZoneStore *store, const IZones::Zone *zone, const MathVec2 &point) {
    i32 at = (i32)zone->bspRoot;
    for (;;) {
        const ZoneBspNode &node = store->nodes[(u32)at];
        if (Side(node, point) <= 0) {
            if (node.back < 0) return false;
            at = node.back;
        } else {
            if (node.front < 0) return true;
            at = node.front;
        }
    }
}

void ZoneSegmentCrossing(ZoneStore *store, const IZones::Zone *zone, const MathVec2 &start,
                         const MathVec2 &vector, bool *someInside, bool *allInside) {
    *someInside = false;
    *allInside = true;
    TArray<ZoneSegmentPart> &stack = store->segmentStack;
    stack.Add({(i32)zone->bspRoot, start, vector});
    while (stack.Count()) {
        const ZoneSegmentPart part = stack.Pop();
        const ZoneBspNode &node = store->nodes[(u32)part.node];
        auto send = [&](const ZoneSegmentPart &piece, bool front) {
            const i32 child = front ? node.front : node.back;
            if (child >= 0)
                stack.Add({child, piece.start, piece.vector});
            else if (front)
                *someInside = true;
            else
                *allInside = false;
        };
        f32 e;
        if (SplitAt(node, part.start, part.vector, &e)) {
            ZoneSegmentPart a, b;
            Split(part.start, part.vector, e, &a, &b);
            const bool startBack = Side(node, part.start) < 0;
            send(a, !startBack);
            send(b, startBack);
        } else {
            const MathVec2 mid = {part.start.x + part.vector.x * 0.5f, part.start.y + part.vector.y * 0.5f};
            send(part, Side(node, mid) > 0);
        }
    }
}

bool ZoneCircleInside(ZoneStore *store, const IZones::Zone *zone, const MathVec2 &centre, f32 radius) {
    TArray<u32> &stack = store->nodeStack;
    stack.Add(zone->bspRoot);
    const f32 r2 = radius * radius;
    while (stack.Count()) {
        const ZoneBspNode &node = store->nodes[stack.Pop()];
        const f32 side = Side(node, centre);
        const f32 length2 = node.direction.x * node.direction.x + node.direction.y * node.direction.y;
        if (length2 > 0 && side * side / length2 < r2) {
            if (node.front < 0 || node.back < 0) {
                stack.Truncate(0);
                return false;
            }
            stack.Add((u32)node.front);
            stack.Add((u32)node.back);
        } else if (side <= 0) {
            if (node.back < 0) {
                stack.Truncate(0);
                return false;
            }
            stack.Add((u32)node.back);
        } else if (node.front >= 0) {
            stack.Add((u32)node.front);
        }
    }
    return true;
}
