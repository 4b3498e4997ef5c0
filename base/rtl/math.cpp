/*
 * Float helpers for rounding, bit positions, approximate roots and reciprocals, 2D and 3D
 * geometry, and damped motion. Rounding and the approximations work on the float's bit pattern:
 * ceil and floor correct a rounded result by one, and the approximations join a table mantissa to
 * an exponent computed with integers. The geometry rests on the small dot, cross and difference
 * helpers, with lines given as a point plus a direction. Apart from the constant tables no state
 * is kept, so the damping records carry their own value and velocity between calls.
 */
#include "base/rtl/math.h"

#include "base/core/assert.h"

#include <cmath>
#include <cstring>

namespace {

// Added to a float so that its sum lies in [2^23, 2^24), where the float spacing is 1: the adder then
// rounds to an integer (ties to even) and the low mantissa bits hold it.
constexpr float MATH_SIGNED_MAGIC = 14680064.0f;   // 1.75 * 2^23: integers -0x200000..0x1FFFFF
constexpr float MATH_UNSIGNED_MAGIC = 12582912.0f; // 1.5 * 2^23: integers 0..0x3FFFFF

// Copying the bytes avoids the undefined behaviour of reading a float through an integer pointer.
inline u32 FloatBits(float value) {
    u32 bits;
    memcpy(&bits, &value, 4);
    return bits;
}

inline float BitsFloat(u32 bits) {
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// The magic number leaves 0x200000 in the low 22 bits, which the subtraction removes. For -3 the
// sum is 14680061, its low bits are 0x1FFFFD, and the result is -3. Needs the default
// round-to-nearest mode.
s32 RoundSigned(float val) {
    return (s32)(FloatBits(val + MATH_SIGNED_MAGIC) & 0x3FFFFF) - 0x200000;
}
// The low 22 bits of this magic number are zero, so there is no bias to remove: 2.5 gives 2 and
// 3.5 gives 4.
u32 RoundUnsigned(float val) {
    return FloatBits(val + MATH_UNSIGNED_MAGIC) & 0x3FFFFF;
}

// Newton's iteration, written out so that the tables can be built at compile time. Starting at 1
// or above keeps the divisor from zero.
constexpr double ConstSqrt(double x) {
    double r = x > 1 ? x : 1;
    for (int i = 0; i < 64; ++i) r = 0.5 * (r + x / r);
    return r;
}

constexpr u32 ConstRound(double x) {
    return (u32)(x + 0.5);
}

constexpr double MANTISSA_SCALE = 8388608.0; // 2^23

struct MathTables {
    u32 recip[256]; // mantissa of 1/m at the middle of each interval of the top 8 mantissa bits
    u32 rsqrt[256]; // by exponent parity and top 7 mantissa bits, at the upper end of each interval
    // Indexed like rsqrt. Entries of both root tables can reach 2^23 or more; the excess carries
    // into the exponent, so they must be added to it, not ORed.
    u32 sqrt[256];
};

constexpr MathTables MathBuildTables() {
    MathTables t{};
    for (u32 i = 0; i < 256; ++i) {
        // (2 / (1 + (i + 0.5) / 256) - 1) * 2^23 = (511 - 2i) * 2^23 / (513 + 2i), rounded exactly.
        u64 num = (u64)(511 - 2 * i) << 24, den = 2 * (u64)(513 + 2 * i);
        // Both terms are doubled so that den / 2 is exact and adding it rounds to nearest. The
        // shifted numerator needs more than 32 bits.
        t.recip[i] = (u32)((num + den / 2) / den);
    }
    for (u32 index = 0; index < 256; ++index) {
        // m runs from 1 + 1/128 to 2. With an even biased exponent the value is 2m times an even
        // power of two, hence the roots of 2m in the other branch.
        double m = 1.0 + ((index & 0x7F) + 1) / 128.0;
        if (index & 0x80) {
            // Odd biased exponent: the value is m times an even power of two.
            t.sqrt[index] = (1u << 23) + ConstRound((ConstSqrt(m) - 1) * MANTISSA_SCALE);
            t.rsqrt[index] = ConstRound((2 / ConstSqrt(m) - 1) * MANTISSA_SCALE);
        } else {
            t.sqrt[index] = ConstRound((ConstSqrt(2 * m) - 1) * MANTISSA_SCALE);
            t.rsqrt[index] = (1u << 23) + ConstRound((2 / ConstSqrt(2 * m) - 1) * MANTISSA_SCALE);
        }
    }
    return t;
}

constexpr MathTables s_mathTables = MathBuildTables();
static_assert(s_mathTables.recip[0] == 0x7F8040 && s_mathTables.recip[255] == 0x2008);

inline float Cross2(const MathVec2 &a, const MathVec2 &b) {
    return a.x * b.y - a.y * b.x;
}
inline float Dot2(const MathVec2 &a, const MathVec2 &b) {
    return a.x * b.x + a.y * b.y;
}
inline MathVec2 Sub2(const MathVec2 &a, const MathVec2 &b) {
    return {a.x - b.x, a.y - b.y};
}
inline MathVec3 Sub3(const MathVec3 &a, const MathVec3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float Dot3(const MathVec3 &a, const MathVec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// The bounds keep the sum inside the range where the float spacing is 1; beyond it the masked bits
// would wrap to an unrelated integer.
s32 MathRoundToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    return RoundSigned(val);
}

float MathRound(float val) {
    return (float)MathRoundToInt(val);
}

// Rounding may land below the value, and then one is added: 2.5 rounds to 2 and becomes 3, while
// 2.7 is already 3.
s32 MathCeilToInt(float val) {
    s32 r = MathRoundToInt(val);
    return val > (float)r ? r + 1 : r;
}

float MathCeil(float val) {
    return (float)MathCeilToInt(val);
}

s32 MathFloorToInt(float val) {
    s32 r = MathRoundToInt(val);
    return val < (float)r ? r - 1 : r;
}

float MathFloor(float val) {
    return (float)MathFloorToInt(val);
}

// Values down to -0.5 are accepted because that tie still rounds to the even 0.
u32 MathRoundToUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    return RoundUnsigned(val);
}

u32 MathCeilToUnsigned(float val) {
    u32 r = MathRoundToUnsigned(val);
    return val > (float)r ? r + 1 : r;
}

// Calls RoundUnsigned directly with a stricter lower bound: -0.25 would round to 0, and the
// correction would then wrap to 0xFFFFFFFF.
u32 MathFloorToUnsigned(float val) {
    ASSERT(val >= 0);
    ASSERT(val <= 0x003FFFFF);
    u32 r = RoundUnsigned(val);
    return val < (float)r ? r - 1 : r;
}

// The builtin is undefined for 0, so 0 is handled apart and gives 0, the same as 1 does. 0x50
// gives 6.
u32 MathHighBitPos(u32 value) {
    return value ? 31 - (u32)__builtin_clz(value) : 0;
}

// 0 gives 32, one past the last valid position, so callers can tell it from a set bit. 0x50 gives
// 4.
u32 MathLowBitPos(u32 value) {
    return value ? (u32)__builtin_ctz(value) : 32;
}

// Subtracting the exponent field from the constant negates the exponent, and the sign bit survives
// the subtraction. 1.0 gives about 0.998; zero gives a large finite number, not infinity.
void MathRecip(float *value) {
    u32 bits = FloatBits(*value);
    *value = BitsFloat(0x7E800001u + s_mathTables.recip[(bits >> 15) & 0xFF] - (bits & 0xFF800000u));
}

void MathRsqrt(float *value) {
    u32 bits = FloatBits(*value);
    *value = BitsFloat(0x5E800000u + s_mathTables.rsqrt[(bits >> 16) & 0xFF] - ((bits >> 24) << 23));
}

// Adding 63 restores the exponent bias after halving. 4.0 gives about 2.008, and zero gives a tiny
// positive number rather than zero. The value must not be negative.
void MathSqrt(float *value) {
    u32 bits = FloatBits(*value);
    *value = BitsFloat(s_mathTables.sqrt[(bits >> 16) & 0xFF] + (((bits >> 24) + 63) << 23));
}

// Compares the unnormalised projection with 0 and the squared length, so the division happens only
// inside the segment. When a equals b the projection is 0 and a is returned before any division.
void MathClosestPointOnSegment(MathVec3 *out, const MathVec3 &p, const MathVec3 &a, const MathVec3 &b) {
    MathVec3 d = Sub3(b, a);
    float along = Dot3(Sub3(p, a), d);
    if (along <= 0) {
        *out = a;
        return;
    }
    float lengthSq = Dot3(d, d);
    if (along >= lengthSq) {
        *out = b;
        return;
    }
    float t = along / lengthSq;
    *out = {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z};
}

// The end points must differ. For p (3, 4) and the segment (0, 0) to (2, 0) the parameter 1.5 is
// clamped to 1, and the squared distance is 1 + 16 = 17.
float MathSegmentDistSqParam(const MathVec2 &p, const MathVec2 &a, const MathVec2 &b, float *t) {
    MathVec2 d = Sub2(b, a);
    float lengthSq = Dot2(d, d);
    ASSERT(lengthSq > 0);
    float param = Dot2(Sub2(p, a), d) / lengthSq;
    param = param < 0 ? 0 : param > 1 ? 1 : param;
    *t = param;
    MathVec2 offset = {a.x + param * d.x - p.x, a.y + param * d.y - p.y};
    return Dot2(offset, offset);
}

float MathSegmentDistSq(const MathVec2 &p, const MathVec2 &a, const MathVec2 &b) {
    float t;
    return MathSegmentDistSqParam(p, a, b, &t);
}

// Solves p + s d = q + t e; crossing both sides with e or d eliminates one unknown. Parallel lines
// and zero directions return false and leave s and t unwritten.
bool MathLineIntersect(const MathVec2 &p, const MathVec2 &d, const MathVec2 &q, const MathVec2 &e, float *s,
                       float *t) {
    float denominator = Cross2(d, e);
    if (denominator == 0) return false;
    MathVec2 w = Sub2(q, p);
    *s = Cross2(w, e) / denominator;
    *t = Cross2(w, d) / denominator;
    return true;
}

// d and e are the full extents of the segments, not their end points. Touching ends count as a
// hit; parallel segments give false even where they overlap.
bool MathSegmentsIntersect(const MathVec2 &p, const MathVec2 &d, const MathVec2 &q, const MathVec2 &e) {
    float s, t;
    if (!MathLineIntersect(p, d, q, e, &s, &t)) return false;
    return s >= 0 && s <= 1 && t >= 0 && t <= 1;
}

// Puts the line into the circle's equation and solves the quadratic in t. As a is positive, t1 <=
// t2, and a tangent gives both equal. Radius 1 at the origin with p (-2, 0) and d (4, 0) gives
// 0.25 and 0.75.
bool MathLineCircleIntersect(const MathCircle &circle, const MathVec2 &p, const MathVec2 &d, float *t1,
                             float *t2) {
    float a = Dot2(d, d);
    if (a == 0) return false;
    MathVec2 f = {p.x - circle.x, p.y - circle.y};
    float b = 2 * Dot2(f, d);
    float c = Dot2(f, f) - circle.radius * circle.radius;
    float discriminant = b * b - 4 * a * c;
    if (discriminant < 0) return false;
    float root = std::sqrt(discriminant);
    *t1 = (-b - root) / (2 * a);
    *t2 = (-b + root) / (2 * a);
    return true;
}

bool MathSegmentCircleIntersect(const MathCircle &circle, const MathVec2 &p, const MathVec2 &d, float *t1,
                                float *t2) {
    if (!MathLineCircleIntersect(circle, p, d, t1, t2)) return false;
    bool inside1 = *t1 >= 0 && *t1 <= 1, inside2 = *t2 >= 0 && *t2 <= 1;
    // The last case is a segment wholly inside the circle, which crosses no edge. The parameters
    // are written even when this test fails.
    return inside1 || inside2 || (*t1 < 0 && *t2 > 1);
}

// Points on the plane satisfy normal · x + dist = 0. The points run counter-clockwise seen from
// the side the normal points to, so swapping two flips it. A zero cross product leaves a zero
// normal.
void MathPlaneFromPoints(MathPlane *out, const MathVec3 &p0, const MathVec3 &p1, const MathVec3 &p2) {
    MathVec3 u = Sub3(p2, p1), v = Sub3(p0, p1);
    MathVec3 normal = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    MathNormalize3dInPlace(&normal);
    out->normal = normal;
    out->dist = -Dot3(normal, p0);
}

void MathNormalize2d(MathVec2 *dst, const MathVec2 &src) {
    float lengthSq = Dot2(src, src);
    // A zero vector (of either sign) has no direction and stays as it is.
    if (lengthSq == 0) {
        *dst = src;
        return;
    }
    float scale = 1 / std::sqrt(lengthSq);
    *dst = {src.x * scale, src.y * scale};
}

void MathNormalize3d(MathVec3 *dst, const MathVec3 &src) {
    float lengthSq = Dot3(src, src);
    if (lengthSq == 0) {
        *dst = src;
        return;
    }
    float scale = 1 / std::sqrt(lengthSq);
    *dst = {src.x * scale, src.y * scale, src.z * scale};
}

// Rodrigues' rotation, with the angle in radians. The axis must have unit length, or the result is
// distorted. Turning (1, 0, 0) a quarter turn about (0, 0, 1) gives (0, 1, 0).
void MathVec3RotateAxis(MathVec3 *dst, const MathVec3 &v, const MathVec3 &axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float d = Dot3(axis, v) * (1 - c);
    const MathVec3 cross = {axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x};
    *dst = {v.x * c + cross.x * s + axis.x * d, v.y * c + cross.y * s + axis.y * d,
            v.z * c + cross.z * s + axis.z * d};
}

// Source and destination may be the same vector because the new components are all computed before
// the assignment.
void MathNormalize2dInPlace(MathVec2 *vector) {
    MathNormalize2d(vector, *vector);
}

void MathNormalize3dInPlace(MathVec3 *vector) {
    MathNormalize3d(vector, *vector);
}

namespace {

// The spring of n values laid out as values, targets and velocities, each n floats apart.
void SmoothDampStep(float smoothTime, float *value, float *target, float *velocity, u32 n, float seconds) {
    float omega = 2 / smoothTime;
    float x = omega * seconds;
    // Approximates e^-x by the inverse of its cubic series; it stays between 0 and 1 for positive
    // x, so long frames cannot make the spring diverge.
    float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    for (u32 i = 0; i < n; ++i) {
        float d = value[i] - target[i];
        // Kept in t because value[i] changes before the velocity is computed. With smoothTime 1,
        // distance 1, no velocity and 0.5 seconds, k is 0.375, the new distance 0.75 and the
        // velocity -0.75.
        float t = (velocity[i] + omega * d) * seconds;
        value[i] = target[i] + (d + t) * k;
        velocity[i] = (velocity[i] - omega * t) * k;
    }
}

} // namespace

void SmoothDampUpdate(SmoothDamp *record, float seconds) {
    SmoothDampStep(record->smoothTime, &record->value, &record->target, &record->velocity, 1, seconds);
}

void SmoothDampUpdate2(SmoothDamp2 *record, float seconds) {
    SmoothDampStep(record->smoothTime, record->value, record->target, record->velocity, 2, seconds);
}

// The step works on arrays, so the components are copied in and out; the target is only read and
// needs no copy back.
void MathSmoothDampVec3(SmoothDamp3 *record, float seconds) {
    float value[3] = {record->value.x, record->value.y, record->value.z};
    float target[3] = {record->target.x, record->target.y, record->target.z};
    float velocity[3] = {record->velocity.x, record->velocity.y, record->velocity.z};
    SmoothDampStep(record->smoothTime, value, target, velocity, 3, seconds);
    record->value = {value[0], value[1], value[2]};
    record->velocity = {velocity[0], velocity[1], velocity[2]};
}

// t is not clamped, so values outside 0..1 extrapolate.
void MathVec2Lerp(MathVec2 *out, const MathVec2 &a, const MathVec2 &b, float t) {
    *out = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

void Vec3Normalize(MathVec3 *out, const MathVec3 &in) {
    MathNormalize3d(out, in);
}

// The weights sum to 1. The curve runs from p1 at t = 0 to p2 at t = 1; p0 only bends it, giving
// the starting slope (p2 - p0) / 2.
void MathVec3Spline(float t, const MathVec3 &p0, const MathVec3 &p1, const MathVec3 &p2, MathVec3 *out) {
    const float t2 = t * t, t3 = t2 * t;
    const float w0 = -t3 / 4 + 3 * t2 / 4 - t / 2;
    const float w1 = 1 + t3 / 2 - 3 * t2 / 2;
    const float w2 = -t3 / 4 + 3 * t2 / 4 + t / 2;
    *out = {w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y,
            w0 * p0.z + w1 * p1.z + w2 * p2.z};
}
