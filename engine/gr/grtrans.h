// Transform stacks and view snapshots. One global set of stacks builds every matrix the core draws with:
// projection, view (world to camera), world and two texture transforms. Building operations append
// current x R to a new slot, so a push only remembers a slot index and a pop only moves back to it. The
// projection stack is mirrored by a private stack that always holds its exact inverse.
//
// The current projection and view are frozen on demand into a reference-counted view snapshot with the
// frustum's corners and planes; every model drawn under the same camera shares it.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

constexpr u32 GR_TRANSFORM_PROJECTION = 0;
constexpr u32 GR_TRANSFORM_VIEW = 1;
constexpr u32 GR_TRANSFORM_WORLD = 2;
constexpr u32 GR_TRANSFORM_TEXTURE = 3;
constexpr u32 GR_TRANSFORM_TEXTURE2 = 4;
constexpr u32 GR_TRANSFORMS = 5;

enum EGrPerspectiveType : u32 {
    GR_PERSPECTIVE_DIAGONAL = 0,   // the angle spans the diagonal (up to 16:9, wider keeps the height)
    GR_PERSPECTIVE_HORIZONTAL = 1, // the angle spans the width
    GR_PERSPECTIVE_VERTICAL = 2,   // the angle spans the height
};

// Puts every stack back to its start-up state: one identity slot, no push.
void GrTransformInit();

void GrTransformIdentity(u32 transform);
void GrTransformLoad(u32 transform, const GrMatrix &matrix);
const GrMatrix *GrTransformGetCurrent(u32 transform);
void GrTransformPush(u32 transform);
void GrTransformPop(u32 transform, u32 popCount);
void GrTransformPushPop(u32 transform, u32 popCount);
void GrTransformMultiply(u32 transform, const f32 row0[4], const f32 row1[4], const f32 row2[4]);
void GrTransformTranslate(u32 transform, const GrVec3 &point);
void GrTransformRotate(u32 transform, f32 angle, const GrVec3 &axis);
void GrTransformScale(u32 transform, f32 scale);
void GrTransformScaleXyz(u32 transform, const GrVec3 &scale);
void GrTransformScaleTranslate(u32 transform, const GrVec3 &scale, const GrVec3 &translation);
void GrTransformLookAt(u32 transform, const GrVec3 &eye, const GrVec3 &target, const GrVec3 &up);
// Perspective: the rectangle lies at the far distance; the near clip plane is at far / 1024.
void GrTransformFrustum(u32 transform, const GrRect &rect, f32 farDistance);
void GrTransformOrtho(u32 transform, const GrRect &rect, f32 depth);
void GrTransformPerspective(u32 transform, f32 fov, f32 farDistance, f32 aspect, u32 type);
// Aspect from the default device's current width and height; 1 when either is 0.
void GrTransformPerspectiveScreen(u32 transform, f32 fov, f32 farDistance, u32 type);
f32 GrTransformConvertFov(f32 fov, f32 aspect, u32 fromType, u32 toType);
void GrTransformRectToRect(u32 transform, const GrRect &a, const GrRect &b, const GrVec2 &offset,
                           const GrVec2 &scale, bool projective);
void GrTransformMultiplyInverseView(u32 transform);
void GrTransformPopRelative(u32 transform);
void GrTransformStrip(u32 transform, u32 parts);
void GrTransformPoints(u32 transform, bool inverse, u32 count, GrVec3 *points);
void GrTransformVectors(u32 transform, bool inverse, u32 count, GrVec3 *vectors);
void GrTransformProjectPoints(u32 count, GrVec4 *points);
// x and y are clip coordinates (-1 and 1 at the edges); the far flag picks the far plane, else the near.
GrVec3 GrTransformScreenToWorld(f32 x, f32 y, bool farPlane);
GrVec3 GrTransformScreenToWorldDir(f32 x, f32 y);
GrVec2 GrTransformGetFovTangents();
// The current matrix of the private inverse-projection stack.
const GrMatrix *GrTransformGetInverseProjection();

// Stack geometry, visible for tests of the push and slot rules.
constexpr i32 GR_TRANSFORM_PUSH_COUNT = 30;
constexpr i32 GR_TRANSFORM_MATRIX_COUNT = 96;
struct GrTransformStackState {
    i32 pushIndex;
    i32 matrixIndex;
    i32 pushedMatrixIndex; // the slot saved by the latest push
};
GrTransformStackState GrTransformGetStackState(u32 transform);

// A frozen camera: the view and projection with the frustum they give. Shared by every model drawn under
// the same camera; culling tests against its planes.
class CIGrView : public CIGrIdObject {
public:
    CIGrView() : CIGrIdObject(DDI_IDS) {}
    static i32 LinkOffset();

    // Distance from the near-plane centre to the centroid of the far corners.
    f32 m_depthSpan = 0;
    GrMatrix m_view;
    GrMatrix m_projection;
    GrPlane m_planes[5]; // left, bottom, right, top, far; normals point out
    // [0] the unprojection of clip (0, 0, 0) (the eye of a perspective); [1] to [4] the far corners of clip
    // (-1, -1), (1, -1), (1, 1), (-1, 1).
    GrVec3 m_corners[5];
    TArray<GrPlane> m_occluderPlanes{16}; // five per occluder quad
    TLink m_link;                         // in the spare list
};

// The snapshot of the current projection and view, captured when there is none. The pointer is the
// cache's reference; a holder that keeps it adds its own.
CIGrView *GrViewGetCurrent();
CIGrView *IGrViewGetCurrent();
// Drops one reference; the last one parks the snapshot in the spare list without its id.
void GrViewRelease(CIGrView *view);
// Replaces the current snapshot's occluder planes by five planes per quad.
void GrViewAddOccluders(u32 quadCount, const GrVec3 (*quads)[4]);
// Drops the current snapshot and destroys every spare (when the last device goes).
void GrViewFreeSpares();
u32 GrViewGetSpareCount();

struct GrViewCullData {
    u32 viewId;
    const GrPlane *planes;
    f32 depthSpan;
    u32 occluderPlaneCount;
    const GrPlane *occluderPlanes;
};
void IGrViewGetFrustum(const CIGrView *view, const GrPlane **planes, const GrVec3 **corners);
void IGrViewGetCullData(const CIGrView *view, GrViewCullData *data);
const GrMatrix *IGrViewGetViewMatrix(const CIGrView *view);

// Services of the back end (slots 38 to 43). Array results live in scratch storage reused by the next call
// of the same service.
void IGrViewGetMatrices(u32 viewId, f32 view[16], f32 projection[16], GrVec3 *eye);
void IGrViewGetModelMatrices(u32 viewId, u32 modelId, u32 submodel, u32 *count, const GrVec4 **rows);
void IGrModelGetTransforms(u32 modelId, u32 submodel, u32 *count, const GrMatrix **transforms);
void IGrModelGetTransforms4x4(u32 modelId, u32 submodel, u32 *count, const f32 **matrices);
// The transform list packed as 12 f32 per matrix, for the draw execution (not in the table).
void IGrModelGetTransforms3x4(u32 modelId, u32 submodel, u32 *count, const f32 **matrices);
void IGrModelMapGroupIndices(u32 modelId, u32 count, const i32 *groups, f32 (*out)[4]);
void IGrModelGetGroupTransforms4x4(u32 modelId, u32 count, const i32 *groups, const i32 *fullFlags,
                                   f32 (*out)[16]);
