// Dynamic geometry: geometry whose vertices and indices its owner produces again and again and the back
// end asks for at every draw, through services slots 10 to 13. Dynasets are the simplest kind: a vertex
// array and a 16-bit index list their owner rewrites through lock and unlock calls. Cloth, particle
// clouds, lightning and streaks are other kinds built on the same base.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

class CIGrView;

HANDLE_DECLARE(HGrDynaset);

// A dynaset's box beyond this on any axis gives it the empty bound.
constexpr f32 GR_DYNASET_MAX_COORD = 1000000.0f;

class CIGrDynGeometry : public CIGrIdObject {
public:
    // One group using transform index transformIndex.
    explicit CIGrDynGeometry(u32 transformIndex);
    // As geosets: group count 0 is 1; counts given must not be 0, else 1 each; max(transformIndexCount,
    // groupCount) transform indices, copied or zero.
    CIGrDynGeometry(u32 groupCount, const u32 *groupTransformCounts, u32 transformIndexCount,
                    const u32 *transformIndices);
    ~CIGrDynGeometry() override;

    virtual u32 GetDebugTag() const { return 0; }
    virtual u32 GetFvf() const = 0;
    // Writes the vertices and indices for one draw; *pretransformed tells whether the vertices are in their
    // final space (1) or still need the draw's group transforms (0).
    virtual void OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                                const GrMatrix *transforms, const CIGrView *view, u32 *pretransformed,
                                u32 drawParam) = 0;
    virtual u32 GetIndexCount() const { return 0; }
    virtual u32 GetVertexCount() const = 0;

    GrBound m_bound{};
    TArray<u32> m_groupTransformCount{8};
    TArray<u32> m_transformIndex{8};
    u32 m_transformCount = 1; // 1 + the largest transform index
    u32 m_groupCount = 1;
};

class CIGrDynaset : public CIGrDynGeometry {
public:
    CIGrDynaset(u32 vertexFvf, u32 transformIndex);

    u32 GetFvf() const override { return m_vertexFvf; }
    void OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                        const GrMatrix *transforms, const CIGrView *view, u32 *pretransformed,
                        u32 drawParam) override;
    u32 GetIndexCount() const override { return m_index.Count(); }
    u32 GetVertexCount() const override { return m_vertexCount; }

    bool m_indicesLocked = false;
    bool m_verticesLocked = false;
    TArray<u16> m_index{128};
    TArray<u8> m_vertex{256};
    u32 m_vertexCount = 0; // set by the last vertex lock
    u32 m_vertexFvf;
    u32 m_stride;
};

// Internal queries of models.
void IGrDynGetGroupTransforms(const CIGrDynGeometry *geometry, const u32 **groupTransformCounts,
                              const u32 **transformIndices);
// The geometry's single bound, once per group.
void IGrDynGetGroupBounds(const CIGrDynGeometry *geometry, GrBound *bounds);
// Sets the bound from the box, or empties it when the box reaches beyond GR_DYNASET_MAX_COORD.
void IGrDynSetBoxBound(CIGrDynGeometry *geometry, const GrVec3 &boxMin, const GrVec3 &boxMax);

// Services slots 10 to 13.
u32 IGrDynGetFvf(u32 dynId);
u32 IGrDynGetIndexCount(u32 dynId);
u32 IGrDynGetVertexCount(u32 dynId);
void IGrDynOutputVertices(u32 vertexCount, void *vertices, u32 fvf, u32 indexCount, u16 *indices, u32 dynId,
                          u32 viewId, const GrMatrix *transforms, u32 *pretransformed, u32 drawParam);

HGrDynaset GrDynasetCreate(u32 vertexFvf, u32 transformIndex);
// Room for vertexCount vertices, written until the unlock.
void *GrDynasetLockVertices(HGrDynaset dynaset, u32 vertexCount);
// Sets the bound from the box, or empties it when the box reaches beyond GR_DYNASET_MAX_COORD.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVec3 &boxMin, const GrVec3 &boxMax);
u16 *GrDynasetLockIndices(HGrDynaset dynaset, u32 indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
// count > 0 replaces the index list by a copy; 0 frees it.
void GrDynasetSetIndices(HGrDynaset dynaset, u32 count, const u16 *indices);
