/*
 * Checks the affine matrix functions: building from rows, products, inverses, removal of parts,
 * scale queries, view and plane helpers and conversion to 4x4. A matrix holds three rows of four
 * floats, with the translation in elements 3, 7 and 11, plus a flag word that says which parts it
 * has. Several functions trust the flags without looking at the numbers, so tests set the two
 * separately to see which one decides. Several tests start from Sample, whose rotation, uniform
 * scale and translation can be told apart in the result.
 */
#include "engine/gr/grmatrix.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace grmatrix_test {

namespace {

// Compares the twelve elements but not the flags, which tests check on their own. A tolerance of 0
// asks for exact equality.
void ExpectMatrixNear(const GrMatrix &a, const GrMatrix &b, f32 tolerance = 1e-5f) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

// The scaled cosine is about 1.732 and the scaled sine 1. Since the scale is uniform, the rigid
// inverse accepts this matrix too.
GrMatrix Sample() {
    // A rotation about z by 30 degrees, scaled by 2, moved by (1, 2, 3).
    f32 c = 2 * cosf(0.5235988f), s = 2 * sinf(0.5235988f);
    GrMatrix m = {{c, -s, 0, 1, s, c, 0, 2, 0, 0, 2, 3}, GR_MATRIX_ROTATION | GR_MATRIX_SCALE};
    return m;
}

// Scale is judged on squared row length with a small tolerance: 1.005 still counts as unscaled,
// while a length of 1.005, squared 1.010025, does not. Rotation is far stricter, as 0.001 off the
// diagonal is enough to set it.
TEST(GrMatrix, FromRowsClassifiesRotationAndScale) {
    struct Case {
        f32 len2;    // length of row 2
        f32 offDiag; // value placed off the diagonal of row 0
        u32 expected;
    } cases[] = {
        {1.0f, 0, 0},
        {sqrtf(1.005f), 0, 0},
        {1.005f, 0, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE}, // squared length 1.010025
        {1.2f, 0, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {1.2f, 0.001f, GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
        {1.0f, 0.001f, GR_MATRIX_ROTATION},
    };
    for (const Case &c : cases) {
        // The fourth values 5, 6 and 7 are the translation, which must not affect the flags.
        const f32 r0[4] = {1, c.offDiag, 0, 5}, r1[4] = {0, 1, 0, 6}, r2[4] = {0, 0, c.len2, 7};
        GrMatrix m = GrMatrixFromRows(r0, r1, r2);
        EXPECT_EQ(m.flags, c.expected) << "length " << c.len2 << " off-diagonal " << c.offDiag;
        EXPECT_EQ(m.m[11], 7);
    }
    // Uniform scale of every row: scale without the non-uniform bit.
    const f32 r0[4] = {2, 0, 0, 0}, r1[4] = {0, 2, 0, 0}, r2[4] = {0, 0, 2, 0};
    EXPECT_EQ(GrMatrixFromRows(r0, r1, r2).flags, GR_MATRIX_SCALE);
    EXPECT_EQ(GrMatrixFromRows2d({1, 0, 3}, {0, 1, 4}).flags, 0u);
    EXPECT_EQ(GrMatrixFromRows2d({2, 0, 3}, {0, 1, 4}).flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    // A quarter turn: both rows keep unit length, so only the rotation bit is set.
    EXPECT_EQ(GrMatrixFromRows2d({0, 1, 0}, {-1, 0, 0}).flags, GR_MATRIX_ROTATION);
}

TEST(GrMatrix, MultiplyComposesRightToLeftAndOrsFlags) {
    GrMatrix a = Sample();
    GrMatrix t = GrMatrixIdentity();
    t.m[3] = 4;
    // The numbers hold no shear. The bit is set only to show that the product joins the flags of
    // both factors without examining the result.
    t.flags = GR_MATRIX_SHEAR;
    GrMatrix ab = GrMatrixMultiply(a, t);
    GrVec3 p = {1, -2, 0.5f};
    GrVec3 viaProduct = GrMatrixTransformPoint(ab, p);
    GrVec3 stepwise = GrMatrixTransformPoint(a, GrMatrixTransformPoint(t, p));
    EXPECT_NEAR(viaProduct.x, stepwise.x, 1e-5f);
    EXPECT_NEAR(viaProduct.y, stepwise.y, 1e-5f);
    EXPECT_NEAR(viaProduct.z, stepwise.z, 1e-5f);
    EXPECT_EQ(ab.flags, a.flags | GR_MATRIX_SHEAR);
    // Translating afterwards moves along the matrix's own axes, so it equals a product with the
    // translation on the right. Translating before, checked next, just adds to the last column: 1
    // + 1 gives 2.
    ExpectMatrixNear(GrMatrixPostTranslate(a, {4, 0, 0}), GrMatrixMultiply(a, t));
    GrMatrix pre = GrMatrixPreTranslate(a, {1, 1, 1});
    EXPECT_EQ(pre.m[3], a.m[3] + 1);
    EXPECT_EQ(pre.flags, a.flags);
}

TEST(GrMatrix, InversesUndoTheMatrix) {
    GrMatrix a = Sample();
    ExpectMatrixNear(GrMatrixMultiply(GrMatrixInverseRigid(a), a), GrMatrixIdentity());
    ExpectMatrixNear(GrMatrixMultiply(GrMatrixInverse(a), a), GrMatrixIdentity());
    // The rows are neither perpendicular nor equally long, so only the general inverse applies.
    // The determinant is 1 * 2 * 3 = 6.
    GrMatrix skew = {{1, 0.5f, 0, 1, 0, 2, 0.25f, 0, 0, 0, 3, -1}, GR_MATRIX_SHEAR | GR_MATRIX_SCALE};
    ExpectMatrixNear(GrMatrixMultiply(skew, GrMatrixInverse(skew)), GrMatrixIdentity());

    GrVec3 p = {3, -1, 2};
    GrVec3 back = GrMatrixInverseTransformPoint(a, GrMatrixTransformPoint(a, p));
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);
}

// The determinants are -1 and 0. In both cases the whole result is zero, translation included, so
// a caller gets no usable inverse for a mirrored matrix although one exists mathematically.
TEST(GrMatrix, InverseOfMirroredOrSingularMatrixIsZero) {
    GrMatrix mirrored = {{-1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}, GR_MATRIX_SCALE};
    GrMatrix singular = {{1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 1, 3}, GR_MATRIX_SCALE};
    for (const GrMatrix &m : {mirrored, singular}) {
        GrMatrix inv = GrMatrixInverse(m);
        for (f32 value : inv.m) EXPECT_EQ(value, 0.0f);
    }
}

TEST(GrMatrix, RigidInverseOfNonUniformScaleAsserts) {
    GrMatrix m = GrMatrixIdentity();
    // The numbers are still the identity, so it is the flag alone that trips the assertion.
    m.flags = GR_MATRIX_NON_UNIFORM_SCALE;
    TestExpectAssertion([&] { GrMatrixInverseRigid(m); },
                    "!(m.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))");
}

TEST(GrMatrix, StripRemovesTheAskedParts) {
    GrMatrix a = Sample();
    // With the rotation gone, each row's length of 2 moves to the diagonal, while the translation
    // and the scale flag stay.
    GrMatrix noRotation = GrMatrixStrip(a, GR_STRIP_ROTATION);
    EXPECT_NEAR(noRotation.m[0], 2, 1e-5f);
    EXPECT_NEAR(noRotation.m[5], 2, 1e-5f);
    EXPECT_EQ(noRotation.m[1], 0);
    EXPECT_EQ(noRotation.m[3], 1);
    EXPECT_EQ(noRotation.flags, GR_MATRIX_SCALE);

    // Dividing out the scale leaves the plain cosine and sine of 30 degrees.
    GrMatrix noScale = GrMatrixStrip(a, GR_STRIP_SCALE | GR_STRIP_TRANSLATION);
    EXPECT_NEAR(noScale.m[0], cosf(0.5235988f), 1e-5f);
    EXPECT_NEAR(noScale.m[4], sinf(0.5235988f), 1e-5f);
    EXPECT_EQ(noScale.m[3], 0);
    EXPECT_EQ(noScale.m[11], 0);
    EXPECT_EQ(noScale.flags, GR_MATRIX_ROTATION);

    GrMatrix bare = GrMatrixStrip(a, GR_STRIP_ROTATION | GR_STRIP_SCALE);
    GrMatrix expected = GrMatrixIdentity();
    expected.m[3] = 1, expected.m[7] = 2, expected.m[11] = 3;
    // Tolerance 0, because removing both parts must leave exact ones and zeros and not rounded
    // values.
    ExpectMatrixNear(bare, expected, 0);
    EXPECT_EQ(bare.flags, 0u);
}

// The flags choose the path: with no scale bit the answer is 1 whatever the rows hold, with the
// plain bit row 0 is measured, and with the non-uniform bit the longest row wins.
TEST(GrMatrix, GetMaxScale) {
    EXPECT_EQ(GrMatrixGetMaxScale(Sample()), 2.0f);
    GrMatrix m = {{1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 2, 0}, GR_MATRIX_SCALE};
    EXPECT_EQ(GrMatrixGetMaxScale(m), 1.0f); // uniform: row 0 speaks for all
    m.flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    EXPECT_EQ(GrMatrixGetMaxScale(m), 3.0f);
    m.flags = 0;
    EXPECT_EQ(GrMatrixGetMaxScale(m), 1.0f);
}

TEST(GrMatrix, SphereRayEntry) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    struct Case {
        GrVec3 origin, direction;
        f32 expected;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, 8},                                    // sphere of radius 2 at x = 10 in front
        {{10, 0.5f, 0}, {1, 0, 0}, 0},                                // origin inside
        {{10, 0.5f, 0}, {-1, 0, 0}, 0}, {{0, 0, 0}, {-1, 0, 0}, inf}, // pointing away from a sphere in front
        {{0, 5, 0}, {1, 0, 0}, inf},                                  // passes beside it
    };
    for (const Case &c : cases) {
        // Exact comparison also handles the infinite results, for which a difference would be NaN
        // and EXPECT_NEAR would fail.
        EXPECT_EQ(GrSphereRayEntry({10, 0, 0}, 2, c.origin, c.direction), c.expected)
            << c.origin.x << "," << c.origin.y << " dir " << c.direction.x;
    }
}

TEST(GrMatrix, LookAlongAndPlanes) {
    GrMatrix m = GrMatrixLookAlong({1, 2, 3}, {0, 1, 0}, {0, 0, 1});
    GrVec3 eye = GrMatrixTransformPoint(m, {1, 2, 3});
    EXPECT_NEAR(eye.x, 0, 1e-6f);
    EXPECT_NEAR(eye.z, 0, 1e-6f);
    GrVec3 ahead = GrMatrixTransformPoint(m, {1, 7, 3});
    EXPECT_NEAR(ahead.z, 5, 1e-5f); // depth grows along the viewing direction
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATION);

    // Here c - b is (-1, 1, 0) and a - b is (-1, 0, 0), whose cross product is (0, 0, 1). Points
    // at z = 5 then need w = -5, and an error in the normal's length is multiplied by 5 there.
    GrPlane plane = GrPlaneFromPoints({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    EXPECT_NEAR(plane.x, 0, 1e-6f);
    // (c - b) x (a - b), normalised by the fast table root (within 0.4 %)
    EXPECT_NEAR(plane.z, 1, 0.004f);
    EXPECT_NEAR(plane.w, -5, 5 * 0.004f);
}

// Rows become columns, which puts the translation in elements 12 to 14 and the constant 0, 0, 0, 1
// in the last column.
TEST(GrMatrix, To4x4IsTheTranspose) {
    GrMatrix a = Sample();
    f32 out[16];
    GrMatrixTo4x4(a, out);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(out[4 * c + r], a.m[4 * r + c]);
    }
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[15], 1);
}

// The near distance is the far one divided by 1024, about 0.098 here, and depth runs from 0 there
// to 1 at the far distance.
TEST(GrMatrix, ProjectionTo4x4MapsNearAndFarDepth) {
    // Centred frustum: half-size 2 x 1 at far distance 100.
    GrMatrix p = {{2.0f / 4, 0, 0, 0, 0, 2.0f / 2, 0, 0, 0, 0, 1.0f / 100, 0},
                  GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE};
    f32 out[16];
    GrMatrixProjectionTo4x4(p, out);
    // Clip w takes the view depth itself, which makes the division by w a perspective one.
    EXPECT_EQ(out[11], 1.0f);
    auto depth = [&](f32 z) {
        f32 clipZ = z * out[10] + out[14];
        f32 clipW = z * out[11] + out[15];
        return clipZ / clipW;
    };
    EXPECT_NEAR(depth(100.0f / 1024.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(depth(100.0f), 1.0f, 1e-5f);
    // x at the right edge of the rectangle maps to clip x = 1.
    f32 clipX = 2 * out[0] + 100 * out[8] + out[12];
    EXPECT_NEAR(clipX / (100 * out[11] + out[15]), 1.0f, 1e-5f);
}

TEST(GrMatrix, ProjectionTo4x4RefusesAffineMatrices) {
    GrMatrix p = GrMatrixIdentity();
    // With this element zero no depth would reach clip w, and the assertion on that element must
    // fire.
    p.m[10] = 0;
    TestExpectAssertion(
        [&] {
            f32 out[16];
            GrMatrixProjectionTo4x4(p, out);
        },
        "m[2][3]");
}

} // namespace

} // namespace grmatrix_test
