/*
 * Builds, combines, inverts and strips 3x4 affine matrices, applies them to points and vectors,
 * and converts them to the 4x4 form of the back end. Each matrix carries flags that later steps
 * trust instead of inspecting the numbers: the scale query and the inverse vector transform skip
 * work when no scale flag is set. The flags are classified from the values only when a matrix is
 * built from rows; elsewhere they are copied, combined, cleared or given by the caller. A flag
 * missing for something the matrix does contain therefore leads to wrong results, while a surplus
 * rotation or scale flag mostly costs time.
 */
#include "engine/gr/grmatrix.h"

#include "base/core/assert.h"
#include "base/rtl/math.h"

#include <cmath>
#include <limits>

namespace {

f32 Dot3(const f32 *a, const f32 *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

GrVec3 Cross(const GrVec3 &a, const GrVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The vector must not have zero length, or the division yields values that are not finite.
GrVec3 Normalise(const GrVec3 &v) {
    f32 lenSq = v.x * v.x + v.y * v.y + v.z * v.z;
    f32 scale = 1.0f / sqrtf(lenSq);
    return {v.x * scale, v.y * scale, v.z * scale};
}

f32 Dot(const GrVec3 &a, const GrVec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Stores the flags as given, without looking at the rows; GrMatrixFromRows adds the
// classification.
GrMatrix FromRowsRaw(const f32 r0[4], const f32 r1[4], const f32 r2[4], u32 flags) {
    GrMatrix out;
    for (int c = 0; c < 4; ++c) {
        out.m[c] = r0[c];
        out.m[4 + c] = r1[c];
        out.m[8 + c] = r2[c];
    }
    out.flags = flags;
    return out;
}

} // namespace

GrMatrix GrMatrixIdentity() {
    GrMatrix out = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 0};
    return out;
}

GrMatrix GrMatrixMultiply(const GrMatrix &a, const GrMatrix &b) {
    GrMatrix out;
    for (int r = 0; r < 3; ++r) {
        const f32 *ar = a.m + 4 * r;
        for (int c = 0; c < 4; ++c) {
            out.m[4 * r + c] = ar[0] * b.m[c] + ar[1] * b.m[4 + c] + ar[2] * b.m[8 + c];
        }
        // The implicit fourth row of b is 0 0 0 1, so a's translation reaches only the last
        // column. With x translations 5 in a and 2 in b and no rotation, the sum is 2 + 5 = 7.
        out.m[4 * r + 3] += ar[3];
    }
    // The result may hold less than its flags say: a rotation times its inverse still carries the
    // rotation flag.
    out.flags = a.flags | b.flags;
    return out;
}

// The rows are not classified, so extraFlags has to name whatever rotation or scale they bring in.
GrMatrix GrMatrixMultiplyRows(const f32 r0[4], const f32 r1[4], const f32 r2[4], const GrMatrix &m,
                              u32 extraFlags) {
    GrMatrix r = FromRowsRaw(r0, r1, r2, 0);
    GrMatrix out = GrMatrixMultiply(r, m);
    out.flags = extraFlags | m.flags;
    return out;
}

GrMatrix GrMatrixMultiplyByRows(const GrMatrix &m, const f32 r0[4], const f32 r1[4], const f32 r2[4],
                                u32 extraFlags) {
    GrMatrix r = FromRowsRaw(r0, r1, r2, 0);
    GrMatrix out = GrMatrixMultiply(m, r);
    out.flags = extraFlags | m.flags;
    return out;
}

GrMatrix GrMatrixPreTranslate(const GrMatrix &m, const GrVec3 &p) {
    GrMatrix out = m;
    out.m[3] += p.x;
    out.m[7] += p.y;
    out.m[11] += p.z;
    return out;
}

GrMatrix GrMatrixPostTranslate(const GrMatrix &m, const GrVec3 &p) {
    GrMatrix out = m;
    const f32 v[3] = {p.x, p.y, p.z};
    // The offset passes through the 3x3 part first: with x scale 2 and x translation 1, p.x = 3
    // gives 2 * 3 + 1 = 7.
    for (int r = 0; r < 3; ++r) out.m[4 * r + 3] = Dot3(m.m + 4 * r, v) + m.m[4 * r + 3];
    return out;
}

GrMatrix GrMatrixFromRows(const f32 r0[4], const f32 r1[4], const f32 r2[4]) {
    GrMatrix out = FromRowsRaw(r0, r1, r2, 0);
    const f32 *m = out.m;
    // Rotation is an exact test for off-diagonal terms, whereas scale below allows 0.01 on squared
    // row lengths. A row of length 1.004 (squared about 1.008) still counts as unit, one of 1.01
    // (squared 1.0201) does not.
    if (m[1] != 0 || m[2] != 0 || m[4] != 0 || m[6] != 0 || m[8] != 0 || m[9] != 0) {
        out.flags |= GR_MATRIX_ROTATION;
    }
    f32 l0 = Dot3(m, m), l1 = Dot3(m + 4, m + 4), l2 = Dot3(m + 8, m + 8);
    if (fabsf(l0 - 1) > 0.01f || fabsf(l1 - 1) > 0.01f || fabsf(l2 - 1) > 0.01f) {
        // Diagonal 2, 2, 2 gives squares 4, 4, 4 and only the scale flag; diagonal 2, 1, 1 gives
        // 4, 1, 1 and both flags.
        if (fabsf(l0 - l1) > 0.01f || fabsf(l0 - l2) > 0.01f) {
            out.flags |= GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
        } else {
            out.flags |= GR_MATRIX_SCALE;
        }
    }
    return out;
}

GrMatrix GrMatrixFromRows2d(const GrVec3 &a, const GrVec3 &b) {
    GrMatrix out = {{a.x, a.y, 0, a.z, b.x, b.y, 0, b.z, 0, 0, 1, 0}, 0};
    if (a.y != 0 || b.x != 0) out.flags |= GR_MATRIX_ROTATION;
    f32 la = a.x * a.x + a.y * a.y, lb = b.x * b.x + b.y * b.y;
    if (fabsf(la - 1) > 0.01f || fabsf(lb - 1) > 0.01f) {
        // Only the two 2-D rows are compared, so scaling x and y by 2 counts as uniform although
        // the z row keeps length 1.
        if (fabsf(la - lb) > 0.01f) {
            out.flags |= GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
        } else {
            out.flags |= GR_MATRIX_SCALE;
        }
    }
    return out;
}

// The rows are side, up and forward, and each translation is minus the row's dot product with the
// eye, which moves the eye to the origin. With up = +y and f = +z the side is +x. up must not be
// parallel to f, since their cross product would be zero and could not be normalised.
GrMatrix GrMatrixLookAlong(const GrVec3 &eye, const GrVec3 &f, const GrVec3 &up) {
    GrVec3 s = Normalise(Cross(up, f));
    GrVec3 u = Normalise(Cross(f, s));
    GrMatrix out = {{s.x, s.y, s.z, -Dot(s, eye), u.x, u.y, u.z, -Dot(u, eye), f.x, f.y, f.z, -Dot(f, eye)},
                    GR_MATRIX_ROTATION};
    return out;
}

// Compares squared row lengths and takes one root at the end: lengths 2, 3 and 1 compare as 4, 9
// and 1 and give 3.
f32 GrMatrixGetMaxScale(const GrMatrix &m) {
    if (!(m.flags & GR_MATRIX_SCALE)) return 1.0f;
    f32 lenSq = Dot3(m.m, m.m);
    if (m.flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        f32 l1 = Dot3(m.m + 4, m.m + 4), l2 = Dot3(m.m + 8, m.m + 8);
        if (l1 > lenSq) lenSq = l1;
        if (l2 > lenSq) lenSq = l2;
    }
    return sqrtf(lenSq);
}

GrMatrix GrMatrixInverseRigid(const GrMatrix &m) {
    ASSERT(!(m.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)));
    GrMatrix out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.m[4 * r + c] = m.m[4 * c + r];
    }
    const f32 t[3] = {m.m[3], m.m[7], m.m[11]};
    for (int r = 0; r < 3; ++r) out.m[4 * r + 3] = -Dot3(out.m + 4 * r, t);
    // The transpose of a matrix scaled by s is s squared times its inverse, so one row's squared
    // length corrects everything. For scale 2 and x translation 6, the transpose gives 2 and -12,
    // and dividing by 4 leaves 0.5 and -3. The translation is computed before this division, or it
    // would be divided twice.
    f32 scaleSq = Dot3(m.m, m.m);
    for (f32 &value : out.m) value /= scaleSq;
    out.flags = m.flags;
    return out;
}

GrMatrix GrMatrixInverse(const GrMatrix &m) {
    const f32 *a = m.m;
    // Cofactors of the 3x3 part (transposed into the adjugate).
    f32 c00 = a[5] * a[10] - a[6] * a[9];
    f32 c01 = a[6] * a[8] - a[4] * a[10];
    f32 c02 = a[4] * a[9] - a[5] * a[8];
    f32 det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    GrMatrix out;
    out.flags = m.flags;
    // Written as a negated comparison so that a NaN determinant also ends here. The limit is
    // absolute: a uniform scale of 0.002 has determinant 8e-9 and gives zeros. The result still
    // carries m's flags.
    if (!(det > 1e-8f)) {
        for (f32 &value : out.m) value = 0;
        return out;
    }
    f32 inv = 1.0f / det;
    out.m[0] = c00 * inv;
    out.m[1] = (a[2] * a[9] - a[1] * a[10]) * inv;
    out.m[2] = (a[1] * a[6] - a[2] * a[5]) * inv;
    out.m[4] = c01 * inv;
    out.m[5] = (a[0] * a[10] - a[2] * a[8]) * inv;
    out.m[6] = (a[2] * a[4] - a[0] * a[6]) * inv;
    out.m[8] = c02 * inv;
    out.m[9] = (a[1] * a[8] - a[0] * a[9]) * inv;
    out.m[10] = (a[0] * a[5] - a[1] * a[4]) * inv;
    const f32 t[3] = {a[3], a[7], a[11]};
    // Uses the inverted 3x3 part, so it must come after the nine entries above.
    for (int r = 0; r < 3; ++r) out.m[4 * r + 3] = -Dot3(out.m + 4 * r, t);
    return out;
}

GrMatrix GrMatrixStrip(const GrMatrix &m, u32 parts) {
    GrMatrix out = m;
    f32 *o = out.m;
    if (parts & GR_STRIP_ROTATION) {
        f32 d0 = 1, d1 = 1, d2 = 1;
        // If scale is to stay, each row's length moves onto the diagonal, so a row (0, 3, 0) in
        // first place becomes (3, 0, 0); signs are lost. Stripping both parts leaves the identity.
        if (!(parts & GR_STRIP_SCALE)) {
            d0 = sqrtf(Dot3(m.m, m.m));
            d1 = sqrtf(Dot3(m.m + 4, m.m + 4));
            d2 = sqrtf(Dot3(m.m + 8, m.m + 8));
        }
        o[0] = d0, o[1] = 0, o[2] = 0;
        o[4] = 0, o[5] = d1, o[6] = 0;
        o[8] = 0, o[9] = 0, o[10] = d2;
    } else if (parts & GR_STRIP_SCALE) {
        for (int r = 0; r < 3; ++r) {
            f32 *row = o + 4 * r;
            f32 scale = 1.0f / sqrtf(Dot3(row, row));
            row[0] *= scale, row[1] *= scale, row[2] *= scale;
        }
    }
    if (parts & GR_STRIP_TRANSLATION) o[3] = o[7] = o[11] = 0;
    if (parts & GR_STRIP_SCALE) out.flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (parts & GR_STRIP_ROTATION) out.flags &= ~GR_MATRIX_ROTATION;
    return out;
}

// t is the distance along the ray to the point nearest the centre, and v becomes the offset from
// there to the centre. A centre 10 ahead with radius 2 gives t = 10, v = 0 and an entry at 10 - 2
// = 8. With the centre behind, the nearest point is the origin itself.
f32 GrSphereRayEntry(const GrVec3 &centre, f32 radius, const GrVec3 &origin, const GrVec3 &direction) {
    GrVec3 v = {centre.x - origin.x, centre.y - origin.y, centre.z - origin.z};
    f32 t = Dot(v, direction);
    if (t > 0) {
        v = {v.x - t * direction.x, v.y - t * direction.y, v.z - t * direction.z};
    } else {
        t = 0;
    }
    f32 distSq = Dot(v, v);
    if (radius * radius < distSq) return std::numeric_limits<f32>::infinity();
    f32 entry = t - sqrtf(radius * radius - distSq);
    // Negative when the origin is inside the sphere, hence the clamp to 0.
    return entry > 0 ? entry : 0;
}

GrVec3 GrMatrixTransformPoint(const GrMatrix &m, const GrVec3 &p) {
    const f32 *a = m.m;
    return {a[0] * p.x + a[1] * p.y + a[2] * p.z + a[3], a[4] * p.x + a[5] * p.y + a[6] * p.z + a[7],
            a[8] * p.x + a[9] * p.y + a[10] * p.z + a[11]};
}

GrVec3 GrMatrixTransformVector(const GrMatrix &m, const GrVec3 &v) {
    const f32 *a = m.m;
    return {a[0] * v.x + a[1] * v.y + a[2] * v.z, a[4] * v.x + a[5] * v.y + a[6] * v.z,
            a[8] * v.x + a[9] * v.y + a[10] * v.z};
}

GrVec3 GrMatrixInverseTransformVector(const GrMatrix &m, const GrVec3 &d) {
    ASSERT(!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE));
    const f32 *a = m.m;
    GrVec3 out = {a[0] * d.x + a[4] * d.y + a[8] * d.z, a[1] * d.x + a[5] * d.y + a[9] * d.z,
                  a[2] * d.x + a[6] * d.y + a[10] * d.z};
    if (m.flags & GR_MATRIX_SCALE) {
        // A column's squared length equals a row's under uniform scale. With scale 2, d.x = 4
        // becomes 8 in the transposed product and 8 / 4 = 2 here.
        f32 scaleSq = a[0] * a[0] + a[4] * a[4] + a[8] * a[8];
        out = {out.x / scaleSq, out.y / scaleSq, out.z / scaleSq};
    }
    return out;
}

GrVec3 GrMatrixInverseTransformPoint(const GrMatrix &m, const GrVec3 &p) {
    ASSERT(!(m.flags & GR_MATRIX_NON_UNIFORM_SCALE));
    // The translation comes off first because the forward transform adds it last.
    return GrMatrixInverseTransformVector(m, {p.x - m.m[3], p.y - m.m[7], p.z - m.m[11]});
}

// Swapping a and c flips the normal. The points must not lie on one line, which would leave no
// normal to scale.
GrPlane GrPlaneFromPoints(const GrVec3 &a, const GrVec3 &b, const GrVec3 &c) {
    GrVec3 n = Cross({c.x - b.x, c.y - b.y, c.z - b.z}, {a.x - b.x, a.y - b.y, a.z - b.z});
    // The fast table root: plane normals need no more than table precision.
    f32 scale = Dot(n, n);
    MathRsqrt(&scale);
    n = {n.x * scale, n.y * scale, n.z * scale};
    return {n.x, n.y, n.z, -Dot(n, a)};
}

void GrMatrixTo4x4(const GrMatrix &m, f32 out[16]) {
    const f32 *a = m.m;
    const f32 result[16] = {a[0], a[4], a[8],  0, a[1], a[5], a[9],  0,
                            a[2], a[6], a[10], 0, a[3], a[7], a[11], 1};
    for (int i = 0; i < 16; ++i) out[i] = result[i];
}

void GrMatrixProjectionTo4x4(const GrMatrix &projection, f32 out[16]) {
    const f32 *p = projection.m;
    // out[4 * row + column]; columns 0, 1 and 3 are the projection's rows, column 2 the depth mapping.
    constexpr f32 k = 1024.0f / 1023.0f;
    for (int r = 0; r < 4; ++r) {
        out[4 * r + 0] = p[r];
        out[4 * r + 1] = p[4 + r];
        out[4 * r + 3] = p[8 + r];
        out[4 * r + 2] = k * p[8 + r];
    }
    // Replaces the loop's value for the constant row. Depth before the divide is k * (w - 1/1024),
    // which is 0 at w = 1/1024 and k * 1023/1024 = 1 at w = 1.
    out[4 * 3 + 2] = k * (p[11] - 1.0f / 1024.0f);
    f32 w = out[4 * 2 + 3];
    // Scaling the whole matrix leaves every quotient by w unchanged. If w is 0.001 times z, the
    // factor is 1000 and w becomes z itself.
    if (w != 1.0f) {
        ASSERTMSG(w != 0, "m[2][3]");
        f32 inv = 1.0f / w;
        for (int i = 0; i < 16; ++i) out[i] *= inv;
        // Set outright because w * (1 / w) may round to something other than 1, and the check
        // below is exact.
        out[4 * 2 + 3] = 1.0f;
    }
    ASSERTMSG(out[4 * 0 + 3] == 0, "m[0][3] == 0");
    ASSERTMSG(out[4 * 1 + 3] == 0, "m[1][3] == 0");
    ASSERTMSG(out[4 * 2 + 3] == 1, "m[2][3] == 1");
    ASSERTMSG(out[4 * 3 + 3] == 0, "m[3][3] == 0");
}
