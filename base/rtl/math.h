// Fast float rounding and approximations, bit positions and small 2-D and 3-D geometry.
#pragma once

#include "base/core/types.h"

struct MathVec2 {
    float x, y;
};

struct MathVec3 {
    float x, y, z;
};

// Unit normal and distance: points q of the plane have normal . q + dist = 0.
struct MathPlane {
    MathVec3 normal;
    float dist;
};

struct MathCircle {
    float x, y, radius;
};

// Rounding of 32-bit floats by the float adder, ties to even. The signed forms take |x| <= 0x1FFFFF;
// MathRoundToUnsigned and MathCeilToUnsigned take -0.5 <= x <= 0x3FFFFF, MathFloorToUnsigned
// 0 <= x <= 0x3FFFFF.
s32 MathRoundToInt(float val);
float MathRound(float val);
s32 MathCeilToInt(float val);
float MathCeil(float val);
s32 MathFloorToInt(float val);
float MathFloor(float val);
u32 MathRoundToUnsigned(float val);
u32 MathCeilToUnsigned(float val);
u32 MathFloorToUnsigned(float val);

// Index of the highest set bit (0 for 0 and 1) and of the lowest set bit (32 for 0).
u32 MathHighBitPos(u32 value);
u32 MathLowBitPos(u32 value);
// The lowest set bit alone (v & -v); 0 for 0.
inline u32 MathLowBitValue(u32 value) {
    return value & (0u - value);
}

// Table-driven approximations, in place, within 0.4 % of the exact value. MathRecip keeps the sign;
// MathRsqrt and MathSqrt take positive values.
void MathRecip(float *value);
void MathRsqrt(float *value);
void MathSqrt(float *value);

// The point of segment a-b closest to p: a when p projects before a, b when at or beyond b.
void MathClosestPointOnSegment(MathVec3 *out, const MathVec3 &p, const MathVec3 &a, const MathVec3 &b);
// Squared 2-D distance from p to the segment a-b, which must not be empty; *t receives the projection
// parameter clamped to [0, 1].
float MathSegmentDistSq(const MathVec2 &p, const MathVec2 &a, const MathVec2 &b);
float MathSegmentDistSqParam(const MathVec2 &p, const MathVec2 &a, const MathVec2 &b, float *t);
// Parameters of the meeting point of the lines p + s*d and q + t*e; false when they are parallel.
bool MathLineIntersect(const MathVec2 &p, const MathVec2 &d, const MathVec2 &q, const MathVec2 &e, float *s,
                       float *t);
// Whether the segments p + [0,1]*d and q + [0,1]*e meet, ends included; false when parallel.
bool MathSegmentsIntersect(const MathVec2 &p, const MathVec2 &d, const MathVec2 &q, const MathVec2 &e);
// Both parameters (t1 <= t2) where p + t*d crosses the circle; false when d is zero or the line misses.
bool MathLineCircleIntersect(const MathCircle &circle, const MathVec2 &p, const MathVec2 &d, float *t1,
                             float *t2);
// As above, true only when the segment p + [0,1]*d touches the circle or lies inside it.
bool MathSegmentCircleIntersect(const MathCircle &circle, const MathVec2 &p, const MathVec2 &d, float *t1,
                                float *t2);
// The plane through three points, normal = normalize((p2 - p1) x (p0 - p1)).
void MathPlaneFromPoints(MathPlane *out, const MathVec3 &p0, const MathVec3 &p1, const MathVec3 &p2);

// Unit vectors; a zero vector stays zero.
void MathNormalize2d(MathVec2 *dst, const MathVec2 &src);
void MathNormalize3d(MathVec3 *dst, const MathVec3 &src);
void MathNormalize2dInPlace(MathVec2 *vector);
void MathNormalize3dInPlace(MathVec3 *vector);
// v turned about the unit axis by angle radians, right-handed (Rodrigues):
// v cos a + (axis x v) sin a + axis (axis . v)(1 - cos a).
void MathVec3RotateAxis(MathVec3 *dst, const MathVec3 &v, const MathVec3 &axis, float angle);

// Critically damped springs: each value glides to its target without overshoot, reaching it in about
// the smooth time (seconds, above 0). A step of dt seconds gives the same path whatever the frame rate:
// omega = 2 / time, x = omega dt, k = 1 / (1 + x + x^2 / 2 + x^3 / 6) (the exponential e^-x to third
// order), and per value d = value - target, t = (velocity + omega d) dt, value = target + (d + t) k,
// velocity = (velocity - omega t) k.
struct SmoothDamp {
    float smoothTime, value, target, velocity;
};
struct SmoothDamp2 {
    float smoothTime, value[2], target[2], velocity[2];
};
struct SmoothDamp3 {
    float smoothTime;
    MathVec3 value, target, velocity;
};
void SmoothDampUpdate(SmoothDamp *record, float seconds);
void SmoothDampUpdate2(SmoothDamp2 *record, float seconds);
void MathSmoothDampVec3(SmoothDamp3 *record, float seconds);

// out = a + (b - a) t, per component.
void MathVec2Lerp(MathVec2 *out, const MathVec2 &a, const MathVec2 &b, float t);

// 3-D vector arithmetic on three-float vectors: out = v s, a - b, a + b; the larger and the smaller of two
// floats (the second when they compare unordered).
inline void MathVec3Scale(MathVec3 *out, const MathVec3 &v, float s) {
    *out = {v.x * s, v.y * s, v.z * s};
}
inline void MathVec3Sub(MathVec3 *out, const MathVec3 &a, const MathVec3 &b) {
    *out = {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline void MathVec3Add(MathVec3 *out, const MathVec3 &a, const MathVec3 &b) {
    *out = {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline float MathMaxFloat(float a, float b) {
    return a > b ? a : b;
}
inline float MathMinFloat(float a, float b) {
    return a < b ? a : b;
}
// The unit vector of a three-float vector; a zero vector stays zero.
void Vec3Normalize(MathVec3 *out, const MathVec3 &in);
// The point at t (0..1) of the smooth curve from p1 (t = 0) to p2 (t = 1) that leaves p1 in the direction
// (p2 - p0) / 2: out = w0 p0 + w1 p1 + w2 p2 with w0 = -t^3/4 + 3t^2/4 - t/2, w1 = 1 + t^3/2 - 3t^2/2,
// w2 = -t^3/4 + 3t^2/4 + t/2. Chaining segments (p0, p1, p2), (p1, p2, p3), ... joins them end to start.
void MathVec3Spline(float t, const MathVec3 &p0, const MathVec3 &p1, const MathVec3 &p2, MathVec3 *out);
