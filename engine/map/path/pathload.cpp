// The Bloated path payload: header, the start points (skipped), the planes, the prop list, the obstacle grid,
// the check value's verdict and the end record. Every index the payload holds is checked before it is used: a
// payload that points outside itself is corrupt, and the map then bloats its downloaded form again.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "engine/map/mapdef.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

#include <unordered_map>

namespace {

// Plane records inside the planes record, in their fixed order.
constexpr u32 TAG_PLANE_COUNTS = 0;
constexpr u32 TAG_PLANE_START_POINTS = 11;
constexpr u32 TAG_PLANE_VERTICES = 1;
constexpr u32 TAG_PLANE_TRAPEZOIDS = 2;
constexpr u32 TAG_PLANE_ROOT = 3;
constexpr u32 TAG_PLANE_X_NODES = 4;
constexpr u32 TAG_PLANE_Y_NODES = 5;
constexpr u32 TAG_PLANE_SINK_NODES = 6;
constexpr u32 TAG_PLANE_REFERENCES = 10;
constexpr u32 TAG_PLANE_PORTALS = 9;
// From here on the tags name the payload's outer records, which PathLoad's steps read one after
// another.
constexpr u32 TAG_PLANES = 8;
constexpr u32 TAG_PROPS = 12;
constexpr u32 TAG_OBSTACLES = 13;
constexpr u32 TAG_CHECK = 14;

// Sizes in the payload, not in memory. A trapezoid is four neighbour indices (16), two 16-bit
// portal indices (4) and six floats (24), which makes 44. A portal is four 16-bit values and one
// byte, which makes 9.
constexpr u32 TRAPEZOID_BYTES = 44;
constexpr u32 X_NODE_BYTES = 16;
constexpr u32 Y_NODE_BYTES = 12;
constexpr u32 PORTAL_BYTES = 9;
// Ten record headers and the counts: the least a plane takes.
constexpr u32 PLANE_MIN_BYTES = 10 * MS_CHUNK_HEADER_BYTES + 32;

// The state shared by all load steps. The cursor moves forward through the payload while the two
// counters and the pair table run on from plane to plane, so one Reader serves exactly one load.
struct Reader {
    const u8 *cursor = nullptr;
    const u8 *end = nullptr;
    // Numbers the trapezoids across all planes: if plane 0 has 100 of them, the first one of plane
    // 1 gets 100. The final value becomes trapezoidTotal.
    u32 nextGlobalIndex = 0;
    // X, Y and sink nodes of all planes draw from this one counter, so no two nodes of a path
    // share an id and no loaded node has id 0.
    u32 nextNodeId = 1;
    std::unordered_map<u32, PathPortal *> pairs; // plane << 16 | pair id -> portal
    const char *problem = nullptr;
    MapRect rect = {};

    bool Fail(const char *text) {
        // The first reason is kept. A caller may therefore call Fail again with a broader text
        // after a nested check failed, and the log still shows the precise cause.
        if (!problem) problem = text;
        return false;
    }
    // The next record must carry the tag and hold at least `bytes` from its payload's start; the cursor
    // moves past those bytes.
    bool Record(u32 tag, u64 bytes, const u8 **payload) {
        // The stored length is read but not relied on; callers pass the size they derived from the
        // counts.
        u32 length;
        if (!MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, tag, &length)) return Fail("a record is missing");
        // Comparing with the bytes left, in 64 bits, avoids forming a pointer past the end of the
        // payload.
        if (bytes > (u64)(end - cursor)) return Fail("a record runs past the end");
        *payload = cursor;
        cursor += bytes;
        return true;
    }
};

// Three 32-bit values: magic, version and sequence. An unpublished save's sequence is merely
// logged and does not stop the load.
bool ReadHeader(Reader *r) {
    if (r->end - r->cursor < 12) return r->Fail("short header");
    const u32 magic = MsReadU32(r->cursor), version = MsReadU32(r->cursor + 4);
    const u32 sequence = MsReadU32(r->cursor + 8);
    r->cursor += 12;
    if (sequence == PATH_SEQUENCE_FAST_SAVE)
        LogPrintfA(1, "Path: the payload carries the sequence of an unpublished save (0x%08x)", sequence);
    if (magic != PATH_MAGIC) return r->Fail("wrong magic");
    if (version != PATH_VERSION) return r->Fail("wrong version");
    return true;
}

bool SkipRecord(Reader *r) {
    return MsChunkSkip(MAP_STAGE_BLOAT, &r->cursor, r->end) || r->Fail("the start points run past the end");
}

// A node reference of the payload, checked against its range.
bool ResolveNode(Reader *r, const PathMap &plane, u32 index, PathDagNode **node) {
    if (index == PATH_NODE_INDEX_NONE) {
        *node = nullptr;
    } else if (index >= FIRST_SINK_NODE_INDEX) {
        if (index - FIRST_SINK_NODE_INDEX >= plane.sinkNodeCount)
            return r->Fail("index - FIRST_SINK_NODE_INDEX < pathMap.sinkNodeCount");
        *node = &plane.sinkNodes[index - FIRST_SINK_NODE_INDEX];
    } else if (index >= FIRST_Y_NODE_INDEX) {
        if (index - FIRST_Y_NODE_INDEX >= plane.yNodeCount)
            return r->Fail("index - FIRST_Y_NODE_INDEX < pathMap.yNodeCount");
        *node = &plane.yNodes[index - FIRST_Y_NODE_INDEX];
    } else {
        if (index - FIRST_X_NODE_INDEX >= plane.xNodeCount)
            return r->Fail("index - FIRST_X_NODE_INDEX < pathMap.xNodeCount");
        *node = &plane.xNodes[index - FIRST_X_NODE_INDEX];
    }
    return true;
}

// The "none" index succeeds with a null pointer, which is right for a missing neighbour. Callers
// that need a trapezoid must test for null themselves.
bool ResolveTrapezoid(Reader *r, const PathMap &plane, u32 index, PathTrapezoid **trapezoid) {
    if (index == PATH_TRAPEZOID_INDEX_NONE) {
        *trapezoid = nullptr;
        return true;
    }
    if (index >= plane.trapezoidCount) return r->Fail("index < pathMap.trapezoidCount");
    *trapezoid = &plane.trapezoids[index];
    return true;
}

// Hands out the next array of a plane's block and moves the block pointer past it. No padding is
// added, so the order of the calls must leave every array suitably aligned, and their sizes must
// add up to the size allocated.
template <typename T> T *Carve(u8 **block, u32 count) {
    T *first = reinterpret_cast<T *>(*block);
    *block += sizeof(T) * (size_t)count;
    return first;
}

// Reads the counts, makes one block for all arrays of the plane, then fills the arrays record by
// record. Since the arrays exist at full size from the start, indices can become pointers at once,
// including those that point forward.
bool ReadPlane(Reader *r, PathStaticData *data, u32 planeIndex) {
    PathMap &plane = data->map[planeIndex];
    const u8 *p;
    if (!r->Record(TAG_PLANE_COUNTS, 32, &p)) return false;
    const u32 a = MsReadU32(p), v = MsReadU32(p + 4), t = MsReadU32(p + 8), x = MsReadU32(p + 12);
    const u32 y = MsReadU32(p + 16), s = MsReadU32(p + 20), q = MsReadU32(p + 24), refs = MsReadU32(p + 28);
    // The records the counts announce must fit in what is left before anything is allocated.
    const u64 need = 8ull * a + 8ull * v + (u64)TRAPEZOID_BYTES * t + 1 + (u64)X_NODE_BYTES * x +
                     (u64)Y_NODE_BYTES * y + 4ull * s + 4ull * refs + (u64)PORTAL_BYTES * q +
                     9ull * MS_CHUNK_HEADER_BYTES;
    // The counts record has been consumed already, so need covers the nine records still to come;
    // the lone 1 is the root's type byte. This also keeps invented counts from asking for memory
    // the payload could never fill.
    if (need > (u64)(r->end - r->cursor)) return r->Fail("the plane's counts exceed the payload");
    // A count equal to PATH_PORTAL_NONE is still fine, because the highest index is then one less
    // and cannot be mistaken for the "none" mark.
    if (q > PATH_PORTAL_NONE) return r->Fail("too many portals");

    // This sum must list the same arrays as the Carve calls below; an array added to one has to be
    // added to the other.
    const size_t bytes = sizeof(MathVec2) * (size_t)a + sizeof(PathTrapezoid) * (size_t)t +
                         sizeof(PathXNode) * (size_t)x + sizeof(PathYNode) * (size_t)y +
                         sizeof(PathSinkNode) * (size_t)s + sizeof(PathTrapezoid *) * (size_t)refs +
                         sizeof(PathPortal) * (size_t)q;
    // The zero fill matters: the pairing of portals takes a null pair to mean "not paired yet". A
    // plane with no contents still gets one byte.
    plane.storage = ALLOCZERO((u32)(bytes ? bytes : 1));
    u8 *block = (u8 *)plane.storage;
    plane.startPointCount = a;
    plane.startPoints = Carve<MathVec2>(&block, a);
    plane.trapezoidCount = t;
    plane.trapezoids = Carve<PathTrapezoid>(&block, t);
    plane.xNodeCount = x;
    plane.xNodes = Carve<PathXNode>(&block, x);
    plane.yNodeCount = y;
    plane.yNodes = Carve<PathYNode>(&block, y);
    plane.sinkNodeCount = s;
    plane.sinkNodes = Carve<PathSinkNode>(&block, s);
    plane.referenceCount = refs;
    plane.references = Carve<PathTrapezoid *>(&block, refs);
    plane.portalCount = q;
    plane.portals = Carve<PathPortal>(&block, q);

    // The builder's start points: the record's length says 16 A; it holds 8 A.
    if (!r->Record(TAG_PLANE_START_POINTS, 8ull * a, &p)) return false;
    for (u32 i = 0; i < a; ++i) plane.startPoints[i] = {MsReadF32(p + 8 * i), MsReadF32(p + 8 * i + 4)};

    // Vertices live only while the plane loads: the nodes copy their coordinates.
    const u8 *vertices;
    if (!r->Record(TAG_PLANE_VERTICES, 8ull * v, &vertices)) return false;
    // Both kinds of inner node fetch their coordinates through this, so the range check stands in
    // one place.
    auto vertex = [&](u32 index, f32 *vx, f32 *vy) {
        if (index >= v) return r->Fail("vertex index < vertex count");
        *vx = MsReadF32(vertices + 8 * index);
        *vy = MsReadF32(vertices + 8 * index + 4);
        return true;
    };

    if (!r->Record(TAG_PLANE_TRAPEZOIDS, (u64)TRAPEZOID_BYTES * t, &p)) return false;
    for (u32 i = 0; i < t; ++i, p += TRAPEZOID_BYTES) {
        PathTrapezoid &trapezoid = plane.trapezoids[i];
        trapezoid.index = r->nextGlobalIndex++;
        if (!ResolveTrapezoid(r, plane, MsReadU32(p), &trapezoid.upperLeft) ||
            !ResolveTrapezoid(r, plane, MsReadU32(p + 4), &trapezoid.upperRight) ||
            !ResolveTrapezoid(r, plane, MsReadU32(p + 8), &trapezoid.lowerLeft) ||
            !ResolveTrapezoid(r, plane, MsReadU32(p + 12), &trapezoid.lowerRight))
            return false;
        trapezoid.portalLeft = MsReadU16(p + 16);
        trapezoid.portalRight = MsReadU16(p + 18);
        // The portals record comes later, so the indices are checked against the announced count
        // rather than against loaded portals.
        if ((trapezoid.portalLeft != PATH_PORTAL_NONE && trapezoid.portalLeft >= q) ||
            (trapezoid.portalRight != PATH_PORTAL_NONE && trapezoid.portalRight >= q))
            return r->Fail("portal index < pathMap.portalCount");
        trapezoid.topY = MsReadF32(p + 20);
        trapezoid.bottomY = MsReadF32(p + 24);
        trapezoid.topLeftX = MsReadF32(p + 28);
        trapezoid.topRightX = MsReadF32(p + 32);
        trapezoid.bottomLeftX = MsReadF32(p + 36);
        trapezoid.bottomRightX = MsReadF32(p + 40);
    }

    if (!r->Record(TAG_PLANE_ROOT, 1, &p)) return false;
    u32 rootType = *p;
    if (rootType > SINK_NODE) {
        LogPrintfA(1, "Path: plane %u names root type %u; taken as an X node", planeIndex, rootType);
        rootType = X_NODE;
    }
    // The root is always element 0 of the array of its kind, so that array must not be empty. The
    // test comes before the node records are read, and the pointer is set once they are filled.
    const u32 rootCount = rootType == X_NODE ? x : rootType == Y_NODE ? y : s;
    if (!rootCount) return r->Fail("the root node is missing");

    if (!r->Record(TAG_PLANE_X_NODES, (u64)X_NODE_BYTES * x, &p)) return false;
    for (u32 i = 0; i < x; ++i, p += X_NODE_BYTES) {
        PathXNode &node = plane.xNodes[i];
        node.type = X_NODE;
        node.id = r->nextNodeId++;
        f32 ex, ey;
        if (!vertex(MsReadU32(p), &node.x, &node.y) || !vertex(MsReadU32(p + 4), &ex, &ey) ||
            !ResolveNode(r, plane, MsReadU32(p + 8), &node.left) ||
            !ResolveNode(r, plane, MsReadU32(p + 12), &node.right))
            return false;
        // The second vertex is kept as an offset from the first: (10, 20) and (13, 24) give dx 3
        // and dy 4.
        node.dx = ex - node.x;
        node.dy = ey - node.y;
    }
    if (!r->Record(TAG_PLANE_Y_NODES, (u64)Y_NODE_BYTES * y, &p)) return false;
    for (u32 i = 0; i < y; ++i, p += Y_NODE_BYTES) {
        PathYNode &node = plane.yNodes[i];
        node.type = Y_NODE;
        node.id = r->nextNodeId++;
        if (!vertex(MsReadU32(p), &node.x, &node.y) ||
            !ResolveNode(r, plane, MsReadU32(p + 4), &node.upper) ||
            !ResolveNode(r, plane, MsReadU32(p + 8), &node.lower))
            return false;
    }
    if (!r->Record(TAG_PLANE_SINK_NODES, 4ull * s, &p)) return false;
    for (u32 i = 0; i < s; ++i, p += 4) {
        PathSinkNode &node = plane.sinkNodes[i];
        node.type = SINK_NODE;
        node.id = r->nextNodeId++;
        // A neighbour may be absent, but a sink is where a point lookup ends and must name a
        // trapezoid, so null counts as failure here.
        if (!ResolveTrapezoid(r, plane, MsReadU32(p), &node.trapezoid) || !node.trapezoid)
            return r->Fail("a sink without its trapezoid");
    }
    plane.root = rootType == X_NODE   ? (PathDagNode *)&plane.xNodes[0]
                 : rootType == Y_NODE ? (PathDagNode *)&plane.yNodes[0]
                                      : (PathDagNode *)&plane.sinkNodes[0];

    // One flat list of trapezoids for the whole plane; each portal below owns no list but points
    // at a run inside this one.
    if (!r->Record(TAG_PLANE_REFERENCES, 4ull * refs, &p)) return false;
    for (u32 i = 0; i < refs; ++i)
        if (!ResolveTrapezoid(r, plane, MsReadU32(p + 4 * i), &plane.references[i]) || !plane.references[i])
            return r->Fail("a reference without its trapezoid");

    if (!r->Record(TAG_PLANE_PORTALS, (u64)PORTAL_BYTES * q, &p)) return false;
    const u32 planeCount = data->map.Count();
    for (u32 i = 0; i < q; ++i, p += PORTAL_BYTES) {
        PathPortal &portal = plane.portals[i];
        const u32 count = MsReadU16(p), first = MsReadU16(p + 2), other = MsReadU16(p + 4);
        const u32 pairId = MsReadU16(p + 6);
        // Both values come from 16 bits, so their 32-bit sum cannot wrap. An empty run at the very
        // end of the list passes.
        if (first + count > refs) return r->Fail("a portal's trapezoids lie outside the references");
        if (other >= planeCount || other == planeIndex) return r->Fail("a portal leads to no other plane");
        portal.plane = (u16)planeIndex;
        portal.other = (u16)other;
        portal.openSides = p[8];
        portal.count = count;
        portal.references = plane.references + first;
        // The two halves of a portal carry the same pair id, each under its own plane. With id 7,
        // the half in plane 0 that leads to plane 2 is stored as 0 << 16 | 7 and finds nothing
        // under 2 << 16 | 7. When plane 2 is read, its half looks under 0 << 16 | 7, finds the
        // first one, and the two are joined.
        const auto found = r->pairs.find(other << 16 | pairId);
        if (!r->pairs.emplace(planeIndex << 16 | pairId, &portal).second)
            return r->Fail("two portals of a plane share a pair id");
        if (found != r->pairs.end()) {
            PathPortal *partner = found->second;
            // These two checks keep the link one to one and mutual: a half that is already joined
            // cannot be taken again, and the partner must lead back to this plane.
            if (partner->pair) return r->Fail("!pairRef->portal->pair");
            if (partner->other != planeIndex) return r->Fail("a portal's partner leads elsewhere");
            partner->pair = &portal;
            portal.pair = partner;
        }
    }
    return true;
}

bool ReadPlanes(Reader *r, PathStaticData *data) {
    const u8 *p;
    if (!r->Record(TAG_PLANES, 4, &p)) return false;
    const u32 planeCount = MsReadU32(p);
    // Plane 0 is the ground: a path without it is invalid.
    if (!planeCount) return r->Fail("no planes");
    // The cap keeps plane numbers within the 16 bits that portals and pair keys give them. The
    // size test stops an invented count before the plane array is allocated.
    if (planeCount > PATH_PORTAL_NONE || (u64)planeCount * PLANE_MIN_BYTES > (u64)(r->end - r->cursor))
        return r->Fail("the plane count exceeds the payload");
    data->map.SetCount(planeCount);
    data->map.ZeroRange(0, planeCount);
    for (u32 i = 0; i < planeCount; ++i)
        if (!ReadPlane(r, data, i)) return false;
    // The check value covers the records as read.
    data->checkValue ^= CrcCompute(0, p, (u32)(r->cursor - p));
    // A partner may sit in a later plane, so a missing one can be noticed only after every plane
    // has been read.
    for (const auto &entry : r->pairs)
        if (!entry.second->pair) return r->Fail("a portal without its pair");
    data->trapezoidTotal = r->nextGlobalIndex;
    return true;
}

// Files the plane under its prop and layer in one key: prop 5, layer 1 becomes 0x00050001.
// propIndex and propLayer must be set before the call.
void AddPlaneProp(PathStaticData *data, u32 plane) {
    PathPlaneProp *entry = NEW(PathPlaneProp);
    const PathMap &map = data->map[plane];
    entry->key = (u32)map.propIndex << 16 | ((u32)map.propLayer & 0xFFFF);
    entry->plane = plane;
    data->planeProps.Add(entry);
    data->planePropTable.Add(entry, entry->key);
}

// The list has one 16-bit prop index per plane, starting with plane 0. It must run after
// ReadPlanes, which creates the planes it labels.
bool ReadProps(Reader *r, PathStaticData *data) {
    const u8 *p;
    if (!r->Record(TAG_PROPS, 2, &p)) return false;
    const u32 m = MsReadU16(p);
    if (2ull * m > (u64)(r->end - r->cursor)) return r->Fail("the prop list runs past the end");
    // The cursor moves past the list, but p stays on the count, so entry i is found at p + 2 + 2 *
    // i.
    r->cursor += 2 * m;
    if (m > data->map.Count()) return r->Fail("propCount <= path->staticData->map.Count()");
    // Plane 0 is the ground and belongs to no prop; its entry in the list is passed over.
    data->map[0].propIndex = -1;
    data->map[0].propLayer = -1;
    i32 previous = -1;
    for (u32 i = 1; i < m; ++i) {
        PathMap &plane = data->map[i];
        const i32 prop = MsReadU16(p + 2 + 2 * i);
        plane.propIndex = prop;
        // Layers are counted along a run of equal prop indices: 7, 7, 7, 9 gives layers 0, 1, 2,
        // 0. The planes of one prop must therefore be adjacent. The initial previous of -1 matches
        // no 16-bit index, so plane 1 always starts at layer 0.
        plane.propLayer = prop != previous ? 0 : data->map[i - 1].propLayer + 1;
        previous = prop;
        AddPlaneProp(data, i);
    }
    return true;
}

bool ReadObstacles(Reader *r, PathStaticData *data) {
    u32 length;
    // The grid's size follows from counts inside it, so PathObstacleGridRead does the bounds
    // checks instead of Record.
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, &r->cursor, r->end, TAG_OBSTACLES, &length))
        return r->Fail("the obstacle grid is missing");
    const u8 *start = r->cursor;
    if (!PathObstacleGridRead(&r->cursor, r->end, &data->grid))
        return r->Fail("the obstacle grid is corrupt");
    // The queries place the cells by the rectangle: a grid of other dimensions would put its circles
    // elsewhere.
    u32 w, h;
    PathObstacleGridDims(r->rect, &w, &h);
    if (data->grid.width != w || data->grid.height != h) {
        LogPrintfA(2, "Path: the obstacle grid has %u x %u cells, the map's rectangle %u x %u",
                   data->grid.width, data->grid.height, w, h);
        return r->Fail("the obstacle grid does not fit the map");
    }
    // XOR joins this CRC with that of the planes, the same combination PathBloat compares with the
    // publisher's value.
    data->checkValue ^= CrcCompute(0, start, (u32)(r->cursor - start));
    return true;
}

bool ReadCheck(Reader *r, PathStaticData *data) {
    const u8 *p;
    if (!r->Record(TAG_CHECK, 5, &p)) return false;
    // The first four bytes hold the expected value; the fifth is the verdict PathBloat wrote, 1
    // when its build differed. A difference marks the path but does not fail the load.
    if (p[4]) data->outOfSync = 1;
    return true;
}

bool ReadEnd(Reader *r) {
    u32 length;
    return MsChunkReadTag(MAP_STAGE_BLOAT, &r->cursor, r->end, MS_CHUNK_TAG_END, &length) ||
           r->Fail("the end record is missing");
}

} // namespace

// The layout is width, height and circle count in 16 bits each, then three bytes per cell (count,
// first circle), then twelve per circle. The caller's cursor moves only on success, while the grid
// may be left partly filled on failure.
bool PathObstacleGridRead(const u8 **cursor, const u8 *end, PathObstacleGrid *grid) {
    const u8 *p = *cursor;
    if (end - p < 6) return false;
    const u32 w = MsReadU16(p), h = MsReadU16(p + 2), n = MsReadU16(p + 4);
    p += 6;
    // 64-bit arithmetic is needed: 65535 x 65535 cells of 3 bytes come to about 12.9 billion, more
    // than 32 bits hold.
    const u64 cellBytes = 3ull * w * h, obstacleBytes = 12ull * n;
    if (cellBytes + obstacleBytes > (u64)(end - p)) return false;
    const u8 *obstacles = p + cellBytes;
    grid->width = w;
    grid->height = h;
    // The circles get their final count before the cells are filled, because the cells keep
    // pointers into this array and resizing it later could move it.
    grid->obstacles.SetCount(n);
    for (u32 i = 0; i < n; ++i)
        grid->obstacles[i] = {MsReadF32(obstacles + 12 * i), MsReadF32(obstacles + 12 * i + 4),
                              MsReadF32(obstacles + 12 * i + 8)};
    grid->cells.SetCount(w * h);
    for (u32 i = 0; i < w * h; ++i, p += 3) {
        const u32 count = p[0], first = MsReadU16(p + 1);
        if (first + count > n) return false;
        grid->cells[i] = {count, grid->obstacles.Ptr() + first};
    }
    *cursor = obstacles + obstacleBytes;
    return true;
}

// Runs the steps over the payload and returns a new path, or null when there is no data or a step
// fails. On success the caller owns the path.
PathState *PathLoad(const u32 guid[4], const MapRect &rect, u32 bytes, const void *data,
                    MsProgress *progress) {
    ASSERTMSG(data || !bytes, "bloatData || !bloatDataLength");
    if (!data) return nullptr;
    PathState *path = PathCreate(guid, 0, nullptr);
    Reader r;
    r.cursor = (const u8 *)data;
    r.end = r.cursor + bytes;
    r.rect = rect;
    using Step = bool (*)(Reader *, PathStaticData *);
    // The order is that of the records in the payload. ReadProps and ReadObstacles also build on
    // what ReadPlanes stored. The lambdas merely adapt steps that do not need the path data.
    static const Step steps[] = {
        [](Reader *r, PathStaticData *) { return ReadHeader(r); },
        [](Reader *r, PathStaticData *) { return SkipRecord(r); },
        ReadPlanes,
        ReadProps,
        ReadObstacles,
        ReadCheck,
        [](Reader *r, PathStaticData *) { return ReadEnd(r); },
    };
    // One share of the progress per step, in the same order as steps; together they make 1.
    static const f32 costs[] = {0, 0, 0.9f, 0.1f, 0, 0, 0};
    for (u32 i = 0; i < arrsize(steps); ++i) {
        MsProgressPushTask(progress, costs[i]);
        const bool read = steps[i](&r, path->staticData);
        // Popped before the result is looked at, so the progress stack stays balanced when a step
        // fails.
        MsProgressPopTask(progress);
        if (!read) {
            LogPrintfA(2, "Path: corrupt payload (%s)", r.problem ? r.problem : "unreadable");
            PathDestroy(path);
            return nullptr;
        }
    }
    // The working state can be sized only now. There is one search node per trapezoid of all
    // planes, so every global trapezoid index fits, and zeroed flags mean that no plane starts out
    // blocked or otherwise marked.
    const u32 planes = path->staticData->map.Count();
    path->planeFlags.SetCount(planes);
    path->planeFlags.ZeroRange(0, planes);
    path->searchNodes.SetCount(path->staticData->trapezoidTotal);
    path->searchNodes.ZeroRange(0, path->staticData->trapezoidTotal);
    return path;
}
