/*
 * Checks the matrix stacks behind the GrTransform functions: which slot an operation writes, which
 * flags it leaves, which arguments it rejects and how points go through the result. The functions
 * take no stack object, so the tests share one global state, and the fixture resets it around each
 * test. Most tests build a stack, then read the current matrix or the stack state back. Expected
 * assertions are matched by their text, so rewording a condition in the checked code means
 * changing it here too. The last test drives the projection at random and compares it with its
 * separately kept inverse.
 */
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace grtrans_test {

namespace {

// The stacks outlive a test. Resetting before gives known slot numbers (matrix index 0, no
// pushes), and resetting after keeps leftover pushes or a half-finished asserting call from
// reaching the next user of the stacks.
class GrTransformTest : public testing::Test {
protected:
    void SetUp() override { GrTransformInit(); }
    void TearDown() override { GrTransformInit(); }
};

// Compares the 12 stored elements and leaves the flags out, so a matrix with stale flags still
// passes. A tolerance of 0 asks for exact values.
void ExpectIdentity(const GrMatrix &m, f32 tolerance) {
    GrMatrix id = GrMatrixIdentity();
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.m[i], id.m[i], tolerance) << "element " << i;
}

// Every scale takes a new slot, even a scale by 1: from slot 0, 95 of them reach index 95 and the
// next one asserts. Pushes have their own, smaller limit: 29 fit and the thirtieth asserts.
TEST_F(GrTransformTest, SlotAndPushLimits) {
    for (int i = 0; i < 95; ++i) GrTransformScale(GR_TRANSFORM_WORLD, 1.0f);
    EXPECT_EQ(GrTransformGetStackState(GR_TRANSFORM_WORLD).matrixIndex, 95);
    TestExpectAssertion([] { GrTransformScale(GR_TRANSFORM_WORLD, 1.0f); }, "m_matrixIndex != MATRIX_COUNT");

    // The matrix stack is full here, so the push limit is tested from a fresh state.
    GrTransformInit();
    for (int i = 0; i < 29; ++i) GrTransformPush(GR_TRANSFORM_WORLD);
    EXPECT_EQ(GrTransformGetStackState(GR_TRANSFORM_WORLD).pushIndex, 29);
    TestExpectAssertion([] { GrTransformPush(GR_TRANSFORM_WORLD); }, "m_pushIndex != PUSH_COUNT");
}

// A pushed slot must stay intact for the pop, so the first translate after a push goes to a new
// slot. Later translates change that slot, unlike scales, which append each time.
TEST_F(GrTransformTest, TranslateAppendsAfterPushAndEditsInPlaceAfterwards) {
    GrTransformTranslate(GR_TRANSFORM_WORLD, {1, 0, 0}); // slot 0 is the pushed one: appends slot 1
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 2, 0});
    EXPECT_EQ(GrTransformGetStackState(GR_TRANSFORM_WORLD).matrixIndex, 2);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, 3});
    EXPECT_EQ(GrTransformGetStackState(GR_TRANSFORM_WORLD).matrixIndex, 2);
    // The matrix is stored in rows of four, so the translation sits in elements 3, 7 and 11. It
    // sets no flag, hence flags of 0 for a matrix that is not the identity.
    const GrMatrix *m = GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    EXPECT_EQ(m->m[3], 1);
    EXPECT_EQ(m->m[7], 2);
    EXPECT_EQ(m->m[11], 3);
    EXPECT_EQ(m->flags, 0u);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // The pointer names a slot, not "the current matrix", so it has to be fetched again after the
    // pop.
    m = GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    EXPECT_EQ(m->m[3], 1);
    EXPECT_EQ(m->m[7], 0);
    EXPECT_EQ(GrTransformGetStackState(GR_TRANSFORM_WORLD).matrixIndex, 1);
}

// Slots: scale 2 in slot 1, pushed; the two scales by 3 in slots 2 and 3, pushed; scale 5 in slot
// 4. Identity writes to the pushed slot plus one, 3 + 1 = 4, and leaves what lies below alone.
TEST_F(GrTransformTest, IdentityWritesAboveTheLatestPush) {
    GrTransformScale(GR_TRANSFORM_WORLD, 2);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, 3);
    GrTransformScale(GR_TRANSFORM_WORLD, 3);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, 5);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformStackState state = GrTransformGetStackState(GR_TRANSFORM_WORLD);
    EXPECT_EQ(state.pushedMatrixIndex, 3);
    EXPECT_EQ(state.matrixIndex, 4);
    ExpectIdentity(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), 0);
    // Popping two levels at once goes straight back to slot 1, where the scale is still 2.
    GrTransformPop(GR_TRANSFORM_WORLD, 2);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0], 2);
}

// A pop count must be at least 1 and no more than the pushes made. GR_TRANSFORMS is the bound of
// the transform index and is itself rejected.
TEST_F(GrTransformTest, PopAndPushPopCounts) {
    TestExpectAssertion([] { GrTransformPop(GR_TRANSFORM_WORLD, 0); }, "popCount");
    TestExpectAssertion([] { GrTransformPop(GR_TRANSFORM_WORLD, 1); }, "m_pushIndex >= (i32)popCount");
    TestExpectAssertion([] { GrTransformIdentity(GR_TRANSFORMS); }, "transform < GR_TRANSFORMS");

    GrTransformScale(GR_TRANSFORM_WORLD, 2);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, 3);
    // Pops the given count, then pushes the restored matrix again: the push index goes 1, 0, 1 and
    // the scale falls from 6 back to 2. With a count of 0 it is a plain push.
    GrTransformPushPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(GrTransformGetStackState(GR_TRANSFORM_WORLD).pushIndex, 1);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0], 2);
    GrTransformPushPop(GR_TRANSFORM_WORLD, 0);
    EXPECT_EQ(GrTransformGetStackState(GR_TRANSFORM_WORLD).pushIndex, 2);
}

// The checks depend on both the function and the transform. GR_TRANSFORM_TEXTURE takes zero,
// negative and very large scales; GR_TRANSFORM_TEXTURE2 takes them through the per-axis scale but
// refuses a uniform scale of 0.
TEST_F(GrTransformTest, ScaleChecksPerTransform) {
    GrTransformScale(GR_TRANSFORM_TEXTURE, 0);
    GrTransformScale(GR_TRANSFORM_TEXTURE, -2);
    GrTransformScale(GR_TRANSFORM_TEXTURE, 1e6f);
    GrTransformScaleXyz(GR_TRANSFORM_TEXTURE2, {-1, 0, 2});
    TestExpectAssertion([] { GrTransformScale(GR_TRANSFORM_TEXTURE2, 0); }, "scale > 0");
    TestExpectAssertion([] { GrTransformScale(GR_TRANSFORM_WORLD, 20000); }, "scale < 10000.0f");
    TestExpectAssertion([] { GrTransformScale(GR_TRANSFORM_VIEW, 2); }, "transform != GR_TRANSFORM_VIEW");
    TestExpectAssertion(
        [] {
            GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE2, {1, -1, 1}, {0, 0, 0});
        },
        "scale.y > 0");
    TestExpectAssertion(
        [] {
            // The axis must have unit length: {1, 1, 0} has a squared length of 2, which is 1 away
            // from the allowed 1.
            GrTransformRotate(GR_TRANSFORM_WORLD, 1, {1, 1, 0});
        },
        "fabs(magSq - 1.0f) < 0.02f");
    TestExpectAssertion(
        [] {
            GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {1, 0, 0}, {0, 0, 2});
        },
        "fabs(upMag - 1.0f) < 0.01f");
    TestExpectAssertion(
        [] {
            GrTransformFrustum(GR_TRANSFORM_VIEW, {-1, -1, 1, 1}, 10);
        },
        "transform != GR_TRANSFORM_VIEW");
    // Type 3 is one past the last valid perspective type, so it falls through to the switch's
    // failure case.
    TestExpectAssertion([] { GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1, 10, 1, 3); },
                    "No valid case for switch variable 'EGrPerspectiveType'");
}

// Scales count as uniform within a small tolerance: a difference of 0.005 between axes passes,
// 0.02 sets the non-uniform flag. The identity between the two clears the flags of the first
// scale.
TEST_F(GrTransformTest, ScaleXyzFlags) {
    GrTransformScaleXyz(GR_TRANSFORM_WORLD, {1, 1, 1.005f});
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->flags, GR_MATRIX_SCALE);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleXyz(GR_TRANSFORM_WORLD, {1, 1, 1.02f});
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->flags,
              GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
}

// The rectangle from -2 to 2 has its centre at 0 and needs no shear; its 4 by 2 size still makes
// the scale non-uniform. From -1 to 2 the centre is 0.5, which brings in the shear.
TEST_F(GrTransformTest, FrustumShearOnlyWhenOffCentre) {
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-2, -1, 2, 1}, 100);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->flags,
              GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-1, -1, 2, 1}, 100);
    EXPECT_TRUE(GrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->flags & GR_MATRIX_SHEAR);
}

TEST_F(GrTransformTest, PerspectiveTypes) {
    // t is the half extent at the far distance, 50 x tan(0.6), about 34.2. The type decides which
    // extent it measures: half the diagonal, the width or the height.
    const f32 fov = 1.2f, f = 50, t = f * tanf(fov / 2);
    // hw and hh are the expected half width and height at the far distance. In the diagonal case
    // at aspect 2 the divisor uses 1.777778 instead of 2, while the width still follows the real
    // aspect: hh is about 0.49 t and hw 0.98 t. Aspect 1.5 is used as it is.
    struct Case {
        u32 type;
        f32 aspect, hw, hh;
    } cases[] = {
        {GR_PERSPECTIVE_DIAGONAL, 2.0f, 2.0f * t / sqrtf(1.777778f * 1.777778f + 1),
         t / sqrtf(1.777778f * 1.777778f + 1)},
        {GR_PERSPECTIVE_DIAGONAL, 1.5f, 1.5f * t / sqrtf(1.5f * 1.5f + 1), t / sqrtf(1.5f * 1.5f + 1)},
        {GR_PERSPECTIVE_HORIZONTAL, 2.0f, t, t / 2},
        {GR_PERSPECTIVE_VERTICAL, 2.0f, 2 * t, t},
    };
    for (const Case &c : cases) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, f, c.aspect, c.type);
        const GrMatrix *p = GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
        EXPECT_NEAR(p->m[0], 1 / c.hw, 1e-5f) << "type " << c.type << " aspect " << c.aspect;
        EXPECT_NEAR(p->m[5], 1 / c.hh, 1e-5f) << "type " << c.type << " aspect " << c.aspect;
        // The tangents are read back from the projection just set, and the far distance divides
        // out of them.
        GrVec2 tangents = GrTransformGetFovTangents();
        EXPECT_NEAR(tangents.x, c.hw / f, 1e-5f);
        EXPECT_NEAR(tangents.y, c.hh / f, 1e-5f);
    }
}

TEST_F(GrTransformTest, ConvertFovRoundTrips) {
    const f32 aspect = 1.6f, fov = 1.0f;
    // The tangents of the half angles scale with the aspect, not the angles themselves: 1.6 x
    // tan(0.5) is about 0.874, so a vertical 1.0 becomes about 1.44 horizontally, not 1.6.
    f32 horizontal = GrTransformConvertFov(fov, aspect, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_HORIZONTAL);
    EXPECT_NEAR(tanf(horizontal / 2), aspect * tanf(fov / 2), 1e-5f);
    // All nine pairs of types, including a type converted to itself.
    for (u32 from = 0; from < 3; ++from) {
        for (u32 to = 0; to < 3; ++to) {
            f32 there = GrTransformConvertFov(fov, aspect, from, to);
            EXPECT_NEAR(GrTransformConvertFov(there, aspect, to, from), fov, 1e-5f) << from << "->" << to;
        }
    }
    TestExpectAssertion([] { GrTransformConvertFov(1, 1, 0, 5); },
                    "No valid case for switch variable 'EGrPerspectiveType'");
}

TEST_F(GrTransformTest, RectToRectFlags) {
    GrTransformRectToRect(GR_TRANSFORM_TEXTURE, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0}, {1, 1}, false);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_TEXTURE)->flags, 0u);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // Both calls that pass true scale; only this one gets the shear, as its rectangles are not
    // centred on the origin. The scale is 2 on both axes and so stays uniform, while the next call
    // has 2 by 1.
    GrTransformRectToRect(GR_TRANSFORM_TEXTURE, {0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0}, {1, 1}, true);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_TEXTURE)->flags, GR_MATRIX_SCALE | GR_MATRIX_SHEAR);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformRectToRect(GR_TRANSFORM_TEXTURE, {-1, -1, 1, 1}, {-2, -1, 2, 1}, {0, 0}, {1, 1}, true);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_TEXTURE)->flags,
              GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
}

// Screen positions run from -1 to 1 with 0 at the centre, and the last argument picks the far
// plane over the near one. Both the projection and the view must be set first, as the result
// depends on the two.
TEST_F(GrTransformTest, ScreenToWorldFindsNearAndFarPlanes) {
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1024, 1.0f, GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {5, 0, 0}, {5, 10, 0}, {0, 0, 1});
    GrVec3 nearCentre = GrTransformScreenToWorld(0, 0, false);
    EXPECT_NEAR(nearCentre.x, 5, 1e-4f);
    EXPECT_NEAR(nearCentre.y, 1, 1e-4f); // far / 1024 ahead of the eye
    EXPECT_NEAR(nearCentre.z, 0, 1e-4f);
    GrVec3 farCorner = GrTransformScreenToWorld(1, 1, true);
    EXPECT_NEAR(farCorner.y, 1024, 1e-2f);
    EXPECT_NEAR(farCorner.z, 1024 * tanf(0.5f), 1e-2f);
    GrVec3 dir = GrTransformScreenToWorldDir(0.3f, -0.7f);
    // Unit length to the precision of the fast table root (0.4 % on the length).
    EXPECT_NEAR(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z, 1.0f, 0.008f);
    // Projecting a point back gives its clip position.
    GrVec3 camera = farCorner;
    // World to camera space by the view, then to clip space by the projection. The far corner must
    // come back as 1 in x, y and z after the division by w.
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &camera);
    GrVec4 clip = {camera.x, camera.y, camera.z, 1};
    GrTransformProjectPoints(1, &clip);
    EXPECT_NEAR(clip.x / clip.w, 1, 1e-4f);
    EXPECT_NEAR(clip.y / clip.w, 1, 1e-4f);
    EXPECT_NEAR(clip.z / clip.w, 1, 1e-4f);
}

TEST_F(GrTransformTest, PointsAndVectorsWithInverse) {
    GrTransformTranslate(GR_TRANSFORM_WORLD, {1, 2, 3});
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.7f, {0, 0, 1});
    GrTransformScale(GR_TRANSFORM_WORLD, 2);
    GrVec3 p[2] = {{1, 0, 0}, {0, 1, 1}};
    GrVec3 v[1] = {{1, 0, 0}};
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 2, p);
    GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, p);
    EXPECT_NEAR(p[0].x, 1, 1e-5f);
    EXPECT_NEAR(p[1].z, 1, 1e-5f);
    GrTransformVectors(GR_TRANSFORM_WORLD, false, 1, v);
    EXPECT_NEAR(v[0].x * v[0].x + v[0].y * v[0].y, 4, 1e-4f); // no translation, scaled by 2
    // The inverse has to undo the scale as well as the rotation. Transposing the 3x3 part alone
    // would give length 4 here instead of 1.
    GrTransformVectors(GR_TRANSFORM_WORLD, true, 1, v);
    EXPECT_NEAR(v[0].x, 1, 1e-5f);
    EXPECT_NEAR(v[0].y, 0, 1e-5f);
}

TEST_F(GrTransformTest, PopRelativeExpressesTheAttachmentRelativeToTheBone) {
    GrTransformTranslate(GR_TRANSFORM_WORLD, {10, 0, 0});
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 5, 0}); // place
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Setting the translation by hand keeps the matrix consistent, since a translation has no flag
    // to go with it.
    GrMatrix bone = GrMatrixIdentity();
    bone.m[3] = 10, bone.m[7] = 1;
    GrTransformLoad(GR_TRANSFORM_WORLD, bone);
    // Takes the inverse of the current matrix times the one below the push, and pops that push:
    // (10, 5) seen from (10, 1) is (0, 4).
    GrTransformPopRelative(GR_TRANSFORM_WORLD);
    const GrMatrix *m = GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    EXPECT_EQ(GrTransformGetStackState(GR_TRANSFORM_WORLD).pushIndex, 1);
    EXPECT_NEAR(m->m[3], 0, 1e-5f); // bone^-1 x (translate 10, 5)
    EXPECT_NEAR(m->m[7], 4, 1e-5f);
}

// Stripping edits a matrix, so on a pushed slot it must work on a copy in slot 2. The pop then
// finds slot 1 with its rotation and flag untouched.
TEST_F(GrTransformTest, StripAppendsWhenTheCurrentSlotIsPushed) {
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.5f, {0, 0, 1});
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformStrip(GR_TRANSFORM_WORLD, GR_STRIP_ROTATION);
    EXPECT_EQ(GrTransformGetStackState(GR_TRANSFORM_WORLD).matrixIndex, 2);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->flags, 0u);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->flags, GR_MATRIX_ROTATION);
}

// Whatever is done to the projection, the private stack holds its inverse.
TEST_F(GrTransformTest, InverseProjectionStaysTheInverseUnderRandomOperations) {
    // The fixed seed makes a failing sequence repeat on the next run.
    std::mt19937 random(1234);
    auto uniform = [&](f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(random); };
    for (int round = 0; round < 40; ++round) {
        GrTransformInit();
        // Case 13 multiplies by the inverse of the view, so each round needs a view other than the
        // identity.
        GrTransformLookAt(GR_TRANSFORM_VIEW, {uniform(-5, 5), uniform(-5, 5), 2}, {0, 0, 0}, {0, 0, 1});
        // Mirrors the push count of the projection stack, so that no step pops more than was
        // pushed, which would assert.
        int depth = 0;
        for (int step = 0; step < 14; ++step) {
            switch (random() % 16) {
            case 0: GrTransformIdentity(GR_TRANSFORM_PROJECTION); break;
            case 1:
                if (depth < 10) GrTransformPush(GR_TRANSFORM_PROJECTION), ++depth;
                break;
            case 2:
                if (depth) GrTransformPop(GR_TRANSFORM_PROJECTION, 1), --depth;
                break;
            case 3:
                GrTransformTranslate(GR_TRANSFORM_PROJECTION,
                                     {uniform(-3, 3), uniform(-3, 3), uniform(-3, 3)});
                break;
            case 4: {
                f32 angle = uniform(-3, 3);
                // With z at least 0.2 the axis cannot have zero length, so the division below is
                // sound and the rotation gets the unit axis it insists on.
                GrVec3 axis = {uniform(-1, 1), uniform(-1, 1), uniform(0.2f, 1)};
                f32 len = sqrtf(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
                GrTransformRotate(GR_TRANSFORM_PROJECTION, angle, {axis.x / len, axis.y / len, axis.z / len});
                break;
            }
            // Factors stay between 0.5 and 2 so that the matrix remains invertible and rounding
            // errors stay small.
            case 5: GrTransformScale(GR_TRANSFORM_PROJECTION, uniform(0.5f, 2)); break;
            case 6:
                GrTransformScaleXyz(GR_TRANSFORM_PROJECTION,
                                    {uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2)});
                break;
            case 7:
                GrTransformScaleTranslate(GR_TRANSFORM_PROJECTION,
                                          {uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2)},
                                          {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)});
                break;
            case 8:
                // The minimum is at most -1 and the maximum at least 1, so the rectangle is never
                // empty, yet it is mostly off centre and so exercises the shear.
                GrTransformFrustum(GR_TRANSFORM_PROJECTION,
                                   {uniform(-3, -1), uniform(-3, -1), uniform(1, 3), uniform(1, 3)},
                                   uniform(10, 100));
                break;
            case 9:
                GrTransformOrtho(GR_TRANSFORM_PROJECTION,
                                 {uniform(-3, -1), uniform(-3, -1), uniform(1, 3), uniform(1, 3)},
                                 uniform(1, 10));
                break;
            case 10:
                GrTransformRectToRect(GR_TRANSFORM_PROJECTION, {-1, -1, 1, 1},
                                      {uniform(-2, -1), uniform(-2, -1), uniform(1, 2), uniform(1, 2)},
                                      {uniform(-1, 1), uniform(-1, 1)}, {1, 1}, random() % 2);
                break;
            case 11:
                // With a push to replace, the depth is unchanged; at depth 0 it is a plain push
                // and the depth becomes 1. The comma makes the call use the old depth.
                GrTransformPushPop(GR_TRANSFORM_PROJECTION, depth ? 1 : 0), depth += depth ? 0 : 1;
                break;
            case 12: GrTransformStrip(GR_TRANSFORM_PROJECTION, GR_STRIP_TRANSLATION); break;
            case 13: GrTransformMultiplyInverseView(GR_TRANSFORM_PROJECTION); break;
            case 14:
                if (depth) GrTransformPopRelative(GR_TRANSFORM_PROJECTION), --depth;
                break;
            case 15: {
                // A rotation about the y axis with a random translation in the fourth column. The
                // root makes s non-negative, and c² + s² = 1 keeps the rows at unit length.
                f32 c = cosf(uniform(-3, 3)), s = sqrtf(1 - c * c);
                const f32 r0[4] = {c, 0, -s, uniform(-1, 1)}, r1[4] = {0, 1, 0, uniform(-1, 1)},
                          r2[4] = {s, 0, c, uniform(-1, 1)};
                GrTransformMultiply(GR_TRANSFORM_PROJECTION, r0, r1, r2);
                break;
            }
            }
        }
        GrMatrix product = GrMatrixMultiply(*GrTransformGetInverseProjection(),
                                            *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION));
        // Relative to the size of the matrices involved.
        f32 size = 1;
        // Rounding errors in the product grow with the elements of both factors, so the tolerance
        // grows with the square of the largest one: 2e-5 at size 1, 2e-3 at size 10.
        for (f32 v : GrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->m) size = fmaxf(size, fabsf(v));
        for (f32 v : GrTransformGetInverseProjection()->m) size = fmaxf(size, fabsf(v));
        ExpectIdentity(product, 2e-5f * size * size);
    }
}

} // namespace

} // namespace grtrans_test
