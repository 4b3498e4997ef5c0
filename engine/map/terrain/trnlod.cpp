/*
 * Chooses and stores how finely a chunk is drawn: a quadtree of boxes over its 32 x 32 cells, with
 * a binary tree of right triangles in each leaf box. TrnChunkPredecimate picks the boxes and
 * queues the chunk, TrnChunkTriangulate splits triangles to match finer boxes next to them,
 * TrnChunkSendSplits carries splits across a chunk border, and TrnChunkModel turns the leaves into
 * vertex indices. The functions share tables built once by TrnLodTablesInit and scratch arrays
 * overwritten from call to call. A chunk keeps a new and an old box map; currentBoxes stays on the
 * old one until the new one is triangulated.
 */
#include "engine/map/terrain/trnlod.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/map/terrain/trnterrain.h"

#include <cstring>
#include <unordered_map>

namespace {

// ---- start-up tables
// ----------------------------------------------------------------------------------------------

constexpr u32 REF = 32; // the reference square's side
constexpr u32 NO_VERTEX = 0xFFFF;

// Child listing patterns.
enum : u8 { PATTERN_R, PATTERN_P, PATTERN_Q, PATTERN_S, PATTERN_U };
// Child slots in visiting order and the patterns they get.
constexpr u8 PATTERN_ORDER[5][4] = {{0, 1, 3, 2}, {2, 0, 1, 3}, {1, 3, 2, 0}, {2, 3, 1, 0}, {1, 0, 2, 3}};
// The patterns make boxes listed one after another touch. From the root the slots run 0, 1, 3, 2;
// slot 0 with pattern P ends in its south-east child, and slot 1, also P, begins in its south-west
// child, right beside it.
constexpr u8 PATTERN_CHILDREN[5][4] = {{PATTERN_P, PATTERN_P, PATTERN_Q, PATTERN_Q},
                                       {PATTERN_S, PATTERN_P, PATTERN_P, PATTERN_U},
                                       {PATTERN_U, PATTERN_Q, PATTERN_Q, PATTERN_S},
                                       {PATTERN_P, PATTERN_S, PATTERN_S, PATTERN_Q},
                                       {PATTERN_Q, PATTERN_U, PATTERN_U, PATTERN_P}};

// The edge a split in a box pushes across, by the box's slot and the triangle's parity.
constexpr u32 PROPAGATE_EDGE[4][2] = {
    {EDGE_LEFT, EDGE_TOP}, {EDGE_TOP, EDGE_RIGHT}, {EDGE_BOTTOM, EDGE_LEFT}, {EDGE_RIGHT, EDGE_BOTTOM}};

struct Tables {
    bool ready = false;
    TrnLodTriangle triangles[TRN_LOD_TRIANGLES];
    TrnLodBoxInfo boxes[TRN_LOD_BOXES];
    u16 vertexNumber[TRN_LOD_VERTICES]; // by y * 33 + x
    TrnCoord vertexCell[TRN_LOD_VERTICES];
    // The triangle at depth 2k that has a leg on edge d of square (sx, sy) of side 32 >> k, k = 0..5.
    u16 edgeTriangle[1365][DIRECTIONS];
    u16 levelBase[6]; // first square of level k in edgeTriangle
};
Tables s_tables;

u32 Log2(u32 v) {
    u32 r = 0;
    while (v > 1) v >>= 1, ++r;
    return r;
}

u32 DirectionOfEdge(u32 edge) {
    switch (edge) {
    case EDGE_LEFT: return DIRECTION_LEFT;
    case EDGE_RIGHT: return DIRECTION_RIGHT;
    case EDGE_TOP: return DIRECTION_TOP;
    case EDGE_BOTTOM: return DIRECTION_BOTTOM;
    default: FATAL("Unknown edge type.");
    }
}

constexpr u32 EDGE_OF_DIRECTION[DIRECTIONS] = {EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM};
// The neighbour's edge that faces direction d.
constexpr u32 FACING_EDGE[DIRECTIONS] = {EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP};
constexpr u32 OPPOSITE[DIRECTIONS] = {DIRECTION_RIGHT, DIRECTION_LEFT, DIRECTION_BOTTOM, DIRECTION_TOP};

// Whether the segment (x0, y0)-(x1, y1) lies on edge d of the square at (sx, sy) with the side.
bool OnEdge(u32 x0, u32 y0, u32 x1, u32 y1, u32 sx, u32 sy, u32 side, u32 d) {
    // Compares just the coordinate across the edge, not the extent along it. That is enough
    // because the callers pass sides of triangles that lie within the square.
    switch (d) {
    case DIRECTION_LEFT: return x0 == sx && x1 == sx;
    case DIRECTION_RIGHT: return x0 == sx + side && x1 == sx + side;
    case DIRECTION_TOP: return y0 == sy && y1 == sy;
    default: return y0 == sy + side && y1 == sy + side;
    }
}

void BuildTriangles(Tables *t) {
    // Two halves of the square, cut from (32, 0) to (0, 32). Corner a is the right angle here and
    // in the children made below.
    t->triangles[0] = {0, 0, REF, 0, 0, REF, 0, 0, 1};
    t->triangles[1] = {REF, REF, 0, REF, REF, 0, 0, 0, 0};
    for (u32 i = 0; 2 * i + 3 < TRN_LOD_TRIANGLES; ++i) {
        const TrnLodTriangle &p = t->triangles[i];
        // Splitting halves the hypotenuse b-c: triangle 0 has its midpoint at (16, 16), which
        // becomes the right angle of children 2 and 3. Children have higher numbers than their
        // parent, so a parent is ready when the loop reaches it.
        const u8 mx = (u8)((p.bx + p.cx) / 2), my = (u8)((p.by + p.cy) / 2);
        const TrnLodTriangle cab = {mx, my, p.cx, p.cy, p.ax, p.ay, (u8)(p.depth + 1), 0, 0};
        const TrnLodTriangle mab = {mx, my, p.ax, p.ay, p.bx, p.by, (u8)(p.depth + 1), 0, 0};
        // Odd depths take (m, c, a) first, even depths (m, a, b): every child keeps its parent's winding.
        const bool odd = (p.depth + 1) & 1;
        t->triangles[2 * i + 2] = odd ? cab : mab;
        t->triangles[2 * i + 3] = odd ? mab : cab;
    }
    // Hypotenuse partners: the other triangle of the same depth with the same hypotenuse.
    std::unordered_map<u32, u16> byHypotenuse;
    auto key = [](const TrnLodTriangle &tri) {
        // Coordinates up to 32 fit in 6 bits, so an end point takes 12 bits and the depth goes
        // above both. The swap makes the key independent of the direction in which the hypotenuse
        // runs.
        u32 a = tri.by * 64u + tri.bx, b = tri.cy * 64u + tri.cx;
        if (a > b) std::swap(a, b);
        return (u32)tri.depth << 24 | a << 12 | b;
    };
    for (u32 i = 0; i < TRN_LOD_TRIANGLES; ++i) {
        TrnLodTriangle &tri = t->triangles[i];
        // Even depths have a diagonal hypotenuse, odd depths an axis-aligned one.
        const bool diagonal = tri.bx != tri.cx && tri.by != tri.cy;
        ASSERTMSG(diagonal == !(tri.depth & 1), "No hypotenuse found\n");
        // A hypotenuse on the border of the square has no second triangle, so such a triangle
        // stays its own partner. Otherwise the second one found links both.
        tri.partner = (u16)i;
        auto it = byHypotenuse.find(key(tri));
        if (it != byHypotenuse.end()) {
            tri.partner = it->second;
            t->triangles[it->second].partner = (u16)i;
        } else {
            byHypotenuse[key(tri)] = (u16)i;
        }
        const u32 xs[3] = {tri.ax, tri.bx, tri.cx}, ys[3] = {tri.ay, tri.by, tri.cy};
        for (u32 e = 0; e < 3; ++e) {
            const u32 f = (e + 1) % 3;
            for (u32 d = 0; d < DIRECTIONS; ++d)
                if (OnEdge(xs[e], ys[e], xs[f], ys[f], 0, 0, REF, d)) tri.border |= (u8)(1u << d);
        }
    }
}

void BuildVertexNumbers(Tables *t) {
    for (u32 i = 0; i < TRN_LOD_VERTICES; ++i) t->vertexNumber[i] = NO_VERTEX;
    // The corners get 0 to 3 and the centre 4; the other points are numbered when a triangle first
    // has its right angle there. Triangles go from coarse to fine, so coarse meshes use low
    // numbers and TrnChunkModel gets a small index range.
    const u32 first[5][2] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    u32 next = 0;
    for (const auto &p : first) t->vertexNumber[p[1] * 33 + p[0]] = (u16)next++;
    for (u32 i = 0; i < TRN_LOD_TRIANGLES; ++i) {
        const TrnLodTriangle &tri = t->triangles[i];
        u16 &number = t->vertexNumber[tri.ay * 33 + tri.ax];
        if (number == NO_VERTEX) number = (u16)next++;
    }
    ASSERTMSG(next == TRN_LOD_VERTICES, "vertexCount == 1089");
    for (u32 i = 0; i < TRN_LOD_VERTICES; ++i) t->vertexCell[t->vertexNumber[i]] = {i % 33, i / 33};
}

void BuildBoxes(Tables *t) {
    // Box index by level and position, for the neighbour links.
    static u16 byPosition[6][32][32];
    TrnLodBoxInfo &root = t->boxes[0];
    root = {};
    root.size = 32, root.log2Size = 5, root.pattern = PATTERN_R, root.parent = 0xFFFF;
    byPosition[0][0][0] = 0;
    // The children of box i are 4i + 1 to 4i + 4, so a box is filled in before its own turn as
    // parent comes.
    for (u32 i = 0; i < TRN_LOD_SPLITTABLE_BOXES; ++i) {
        const TrnLodBoxInfo &p = t->boxes[i];
        const u32 half = p.size / 2u;
        for (u32 v = 0; v < 4; ++v) {
            // v counts in visiting order while slot gives the place: bit 0 is the east half, bit 1
            // the south half. The child's pattern goes with v, its position with slot.
            const u32 slot = PATTERN_ORDER[p.pattern][v];
            const u32 c = 4 * i + 1 + slot;
            TrnLodBoxInfo &box = t->boxes[c];
            box = {};
            box.size = (u8)half, box.log2Size = (u8)Log2(half);
            box.x = (u8)(p.x + (slot & 1) * half), box.y = (u8)(p.y + (slot >> 1) * half);
            box.slot = (u8)slot, box.pattern = PATTERN_CHILDREN[p.pattern][v], box.parent = (u16)i;
            // A box of s x s cells has 4 * s * s triangle bits. The root's children start at 0,
            // 1024, 2048 and 3072, inside the root's own range, so a box's bits describe its
            // triangles only while it is a leaf.
            box.bitOffset = (u16)(p.bitOffset + slot * p.size * p.size);
            byPosition[5 - box.log2Size][box.y / half][box.x / half] = (u16)c;
        }
    }
    for (u32 i = 0; i < TRN_LOD_BOXES; ++i) {
        TrnLodBoxInfo &box = t->boxes[i];
        const s32 s = box.size;
        const s32 dx[DIRECTIONS] = {-s, s, 0, 0}, dy[DIRECTIONS] = {0, 0, -s, s};
        for (u32 d = 0; d < DIRECTIONS; ++d) {
            s32 x = box.x + dx[d], y = box.y + dy[d];
            if (x < 0 || y < 0 || x >= (s32)REF || y >= (s32)REF) box.onBorder |= (u8)(1u << d);
            // Positions wrap around, so a box on the border gets the number of the box facing it
            // in the next chunk: a box of size 8 at x = 0 has its left neighbour at x = 24.
            x = (x + (s32)REF) % (s32)REF, y = (y + (s32)REF) % (s32)REF;
            box.neighbour[d] = byPosition[5 - box.log2Size][y / s][x / s];
        }
        box.borderMask = box.onBorder;
    }
}

void BuildEdgeTriangles(Tables *t) {
    u32 base = 0;
    for (u32 k = 0; k <= 5; ++k) {
        t->levelBase[k] = (u16)base;
        const u32 side = REF >> k, squares = 1u << k;
        // Depth 2k holds 2 * 4^k triangles, numbered from 2 * 4^k - 2. For k = 1 these are 6 to
        // 13, two for each of the four squares of side 16.
        const u32 first = (2u << (2 * k)) - 2, count = 2u << (2 * k);
        for (u32 i = first; i < first + count; ++i) {
            const TrnLodTriangle &tri = t->triangles[i];
            const u32 sx =
                (tri.ax < tri.bx ? (tri.ax < tri.cx ? tri.ax : tri.cx) : (tri.bx < tri.cx ? tri.bx : tri.cx));
            const u32 sy =
                (tri.ay < tri.by ? (tri.ay < tri.cy ? tri.ay : tri.cy) : (tri.by < tri.cy ? tri.by : tri.cy));
            for (u32 d = 0; d < DIRECTIONS; ++d)
                if (OnEdge(tri.ax, tri.ay, tri.bx, tri.by, sx, sy, side, d) ||
                    OnEdge(tri.ax, tri.ay, tri.cx, tri.cy, sx, sy, side, d))
                    t->edgeTriangle[base + (sy / side) * squares + sx / side][d] = (u16)i;
        }
        base += squares * squares;
    }
}

// ---- bits
// ---------------------------------------------------------------------------------------------------------

bool Bit(const u8 *bits, u32 k) {
    return (bits[k >> 3] >> (k & 7)) & 1;
}
void SetBit(u8 *bits, u32 k) {
    bits[k >> 3] |= (u8)(1u << (k & 7));
}

bool TriExists(const TrnBoxMap &map, u32 box, u32 t) {
    return Bit(map.triBits, s_tables.boxes[box].bitOffset + t);
}
bool TriSplit(const TrnBoxMap &map, u32 box, u32 t) {
    const u32 offset = s_tables.boxes[box].bitOffset;
    return Bit(map.triBits, offset + 2 * t + 2) && Bit(map.triBits, offset + 2 * t + 3);
}
void SetChildren(TrnBoxMap *map, u32 box, u32 t) {
    const u32 offset = s_tables.boxes[box].bitOffset;
    SetBit(map->triBits, offset + 2 * t + 2);
    SetBit(map->triBits, offset + 2 * t + 3);
}
// Valid from t = 2 on; the roots 0 and 1 have no parent and would wrap around. Triangles 6 and 7
// both give 2.
u32 TriParent(u32 t) {
    return (t - 2) / 2;
}

// Splits triangle t of the box's tree; when t is absent, first makes it by splitting down from its nearest
// present ancestor. Whether an ancestor had to be split.
bool SplitTriangle(TrnBoxMap *map, u32 box, u32 t) {
    ASSERTMSG(!TriSplit(*map, box, t), "!triMap.IsTriSplit(triIndex)");
    bool forced = false;
    if (!TriExists(*map, box, t)) {
        // Climbs to a present ancestor, then sets children from there down, so that no triangle is
        // present without its parents. A tree has at most 10 levels below its roots, so 16 entries
        // are enough.
        u32 path[16], depth = 0;
        u32 a = t;
        while (!TriExists(*map, box, a)) {
            ASSERTMSG(a >= 2, "success");
            path[depth++] = a;
            a = TriParent(a);
        }
        while (depth) SetChildren(map, box, TriParent(path[--depth]));
        forced = true;
    }
    SetChildren(map, box, t);
    return forced;
}

// A box's square in the reference coordinates of the leaf box whose tree holds the triangles.
struct Square {
    u32 x, y, side;
};
// The box must lie inside the leaf. For a leaf of size 8 at (8, 0) and a box of size 2 at (12, 2)
// the scale is 4 and the square is (16, 8) with side 8.
Square SquareIn(u32 leaf, u32 box) {
    const TrnLodBoxInfo &l = s_tables.boxes[leaf], &b = s_tables.boxes[box];
    const u32 scale = REF / l.size;
    return {(u32)(b.x - l.x) * scale, (u32)(b.y - l.y) * scale, (u32)b.size * scale};
}

// The child of t whose hypotenuse lies on edge d of the square.
u32 ChildOnEdge(u32 t, const Square &sq, u32 d) {
    // A child's hypotenuse is a leg of t, so t must have a leg on the edge; if it has none, the
    // call ends in FATAL.
    for (u32 c = 2 * t + 2; c <= 2 * t + 3; ++c) {
        const TrnLodTriangle &tri = s_tables.triangles[c];
        if (OnEdge(tri.bx, tri.by, tri.cx, tri.cy, sq.x, sq.y, sq.side, d)) return c;
    }
    FATAL("edge & EDGE_HORIZONTAL");
}

// ---- module scratch
// ----------------------------------------------------------------------------------------------

struct WorkItem {
    u16 box;
    u16 edge;
};
// Splits still to be forced on leaves of the chunk at hand; PropagateSplit adds to it and
// RunWorkList empties it.
TArray<WorkItem> s_work(64);
TArray<u32> *s_stack[2];
TArray<u32> s_stackStore[2];
TArray<u16> s_indices(1024);

// The split-list node pool: blocks of 32 nodes with a free list.
struct SplitPool {
    TArray<TrnSplitNode *> blocks{8};
    TrnSplitNode *free = nullptr;
    u32 users = 0; // chunks with a level-of-detail state
};
SplitPool s_splitPool;

// Once no chunk holds split lists the pool's blocks go back to the heap.
void ReleasePoolWhenUnused() {
    // Whole blocks are freed, and the nodes of one block may sit in the lists of several chunks,
    // so no chunk state may be left.
    if (s_splitPool.users) return;
    for (u32 i = 0; i < s_splitPool.blocks.Count(); ++i) FREE(s_splitPool.blocks[i]);
    s_splitPool.blocks.Clear();
    s_splitPool.free = nullptr;
}

// Puts the box in front of the list passed as next and returns the new head. An empty pool first
// gets a block whose nodes are strung together as free.
TrnSplitNode *NodeAlloc(u16 box, TrnSplitNode *next) {
    if (!s_splitPool.free) {
        TrnSplitNode *block = (TrnSplitNode *)ALLOC(sizeof(TrnSplitNode) * 32);
        for (u32 i = 0; i < 32; ++i) block[i].next = i + 1 < 32 ? &block[i + 1] : nullptr;
        s_splitPool.blocks.Add(block);
        s_splitPool.free = block;
    }
    TrnSplitNode *node = s_splitPool.free;
    s_splitPool.free = node->next;
    node->box = box;
    node->next = next;
    return node;
}
void NodeFreeList(TrnSplitNode *list) {
    while (list) {
        TrnSplitNode *next = list->next;
        list->next = s_splitPool.free;
        s_splitPool.free = list;
        list = next;
    }
}

TrnChunk *NeighbourChunk(TrnTerrain *terrain, const TrnChunk *chunk, u32 d) {
    const i64 dx[DIRECTIONS] = {-1, 1, 0, 0}, dy[DIRECTIONS] = {0, 0, -1, 1};
    const i64 x = (i64)chunk->x + dx[d], y = (i64)chunk->y + dy[d];
    if (x < 0 || y < 0 || x >= terrain->chunkDims.x || y >= terrain->chunkDims.y) return nullptr;
    return TrnChunkGet(&terrain->grid, {(u32)x, (u32)y});
}

void MarkTriangulate(TrnTerrain *terrain, TrnChunk *chunk) {
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) return;
    chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    terrain->update.triangulateList.Add({chunk->x, chunk->y});
}

// Passes a split on to the box across the edge that it reached. Within the chunk that box goes on
// the work list; at the chunk's border the split is recorded for TrnChunkSendSplits.
void PropagateSplit(TrnTerrain *terrain, TrnChunk *chunk, u32 box, u32 t) {
    const TrnLodBoxInfo &info = s_tables.boxes[box];
    const u32 edge = PROPAGATE_EDGE[info.slot][t & 1];
    const u32 d = DirectionOfEdge(edge);
    const u16 across = info.neighbour[d];
    if (info.onBorder & (1u << d)) {
        TrnChunk *neighbour = NeighbourChunk(terrain, chunk, d);
        const i64 dx[DIRECTIONS] = {-1, 1, 0, 0}, dy[DIRECTIONS] = {0, 0, -1, 1};
        const i64 nx = (i64)chunk->x + dx[d], ny = (i64)chunk->y + dy[d];
        if (nx < 0 || ny < 0 || nx >= terrain->chunkDims.x || ny >= terrain->chunkDims.y) return;
        // Recorded before the neighbour's state is looked at, so the split is remembered even when
        // that chunk is not built yet.
        chunk->lod->splits[d] = NodeAlloc(across, chunk->lod->splits[d]);
        if (neighbour && ChunkIsBuilt(neighbour)) neighbour->incomingMask |= (u8)(1u << OPPOSITE[d]);
        // One stitch request per direction is enough, as it covers the whole split list. The bit
        // is cleared when the splits are sent or the chunk is predecimated anew.
        if (!(chunk->m_splitsToBeSent & (1u << d))) {
            terrain->update.stitchList.Add({chunk->x, chunk->y, d});
            chunk->m_splitsToBeSent |= (u8)(1u << d);
        }
        return;
    }
    if (!TrnBoxMapIsSplit(chunk->lod->newBoxes, across)) s_work.Add({across, (u16)FACING_EDGE[d]});
}

// Makes the edge of the leaf holding box a carry every vertex a box of a's size has on that edge.
void ForceSplit(TrnTerrain *terrain, TrnChunk *chunk, u32 a, u32 edge) {
    TrnBoxMap *map = &chunk->lod->newBoxes;
    const u32 leaf = TrnBoxMapFindLeaf(*map, a);
    if (TrnBoxMapIsSplit(*map, leaf) || leaf == a) return;
    // A leaf not triangulated since its map changed is left alone: its triangulation asks for the
    // neighbours' splits again.
    if (!TriExists(*map, leaf, 0) || !TriExists(*map, leaf, 1)) return;
    ASSERTMSG(leaf < a, "leafBoxIndex < boxIndex");
    const u32 d = DirectionOfEdge(edge);
    // The leaf is a proper ancestor of a, so a's parent p still lies within it. With a leaf of
    // size 16 and a of size 4, p has size 8 and k is 4 - 3 = 1.
    const u32 p = s_tables.boxes[a].parent;
    const TrnLodBoxInfo &l = s_tables.boxes[leaf], &pb = s_tables.boxes[p];
    const u32 k = l.log2Size - pb.log2Size;
    ASSERTMSG(k < CHUNK_SIZE_LOG2, "pathPtr - s_path < CHUNK_SIZE_LOG2");
    const u32 sx = (u32)(pb.x - l.x) / pb.size, sy = (u32)(pb.y - l.y) / pb.size;
    const u32 g = s_tables.edgeTriangle[s_tables.levelBase[k] + sy * (1u << k) + sx][d];
    // The triangle g comes into being only below its grandparent, so when that is not split yet
    // the next coarser box is handled first. The recursion ends at a split grandparent or at the
    // roots.
    if (s_tables.triangles[g].depth >= 2 && !TriSplit(*map, leaf, TriParent(TriParent(g))))
        ForceSplit(terrain, chunk, p, edge);
    if (!TriSplit(*map, leaf, g)) {
        SplitTriangle(map, leaf, g);
        // Partners share a hypotenuse, and splitting one alone would put a vertex in the middle of
        // the other's side, where a crack could open. If the partner's ancestors had to be split
        // too, the change reaches a further box and is passed on.
        const u32 partner = s_tables.triangles[g].partner;
        if (!TriSplit(*map, leaf, partner) && SplitTriangle(map, leaf, partner))
            PropagateSplit(terrain, chunk, p, g);
    }
    // This child's hypotenuse is p's whole edge, so splitting it puts a vertex at the middle,
    // where two boxes of a's size meet.
    const u32 child = ChildOnEdge(g, SquareIn(leaf, p), d);
    if (!TriSplit(*map, leaf, child)) SplitTriangle(map, leaf, child);
}

void RunWorkList(TrnTerrain *terrain, TrnChunk *chunk) {
    // The count is read afresh on each pass because ForceSplit can append items while the list is
    // being worked off.
    for (u32 i = 0; i < s_work.Count(); ++i) {
        const WorkItem item = s_work[i];
        ForceSplit(terrain, chunk, item.box, item.edge);
    }
    s_work.Truncate(0);
}

struct LeafItem {
    u16 t, box;
    u32 d;
};

void TriangulateLeaf(TrnTerrain *terrain, TrnChunk *chunk, u32 leaf) {
    TrnBoxMap *map = &chunk->lod->newBoxes;
    const TrnLodBoxInfo &info = s_tables.boxes[leaf];
    const u32 offset = info.bitOffset, bits = 4u * info.size * info.size;
    // Clears what an earlier triangulation left, 4 * size * size bits, and starts again from the
    // two root triangles.
    for (u32 k = offset; k < offset + bits; ++k) map->triBits[k >> 3] &= (u8) ~(1u << (k & 7));
    SetBit(map->triBits, offset);
    SetBit(map->triBits, offset + 1);
    if (info.size == 1) return;
    LeafItem stack[64];
    u32 top = 0;
    // Triangle 0 has its legs on the top and left edges, triangle 1 on the right and bottom, so
    // the walk starts once from each edge of the leaf.
    stack[top++] = {1, (u16)leaf, DIRECTION_BOTTOM};
    stack[top++] = {1, (u16)leaf, DIRECTION_RIGHT};
    stack[top++] = {0, (u16)leaf, DIRECTION_TOP};
    stack[top++] = {0, (u16)leaf, DIRECTION_LEFT};
    while (top) {
        const LeafItem item = stack[--top];
        const TrnLodBoxInfo &b = s_tables.boxes[item.box];
        const u32 n = b.neighbour[item.d];
        const TrnBoxMap *across = map;
        if (b.onBorder & (1u << item.d)) {
            TrnChunk *neighbour = NeighbourChunk(terrain, chunk, item.d);
            // Without a built neighbour the edge stays unrefined. A chunk that is predecimated
            // while still untriangulated marks the built chunks around it, which brings such an
            // edge up again.
            if (!neighbour || !ChunkIsBuilt(neighbour) || !neighbour->lod) continue;
            across = &neighbour->lod->newBoxes;
        }
        if (n >= TRN_LOD_SPLITTABLE_BOXES || !TrnBoxMapIsSplit(*across, n)) continue;
        const Square sq = SquareIn(leaf, item.box);
        if (!TriSplit(*map, leaf, item.t)) {
            SplitTriangle(map, leaf, item.t);
            const u32 partner = s_tables.triangles[item.t].partner;
            if (!TriSplit(*map, leaf, partner) && SplitTriangle(map, leaf, partner))
                PropagateSplit(terrain, chunk, item.box, item.t);
        }
        const u32 child = ChildOnEdge(item.t, sq, item.d);
        if (!TriSplit(*map, leaf, child)) SplitTriangle(map, leaf, child);
        if (b.size == 2) continue;
        // Each half of the edge goes with the child box it lies in.
        for (u32 c = 2 * child + 2; c <= 2 * child + 3; ++c) {
            // The leg on the edge runs from the right angle to whichever other corner lies on the edge.
            const TrnLodTriangle &tri = s_tables.triangles[c];
            const bool bOnEdge = OnEdge(tri.ax, tri.ay, tri.bx, tri.by, sq.x, sq.y, sq.side, item.d);
            const u32 ex = bOnEdge ? tri.bx : tri.cx, ey = bOnEdge ? tri.by : tri.cy;
            // The middle of the half edge names the child box. On the top edge of a square of side
            // 32 the halves have mx 8 and 24, which gives slots 0 and 1.
            const u32 mx = (tri.ax + ex) / 2, my = (tri.ay + ey) / 2, half = sq.side / 2;
            const u32 slot = (mx >= sq.x + half ? 1u : 0u) | (my >= sq.y + half ? 2u : 0u);
            ASSERTMSG(top < 64, "stack");
            stack[top++] = {(u16)c, (u16)(4 * item.box + 1 + slot), item.d};
        }
    }
}

// The depth-first leaf listing of a box map in pattern order.
void ListLeaves(const TrnBoxMap &map, TArray<u16> *leaves) {
    leaves->Truncate(0);
    u16 stack[64];
    u32 top = 0;
    stack[top++] = 0;
    while (top) {
        const u16 box = stack[--top];
        if (box >= TRN_LOD_SPLITTABLE_BOXES || !TrnBoxMapIsSplit(map, box)) {
            leaves->Add(box);
            continue;
        }
        const u8 pattern = s_tables.boxes[box].pattern;
        // Pushed in reverse, so the child that the pattern visits first is popped first.
        for (s32 v = 3; v >= 0; --v) stack[top++] = (u16)(4 * box + 1 + PATTERN_ORDER[pattern][v]);
    }
}

void CopyMap(TrnBoxMap *to, TrnBoxMap *from) {
    memcpy(to->data, from->data, TRN_BOX_MAP_BYTES);
    to->leafCount = from->leafCount;
    to->hash = from->hash;
    TrnChainMove(&to->chain, &from->chain);
}

// Box bits and triangle bits share one data block, box bits first. The map starts as a single
// unsplit box with its two root triangles.
void InitMap(TrnBoxMap *map, u8 *data, TrnChainBuffer *buffer) {
    map->data = data;
    map->triBits = data + TRN_BOX_BITS_BYTES;
    TrnChainInit(&map->chain, buffer);
    TrnBoxMapReset(map);
    memset(map->triBits, 0, TRN_BOX_MAP_BYTES - TRN_BOX_BITS_BYTES);
    SetBit(map->triBits, 0);
    SetBit(map->triBits, 1);
}

f32 CornerMetric(const MathVec3 &eye, f32 x, f32 y, f32 z) {
    const f32 dx = x - eye.x, dy = y - eye.y, dz = z - eye.z;
    f32 d = dx * dx + dy * dy + dz * dz;
    MathSqrt(&d);
    // The result is the distance in units of 5000 times the detail scale, with a fourth-power term
    // that weighs far points more. At scale 1 a distance of 5000 gives (5000 + 62.5) / 5000, about
    // 1.01; a larger scale keeps detail further out.
    f32 scale = 5000.0f * TrnLodScale();
    MathRecip(&scale);
    const f32 d2 = d * d;
    return (d + 1e-13f * d2 * d2) * scale;
}

} // namespace

// ---- tables
// -------------------------------------------------------------------------------------------------------

void TrnLodTablesInit() {
    if (s_tables.ready) return;
    // BuildVertexNumbers and BuildEdgeTriangles read the triangle table, so BuildTriangles has to
    // come first.
    BuildTriangles(&s_tables);
    BuildVertexNumbers(&s_tables);
    BuildBoxes(&s_tables);
    BuildEdgeTriangles(&s_tables);
    s_stack[0] = s_stack[1] = nullptr;
    s_tables.ready = true;
}

const TrnLodTriangle &TrnLodTriangleAt(u32 t) {
    ASSERTMSG(t < TRN_LOD_TRIANGLES, "t < TRN_LOD_TRIANGLES");
    return s_tables.triangles[t];
}

const TrnLodBoxInfo &TrnLodBox(u32 box) {
    ASSERTMSG(box < TRN_LOD_BOXES, "box < TRN_LOD_BOXES");
    return s_tables.boxes[box];
}

u16 TrnLodVertexNumber(u32 x, u32 y) {
    return s_tables.vertexNumber[y * 33 + x];
}

TrnCoord TrnLodVertexCell(u32 vertex) {
    ASSERTMSG(vertex < TRN_LOD_VERTICES, "vertex < 1089");
    return s_tables.vertexCell[vertex];
}

u32 TrnLodEdgeOfDirection(u32 direction) {
    ASSERTMSG(direction < DIRECTIONS, "direction < DIRECTIONS");
    return EDGE_OF_DIRECTION[direction];
}

u32 TrnLodDirectionOfEdge(u32 edge) {
    return DirectionOfEdge(edge);
}

// ---- box maps
// -----------------------------------------------------------------------------------------------------

void TrnBoxMapReset(TrnBoxMap *map) {
    // Clears the box tree alone; the triangle bits keep their old content until TriangulateLeaf
    // clears them leaf by leaf.
    map->leafCount = 1;
    map->hash = 0;
    memset(map->data, 0, TRN_BOX_BITS_BYTES);
    map->data[0] = 0xFF;
}

void TrnBoxMapSetFullMesh(TrnBoxMap *map) {
    // Sets the triangle bits as well, so single cells are the leaves and their triangles are
    // present without a triangulation. The hash value is a marker by which TrnChunkPredecimate
    // knows a full mesh.
    memset(map->data, 0xFF, TRN_BOX_MAP_BYTES);
    map->leafCount = 1024;
    map->hash = 0xFFFFFFFF;
}

bool TrnBoxMapExists(const TrnBoxMap &map, u32 box) {
    return box == 0 || (box < TRN_LOD_BOXES && Bit(map.data + 1, box - 1));
}

bool TrnBoxMapIsSplit(const TrnBoxMap &map, u32 box) {
    // Bit b - 1 stands for box b, so bit 4 * box is the first child. Children are set four at a
    // time, so testing one is enough.
    return box < TRN_LOD_SPLITTABLE_BOXES && Bit(map.data + 1, 4 * box);
}

void TrnBoxMapSplit(TrnBoxMap *map, u32 box) {
    ASSERTMSG(box < TRN_LOD_SPLITTABLE_BOXES, "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    ASSERTMSG(TrnBoxMapExists(*map, box), "m_boxMap[offset] & mask");
    for (u32 c = 0; c < 4; ++c) SetBit(map->data + 1, 4 * box + c);
    // One leaf gives way to four, hence 3 more. The hash mixes in the running count and so depends
    // on the order of splits; TrnChunkPredecimate splits in a fixed order, which makes equal trees
    // hash alike.
    map->leafCount += 3;
    map->hash += (box ^ map->leafCount) | (box << 16);
}

// Climbs to the nearest present ancestor, or the root. A box that is present is returned even if
// it is split, so a caller that needs a true leaf has to test for that.
u32 TrnBoxMapFindLeaf(const TrnBoxMap &map, u32 box) {
    while (box && !TrnBoxMapExists(map, box)) box = s_tables.boxes[box].parent;
    return box;
}

bool TrnBoxMapTriangleExists(const TrnBoxMap &map, u32 box, u32 t) {
    return TriExists(map, box, t);
}

bool TrnBoxMapTriangleSplit(const TrnBoxMap &map, u32 box, u32 t) {
    const u32 offset = s_tables.boxes[box].bitOffset;
    return Bit(map.triBits, offset + 2 * t + 2) || Bit(map.triBits, offset + 2 * t + 3);
}

// ---- chunk state
// --------------------------------------------------------------------------------------------------

TrnChunkLod *TrnLodGet(TrnTerrain *terrain, TrnChunk *chunk) {
    if (chunk->lod) return chunk->lod;
    TrnLodTablesInit();
    TrnChunkLod *lod = (TrnChunkLod *)ALLOCZERO(sizeof(TrnChunkLod));
    InitMap(&lod->newBoxes, lod->data[0], &terrain->grid.m_chunkBuffer);
    InitMap(&lod->oldBoxes, lod->data[1], &terrain->grid.m_chunkBuffer);
    lod->currentBoxes = &lod->newBoxes;
    chunk->lod = lod;
    s_splitPool.users += 1;
    return lod;
}

const TrnBoxMap *TrnLodCurrentBoxes(const TrnChunk *chunk) {
    return chunk->lod ? chunk->lod->currentBoxes : nullptr;
}

void TrnLodDestroyChunk(TrnChunk *chunk) {
    TrnChunkLod *lod = chunk->lod;
    if (!lod) return;
    // Chains and split nodes come from shared stores, so they go back before the state is freed.
    // The user count drops afterwards, and the last chunk to go releases the node pool.
    TrnChainClear(&lod->newBoxes.chain);
    TrnChainClear(&lod->oldBoxes.chain);
    for (u32 d = 0; d < DIRECTIONS; ++d) NodeFreeList(lod->splits[d]);
    FREE(lod);
    chunk->lod = nullptr;
    ASSERTMSG(s_splitPool.users, "users");
    s_splitPool.users -= 1;
    ReleasePoolWhenUnused();
}

u32 TrnChunkLeafCount(const TrnChunk *chunk) {
    return chunk->lod ? chunk->lod->newBoxes.leafCount : 0;
}

// ---- predecimation
// ------------------------------------------------------------------------------------------------

void TrnChunkPredecimate(TrnTerrain *terrain, TrnChunk *chunk, const MathVec3 &eye) {
    // Picks the box tree for the eye position and compares it with the last one; a difference
    // queues this chunk and, where it touches a border, the neighbours there. The earlier map goes
    // to oldBoxes first, for the comparison and for readers in the meantime.
    TrnChunkLod *lod = TrnLodGet(terrain, chunk);
    TrnBoxMap *newBoxes = &lod->newBoxes, *oldBoxes = &lod->oldBoxes;
    CopyMap(oldBoxes, newBoxes);
    bool changed;
    u32 changedEdges = 0;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_MESH)) {
        changed = newBoxes->hash != 0xFFFFFFFF;
        TrnBoxMapSetFullMesh(newBoxes);
        changedEdges = changed ? 15 : 0;
    } else {
        TrnBoxMapReset(newBoxes);
        const f32 side = (f32)TRN_CHUNK_WORLD;
        const f32 m00 = CornerMetric(eye, chunk->worldX0, chunk->worldTop, chunk->cornerHeights[0]);
        const f32 m10 = CornerMetric(eye, chunk->worldX0 + side, chunk->worldTop, chunk->cornerHeights[1]);
        const f32 m01 = CornerMetric(eye, chunk->worldX0, chunk->worldTop - side, chunk->cornerHeights[2]);
        const f32 m11 =
            CornerMetric(eye, chunk->worldX0 + side, chunk->worldTop - side, chunk->cornerHeights[3]);
        const u8 *errors = chunk->m_errorField;
        auto error = [&](u32 box) { return box < TRN_LOD_SPLITTABLE_BOXES ? (s32)errors[box] : 0; };
        u16 stack[64];
        u32 top = 0;
        stack[top++] = 0;
        while (top) {
            const u32 i = stack[--top];
            const TrnLodBoxInfo &info = s_tables.boxes[i];
            const u32 size = info.size;
            // The metric is interpolated between the chunk's corners at the box's north-west
            // corner, not at its centre.
            const f32 fx = (f32)info.x / 32.0f, fy = (f32)info.y / 32.0f;
            const f32 upper = m00 + (m10 - m00) * fx, lower = m01 + (m11 - m01) * fx;
            const f32 v = (upper + (lower - upper) * fy) * 0.6666667f;
            // The smallest power of two above v: v = 3.2 gives 2 * 3 + 1 = 7, highest bit 2 and c
            // = 4 cells; v below 1 gives 1. The cap of 4.0e6 keeps the doubled value within 32
            // bits.
            u32 c = v < 1 ? 1u : 1u << MathHighBitPos(2 * MathFloorToUnsigned(v < 4.0e6f ? v : 4.0e6f) + 1);
            if (c >= size) c = size;
            if (c < size) {
                // Distance asks for boxes finer than this one. Starting from the first box of size
                // c in it, the parent is taken instead as long as the four children's errors are
                // not above the parent's and at most TRN_LOD_MERGE_LIMIT below it, so level ground
                // stays coarse.
                u32 p = i;
                while (s_tables.boxes[p].size > c) p = 4 * p + 1;
                while (c < size) {
                    const u32 parent = s_tables.boxes[p].parent;
                    bool merge = true;
                    for (u32 k = 0; k < 4; ++k) {
                        const s32 drop = error(parent) - error(p + k);
                        if (drop < 0 || drop > (s32)TRN_LOD_MERGE_LIMIT) merge = false;
                    }
                    if (!merge) break;
                    p = parent;
                    c *= 2;
                }
            }
            if (c == size && error(i) > (s32)TRN_LOD_ERROR_LIMIT) c = size / 2;
            if (c < size) {
                if (!TrnBoxMapIsSplit(*newBoxes, i)) {
                    TrnBoxMapSplit(newBoxes, i);
                    if (!TrnBoxMapIsSplit(*oldBoxes, i)) changedEdges |= info.borderMask;
                }
                // Children of a size 2 box are single cells and need no visit. The reverse push
                // keeps the splits in slot order, on which the hash depends.
                if (size > 2)
                    for (s32 k = 4; k >= 1; --k) stack[top++] = (u16)(4 * i + (u32)k);
            } else if (TrnBoxMapIsSplit(*oldBoxes, i)) {
                changedEdges |= info.borderMask;
            }
        }
        changed = newBoxes->leafCount != oldBoxes->leafCount || newBoxes->hash != oldBoxes->hash;
    }
    // A stitch request still queued toward an unbuilt neighbour is dropped: the triangulation below makes
    // its splits again.
    chunk->m_splitsToBeSent = 0;
    if (chunk->FlagTest(CHUNK_FLAG_RETRIANGULATE)) {
        chunk->flags &= ~CHUNK_FLAG_RETRIANGULATE;
        changed = true;
    }
    // A chunk not triangulated so far affects its neighbours on all four sides, whatever the
    // comparison says.
    if (chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED)) changedEdges = 15;
    if (changed) {
        // Readers stay on the old map and its leaf chain until TrnChunkTriangulate has finished
        // the new one.
        lod->currentBoxes = oldBoxes;
        MarkTriangulate(terrain, chunk);
    } else {
        // CopyMap took the chain away; with no triangulation coming to rebuild it, it has to be
        // given back.
        TrnChainMove(&newBoxes->chain, &oldBoxes->chain);
    }
    for (u32 d = 0; d < DIRECTIONS; ++d) {
        if (!(changedEdges & (1u << d))) continue;
        TrnChunk *neighbour = chunk->neighbours[d];
        if (neighbour && ChunkIsBuilt(neighbour) && neighbour->lod) MarkTriangulate(terrain, neighbour);
    }
}

// ---- triangulation and stitching
// ----------------------------------------------------------------------------------

void TrnChunkTriangulate(TrnTerrain *terrain, TrnChunk *chunk) {
    ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION),
              "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    TrnChunkLod *lod = TrnLodGet(terrain, chunk);
    TrnBoxMap *map = &lod->newBoxes;
    // The leaf list is kept in the chain because TrnChunkModel and TrnLodLeaves read it later,
    // when s_indices has been reused.
    ListLeaves(*map, &s_indices);
    TrnChainSet(&map->chain, s_indices.Count(), s_indices.Ptr());
    TrnSplitNode *previous[DIRECTIONS];
    for (u32 d = 0; d < DIRECTIONS; ++d) {
        previous[d] = lod->splits[d];
        lod->splits[d] = nullptr;
        if (TrnChunk *neighbour = NeighbourChunk(terrain, chunk, d))
            neighbour->incomingMask &= (u8) ~(1u << OPPOSITE[d]);
    }
    if (!chunk->FlagTest(CHUNK_FLAG_FULL_MESH)) {
        s_work.Truncate(0);
        const u32 count = map->chain.count;
        // ForceSplit skips leaves that lack their root triangles, so the leaves are all done
        // before the work list runs.
        for (u32 i = 0; i < count; ++i) TriangulateLeaf(terrain, chunk, TrnChainGet(&map->chain, i));
        RunWorkList(terrain, chunk);
    }
    for (u32 d = 0; d < DIRECTIONS; ++d) {
        TrnChunk *neighbour = NeighbourChunk(terrain, chunk, d);
        if (neighbour && ChunkIsBuilt(neighbour) && neighbour->lod &&
            !neighbour->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            u32 before = 0, after = 0;
            bool missing = false;
            // With boxes 5 and 9 recorded before and 5 alone now, 9 is missing and the neighbour
            // is marked.
            for (TrnSplitNode *n = previous[d]; n; n = n->next) {
                ++before;
                bool present = false;
                for (TrnSplitNode *m = lod->splits[d]; m && !present; m = m->next) present = m->box == n->box;
                missing |= !present;
            }
            for (TrnSplitNode *m = lod->splits[d]; m; m = m->next) ++after;
            // Splits already forced into the neighbour cannot be withdrawn but by triangulating it again.
            if (after < before || missing) MarkTriangulate(terrain, neighbour);
        }
        NodeFreeList(previous[d]);
    }
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_UNTRIANGULATED);
    lod->currentBoxes = map;
    TrnChainClear(&lod->oldBoxes.chain);
}

void TrnChunkSendSplits(TrnTerrain *terrain, TrnChunk *chunk, TrnChunk *neighbour, u32 direction) {
    ASSERTMSG(direction < DIRECTIONS, "direction < DIRECTIONS");
    chunk->m_splitsToBeSent &= (u8) ~(1u << direction);
    if (!chunk->lod || !neighbour->lod) return;
    s_work.Truncate(0);
    // The recorded boxes already carry the neighbour's numbering, since BuildBoxes wraps the
    // neighbour links; the facing edge is the one on the common border.
    for (TrnSplitNode *n = chunk->lod->splits[direction]; n; n = n->next)
        ForceSplit(terrain, neighbour, n->box, FACING_EDGE[direction]);
    RunWorkList(terrain, neighbour);
}

// ---- modeling
// -----------------------------------------------------------------------------------------------------

void TrnLodBoxTriangles(const TrnBoxMap &map, u32 box, TArray<u16> *indices) {
    const TrnLodBoxInfo &info = s_tables.boxes[box];
    const u32 shift = CHUNK_SIZE_LOG2 - info.log2Size;
    const u32 finest = 2u * info.size * info.size - 2;
    u32 stack[64];
    u32 top = 0;
    stack[top++] = 1;
    stack[top++] = 0;
    while (top) {
        const u32 t = stack[--top];
        if (t < finest && TriSplit(map, box, t)) {
            stack[top++] = 2 * t + 3;
            stack[top++] = 2 * t + 2;
            continue;
        }
        const TrnLodTriangle &tri = s_tables.triangles[t];
        // The shift scales the reference corner to the box: for a box of 8 cells at x = 16, ax =
        // 32 gives 16 + 8 = 24.
        indices->Add(TrnLodVertexNumber(info.x + (tri.ax >> shift), info.y + (tri.ay >> shift)));
        indices->Add(TrnLodVertexNumber(info.x + (tri.bx >> shift), info.y + (tri.by >> shift)));
        indices->Add(TrnLodVertexNumber(info.x + (tri.cx >> shift), info.y + (tri.cy >> shift)));
    }
}

void TrnLodLeaves(const TrnChunk *chunk, TArray<u16> *leaves) {
    leaves->Truncate(0);
    if (!chunk->lod) return;
    const TrnBoxMap &map = *chunk->lod->currentBoxes;
    leaves->SetCount(map.chain.count);
    TrnChainRead(&map.chain, leaves->Ptr());
}

void TrnChunkModel(TrnTerrain *terrain, TrnChunk *chunk) {
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
    if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL)) {
        // High detail ignores the boxes and has four corners for each of its 1024 quads.
        chunk->indexCount = 4096;
        return;
    }
    TrnChunkLod *lod = TrnLodGet(terrain, chunk);
    const TrnBoxMap &map = lod->newBoxes;
    // The leaves go into a local array because s_indices is about to be filled with vertex
    // numbers.
    TArray<u16> leaves(64);
    leaves.SetCount(map.chain.count);
    TrnChainRead(&map.chain, leaves.Ptr());
    s_indices.Truncate(0);
    for (u32 i = 0; i < leaves.Count(); ++i) TrnLodBoxTriangles(map, leaves[i], &s_indices);
    // One more than the highest vertex number in use. A chunk drawn as two triangles on corners 0
    // to 3 has 6 indices and a range of 4.
    u32 range = 0;
    for (u32 i = 0; i < s_indices.Count(); ++i)
        if (s_indices[i] + 1u > range) range = s_indices[i] + 1u;
    // A list made since the last install is replaced, not leaked.
    if (chunk->pendingIndices) FREE(chunk->pendingIndices);
    chunk->pendingIndices = (u16 *)ALLOC(s_indices.Count() ? s_indices.Bytes() : 2);
    memcpy(chunk->pendingIndices, s_indices.Ptr(), s_indices.Bytes());
    chunk->indexCount = s_indices.Count();
    chunk->indexRange = range ? range : 1;
}

// ---- work stacks
// --------------------------------------------------------------------------------------------------

TArray<u32> *TrnLodTakeStack(u32 index) {
    // A stack has one holder at a time and is handed out empty. The holder must return it through
    // TrnLodGiveStack before the next take, or the assert fires.
    ASSERTMSG(index < 2 && !s_stack[index], "!s_stack[index]");
    s_stack[index] = &s_stackStore[index];
    s_stack[index]->Truncate(0);
    return s_stack[index];
}

void TrnLodGiveStack(u32 index) {
    ASSERTMSG(index < 2 && s_stack[index], "s_stack[index]");
    s_stack[index] = nullptr;
}
