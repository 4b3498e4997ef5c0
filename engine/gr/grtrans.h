// Transform stacks and view snapshots. One global set of stacks builds every matrix the core draws with:
// projection, view (world to camera), world and two texture transforms. Building operations append
// current x R to a new slot, so a push only remembers a slot index and a pop only moves back to it. The
// projection stack is mirrored by a private stack that always holds its exact inverse.
//
// The current projection and view are frozen on demand into a reference-counted view snapshot with the
// frustum's corners and planes; every model drawn under the same camera shares it.
#pragma once

#include "base/rtl/types.h"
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
