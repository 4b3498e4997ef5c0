// Affine transforms of the graphics core. A GrMatrix is three rows of four floats (the fourth column is
// the translation, the implicit fourth row is 0 0 0 1) and a word of flags saying what the 3x3 part may
// hold. Points are column vectors: p' = M p. The back end works with row vectors, so it receives the
// transpose (GrMatrixTo4x4).
#pragma once

#include "base/core/types.h"

struct GrVec2 {
    f32 x, y;
};
struct GrVec3 {
    f32 x, y, z;
};
struct GrVec4 {
    f32 x, y, z, w;
};
// A plane (nx, ny, nz, d) with an outward normal: p is inside when n . p + d <= 0.
using GrPlane = GrVec4;
struct GrRect {
    f32 x0, y0, x1, y1;
};

// Flags: what a matrix may contain. Composition ORs them; only stripping clears them.
constexpr u32 GR_MATRIX_ROTATION = 0x1;
constexpr u32 GR_MATRIX_SCALE = 0x2;
constexpr u32 GR_MATRIX_NON_UNIFORM_SCALE = 0x4;
constexpr u32 GR_MATRIX_SHEAR = 0x8;         // off-centre projection terms
constexpr u32 GR_MATRIX_ORTHOGRAPHIC = 0x10; // a projection without perspective division

// GrMatrixStrip parts.
constexpr u32 GR_STRIP_TRANSLATION = 0x1;
constexpr u32 GR_STRIP_ROTATION = 0x2;
constexpr u32 GR_STRIP_SCALE = 0x4;

struct GrMatrix {
    f32 m[12]; // row-major: row r is m[4r .. 4r + 3], m[4r + 3] the translation
    u32 flags;
};

GrMatrix GrMatrixIdentity();
// A x B: A applied after B. Flags A | B.
GrMatrix GrMatrixMultiply(const GrMatrix &a, const GrMatrix &b);
// R x M with R given by three rows of four; flags extra | M.flags.
GrMatrix GrMatrixMultiplyRows(const f32 r0[4], const f32 r1[4], const f32 r2[4], const GrMatrix &m,
                              u32 extraFlags);
// M x R; flags extra | M.flags.
GrMatrix GrMatrixMultiplyByRows(const GrMatrix &m, const f32 r0[4], const f32 r1[4], const f32 r2[4],
                                u32 extraFlags);
// p added to the translation (a translation applied after M).
GrMatrix GrMatrixPreTranslate(const GrMatrix &m, const GrVec3 &p);
// M x T(p) (a translation applied before M).
GrMatrix GrMatrixPostTranslate(const GrMatrix &m, const GrVec3 &p);
// The rows as given, with flags classified from the 3x3 part.
GrMatrix GrMatrixFromRows(const f32 r0[4], const f32 r1[4], const f32 r2[4]);
// A 2-D transform: rows (a.x, a.y, 0, a.z), (b.x, b.y, 0, b.z), (0, 0, 1, 0).
GrMatrix GrMatrixFromRows2d(const GrVec3 &a, const GrVec3 &b);
// Camera looking along f (used as given, not normalised) from the eye.
GrMatrix GrMatrixLookAlong(const GrVec3 &eye, const GrVec3 &direction, const GrVec3 &up);
f32 GrMatrixGetMaxScale(const GrMatrix &m);
// Inverse of a rotation with uniform scale and a translation.
GrMatrix GrMatrixInverseRigid(const GrMatrix &m);
// General inverse; all zeros when the determinant of the 3x3 part is not above 1e-8 (mirrored matrices
// included).
GrMatrix GrMatrixInverse(const GrMatrix &m);
GrMatrix GrMatrixStrip(const GrMatrix &m, u32 parts);
// Distance along the ray (unit direction) to where it enters the sphere; 0 from inside, +infinity on a
// miss.
f32 GrSphereRayEntry(const GrVec3 &centre, f32 radius, const GrVec3 &origin, const GrVec3 &direction);

// Point and vector transforms.
GrVec3 GrMatrixTransformPoint(const GrMatrix &m, const GrVec3 &p);
GrVec3 GrMatrixTransformVector(const GrMatrix &m, const GrVec3 &v);
// Inverse transforms for matrices without non-uniform scale: the transposed 3x3 part, divided by the
// squared scale when GR_MATRIX_SCALE is set.
GrVec3 GrMatrixInverseTransformPoint(const GrMatrix &m, const GrVec3 &p);
GrVec3 GrMatrixInverseTransformVector(const GrMatrix &m, const GrVec3 &v);

// Plane through three points, normal normalise((c - b) x (a - b)).
GrPlane GrPlaneFromPoints(const GrVec3 &a, const GrVec3 &b, const GrVec3 &c);

// Back-end forms, row-major for row vectors (clip = (x, y, z, 1) x out).
void GrMatrixTo4x4(const GrMatrix &m, f32 out[16]);
// A perspective projection whose w is depth in far-distance units, mapped so that w = 1/1024 gives depth
// 0 and w = 1 depth 1.
void GrMatrixProjectionTo4x4(const GrMatrix &projection, f32 out[16]);
