// Small vector arithmetic for the effects (clouds, lightning), written out per component in the order the
// effects compute, so that their vertices are the same bytes wherever they are built.
#pragma once

#include "engine/gr/grmatrix.h"

inline GrVec3 operator+(const GrVec3 &a, const GrVec3 &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline GrVec3 operator-(const GrVec3 &a, const GrVec3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline GrVec3 operator-(const GrVec3 &a) {
    return {-a.x, -a.y, -a.z};
}
inline GrVec3 operator*(const GrVec3 &a, f32 s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline GrVec3 operator/(const GrVec3 &a, f32 s) {
    return {a.x / s, a.y / s, a.z / s};
}
inline f32 GrVec3Dot(const GrVec3 &a, const GrVec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline GrVec3 GrVec3Cross(const GrVec3 &a, const GrVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
