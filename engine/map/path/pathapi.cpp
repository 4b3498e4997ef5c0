/*
 * Builds and frees paths, locates points on their planes and turns the ground plane into a tile
 * grid. A lookup first descends the plane's search graph exactly; if that finds nothing, a wider
 * descent gathers the sinks around the point, ranks their trapezoids by distance, and the point is
 * moved onto the winner's outline. Both descents share a node stack kept in the path, and the
 * second also a set of visited node ids, so lookups need a non-const path. The walkability test
 * adds the obstacle grid to the result.
 */
#include "engine/map/path/pathapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/mapdata.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 TILE_SIZE = 96.0f;
// The snapped point keeps this far from the ends of a horizontal edge at least 0.02 wide.
constexpr f32 SNAP_INSET = 0.01f;

void FreeStaticData(PathStaticData *data) {
    ASSERTMSG(!data->m_refCount, "!m_refCount");
    for (u32 i = 0; i < data->map.Count(); ++i) FREE(data->map[i].storage);
    for (u32 i = 0; i < data->planeProps.Count(); ++i) delete data->planeProps[i];
    delete data;
}

struct Corner {
    f32 x, y;
};

// Squared distance from p to the segment a-b; a zero-length segment uses its end.
f32 SegmentDistSq(f32 px, f32 py, Corner a, Corner b) {
    const f32 bx = b.x - a.x, by = b.y - a.y;
    const f32 lengthSq = bx * bx + by * by;
    f32 cx = b.x, cy = b.y;
    if (lengthSq != 0) {
        // Projects p onto the segment as a fraction t of its length, then clamps to the ends. For
        // a = (0, 0), b = (10, 0), p = (5, 3): t = 50 * 0.01 = 0.5, the nearest point is (5, 0)
        // and the result 9.
        f32 t = ((px - a.x) * bx + (py - a.y) * by) * (1.0f / lengthSq);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        cx = a.x + bx * t;
        cy = a.y + by * t;
    }
    return (px - cx) * (px - cx) + (py - cy) * (py - cy);
}

// The closest point of segment a-b to p, when strictly nearer than *best.
void SnapCandidate(f32 px, f32 py, Corner a, Corner b, f32 *best, Corner *out) {
    const f32 bx = b.x - a.x, by = b.y - a.y;
    const f32 lengthSq = bx * bx + by * by;
    Corner c = b;
    if (lengthSq != 0) {
        f32 t = ((px - a.x) * bx + (py - a.y) * by) / lengthSq;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        c = {a.x + bx * t, a.y + by * t};
        // The edge's y range holds the point whatever the rounding did.
        const f32 lo = a.y < b.y ? a.y : b.y, hi = a.y < b.y ? b.y : a.y;
        c.y = c.y < lo ? lo : c.y > hi ? hi : c.y;
    }
    const f32 d = (px - c.x) * (px - c.x) + (py - c.y) * (py - c.y);
    if (d < *best) {
        *best = d;
        *out = c;
    }
}

// Expects left <= right. Takes y straight from the edge, so the snapped point lies on the line
// without rounding. Like SnapCandidate it replaces *best only when strictly nearer, so on a tie
// the edge tried first wins.
void SnapHorizontal(f32 px, f32 py, f32 left, f32 right, f32 y, f32 *best, Corner *out) {
    const f32 x = px < left ? left : px > right ? right : px;
    const f32 d = (px - x) * (px - x) + (py - y) * (py - y);
    if (d < *best) {
        *best = d;
        *out = {x, y};
    }
}

// The point of the trapezoid's outline nearest to p, kept off the corners of wide horizontal edges.
Corner SnapIntoTrapezoid(const PathTrapezoid &t, f32 px, f32 py) {
    f32 best = INFINITY;
    Corner out = {px, py};
    SnapHorizontal(px, py, t.topLeftX, t.topRightX, t.topY, &best, &out);
    SnapHorizontal(px, py, t.bottomLeftX, t.bottomRightX, t.bottomY, &best, &out);
    f32 topLeft = t.topLeftX, topRight = t.topRightX, bottomLeft = t.bottomLeftX,
        bottomRight = t.bottomRightX;
    if (topRight - topLeft >= 2 * SNAP_INSET) topLeft += SNAP_INSET, topRight -= SNAP_INSET;
    if (bottomRight - bottomLeft >= 2 * SNAP_INSET) bottomLeft += SNAP_INSET, bottomRight -= SNAP_INSET;
    SnapCandidate(px, py, {topRight, t.topY}, {bottomRight, t.bottomY}, &best, &out);
    SnapCandidate(px, py, {bottomLeft, t.bottomY}, {topLeft, t.topY}, &best, &out);
    return out;
}

void LogPopLimit(const char *function) {
    LogPrintfA(1, "Path: %s loop count exceeded", function);
}

} // namespace

PathState *PathCreate(const u32 guid[4], u32 startCount, const MathVec2 *startPoints) {
    ASSERTMSG(!startCount || startPoints, "!startCount || startPoints");
    PathState *path = NEW(PathState);
    path->staticData = NEW(PathStaticData);
    // The static data belongs to this path alone: its reference count stays 0, which
    // FreeStaticData asserts before releasing it.
    for (u32 i = 0; i < 4; ++i) path->staticData->guid[i] = guid[i];
    path->staticData->startPoints.AddCount(startPoints, startCount);
    path->nodeCache.Init(512);
    return path;
}

void PathDestroy(PathState *path) {
    ASSERTMSG(path, "path");
    // The open list goes first, because its links live inside the nodes destroyed next. Each live
    // node then gets an explicit destructor call before its memory returns to the pool.
    path->openList.Clear();
    for (u32 i = 0; i < path->liveNodes.Count(); ++i) {
        IPath::PathNode *node = path->liveNodes[i];
        node->~PathNode();
        path->nodePool.Free(node);
    }
    path->nodePool.FreeAll("IPath::PathNode");
    if (path->debugModel) HandleClose(path->debugModel);
    FreeStaticData(path->staticData);
    delete path;
}

u32 PathGetPlaneCount(const PathState *path) {
    return path->staticData->map.Count();
}

bool PathPointInTrapezoid(const PathTrapezoid &t, f32 x, f32 y) {
    if (!(t.bottomY < y && y < t.topY)) return false;
    // Left edge: a = top-left, b = bottom-left; right edge: a = top-right, b = bottom-right.
    const f32 left = (y - t.topY) * (t.bottomLeftX - t.topLeftX) - (t.bottomY - t.topY) * (x - t.topLeftX);
    if (!(left >= 0)) return false;
    const f32 right =
        (y - t.topY) * (t.bottomRightX - t.topRightX) - (t.bottomY - t.topY) * (x - t.topRightX);
    return right <= 0;
}

f32 PathTrapezoidDistSq(const PathTrapezoid &t, f32 x, f32 y) {
    if (PathPointInTrapezoid(t, x, y)) return 0;
    // The first corner is repeated at the end so that the fourth segment closes the outline along
    // the left edge.
    const Corner outline[5] = {{t.topLeftX, t.topY},
                               {t.topRightX, t.topY},
                               {t.bottomRightX, t.bottomY},
                               {t.bottomLeftX, t.bottomY},
                               {t.topLeftX, t.topY}};
    f32 best = INFINITY;
    for (u32 i = 0; i < 4; ++i) {
        const f32 d = SegmentDistSq(x, y, outline[i], outline[i + 1]);
        if (d < best) best = d;
    }
    return best;
}

const PathTrapezoid *PathFindTrapezoid(PathState *path, f32 x, f32 y, u32 plane) {
    if (plane >= path->staticData->map.Count()) return nullptr;
    TArray<const PathDagNode *> &stack = path->dagStack;
    stack.Truncate(0);
    stack.Add(path->staticData->map[plane].root);
    // No visited set is kept here, so a node shared by several branches can be popped repeatedly
    // when the point lies on split lines; the counter bounds that work.
    for (u32 pops = 0; stack.Count(); ++pops) {
        if (pops == PATH_LOCATE_MAX_POPS) {
            LogPopLimit("FindTrapezoid");
            stack.Truncate(0);
            return nullptr;
        }
        const PathDagNode *node = stack.Pop();
        // A null child means this branch holds no trapezoid; branches still on the stack are
        // tried.
        if (!node) continue;
        switch (node->type) {
        case Y_NODE: {
            const PathYNode *n = static_cast<const PathYNode *>(node);
            // Points are ordered by y, then by x. Against a node at (100, 50), the query (120, 50)
            // goes to upper, (80, 50) to lower, and (100, 50) itself to both, with upper popped
            // first.
            const f32 d = y - n->y;
            if (d > 0 || (d == 0 && x > n->x))
                stack.Add(n->upper);
            else if (d < 0 || x < n->x)
                stack.Add(n->lower);
            else
                stack.Add(n->lower), stack.Add(n->upper);
            break;
        }
        case X_NODE: {
            const PathXNode *n = static_cast<const PathXNode *>(node);
            // The sign depends on the segment's direction. For one pointing straight down, (0,
            // -10), a point 3 units to its right gives f = 30 and goes to right. Exactly on the
            // line neither side can be ruled out, so both are tried.
            const f32 f = (y - n->y) * n->dx - (x - n->x) * n->dy;
            if (f > 0)
                stack.Add(n->right);
            else if (f < 0)
                stack.Add(n->left);
            else
                stack.Add(n->left), stack.Add(n->right);
            break;
        }
        // The first sink reached ends the search, and its trapezoid is returned without a further
        // containment test.
        default: stack.Truncate(0); return static_cast<const PathSinkNode *>(node)->trapezoid;
        }
    }
    return nullptr;
}

const PathTrapezoid *PathFindBufferTrapezoid(PathState *path, f32 x, f32 y, u32 plane) {
    if (plane >= path->staticData->map.Count()) return nullptr;
    // Ids left over from an earlier search would make this one skip their nodes.
    ASSERTMSG(!path->nodeCache.Count(), "nodeCache.IsEmpty()");
    TArray<const PathDagNode *> &stack = path->dagStack;
    stack.Truncate(0);
    stack.Add(path->staticData->map[plane].root);
    const PathTrapezoid *best = nullptr;
    // Compared with a strict less-than, so a trapezoid at exactly 50 units (2500 squared) is not
    // taken.
    f32 bestDistSq = PATH_LOCATE_BUFFER * PATH_LOCATE_BUFFER;
    for (u32 pops = 0; stack.Count(); ++pops) {
        if (pops == PATH_LOCATE_MAX_POPS) {
            LogPopLimit("FindBufferTrapezoid");
            // The search is incomplete at this point, so the best candidate so far may not be the
            // nearest and is dropped.
            best = nullptr;
            break;
        }
        const PathDagNode *node = stack.Pop();
        // Several parents can lead to one node, and the wide tests below often take both sides;
        // remembering ids makes each node count once.
        if (!node || !path->nodeCache.Add(node->id)) continue;
        if (node->type == Y_NODE) {
            const PathYNode *n = static_cast<const PathYNode *>(node);
            // Only the vertical distance matters here: 60 above the node goes to upper alone, 30
            // above goes to both, since a trapezoid below could still be within reach.
            const f32 d = y - n->y;
            if (d > PATH_LOCATE_BUFFER)
                stack.Add(n->upper);
            else if (d < -PATH_LOCATE_BUFFER)
                stack.Add(n->lower);
            else
                stack.Add(n->lower), stack.Add(n->upper);
        } else if (node->type == X_NODE) {
            const PathXNode *n = static_cast<const PathXNode *>(node);
            f32 lengthSq = n->dx * n->dx + n->dy * n->dy;
            // Dividing by the segment's length turns the cross product into a distance in map
            // units, comparable with the buffer. For direction (0, -200) and a point 30 to the
            // right, 6000 / 200 = 30, so both sides are searched; the raw 6000 would have picked
            // one.
            const f32 f = ((y - n->y) * n->dx - (x - n->x) * n->dy) / std::sqrt(lengthSq);
            if (f > PATH_LOCATE_BUFFER)
                stack.Add(n->right);
            else if (f < -PATH_LOCATE_BUFFER)
                stack.Add(n->left);
            else
                stack.Add(n->left), stack.Add(n->right);
        } else {
            ASSERT(node->type == SINK_NODE);
            const PathTrapezoid *t = static_cast<const PathSinkNode *>(node)->trapezoid;
            const f32 d = PathTrapezoidDistSq(*t, x, y);
            // Nothing can beat a distance of 0, so this leaves the whole loop.
            if (d == 0) {
                best = t;
                break;
            }
            if (d < bestDistSq) {
                bestDistSq = d;
                best = t;
            }
        }
    }
    // Reached from every exit of the loop, the pop limit included, so the next query finds both
    // scratch containers empty.
    stack.Truncate(0);
    path->nodeCache.Clear();
    return best;
}

const PathTrapezoid *PathLocate(PathState *path, const MapPoint &point, MapPoint *located) {
    *located = {point.x, point.y, point.plane, nullptr};
    if (const PathTrapezoid *t = PathFindTrapezoid(path, point.x, point.y, point.plane)) {
        located->trapezoid = t;
        return t;
    }
    const PathTrapezoid *t = PathFindBufferTrapezoid(path, point.x, point.y, point.plane);
    if (!t) return nullptr;
    const Corner snapped = SnapIntoTrapezoid(*t, point.x, point.y);
    *located = {snapped.x, snapped.y, point.plane, t};
    return t;
}

bool PathIsPointWalkable(PathState *path, const MapRect &rect, const MapPoint &point) {
    MapPoint located;
    if (!PathLocate(path, point, &located)) return false;
    // An exact hit keeps the query's coordinates bit for bit, so plain float comparison suffices;
    // a difference means the point was snapped in from the buffer.
    if (located.x != point.x || located.y != point.y) return false;
    return !PathPointInObstacle(path->staticData->grid, rect, point.x, point.y);
}

bool PathIsPointOnMap(PathState *path, const MapPoint &point) {
    MapPoint located;
    return PathLocate(path, point, &located) != nullptr;
}

void PathGetProp(const PathState *path, u32 plane, i32 *propIndex, i32 *propLayer) {
    ASSERTMSG(propIndex && propLayer, "propIndex && propLayer");
    const PathStaticData &data = *path->staticData;
    if (plane >= data.map.Count()) {
        // Planes come from the server's data: a plane this map lacks is the ground.
        LogPrintfAtA(1, __FILE__, __LINE__, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", plane,
                     data.guid[0], data.guid[1], data.guid[2], data.guid[3]);
        LogPrintfAtA(1, __FILE__, __LINE__, "PathGetProp: mission=%d map=%d", PathLogMapId(), plane);
        *propIndex = -1;
        *propLayer = -1;
        return;
    }
    *propIndex = data.map[plane].propIndex;
    *propLayer = data.map[plane].propLayer;
}

u32 PathFindPropPlane(const PathState *path, i32 propIndex, i32 layer) {
    const PathStaticData &data = *path->staticData;
    // Prop 5, layer 2 gives 0x00050002. The mask keeps the sign bits of a negative layer out of
    // the prop's half.
    const u32 key = (u32)propIndex << 16 | ((u32)layer & 0xFFFF);
    for (const PathPlaneProp *entry = data.planePropTable.FindHash(key); entry;
         entry = data.planePropTable.FindHashNext(entry, key))
        if (entry->key == key) return entry->plane;
    // The ground's number doubles as "not found", so callers cannot tell the two apart.
    return 0;
}

void PathSetPlaneBlocked(PathState *path, u32 plane, bool blocked) {
    // Setting requires an existing plane, whereas PathIsPlaneBlocked answers false for an unknown
    // one.
    ASSERT(plane < path->planeFlags.Count());
    if (blocked)
        path->planeFlags[plane] |= PATH_PLANE_FLAG_BLOCKED;
    else
        path->planeFlags[plane] &= ~PATH_PLANE_FLAG_BLOCKED;
}

bool PathIsPlaneBlocked(const PathState *path, u32 plane) {
    return plane < path->planeFlags.Count() && (path->planeFlags[plane] & PATH_PLANE_FLAG_BLOCKED);
}

bool PathIsInSync(const PathState *path) {
    return !path->staticData->outOfSync;
}

// Marks with 0 every tile of the w x h map (origin: its minimum x and maximum y) that a ground trapezoid
// touches, row by row down each trapezoid.
void PathRasterizeGround(const PathState *path, f32 originX, f32 originY, u32 w, u32 h, u8 *tiles) {
    const PathStaticData &data = *path->staticData;
    ASSERTMSG(data.map.Count(), "path.staticData->map.Count()");
    const PathMap &ground = data.map[0];
    for (u32 i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid &t = ground.trapezoids[i];
        // A flat trapezoid has no height, and the slopes below divide by it.
        if (t.topY == t.bottomY) continue;
        // Coordinates become relative to the map's top-left corner with y pointing down, so row 0
        // lies at originY.
        f32 left = t.topLeftX - originX, right = t.topRightX - originX;
        f32 top = originY - t.topY;
        const f32 bottom = originY - t.bottomY;
        const f32 height = t.topY - t.bottomY;
        // How far the edge moves sideways per tile row. From x = 100 down to x = 300 over a height
        // of 400, it is 96 * 200 / 400 = 48.
        const f32 rightStep = TILE_SIZE * (t.bottomRightX - t.topRightX) / height;
        const f32 leftStep = TILE_SIZE * (t.bottomLeftX - t.topLeftX) / height;
        if (top < 0) {
            // Rows above the map: straight to the first row inside.
            const f32 steps = std::ceil(-top / TILE_SIZE);
            // With top = -200, three steps bring it to 88, in row 0; the side edges move by the
            // same three steps to stay on their slopes.
            top += TILE_SIZE * steps, left += leftStep * steps, right += rightStep * steps;
        }
        // Each pass takes the trapezoid's span at one y, 96 units below the previous one, and
        // marks tiles from the left edge's column onward.
        for (u32 rows = 0; top < bottom && rows < h; ++rows) {
            // A trapezoid reaching past the map's border would mark tiles beyond it: rows and columns stay
            // inside the map.
            const f32 row = std::floor(top / TILE_SIZE);
            f32 column = std::floor(left / TILE_SIZE), width = right - left;
            // Drops the columns left of the map from the width. With left = -150 and width 400,
            // column -2 becomes 0 and the width 208, which marks columns 0, 1 and 2.
            if (column < 0) width += column * TILE_SIZE, column = 0;
            if (row >= 0 && row < (f32)h)
                for (; width >= 0 && column < (f32)w; width -= TILE_SIZE, column += 1)
                    tiles[(u32)row * w + (u32)column] = 0;
            right += rightStep;
            left += leftStep;
            top += TILE_SIZE;
        }
    }
}

void PathGetTileMap(const PathState *path, const MapRect &rect, u32 tileDims[2], TArray<u8> *tileMap) {
    // Sides are rounded to the nearest whole number of tiles: 3072 units give 32 columns, 1000
    // give 10.
    const u32 w = (u32)MathRoundToInt((rect.maxX - rect.minX) / TILE_SIZE);
    const u32 h = (u32)MathRoundToInt((rect.maxY - rect.minY) / TILE_SIZE);
    tileDims[0] = w;
    tileDims[1] = h;
    // Every tile starts as 1, and the rasterizer only ever clears tiles to 0. It asserts that a
    // ground plane exists, even for an empty rectangle.
    tileMap->SetCount(w * h);
    if (w * h) memset(tileMap->Ptr(), 1, w * h);
    PathRasterizeGround(path, rect.minX, rect.maxY, w, h, tileMap->Ptr());
}

// Asks for the current map, not for the one a given path was loaded from.
u32 PathLogMapId() {
    const MapData *map = MapGetCurrent();
    return map ? map->mapId : 0;
}
