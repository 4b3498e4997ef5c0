/*
 * Stores CPU-written geometry and hands it to the back end by id when a draw needs it. The owner
 * works through handles: it locks, writes and unlocks vertices and indices, and the unlock of the
 * vertices also sets the bound. The back end works through ids: it asks for format and counts
 * first, then passes buffers of that size to be filled. Both paths meet in the same object, so a
 * rewrite between the count queries and the output call would break the agreement that the output
 * asserts.
 */
#include "engine/gr/grdyn.h"

#include "base/core/assert.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"

#include <cstring>

namespace {

// Casts no further than the base class, so the id functions below reach every kind of dynamic
// geometry through its virtual methods.
CIGrDynGeometry *DerefDyn(u32 id) {
    return (CIGrDynGeometry *)GrIdDeref(DDI_ID_DYNAMIC, id);
}

CIGrDynaset *DynasetOf(HGrDynaset dynaset) {
    // Geosets share the key: the id type is checked before the object is taken as a dynaset.
    auto *ptr = (CIGrIdObject *)HandleGetObject(dynaset, GR_GEOMETRY_ACCESS_KEY);
    GrIdCheckType(ptr, DDI_ID_DYNAMIC);
    return (CIGrDynaset *)ptr;
}

} // namespace

// The transform count follows the index, not the number of entries: index 3 stores one entry but
// gives a count of 4.
CIGrDynGeometry::CIGrDynGeometry(u32 transformIndex) : CIGrIdObject(DDI_ID_DYNAMIC) {
    m_groupTransformCount.Add(1);
    m_transformIndex.Add(transformIndex);
    m_transformCount = transformIndex + 1;
}

CIGrDynGeometry::CIGrDynGeometry(u32 groupCount, const u32 *groupTransformCounts, u32 transformIndexCount,
                                 const u32 *transformIndices)
    : CIGrIdObject(DDI_ID_DYNAMIC) {
    m_groupCount = groupCount ? groupCount : 1;
    m_groupTransformCount.SetCount(m_groupCount);
    for (u32 group = 0; group < m_groupCount; ++group) {
        m_groupTransformCount[group] = groupTransformCounts ? groupTransformCounts[group] : 1;
        ASSERT(m_groupTransformCount[group]);
    }
    // Leaves at least one transform index per group. Three groups with the two indices {4, 1}
    // store {4, 1, 0}, and the transform count becomes 5.
    const u32 entries = transformIndexCount > m_groupCount ? transformIndexCount : m_groupCount;
    m_transformIndex.SetCount(entries);
    u32 largest = 0;
    for (u32 i = 0; i < entries; ++i) {
        m_transformIndex[i] = transformIndices && i < transformIndexCount ? transformIndices[i] : 0;
        if (m_transformIndex[i] > largest) largest = m_transformIndex[i];
    }
    m_transformCount = largest + 1;
}

CIGrDynGeometry::~CIGrDynGeometry() = default;

void IGrDynGetGroupTransforms(const CIGrDynGeometry *geometry, const u32 **groupTransformCounts,
                              const u32 **transformIndices) {
    *groupTransformCounts = geometry->m_groupTransformCount.Ptr();
    *transformIndices = geometry->m_transformIndex.Ptr();
}

// The caller's array needs room for m_groupCount bounds.
void IGrDynGetGroupBounds(const CIGrDynGeometry *geometry, GrBound *bounds) {
    for (u32 group = 0; group < geometry->m_groupCount; ++group) bounds[group] = geometry->m_bound;
}

void IGrDynSetBoxBound(CIGrDynGeometry *geometry, const GrVec3 &boxMin, const GrVec3 &boxMax) {
    // Each corner is tested on its outer side only, which relies on boxMin not exceeding boxMax. A
    // coordinate of exactly 1000000 still keeps its bound.
    const bool beyond = boxMin.x < -GR_DYNASET_MAX_COORD || boxMin.y < -GR_DYNASET_MAX_COORD ||
                        boxMin.z < -GR_DYNASET_MAX_COORD || boxMax.x > GR_DYNASET_MAX_COORD ||
                        boxMax.y > GR_DYNASET_MAX_COORD || boxMax.z > GR_DYNASET_MAX_COORD;
    geometry->m_bound = beyond ? GrBound{} : GrBoundFromBox(boxMin, boxMax);
}

u32 IGrDynGetFvf(u32 dynId) {
    return DerefDyn(dynId)->GetFvf();
}

u32 IGrDynGetIndexCount(u32 dynId) {
    return DerefDyn(dynId)->GetIndexCount();
}

u32 IGrDynGetVertexCount(u32 dynId) {
    return DerefDyn(dynId)->GetVertexCount();
}

void IGrDynOutputVertices(u32 vertexCount, void *vertices, u32 fvf, u32 indexCount, u16 *indices, u32 dynId,
                          u32 viewId, const GrMatrix *transforms, u32 *pretransformed, u32 drawParam) {
    CIGrDynGeometry *geometry = DerefDyn(dynId);
    const auto *view = (const CIGrView *)GrIdDeref(DDI_ID_VIEW, viewId);
    geometry->OutputVertices(vertexCount, vertices, fvf, indexCount, indices, transforms, view,
                             pretransformed, drawParam);
}

CIGrDynaset::CIGrDynaset(u32 vertexFvf, u32 transformIndex)
    : CIGrDynGeometry(transformIndex), m_vertexFvf(vertexFvf), m_stride(GrFvfGetCountedSize(vertexFvf)) {}

// Copies the stored arrays unchanged and ignores transforms and view, hence the 0 in
// *pretransformed: the group transforms are still to be applied.
void CIGrDynaset::OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                                 const GrMatrix *, const CIGrView *, u32 *pretransformed, u32) {
    // The back end asks with what slots 10 to 12 told it; anything else is its fault.
    ASSERT(vertexFvf == m_vertexFvf);
    ASSERT(indexCount == m_index.Count());
    ASSERT(vertexCount == m_vertexCount);
    // An empty array may have no storage, and memcpy must not get a null pointer even for zero
    // bytes.
    if (vertexCount) memcpy(vertices, m_vertex.Ptr(), (size_t)vertexCount * m_stride);
    if (indexCount) memcpy(indices, m_index.Ptr(), (size_t)indexCount * sizeof(u16));
    *pretransformed = 0;
}

// A new dynaset has no vertices, no indices and an empty bound until its owner fills it. Its
// vertex format, and the stride derived from it, are set here once.
HGrDynaset GrDynasetCreate(u32 vertexFvf, u32 transformIndex) {
    auto *ptr = NEW(CIGrDynaset)(vertexFvf, transformIndex);
    ASSERT(PropIsInteractive());
    return (HGrDynaset)HandleCreate(ptr, "HGrDynaset", GR_GEOMETRY_ACCESS_KEY, nullptr, nullptr);
}

// The vertex count changes here, at the lock, while the bound keeps its old value until the
// unlock. The pointer leads into the dynaset's own array, so a later lock that grows it can leave
// the pointer stale.
void *GrDynasetLockVertices(HGrDynaset dynaset, u32 vertexCount) {
    CIGrDynaset *ptr = DynasetOf(dynaset);
    ASSERTMSG(!ptr->m_verticesLocked, "!m_verticesLocked");
    ptr->m_verticesLocked = true;
    ptr->m_vertexCount = vertexCount;
    ptr->m_vertex.SetCount(vertexCount * ptr->m_stride); // a larger capacity stays
    return ptr->m_vertex.Ptr();
}

// The box is taken as given and not computed from the vertices, so the caller must pass one that
// encloses everything it wrote.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVec3 &boxMin, const GrVec3 &boxMax) {
    CIGrDynaset *ptr = DynasetOf(dynaset);
    ASSERTMSG(ptr->m_verticesLocked, "m_verticesLocked");
    ptr->m_verticesLocked = false;
    IGrDynSetBoxBound(ptr, boxMin, boxMax);
}

// Independent of the vertex lock: either list can be rewritten alone, and the other keeps its
// contents.
u16 *GrDynasetLockIndices(HGrDynaset dynaset, u32 indexCount) {
    CIGrDynaset *ptr = DynasetOf(dynaset);
    ASSERTMSG(!ptr->m_indicesLocked, "!m_indicesLocked");
    ptr->m_indicesLocked = true;
    ptr->m_index.SetCount(indexCount);
    return ptr->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CIGrDynaset *ptr = DynasetOf(dynaset);
    ASSERTMSG(ptr->m_indicesLocked, "m_indicesLocked");
    ptr->m_indicesLocked = false;
}

// Needs no lock and leaves the lock flag as it is. With a count of 0 it returns before reading
// indices, which may then be null.
void GrDynasetSetIndices(HGrDynaset dynaset, u32 count, const u16 *indices) {
    CIGrDynaset *ptr = DynasetOf(dynaset);
    if (!count) {
        ptr->m_index.Clear();
        return;
    }
    ptr->m_index.SetCount(count);
    memcpy(ptr->m_index.Ptr(), indices, (size_t)count * sizeof(u16));
}
