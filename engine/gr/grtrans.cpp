/*
 * Keeps a stack of 3x4 matrices for each transform slot and one more for the inverse of the
 * projection, so that screen points can be taken back to the world without inverting it. Steps
 * such as rotate or frustum build a matrix and its inverse and pass both to AppendStep, which
 * multiplies them onto the stacks. A snapshot of view and projection, with frustum corners and
 * planes, is captured on request, reused while it is current and dropped through Changed. The
 * functions at the end serve back ends: they look up snapshots and models by id and lay out their
 * matrices as flat floats.
 */
#include "engine/gr/grtrans.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr i32 PUSH_COUNT = GR_TRANSFORM_PUSH_COUNT;
constexpr i32 MATRIX_COUNT = GR_TRANSFORM_MATRIX_COUNT;
constexpr u32 GR_TRANSFORM_INVERSE_PROJECTION = GR_TRANSFORMS;

// Slots at or below m_pushStack[m_pushIndex] are never written while that push level lives, so the
// matrices saved by pushes stay intact and a pop is only an index change.
struct GrTransformStack {
    // For each push level, the slot that was current when it began; level 0 starts at slot 0, the
    // identity written by Init.
    i32 m_pushStack[PUSH_COUNT];
    i32 m_pushIndex;
    GrMatrix m_matrix[MATRIX_COUNT];
    i32 m_matrixIndex;

    void Init() {
        m_pushIndex = 0;
        m_pushStack[0] = 0;
        m_matrixIndex = 0;
        m_matrix[0] = GrMatrixIdentity();
    }
    GrMatrix &Current() { return m_matrix[m_matrixIndex]; }
    bool CurrentIsPushed() const { return m_matrixIndex == m_pushStack[m_pushIndex]; }
    void Append(const GrMatrix &matrix) {
        m_matrixIndex += 1;
        ASSERT(m_matrixIndex != MATRIX_COUNT);
        m_matrix[m_matrixIndex] = matrix;
    }
    // Drops whatever was appended since the latest push: with slot 3 saved and slot 6 current, the
    // matrix goes to slot 4. The saved slot itself is not touched.
    void Load(const GrMatrix &matrix) {
        m_matrixIndex = m_pushStack[m_pushIndex] + 1;
        ASSERT(m_matrixIndex != MATRIX_COUNT);
        m_matrix[m_matrixIndex] = matrix;
    }
    void Push() {
        m_pushIndex += 1;
        ASSERT(m_pushIndex != PUSH_COUNT);
        m_pushStack[m_pushIndex] = m_matrixIndex;
    }
    // The entry one above the new level holds the slot saved by the oldest push being undone. With
    // pushes that saved slots 2 and 5, Pop(1) returns to slot 5 at level 1, and Pop(2) to slot 2
    // at level 0.
    void Pop(u32 popCount) {
        ASSERT(popCount);
        ASSERT(m_pushIndex >= (i32)popCount);
        m_pushIndex -= (i32)popCount;
        m_matrixIndex = m_pushStack[m_pushIndex + 1];
    }
    // Same result as Pop(popCount) followed by Push, and a plain Push for a count of 0. With slots
    // 2 and 5 saved and slot 7 current, a count of 1 returns to slot 5 and stays at level 2.
    void PushPop(u32 popCount) {
        Push();
        ASSERT(m_pushIndex >= (i32)popCount);
        m_pushIndex -= (i32)popCount;
        m_matrixIndex = m_pushStack[m_pushIndex];
    }
    // Editing in place is allowed only above the slot saved by the latest push.
    GrMatrix &Editable() {
        if (CurrentIsPushed()) Append(Current());
        return Current();
    }
};

GrTransformStack s_stacks[GR_TRANSFORMS + 1];

struct StackInit {
    StackInit() {
        for (GrTransformStack &stack : s_stacks) stack.Init();
    }
} s_stackInit;

GrTransformStack &Stack(u32 transform) {
    ASSERT(transform < GR_TRANSFORMS);
    return s_stacks[transform < GR_TRANSFORMS ? transform : 0];
}
GrTransformStack &Inverse() {
    return s_stacks[GR_TRANSFORM_INVERSE_PROJECTION];
}

void DropCurrentView();

void Changed(u32 transform) {
    if (transform <= GR_TRANSFORM_VIEW) DropCurrentView();
}

// Matrices are three rows of four, stored row by row and acting on column vectors: m[3], m[7] and
// m[11] are the translation.
GrMatrix Rows(const f32 r0[4], const f32 r1[4], const f32 r2[4], u32 flags) {
    GrMatrix m;
    for (int c = 0; c < 4; ++c) m.m[c] = r0[c], m.m[4 + c] = r1[c], m.m[8 + c] = r2[c];
    m.flags = flags;
    return m;
}

GrMatrix Make(f32 a0, f32 a1, f32 a2, f32 a3, f32 b0, f32 b1, f32 b2, f32 b3, f32 c0, f32 c1, f32 c2, f32 c3,
              u32 flags) {
    GrMatrix m = {{a0, a1, a2, a3, b0, b1, b2, b3, c0, c1, c2, c3}, flags};
    return m;
}

// Appends current x r on the stack and, for the projection, r_inverse x current on the inverse stack.
void AppendStep(u32 transform, const GrMatrix &r, const GrMatrix *rInverse) {
    GrTransformStack &stack = Stack(transform);
    stack.Append(GrMatrixMultiply(stack.Current(), r));
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformStack &inverse = Inverse();
        // The inverse goes on the left because the inverse of C x R is R inverse x C inverse.
        // rInverse is read for the projection alone, so the scaling steps leave it unfilled for
        // other slots.
        inverse.Append(GrMatrixMultiply(*rInverse, inverse.Current()));
    }
    Changed(transform);
}

u32 ScaleFlags(const GrVec3 &s) {
    f32 dxy = s.x - s.y, dyz = s.y - s.z;
    if (dxy * dxy + dyz * dyz < 0.0001f) return GR_MATRIX_SCALE;
    return GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
}

// The rigid inverse of a multiply's rows: [R^T | -R^T t].
GrMatrix RowsInverse(const GrMatrix &r) {
    GrMatrix out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[4 * i + j] = r.m[4 * j + i];
    }
    for (int i = 0; i < 3; ++i) {
        // Reads the transposed part written by the loop above, which therefore has to finish
        // first. The result is an inverse only if the three rows are unit length and at right
        // angles.
        out.m[4 * i + 3] = -(out.m[4 * i] * r.m[3] + out.m[4 * i + 1] * r.m[7] + out.m[4 * i + 2] * r.m[11]);
    }
    out.flags = r.flags;
    return out;
}

} // namespace

void GrTransformInit() {
    DropCurrentView();
    for (GrTransformStack &stack : s_stacks) stack.Init();
}

void GrTransformIdentity(u32 transform) {
    Stack(transform).Load(GrMatrixIdentity());
    if (transform == GR_TRANSFORM_PROJECTION) Inverse().Load(GrMatrixIdentity());
    Changed(transform);
}

void GrTransformLoad(u32 transform, const GrMatrix &matrix) {
    Stack(transform).Load(matrix);
}

// Points into the stack array: a later step can write the same slot or make another one current,
// so copy the matrix to keep it.
const GrMatrix *GrTransformGetCurrent(u32 transform) {
    return &Stack(transform).Current();
}

const GrMatrix *GrTransformGetInverseProjection() {
    return &Inverse().Current();
}

GrTransformStackState GrTransformGetStackState(u32 transform) {
    GrTransformStack &stack = transform == GR_TRANSFORMS ? Inverse() : Stack(transform);
    return {stack.m_pushIndex, stack.m_matrixIndex, stack.m_pushStack[stack.m_pushIndex]};
}

// The inverse stack is pushed and popped together with the projection, so that a pop brings both
// back to the same level.
void GrTransformPush(u32 transform) {
    Stack(transform).Push();
    if (transform == GR_TRANSFORM_PROJECTION) Inverse().Push();
    Changed(transform);
}

void GrTransformPop(u32 transform, u32 popCount) {
    Stack(transform).Pop(popCount);
    if (transform == GR_TRANSFORM_PROJECTION) Inverse().Pop(popCount);
    Changed(transform);
}

void GrTransformPushPop(u32 transform, u32 popCount) {
    Stack(transform).PushPop(popCount);
    if (transform == GR_TRANSFORM_PROJECTION) Inverse().PushPop(popCount);
    Changed(transform);
}

void GrTransformMultiply(u32 transform, const f32 row0[4], const f32 row1[4], const f32 row2[4]) {
    GrMatrix r = Rows(row0, row1, row2, GR_MATRIX_ROTATION);
    GrMatrix rInverse = RowsInverse(r);
    AppendStep(transform, r, &rInverse);
}

// Edits the current slot in place when it lies above the latest push, so a run of translations
// takes one new slot at most. The inverse gets the opposite shift from the other side.
void GrTransformTranslate(u32 transform, const GrVec3 &p) {
    GrTransformStack &stack = Stack(transform);
    if (stack.CurrentIsPushed()) {
        stack.Append(GrMatrixPostTranslate(stack.Current(), p));
    } else {
        stack.Current() = GrMatrixPostTranslate(stack.Current(), p);
    }
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformStack &inverse = Inverse();
        GrVec3 minus = {-p.x, -p.y, -p.z};
        if (inverse.CurrentIsPushed()) {
            inverse.Append(GrMatrixPreTranslate(inverse.Current(), minus));
        } else {
            inverse.Current() = GrMatrixPreTranslate(inverse.Current(), minus);
        }
    }
    Changed(transform);
}

void GrTransformRotate(u32 transform, f32 angle, const GrVec3 &axis) {
    Stack(transform);
    f32 magSq = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    ASSERT(fabs(magSq - 1.0f) < 0.02f);
    f32 c = cosf(angle), s = sinf(angle), C = 1 - c;
    f32 x = axis.x, y = axis.y, z = axis.z;
    // For a quarter turn about z, c is 0 and s and C are 1, so the rows are 0 1 0, -1 0 0 and 0 0
    // 1: a point on +x moves to -y.
    GrMatrix r = Make(c + C * x * x, C * x * y + s * z, C * x * z - s * y, 0, //
                      C * x * y - s * z, c + C * y * y, C * y * z + s * x, 0, //
                      C * x * z + s * y, C * y * z - s * x, c + C * z * z, 0, GR_MATRIX_ROTATION);
    GrMatrix rInverse = RowsInverse(r);
    AppendStep(transform, r, &rInverse);
}

void GrTransformScale(u32 transform, f32 scale) {
    Stack(transform);
    if (transform != GR_TRANSFORM_TEXTURE) {
        ASSERT(scale > 0);
        ASSERT(scale < 10000.0f);
    }
    ASSERT(transform != GR_TRANSFORM_VIEW);
    GrMatrix r = Make(scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, GR_MATRIX_SCALE);
    GrMatrix rInverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT(scale);
        f32 inv = 1.0f / scale;
        rInverse = Make(inv, 0, 0, 0, 0, inv, 0, 0, 0, 0, inv, 0, GR_MATRIX_SCALE);
    }
    AppendStep(transform, r, &rInverse);
}

void GrTransformScaleXyz(u32 transform, const GrVec3 &scale) {
    Stack(transform);
    if (transform != GR_TRANSFORM_TEXTURE && transform != GR_TRANSFORM_TEXTURE2) {
        ASSERT(scale.x > 0);
        ASSERT(scale.y > 0);
        ASSERT(scale.z > 0);
    }
    ASSERT(transform != GR_TRANSFORM_VIEW);
    u32 flags = ScaleFlags(scale);
    GrMatrix r = Make(scale.x, 0, 0, 0, 0, scale.y, 0, 0, 0, 0, scale.z, 0, flags);
    GrMatrix rInverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT(scale.x);
        ASSERT(scale.y);
        ASSERT(scale.z);
        rInverse = Make(1 / scale.x, 0, 0, 0, 0, 1 / scale.y, 0, 0, 0, 0, 1 / scale.z, 0, flags);
    }
    AppendStep(transform, r, &rInverse);
}

void GrTransformScaleTranslate(u32 transform, const GrVec3 &scale, const GrVec3 &t) {
    Stack(transform);
    if (transform != GR_TRANSFORM_TEXTURE) {
        ASSERT(scale.x > 0);
        ASSERT(scale.y > 0);
        ASSERT(scale.z > 0);
    }
    ASSERT(transform != GR_TRANSFORM_VIEW);
    u32 flags = ScaleFlags(scale);
    GrMatrix r = Make(scale.x, 0, 0, t.x, 0, scale.y, 0, t.y, 0, 0, scale.z, t.z, flags);
    GrMatrix rInverse;
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERT(scale.x);
        ASSERT(scale.y);
        ASSERT(scale.z);
        // A point is scaled and then shifted, so the way back removes the shift as well: with
        // scale 2 and t 6, 5 goes to 16, and 16 x 0.5 - 3 is 5 again.
        rInverse = Make(1 / scale.x, 0, 0, -t.x / scale.x, 0, 1 / scale.y, 0, -t.y / scale.y, 0, 0,
                        1 / scale.z, -t.z / scale.z, flags);
    }
    AppendStep(transform, r, &rInverse);
}

// eye and target must differ, since the direction is divided by its length.
void GrTransformLookAt(u32 transform, const GrVec3 &eye, const GrVec3 &target, const GrVec3 &up) {
    Stack(transform);
    f32 upMag = sqrtf(up.x * up.x + up.y * up.y + up.z * up.z);
    ASSERT(fabs(upMag - 1.0f) < 0.01f);
    GrVec3 f = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    f32 fLen = 1.0f / sqrtf(f.x * f.x + f.y * f.y + f.z * f.z);
    f = {f.x * fLen, f.y * fLen, f.z * fLen};
    GrMatrix r = GrMatrixLookAlong(eye, f, up);
    // Inverse: the transposed rotation with the eye as translation.
    GrMatrix rInverse = Make(r.m[0], r.m[4], r.m[8], eye.x, r.m[1], r.m[5], r.m[9], eye.y, r.m[2], r.m[6],
                             r.m[10], eye.z, GR_MATRIX_ROTATION);
    AppendStep(transform, r, &rInverse);
}

// rect is the window at depth f. The third row gives z / f, which serves as the divisor w, so a
// window shrunk in step with z still lands on -1 and 1. With -2,-1 to 2,1 and f 100 the diagonal
// is 0.5, 1 and 0.01, and the corner 2,1,100 becomes 1,1,1. An off-centre rect adds shear terms.
void GrTransformFrustum(u32 transform, const GrRect &rect, f32 f) {
    Stack(transform);
    ASSERT(transform != GR_TRANSFORM_VIEW);
    f32 w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    f32 zx = -(rect.x1 + rect.x0) / (w * f), zy = -(rect.y1 + rect.y0) / (h * f);
    u32 flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    if (zx != 0 || zy != 0) flags |= GR_MATRIX_SHEAR;
    GrMatrix r = Make(2 / w, 0, zx, 0, 0, 2 / h, zy, 0, 0, 0, 1 / f, 0, flags);
    GrMatrix rInverse =
        Make(w / 2, 0, (rect.x1 + rect.x0) / 2, 0, 0, h / 2, (rect.y1 + rect.y0) / 2, 0, 0, 0, f, 0, flags);
    AppendStep(transform, r, &rInverse);
}

// The shift sits in the fourth column, so depth does not change x or y: with x from 0 to 800, 800
// gives 2 - 1 = 1 at any z. The orthographic flag makes Capture and IGrViewGetMatrices treat the
// projection as one without an apex.
void GrTransformOrtho(u32 transform, const GrRect &rect, f32 d) {
    Stack(transform);
    f32 w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    u32 flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHOGRAPHIC;
    GrMatrix r = Make(2 / w, 0, 0, -(rect.x1 + rect.x0) / w, 0, 2 / h, 0, -(rect.y1 + rect.y0) / h, 0, 0,
                      1 / d, 0, flags);
    GrMatrix rInverse =
        Make(w / 2, 0, 0, (rect.x1 + rect.x0) / 2, 0, h / 2, 0, (rect.y1 + rect.y0) / 2, 0, 0, d, 0, flags);
    AppendStep(transform, r, &rInverse);
}

// fov is a full angle in radians, and t is the half extent it spans at depth f; type says whether
// that is the half diagonal, half width or half height.
void GrTransformPerspective(u32 transform, f32 fov, f32 f, f32 aspect, u32 type) {
    f32 t = f * tanf(fov / 2);
    f32 hw = 0, hh = 0;
    switch (type) {
    case GR_PERSPECTIVE_DIAGONAL: {
        // Past an aspect of 1.777778 the height stops shrinking and the width alone grows. At 4/3
        // the root is 5/3, so hh is 0.6 t and hw is 0.8 t, whose diagonal is t.
        f32 a = aspect < 1.777778f ? aspect : 1.777778f;
        hh = t / sqrtf(a * a + 1);
        hw = hh * aspect;
        break;
    }
    case GR_PERSPECTIVE_HORIZONTAL:
        hw = t;
        hh = hw / aspect;
        break;
    case GR_PERSPECTIVE_VERTICAL:
        hh = t;
        hw = hh * aspect;
        break;
    default: FATAL("No valid case for switch variable 'EGrPerspectiveType'");
    }
    GrTransformFrustum(transform, {-hw, -hh, hw, hh}, f);
}

void GrTransformPerspectiveScreen(u32 transform, f32 fov, f32 f, u32 type) {
    u32 width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    u32 height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // A width or height of 0 falls back to a square picture, which avoids dividing by zero here
    // and by a zero aspect in the horizontal case.
    f32 aspect = width && height ? (f32)width / (f32)height : 1.0f;
    GrTransformPerspective(transform, fov, f, aspect, type);
}

f32 GrTransformConvertFov(f32 fov, f32 aspect, u32 fromType, u32 toType) {
    if (fromType > GR_PERSPECTIVE_VERTICAL || toType > GR_PERSPECTIVE_VERTICAL) {
        FATAL("No valid case for switch variable 'EGrPerspectiveType'");
    }
    if (fromType == toType) return fov;
    // Side lengths of the picture per type, in the order diagonal, horizontal, vertical.
    f32 sides[3] = {sqrtf(aspect * aspect + 1), aspect, 1};
    // p / tan(fov / 2) is the viewing distance, the same for both types. A vertical 90 degrees at
    // aspect 2 gives distance 1, so the horizontal angle is 2 atan(2), about 127 degrees.
    f32 p = sides[fromType], q = sides[toType];
    return 2 * atan2f(q, p / tanf(fov / 2));
}

void GrTransformRectToRect(u32 transform, const GrRect &a, const GrRect &b, const GrVec2 &offset,
                           const GrVec2 &scale, bool projective) {
    Stack(transform);
    ASSERT(transform != GR_TRANSFORM_VIEW);
    // The scale is the ratio of sizes and the shift the distance between centres: from -1..1 to
    // 0..1, with scale 1 and no offset, both are 0.5, taking -1 to 0 and 1 to 1.
    f32 sx = (b.x1 - b.x0) / (a.x1 - a.x0) * scale.x;
    f32 sy = (b.y1 - b.y0) / (a.y1 - a.y0) * scale.y;
    f32 tx = ((b.x0 + b.x1) - (a.x0 + a.x1)) / 2 + offset.x;
    f32 ty = ((b.y0 + b.y1) - (a.y0 + a.y1)) / 2 + offset.y;
    u32 flags = 0;
    if (sx != 1 || sy != 1)
        flags = sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    GrMatrix r, rInverse;
    // The projective form puts the shift in the z column, so it still moves the picture by tx
    // after a division by depth; the other form is a plain translation.
    if (projective) {
        if (tx != 0 || ty != 0) flags |= GR_MATRIX_SHEAR;
        r = Make(sx, 0, tx, 0, 0, sy, ty, 0, 0, 0, 1, 0, flags);
        rInverse = Make(1 / sx, 0, -tx / sx, 0, 0, 1 / sy, -ty / sy, 0, 0, 0, 1, 0, flags);
    } else {
        r = Make(sx, 0, 0, tx, 0, sy, 0, ty, 0, 0, 1, 0, flags);
        rInverse = Make(1 / sx, 0, 0, -tx / sx, 0, 1 / sy, 0, -ty / sy, 0, 0, 1, 0, flags);
    }
    AppendStep(transform, r, &rInverse);
}

void GrTransformMultiplyInverseView(u32 transform) {
    GrTransformStack &stack = Stack(transform);
    const GrMatrix view = s_stacks[GR_TRANSFORM_VIEW].Current();
    stack.Append(GrMatrixMultiply(stack.Current(), GrMatrixInverseRigid(view)));
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformStack &inverse = Inverse();
        // The inverse of C x V inverse is V x C inverse, hence the view on the left.
        inverse.Append(GrMatrixMultiply(view, inverse.Current()));
    }
    Changed(transform);
}

// Undoes one push and puts current inverse x saved above the saved matrix: with a saved shift of 3
// and a current shift of 5, the result is a shift of -2.
void GrTransformPopRelative(u32 transform) {
    GrTransformStack &stack = Stack(transform);
    // Copied, because the Append after the Pop may write the very slot that held it.
    GrMatrix current = stack.Current();
    GrMatrix x;
    if (transform == GR_TRANSFORM_PROJECTION) {
        x = Inverse().Current();
    } else if (current.flags & (GR_MATRIX_SHEAR | GR_MATRIX_NON_UNIFORM_SCALE)) {
        x = GrMatrixInverse(current);
    } else {
        x = GrMatrixInverseRigid(current);
    }
    stack.Pop(1);
    GrMatrix saved = stack.Current();
    stack.Append(GrMatrixMultiply(x, saved));
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrTransformStack &inverse = Inverse();
        inverse.Pop(1);
        GrMatrix savedInverse = inverse.Current();
        inverse.Append(GrMatrixMultiply(savedInverse, current));
    }
    Changed(transform);
}

// Editable first copies a slot saved by a push, so a later Pop still finds the matrix as it was
// before the strip.
void GrTransformStrip(u32 transform, u32 parts) {
    GrMatrix &matrix = Stack(transform).Editable();
    matrix = GrMatrixStrip(matrix, parts);
    if (transform == GR_TRANSFORM_PROJECTION) {
        GrMatrix &inverse = Inverse().Editable();
        inverse = GrMatrixStrip(inverse, parts);
    }
    Changed(transform);
}

void GrTransformPoints(u32 transform, bool inverse, u32 count, GrVec3 *points) {
    const GrMatrix &m = Stack(transform).Current();
    for (u32 i = 0; i < count; ++i) {
        if (!inverse) {
            points[i] = GrMatrixTransformPoint(m, points[i]);
        } else if (transform == GR_TRANSFORM_PROJECTION) {
            points[i] = GrMatrixTransformPoint(Inverse().Current(), points[i]);
        } else {
            points[i] = GrMatrixInverseTransformPoint(m, points[i]);
        }
    }
}

void GrTransformVectors(u32 transform, bool inverse, u32 count, GrVec3 *vectors) {
    const GrMatrix &m = Stack(transform).Current();
    for (u32 i = 0; i < count; ++i) {
        if (!inverse) {
            vectors[i] = GrMatrixTransformVector(m, vectors[i]);
        } else if (transform == GR_TRANSFORM_PROJECTION) {
            vectors[i] = GrMatrixTransformVector(Inverse().Current(), vectors[i]);
        } else {
            vectors[i] = GrMatrixInverseTransformVector(m, vectors[i]);
        }
    }
}

void GrTransformProjectPoints(u32 count, GrVec4 *points) {
    f32 m[16];
    GrMatrixProjectionTo4x4(s_stacks[GR_TRANSFORM_PROJECTION].Current(), m);
    for (u32 i = 0; i < count; ++i) {
        GrVec4 p = points[i];
        f32 out[4];
        for (int c = 0; c < 4; ++c) out[c] = p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + p.w * m[12 + c];
        points[i] = {out[0], out[1], out[2], out[3]};
    }
}

// x and y run from -1 to 1 across the picture. Multiplying them by the depth u cancels the
// division by w in a perspective projection, so near and far points lie on one line of sight: x
// 0.5 at u 1/1024 still divides back to 0.5.
GrVec3 GrTransformScreenToWorld(f32 x, f32 y, bool farPlane) {
    f32 u = farPlane ? 1.0f : 1.0f / 1024.0f;
    GrVec3 q = GrMatrixTransformPoint(Inverse().Current(), {u * x, u * y, u});
    return GrMatrixInverseTransformPoint(s_stacks[GR_TRANSFORM_VIEW].Current(), q);
}

GrVec3 GrTransformScreenToWorldDir(f32 x, f32 y) {
    GrVec3 d = GrMatrixTransformVector(Inverse().Current(), {x, y, 1});
    d = GrMatrixInverseTransformVector(s_stacks[GR_TRANSFORM_VIEW].Current(), d);
    f32 scale = d.x * d.x + d.y * d.y + d.z * d.z;
    MathRsqrt(&scale);
    return {d.x * scale, d.y * scale, d.z * scale};
}

// For a centred frustum m[10] / m[0] is (1 / f) / (2 / w), the half width over the depth: 0.01 /
// 0.5 = 0.02 for a half width of 2 at depth 100.
GrVec2 GrTransformGetFovTangents() {
    const GrMatrix &p = s_stacks[GR_TRANSFORM_PROJECTION].Current();
    return {p.m[10] / p.m[0], p.m[10] / p.m[5]};
}

// View snapshots

namespace {

// Built on the first call, so the link offset is set before the list can be used.
TList<CIGrView> &SpareList() {
    static TList<CIGrView> s_spareList = [] {
        TList<CIGrView> list;
        list.SetLinkOffset(CIGrView::LinkOffset());
        return list;
    }();
    return s_spareList;
}

CIGrView *s_current; // the snapshot of the current projection and view, or null

// Gives up the reference behind s_current; a snapshot that someone else holds lives on with the
// matrices it captured. The pointer is cleared first, so s_current does not name a snapshot that
// is already in the spare list.
void DropCurrentView() {
    if (!s_current) return;
    CIGrView *view = s_current;
    s_current = nullptr;
    GrViewRelease(view);
}

// Goes through the live inverse projection, so it matches a snapshot only while that snapshot's
// projection is current; Capture calls it right after copying the matrices.
GrVec3 Unproject(const GrMatrix &view, const GrVec3 &clip) {
    return GrMatrixInverseTransformPoint(view, GrMatrixTransformPoint(Inverse().Current(), clip));
}

void Capture(CIGrView *view) {
    ASSERTMSG(view->m_id == DDI_INVALID_ID, "m_id == DDI_INVALID_ID");
    ASSERTMSG(view->m_type == DDI_IDS, "m_type == DDI_IDS");
    view->IdAlloc(DDI_ID_VIEW);
    view->m_view = s_stacks[GR_TRANSFORM_VIEW].Current();
    view->m_projection = s_stacks[GR_TRANSFORM_PROJECTION].Current();
    const GrMatrix &v = view->m_view;

    // The clip origin, which is the eye in a perspective projection, then the four far corners
    // counter-clockwise from bottom left.
    const GrVec3 clips[5] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    GrVec3 *c = view->m_corners;
    for (int i = 0; i < 5; ++i) c[i] = Unproject(v, clips[i]);

    GrPlane *p = view->m_planes;
    if (!(view->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC)) {
        p[0] = GrPlaneFromPoints(c[1], c[4], c[0]); // left
        p[1] = GrPlaneFromPoints(c[2], c[1], c[0]); // bottom
        p[2] = GrPlaneFromPoints(c[3], c[2], c[0]); // right
        p[3] = GrPlaneFromPoints(c[4], c[3], c[0]); // top
        p[4] = GrPlaneFromPoints(c[1], c[2], c[3]); // far
    } else {
        // Parallel side planes have no eye to share, so the third point of each is a corner at
        // depth 0 instead.
        GrVec3 n[4] = {Unproject(v, {-1, -1, 0}), Unproject(v, {1, -1, 0}), Unproject(v, {1, 1, 0}),
                       Unproject(v, {-1, 1, 0})};
        p[0] = GrPlaneFromPoints(c[1], c[4], n[3]);
        p[1] = GrPlaneFromPoints(c[2], c[1], n[0]);
        p[2] = GrPlaneFromPoints(c[3], c[2], n[1]);
        p[3] = GrPlaneFromPoints(c[4], c[3], n[2]);
        p[4] = GrPlaneFromPoints(c[3], c[4], c[1]);
    }

    GrVec3 centroid = {0, 0, 0};
    for (int i = 1; i < 5; ++i) centroid = {centroid.x + c[i].x, centroid.y + c[i].y, centroid.z + c[i].z};
    centroid = {centroid.x / 4, centroid.y / 4, centroid.z / 4};
    GrVec3 nearCentre = Unproject(v, {0, 0, 1.0f / 1024.0f});
    GrVec3 d = {centroid.x - nearCentre.x, centroid.y - nearCentre.y, centroid.z - nearCentre.z};
    view->m_depthSpan = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
}

} // namespace

i32 CIGrView::LinkOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return (i32)offsetof(CIGrView, m_link);
#pragma GCC diagnostic pop
}

// Captures on the first call after a change and returns the same snapshot, with the same id, until
// DropCurrentView clears it. The pointer is borrowed: whoever keeps it longer adds a reference and
// gives it back through GrViewRelease.
CIGrView *GrViewGetCurrent() {
    if (s_current) return s_current;
    ASSERT(IGrDeviceGetCount());
    CIGrView *view = SpareList().Head();
    if (view) {
        view->m_link.Unlink(); // its count is already 1
    } else {
        view = NEW(CIGrView);
        view->AddRef();
    }
    s_current = view;
    ASSERT(s_current->GetRefCount() == 1);
    Capture(view);
    return view;
}

CIGrView *IGrViewGetCurrent() {
    return GrViewGetCurrent();
}

// The last reference is passed to the spare list instead of being dropped, so the count stays at
// 1, as GrViewGetCurrent expects of a spare.
void GrViewRelease(CIGrView *view) {
    if (view->GetRefCount() != 1) {
        view->Release();
        return;
    }
    // The last holder: the snapshot gives back its id and waits in the spare list, keeping its memory.
    view->IdFree();
    view->m_occluderPlanes.Truncate(0);
    SpareList().LinkTail(view);
}

// Writes five planes per quad, its own and four through the eye and an edge, so 2 quads make 10.
// They replace those of an earlier call on the same snapshot. They also go when the snapshot does,
// so set view and projection first.
void GrViewAddOccluders(u32 quadCount, const GrVec3 (*quads)[4]) {
    CIGrView *view = GrViewGetCurrent();
    GrVec3 eye = GrMatrixInverseTransformPoint(view->m_view, {0, 0, 0});
    view->m_occluderPlanes.SetCount(5 * quadCount);
    GrPlane *out = view->m_occluderPlanes.Ptr();
    for (u32 q = 0; q < quadCount; ++q) {
        const GrVec3 *quad = quads[q];
        GrPlane plane = GrPlaneFromPoints(quad[0], quad[1], quad[2]);
        GrVec3 toEye = {eye.x - quad[0].x, eye.y - quad[0].y, eye.z - quad[0].z};
        // A negative product means the eye is behind the quad's plane. The five planes are then
        // negated together, so their sides do not depend on the winding of the quad.
        bool flipped = toEye.x * plane.x + toEye.y * plane.y + toEye.z * plane.z < 0;
        auto orient = [flipped](GrPlane p) { return flipped ? GrPlane{-p.x, -p.y, -p.z, -p.w} : p; };
        *out++ = orient(plane);
        for (u32 i = 0; i < 4; ++i) *out++ = orient(GrPlaneFromPoints(eye, quad[i], quad[(i + 1) % 4]));
    }
}

void GrViewFreeSpares() {
    // The current snapshot joins the spares first if nobody else holds it, so it is freed with
    // them.
    DropCurrentView();
    TList<CIGrView> &spares = SpareList();
    while (CIGrView *curr = spares.Head()) {
        ASSERT(curr->GetId() == DDI_INVALID_ID);
        ASSERT(curr->GetType() == DDI_IDS);
        ASSERT(curr->GetRefCount() == 1);
        curr->Release(); // the last reference: destroys the snapshot, which unlinks it
        ASSERT(curr != spares.Head());
    }
}

u32 GrViewGetSpareCount() {
    u32 count = 0;
    for (CIGrView *view = SpareList().Head(); view; view = SpareList().Next(view)) ++count;
    return count;
}

// The pointers lead into the snapshot, so it has to stay held for as long as they are read.
void IGrViewGetFrustum(const CIGrView *view, const GrPlane **planes, const GrVec3 **corners) {
    *planes = view->m_planes;
    *corners = view->m_corners;
}

void IGrViewGetCullData(const CIGrView *view, GrViewCullData *data) {
    data->viewId = view->m_id;
    data->planes = view->m_planes;
    data->depthSpan = view->m_depthSpan;
    data->occluderPlaneCount = view->m_occluderPlanes.Count();
    data->occluderPlanes = view->m_occluderPlanes.Ptr();
}

const GrMatrix *IGrViewGetViewMatrix(const CIGrView *view) {
    return &view->m_view;
}

// Back-end services

namespace {

const CIGrView *DerefView(u32 viewId) {
    return (const CIGrView *)GrIdDeref(DDI_ID_VIEW, viewId);
}

// The callers keep a static array apiece, so a returned pointer is good until the same function is
// called again.
template <typename T> T *Scratch(TArray<T> &array, u32 count) {
    array.SetCount(count);
    return array.Ptr();
}

void TextureTransform4x4(const GrMatrix &m, bool full, f32 out[16]) {
    if (full) {
        GrMatrixTo4x4(m, out);
        return;
    }
    // Laid out for u, v, 1 as a row vector: the shift m[3], m[7] lands in the third row, so u
    // becomes u x m[0] + v x m[1] + m[3].
    const f32 twoCoordinate[16] = {m.m[0], m.m[4], 0, 0, m.m[1], m.m[5], 0, 0,
                                   m.m[3], m.m[7], 1, 0, 0,      0,      0, 1};
    for (int i = 0; i < 16; ++i) out[i] = twoCoordinate[i];
}

} // namespace

void IGrViewGetMatrices(u32 viewId, f32 view[16], f32 projection[16], GrVec3 *eye) {
    const CIGrView *ptr = DerefView(viewId);
    GrMatrixTo4x4(ptr->m_view, view);
    *eye = GrMatrixInverseTransformPoint(ptr->m_view, {0, 0, 0});
    if (ptr->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC) {
        GrMatrixTo4x4(ptr->m_projection, projection);
    } else {
        GrMatrixProjectionTo4x4(ptr->m_projection, projection);
    }
}

void IGrViewGetModelMatrices(u32 viewId, u32 modelId, u32 submodel, u32 *count, const GrVec4 **rows) {
    static TArray<GrVec4> s_scratch;
    const CIGrView *ptr = DerefView(viewId);
    CIGrIdObject *model = GrIdDeref(DDI_ID_MODEL, modelId);
    u32 transformCount = 0;
    const GrMatrix *transforms = nullptr;
    g_grModelSeam.Get()->getTransforms(model, submodel, &transformCount, &transforms);
    // W: the projection's third row composed with the view, the linear form giving w of a world point.
    const f32 *p = ptr->m_projection.m + 8;
    const f32 *v = ptr->m_view.m;
    f32 w[4];
    for (int c = 0; c < 4; ++c) w[c] = p[0] * v[c] + p[1] * v[4 + c] + p[2] * v[8 + c];
    w[3] += p[3];
    GrVec4 *out = Scratch(s_scratch, transformCount);
    for (u32 i = 0; i < transformCount; ++i) {
        const f32 *t = transforms[i].m;
        f32 r[4];
        // A model matrix has an implied fourth row of 0 0 0 1, hence the w[3] added after. With
        // depth row 0 0 0.01 0, an identity view and a model shifted by 50 in z, the row is 0 0
        // 0.01 0.5, so the model's origin gets w 0.5.
        for (int c = 0; c < 4; ++c) r[c] = w[0] * t[c] + w[1] * t[4 + c] + w[2] * t[8 + c];
        r[3] += w[3];
        out[i] = {r[0], r[1], r[2], r[3]};
    }
    *count = transformCount;
    *rows = out;
}

void IGrModelGetTransforms(u32 modelId, u32 submodel, u32 *count, const GrMatrix **transforms) {
    CIGrIdObject *model = GrIdDeref(DDI_ID_MODEL, modelId);
    g_grModelSeam.Get()->getTransforms(model, submodel, count, transforms);
}

void IGrModelGetTransforms4x4(u32 modelId, u32 submodel, u32 *count, const f32 **matrices) {
    static TArray<f32> s_scratch;
    const GrMatrix *transforms = nullptr;
    IGrModelGetTransforms(modelId, submodel, count, &transforms);
    f32 *out = Scratch(s_scratch, 16 * *count);
    for (u32 i = 0; i < *count; ++i) GrMatrixTo4x4(transforms[i], out + 16 * i);
    *matrices = out;
}

void IGrModelGetTransforms3x4(u32 modelId, u32 submodel, u32 *count, const f32 **matrices) {
    static TArray<f32> s_scratch;
    const GrMatrix *transforms = nullptr;
    IGrModelGetTransforms(modelId, submodel, count, &transforms);
    f32 *out = Scratch(s_scratch, 12 * *count);
    for (u32 i = 0; i < *count; ++i) {
        // The twelve floats already are the three rows, so they are copied as they stand and the
        // flags stay behind.
        for (int e = 0; e < 12; ++e) out[12 * i + e] = transforms[i].m[e];
    }
    *matrices = out;
}

// An entry for group -1 is left untouched and keeps what the caller put there. Otherwise the low
// byte is the index: 0x103 selects transform 3.
void IGrModelMapGroupIndices(u32 modelId, u32 count, const i32 *groups, f32 (*out)[4]) {
    CIGrIdObject *model = GrIdDeref(DDI_ID_MODEL, modelId);
    u32 transformCount = 0;
    const GrMatrix *list = nullptr;
    g_grModelSeam.Get()->getTextureTransforms(model, true, &transformCount, &list);
    for (u32 i = 0; i < count; ++i) {
        if (groups[i] == -1) continue;
        u32 index = (u32)groups[i] & 0xff;
        ASSERT(index < transformCount);
        const f32 *m = list[index].m;
        out[i][0] = m[0], out[i][1] = m[4], out[i][2] = m[1], out[i][3] = m[5];
    }
}

// fullFlags and out run parallel to groups, not to the transforms, so two groups can share a
// transform and still use different layouts.
void IGrModelGetGroupTransforms4x4(u32 modelId, u32 count, const i32 *groups, const i32 *fullFlags,
                                   f32 (*out)[16]) {
    CIGrIdObject *model = GrIdDeref(DDI_ID_MODEL, modelId);
    u32 transformCount = 0;
    const GrMatrix *list = nullptr;
    g_grModelSeam.Get()->getTextureTransforms(model, false, &transformCount, &list);
    for (u32 i = 0; i < count; ++i) {
        if (groups[i] == -1) continue;
        u32 index = (u32)groups[i] & 0xff;
        ASSERT(index < transformCount);
        TextureTransform4x4(list[index], fullFlags[i] != 0, out[i]);
    }
}
