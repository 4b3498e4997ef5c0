#include "engine/gr/grtrans.h"

#include "base/os/exe/errdump/ederror.h"

#include <cmath>

namespace {

constexpr i32 PUSH_COUNT = GR_TRANSFORM_PUSH_COUNT;
constexpr i32 MATRIX_COUNT = GR_TRANSFORM_MATRIX_COUNT;
constexpr u32 GR_TRANSFORM_INVERSE_PROJECTION = GR_TRANSFORMS;

// Slots at or below m_pushStack[m_pushIndex] are never written while that push level lives, so the
// matrices saved by pushes stay intact and a pop is only an index change.
struct GrTransformStack {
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
    void Pop(u32 popCount) {
        ASSERT(popCount);
        ASSERT(m_pushIndex >= (i32)popCount);
        m_pushIndex -= (i32)popCount;
        m_matrixIndex = m_pushStack[m_pushIndex + 1];
    }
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
        rInverse = Make(1 / scale.x, 0, 0, -t.x / scale.x, 0, 1 / scale.y, 0, -t.y / scale.y, 0, 0,
                        1 / scale.z, -t.z / scale.z, flags);
    }
    AppendStep(transform, r, &rInverse);
}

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

void GrTransformPerspective(u32 transform, f32 fov, f32 f, f32 aspect, u32 type) {
    f32 t = f * tanf(fov / 2);
    f32 hw = 0, hh = 0;
    switch (type) {
    case GR_PERSPECTIVE_DIAGONAL: {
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

f32 GrTransformConvertFov(f32 fov, f32 aspect, u32 fromType, u32 toType) {
    if (fromType > GR_PERSPECTIVE_VERTICAL || toType > GR_PERSPECTIVE_VERTICAL) {
        FATAL("No valid case for switch variable 'EGrPerspectiveType'");
    }
    if (fromType == toType) return fov;
    // Side lengths of the picture per type, in the order diagonal, horizontal, vertical.
    f32 sides[3] = {sqrtf(aspect * aspect + 1), aspect, 1};
    f32 p = sides[fromType], q = sides[toType];
    return 2 * atan2f(q, p / tanf(fov / 2));
}

void GrTransformRectToRect(u32 transform, const GrRect &a, const GrRect &b, const GrVec2 &offset,
                           const GrVec2 &scale, bool projective) {
    Stack(transform);
    ASSERT(transform != GR_TRANSFORM_VIEW);
    f32 sx = (b.x1 - b.x0) / (a.x1 - a.x0) * scale.x;
    f32 sy = (b.y1 - b.y0) / (a.y1 - a.y0) * scale.y;
    f32 tx = ((b.x0 + b.x1) - (a.x0 + a.x1)) / 2 + offset.x;
    f32 ty = ((b.y0 + b.y1) - (a.y0 + a.y1)) / 2 + offset.y;
    u32 flags = 0;
    if (sx != 1 || sy != 1)
        flags = sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    GrMatrix r, rInverse;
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
        inverse.Append(GrMatrixMultiply(view, inverse.Current()));
    }
    Changed(transform);
}

void GrTransformPopRelative(u32 transform) {
    GrTransformStack &stack = Stack(transform);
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

GrVec3 GrTransformScreenToWorld(f32 x, f32 y, bool farPlane) {
    f32 u = farPlane ? 1.0f : 1.0f / 1024.0f;
    GrVec3 q = GrMatrixTransformPoint(Inverse().Current(), {u * x, u * y, u});
    return GrMatrixInverseTransformPoint(s_stacks[GR_TRANSFORM_VIEW].Current(), q);
}

GrVec3 GrTransformScreenToWorldDir(f32 x, f32 y) {
    GrVec3 d = GrMatrixTransformVector(Inverse().Current(), {x, y, 1});
    d = GrMatrixInverseTransformVector(s_stacks[GR_TRANSFORM_VIEW].Current(), d);
    f32 scale = GrMathRsqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return {d.x * scale, d.y * scale, d.z * scale};
}

GrVec2 GrTransformGetFovTangents() {
    const GrMatrix &p = s_stacks[GR_TRANSFORM_PROJECTION].Current();
    return {p.m[10] / p.m[0], p.m[10] / p.m[5]};
}

namespace {
void DropCurrentView() {
    // Filled in with the view snapshots below.
}
} // namespace
