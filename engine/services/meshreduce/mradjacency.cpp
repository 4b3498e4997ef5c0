/*
 * Welds nearby vertices into groups, then finds the triangle across each edge by looking up the
 * same edge walked the other way. Welding runs first because the welded edge keys are built from
 * its group numbers. One pass over the triangles then records their directed edges in two hash
 * tables, and a second pass queries them, since a neighbour may come later in the index list. The
 * tables link records held in fixed arrays sized up front, and these records are unlinked before
 * the functions return.
 */
#include "base/core/assert.h"
#include "base/rtl/hash.h"
#include "engine/services/meshreduce/meshreduce.h"

#include <cstddef>
#include <cstring>
#include <memory>

namespace {

// A weld group while welding: its cell key, the position of its first vertex and its member list (a list
// through the members' entries, newest first).
struct WeldNode {
    u32 key;
    THashLink link;
    f32 position[3];
    u32 firstMember; // vertex index + 1 of the newest member, 0 for none
    u32 memberCount;
};

// A directed edge and the triangle that first used it: keyed by (from, to) vertex indices, or by the weld
// groups of its ends (the two words of a u64).
struct ExactEdge {
    u32 key;
    THashLink link;
    i32 triangle;
};
struct WeldedEdge {
    u64 key;
    THashLink link;
    i32 triangle;
};

// Both indices must fit in 16 bits. Direction matters: 3 to 5 gives 0x00030005, 5 to 3 gives
// 0x00050003.
u32 ExactKey(u32 from, u32 to) {
    return from << 16 | to;
}
u64 WeldedKey(u32 from, u32 to) {
    return (u64)from | (u64)to << 32;
}

} // namespace

u32 MeshReduceTableSlots(u32 count) {
    // Doubling stops at 0x80000000, because one more step would overflow to 0 and the loop would
    // never end.
    u32 slots = HASH_MAX_SLOTS;
    while (slots < count && slots < 0x80000000u) slots *= 2;
    return slots;
}

void MeshReduceWeld(u32 vertexSize, u32 vertexCount, const void *vertices, f32 tolerance,
                    TArray<u32> *weldMap, TArray<u32> *groupStart, TArray<u16> *groupOrder) {
    // Positions within the tolerance have coordinate sums at most about 1.73 tolerances apart, far
    // less than a cell, so a match can only lie in the same or an adjacent cell.
    const f32 cellSize = 10 * tolerance;
    const f32 toleranceSq = tolerance * tolerance;
    // One node at most per vertex: the array never moves, so the table's links stay valid.
    std::unique_ptr<WeldNode[]> nodes(new WeldNode[vertexCount]);
    std::unique_ptr<u32[]> nextMember(new u32[vertexCount]);
    u32 nodeCount = 0;
    THashDeclare<WeldNode, HashKeyU32, offsetof(WeldNode, link)> table;
    table.m_maxSlotCount = MeshReduceTableSlots(vertexCount);
    weldMap->SetCount(vertexCount);
    const u8 *v = (const u8 *)vertices;
    for (u32 i = 0; i < vertexCount; ++i, v += vertexSize) {
        f32 p[3];
        memcpy(p, v, sizeof(p));
        const u32 key = (u32)(i32)((p[0] + p[1] + p[2]) / cellSize);
        WeldNode *found = nullptr;
        // The test is != because keys wrap: for key 0 the cells are 0xFFFFFFFF, 0 and 1.
        for (u32 cell = key - 1; !found && cell != key + 2; ++cell) {
            for (WeldNode *n = table.Find(cell); n; n = table.FindHashNext(n, HashU32(cell))) {
                // The chain is followed by hash alone, so nodes of other cells can turn up in it.
                if (n->key != cell) continue;
                const f32 dx = n->position[0] - p[0], dy = n->position[1] - p[1], dz = n->position[2] - p[2];
                // Distance is measured to the group's first vertex, so groups depend on vertex
                // order and do not creep. With tolerance 0.1 and points at x = 0, 0.08 and 0.16,
                // the second joins the first, but the third starts its own group.
                if (dx * dx + dy * dy + dz * dz <= toleranceSq) {
                    found = n;
                    break;
                }
            }
        }
        if (!found) {
            found = &nodes[nodeCount++];
            found->key = key;
            memcpy(found->position, p, sizeof(p));
            found->firstMember = 0;
            found->memberCount = 0;
            table.Add(found, HashU32(key));
        }
        // Pushes the vertex at the head of the list; storing index + 1 leaves 0 free to mark the
        // end.
        nextMember[i] = found->firstMember;
        found->firstMember = i + 1;
        ++found->memberCount;
        (*weldMap)[i] = (u32)(found - nodes.get());
    }
    // The extra last entry holds the total, so the last group's end is read like the others.
    groupStart->SetCount(nodeCount + 1);
    groupOrder->SetCount(0);
    groupOrder->Reserve(vertexCount);
    for (u32 g = 0; g < nodeCount; ++g) {
        (*groupStart)[g] = groupOrder->Count();
        for (u32 m = nodes[g].firstMember; m; m = nextMember[m - 1]) groupOrder->Add((u16)(m - 1));
    }
    (*groupStart)[nodeCount] = groupOrder->Count();
    for (u32 g = 0; g < nodeCount; ++g) table.Unlink(&nodes[g]);
}

u32 MeshReduceBuildAdjacency(u32 vertexSize, u32 vertexCount, const void *vertices, u32 indexCount,
                             const u16 *indices, f32 tolerance, MeshReduceAdjacency *result) {
    ASSERTMSG(vertexSize >= 12, "vertexSize >= sizeof(Coord3f)");
    ASSERT(indexCount % 3 == 0);
    ASSERT(vertexCount && vertices);
    ASSERT(indexCount && indices);
    ASSERT(result);
    for (u32 i = 0; i < indexCount; ++i) ASSERT(indices[i] < vertexCount);
    result->exact.SetCount(indexCount);
    result->welded.SetCount(indexCount);

    TArray<u32> weldMap, groupStart;
    TArray<u16> groupOrder;
    MeshReduceWeld(vertexSize, vertexCount, vertices, tolerance, &weldMap, &groupStart, &groupOrder);

    // Each corner starts one directed edge, so indexCount records are enough even when no edge
    // repeats.
    std::unique_ptr<ExactEdge[]> exactEdges(new ExactEdge[indexCount]);
    std::unique_ptr<WeldedEdge[]> weldedEdges(new WeldedEdge[indexCount]);
    u32 exactCount = 0, weldedCount = 0;
    THashDeclare<ExactEdge, HashKeyU32, offsetof(ExactEdge, link)> exactTable;
    THashDeclare<WeldedEdge, HashKeyU64, offsetof(WeldedEdge, link)> weldedTable;
    exactTable.m_maxSlotCount = weldedTable.m_maxSlotCount = MeshReduceTableSlots(indexCount);
    u32 nonManifold = 0;
    const u32 triangles = indexCount / 3;
    for (u32 t = 0; t < triangles; ++t) {
        for (u32 k = 0; k < 3; ++k) {
            const u32 from = indices[3 * t + k], to = indices[3 * t + (k + 1) % 3];
            const u64 welded = WeldedKey(weldMap[from], weldMap[to]);
            // The first triangle to use a directed edge keeps it; a repeat only sets the return
            // value. Repeated exact edges are skipped below without being reported.
            if (weldedTable.Find(welded)) {
                nonManifold = 1;
            } else {
                WeldedEdge *e = &weldedEdges[weldedCount++];
                e->key = welded;
                e->triangle = (i32)t;
                weldedTable.Add(e, HashU64(welded));
            }
            const u32 exact = ExactKey(from, to);
            if (!exactTable.Find(exact)) {
                ExactEdge *e = &exactEdges[exactCount++];
                e->key = exact;
                e->triangle = (i32)t;
                exactTable.Add(e, HashU32(exact));
            }
        }
    }
    for (u32 t = 0; t < triangles; ++t) {
        for (u32 k = 0; k < 3; ++k) {
            const u32 from = indices[3 * t + k], to = indices[3 * t + (k + 1) % 3];
            // Neighbours wound the same way walk their common edge in opposite directions, hence
            // the swapped ends. For triangles (0,1,2) and (2,1,3), edge 1 to 2 of triangle 0 finds
            // 2 to 1, recorded by triangle 1.
            const WeldedEdge *w = weldedTable.Find(WeldedKey(weldMap[to], weldMap[from]));
            result->welded[3 * t + k] = w ? w->triangle : -1;
            const ExactEdge *e = exactTable.Find(ExactKey(to, from));
            result->exact[3 * t + k] = e ? e->triangle : -1;
        }
    }
    result->weldGroups.SetCount(0);
    for (u32 g = 0; g + 1 < groupStart.Count(); ++g) {
        const u32 count = groupStart[g + 1] - groupStart[g];
        // Single vertices have no copies to list. A group of vertices 3 and 5 is written as 2, 5,
        // 3.
        if (count < 2) continue;
        result->weldGroups.Add((u16)count);
        for (u32 i = groupStart[g]; i < groupStart[g + 1]; ++i) result->weldGroups.Add(groupOrder[i]);
    }
    // Only the records handed out were added to the tables; the rest of each array has no links to
    // undo.
    for (u32 i = 0; i < exactCount; ++i) exactTable.Unlink(&exactEdges[i]);
    for (u32 i = 0; i < weldedCount; ++i) weldedTable.Unlink(&weldedEdges[i]);
    return nonManifold;
}
