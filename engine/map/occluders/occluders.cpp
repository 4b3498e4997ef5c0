// The occluder set: its planes and the two-centre ball tree over their centres that the per-frame gather
// walks.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/map/occluders/occludersapi.h"

#include <cstring>

namespace {

// Keeps a set of planes and finds those whose centres lie near a point. The set owns the planes
// through its array, while the tree nodes only point at them. Adding a plane just marks the tree
// dirty; the next gather rebuilds it by inserting the planes in array order, then queries it and
// copies out the corners of the planes found.
f32 DistanceSquared(const GrVec3 &a, const GrVec3 &b) {
    const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

f32 Sqrt(f32 value) {
    MathSqrt(&value);
    return value;
}

// Frees the nodes below this one but not the node itself, because the root is embedded in the set.
// The child pointers are left dangling, so the caller must clear or discard the node.
void FreeChildren(OccluderTreeNode *node) {
    for (OccluderTreeNode *child : node->children) {
        if (!child) continue;
        FreeChildren(child);
        FREE(child);
    }
}

// The first two planes to reach a node become its centres; later ones go down to the nearer
// centre, a tie going to the second. With centres at x = 0 and x = 100, a plane at x = 30 goes
// below the first and raises radius[0] to at least 30.
void Insert(OccluderTreeNode *node, OccluderPlane *plane) {
    for (;;) {
        if (!node->m_planes[0]) {
            node->m_planes[0] = plane;
            return;
        }
        if (!node->m_planes[1]) {
            node->m_planes[1] = plane;
            return;
        }
        const f32 d0 = DistanceSquared(plane->centre, node->m_planes[0]->centre);
        const f32 d1 = DistanceSquared(plane->centre, node->m_planes[1]->centre);
        const u32 k = d1 <= d0 ? 1 : 0;
        const f32 dk = k ? d1 : d0;
        // Zeroed memory is a valid empty node: no planes, no children, radii 0.
        if (!node->children[k]) node->children[k] = (OccluderTreeNode *)ALLOCZERO(sizeof(OccluderTreeNode));
        if (node->radius[k] * node->radius[k] < dk) node->radius[k] = Sqrt(dk);
        node = node->children[k];
    }
}

void Rebuild(OccluderSet *set) {
    set->dirty = 0;
    FreeChildren(&set->root);
    memset(&set->root, 0, sizeof set->root);
    for (u32 i = 0; i < set->planes.Count(); ++i) Insert(&set->root, set->planes[i]);
}

void Query(const OccluderTreeNode *node, const GrVec3 &q, f32 range, TArray<OccluderPlane *> *out) {
    for (u32 k = 0; k < 2; ++k) {
        OccluderPlane *plane = node->m_planes[k];
        if (!plane) continue;
        const f32 d2 = DistanceSquared(q, plane->centre);
        if (d2 <= range * range) out->Add(plane);
        // Every centre below k lies within radius[k] of this one, so a subtree further off than
        // radius plus range can hold no match. With range 20000 and radius 500, a centre at 20400
        // is not taken itself but its subtree is searched; at 20600 both are skipped.
        if (node->children[k] && Sqrt(d2) <= node->radius[k] + range) Query(node->children[k], q, range, out);
    }
}

} // namespace

OccluderSet *OccludersCreateDefault() {
    return NEW(OccluderSet);
}

void OccludersDestroy(OccluderSet *set) {
    if (!set) return;
    for (u32 i = 0; i < set->planes.Count(); ++i) delete set->planes[i];
    FreeChildren(&set->root);
    delete set;
}

void OccludersAddPlane(OccluderSet *set, u32 value, u32 vertexCount, const GrVec3 *vertices) {
    ASSERTMSG(set, "set");
    // The mean below divides by the count.
    ASSERTMSG(vertexCount, "vertexCount");
    OccluderPlane *plane = NEW(OccluderPlane);
    set->planes.Add(plane);
    GrVec3 sum = {0, 0, 0};
    for (u32 i = 0; i < vertexCount; ++i) {
        plane->vertices.Add(vertices[i]);
        sum.x += vertices[i].x;
        sum.y += vertices[i].y;
        sum.z += vertices[i].z;
    }
    plane->centre = {sum.x / (f32)vertexCount, sum.y / (f32)vertexCount, sum.z / (f32)vertexCount};
    plane->value = value;
    set->dirty = 1;
}

u32 OccludersGatherVertices(OccluderSet *set, const MathVec3 &point, TArray<GrVec3> *vertices) {
    ASSERTMSG(set, "set");
    ASSERTMSG(vertices, "vertices");
    if (set->dirty) Rebuild(set);
    TArray<OccluderPlane *> list(64);
    Query(&set->root, {point.x, point.y, point.z}, OCCLUDERS_RANGE, &list);
    for (u32 i = 0; i < list.Count(); ++i) {
        const OccluderPlane *plane = list[i];
        for (u32 v = 0; v < plane->vertices.Count(); ++v) vertices->Add(plane->vertices[v]);
    }
    // Counts planes, not corners; the corners are appended after whatever the caller's array
    // already held.
    return list.Count();
}

void OccludersAddDebugModels(OccluderSet *, TArray<HGrModel> *) {}

void OccludersShowPlanes(OccluderSet *) {
    LogPrintf(0, u"Occlusion plane rendering is only enabled for Dev. build versions.");
}
