// Geosets: immutable indexed triangle geometry. A vertex array in one GR vertex format, 16-bit indices
// taken three at a time, and optional vertex groups for skinned geometry, each with the transform indices
// it uses. Handles share reference-counted data; the back end reads it through services slots 16 and 17.
// Geosets also answer nearest-hit queries along a ray, a widening cone or a cylinder.
//
// Geometry comes from model files, so creation checks it before use: an index at or beyond the vertex
// count, a group index at or beyond the group count, a group transform count of 0 or above
// GR_GEOSET_MAX_GROUP_TRANSFORMS, more than GR_GEOSET_MAX_VERTICES vertices or a non-finite position is
// logged and gives no geoset (null). Callers skip such geometry.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

HANDLE_DECLARE(HGrGeoset);

// Creation flags: the block is adopted (a heap block, freed with the geoset) instead of copied.
constexpr u32 GR_GEOSET_ADOPT_INDICES = 0x1;
constexpr u32 GR_GEOSET_ADOPT_VERTICES = 0x2;

// Indices are 16-bit.
constexpr u32 GR_GEOSET_MAX_VERTICES = 65536;
// The transform combiner blends at most four transforms per vertex.
constexpr u32 GR_GEOSET_MAX_GROUP_TRANSFORMS = 4;

// The data handles share; never changed once a handle refers to it.
class CIGrGeosetData : public CRefObject {
public:
    TArray<u16> m_index{128};
    u32 m_groupCount = 1;
    u32 m_activeVertexCount = 0; // vertices the queries use and the back end is given
    TArray<u8> m_vertex{256};
    TArray<u32> m_groupVertexCount{8};
    TArray<u32> m_groupTransformCount{8};
    TArray<u32> m_transformIndex{8};
    u32 m_vertexFvf = 0;
    u32 m_vertexCount = 0;
    u32 m_stride = 0;
    u32 m_transformCount = 1; // 1 + the largest transform index
};

class CIGrGeoset : public CIGrIdObject {
public:
    explicit CIGrGeoset(CIGrGeosetData *data);
    ~CIGrGeoset() override;
    CIGrGeosetData *m_data;
};

// Public, on the rendering thread.
HGrGeoset GrGeosetCreate(u32 vertexCount, u32 vertexFvf, const void *vertices, u32 indexCount,
                         const u16 *indices, u32 flags);
HGrGeoset GrGeosetCreateGrouped(u32 vertexCount, u32 vertexFvf, const void *vertices, u32 indexCount,
                                const u16 *indices, u32 groupCount, const u32 *groupTransformCounts,
                                u32 transformIndexCount, const u32 *transformIndices, u32 flags);
// A copy of the source's data with another index list; null when an index lies beyond the vertices.
HGrGeoset GrGeosetCreateCopy(HGrGeoset source, u32 indexCount, const u16 *indices, u32 flags);
// Gives the handle new data: the old data with this index list, the active vertex count and the groups
// that start at or before it. Indices must lie below the active count, which must not exceed the vertex
// count; otherwise the handle keeps its data, the call is logged and false returned.
bool GrGeosetReplaceIndices(HGrGeoset geoset, u32 indexCount, const u16 *indices, u32 activeVertexCount,
                            u32 flags);
// Nearest hits under the current world transform: within a cone of radius spread x depth (0: a thin ray),
// or within a cylinder of the radius (0: a thin ray). True when *distance was lowered.
bool GrGeosetIntersectRay(HGrGeoset geoset, const GrVec3 &origin, const GrVec3 &direction, f32 spread,
                          f32 *distance);
bool GrGeosetIntersectCylinder(HGrGeoset geoset, const GrVec3 &origin, const GrVec3 &direction, f32 radius,
                               f32 *distance);
// Appends the three positions (the geoset's own coordinates, in index order) of every triangle the ray
// (radius 0) or cylinder touches.
void GrGeosetCollectHits(HGrGeoset geoset, const GrVec3 &origin, const GrVec3 &direction, f32 radius,
                         TArray<GrVec3> *points);

// Internal.
CIGrGeoset *IGrGeosetGetObject(HGrGeoset geoset);
// An object with one reference and no handle; null when the geometry is refused.
CIGrGeoset *IGrGeosetCreate(u32 vertexCount, u32 vertexFvf, const void *vertices, u32 indexCount,
                            const u16 *indices, u32 flags);
u32 IGrGeosetGetGroupCount(const CIGrGeoset *geoset);
u32 IGrGeosetGetIndexCount(const CIGrGeoset *geoset);
u32 IGrGeosetGetVertexCount(const CIGrGeoset *geoset); // the active count
u32 IGrGeosetGetTransformCount(const CIGrGeoset *geoset);
u32 IGrGeosetGetId(const CIGrGeoset *geoset);
void IGrGeosetGetGroupTransforms(const CIGrGeoset *geoset, const u32 **groupTransformCounts,
                                 const u32 **transformIndices);
// One bound per group, from the group's vertex range.
void IGrGeosetComputeGroupBounds(const CIGrGeoset *geoset, GrBound *bounds);
// The cone query (spread 0: a ray) with one matrix per group instead of the world transform.
bool IGrGeosetIntersect(const CIGrGeoset *geoset, const GrMatrix *groupMatrices, const GrVec3 &origin,
                        const GrVec3 &direction, f32 spread, f32 *distance);
// Merges the geoset into a larger array: its vertices converted at *vertexOffset (transformed when a world
// matrix is given), the texture matrix applied to set 0, its indices plus the offset at *indexOffset.
void IGrGeosetAppendVertices(const CIGrGeoset *geoset, void *dest, u32 destFvf, u16 *indexOutput,
                             u32 *vertexOffset, u32 *indexOffset, const GrMatrix *world,
                             const GrMatrix &texture);
// When the geoset's own format lacks the texture set, writes (u, v), respectively (0, 0), into that set of
// each of its vertices in a merged array.
void IGrGeosetFillTexCoord(const CIGrGeoset *geoset, void *vertices, u32 mergedFvf, u32 stride,
                           const GrVec2 &uv, u32 texCoord);
void IGrGeosetClearTexCoord(const CIGrGeoset *geoset, void *vertices, u32 mergedFvf, u32 stride,
                            u32 texCoord);

// Services slots 16 and 17.
void IGrGeosetGetIndices(u32 geosetId, u32 *indexCount, const u16 **indices, u32 *activeVertexCount);
void IGrGeosetGetVertices(u32 geosetId, u32 *vertexCount, const void **vertices, u32 *fvf);
