/*
 * Checks the math and memory helpers: rounding, bit positions, fast approximations, plane and
 * space geometry, rotation, damped springs, splines and byte compares. Most tests feed small
 * inputs whose results can be worked out by hand, and a few compare with the standard library or a
 * closed form over many values. Exact comparison is used where the result must be exact, and a
 * tolerance where float rounding or an approximation enters. The last test covers inputs that the
 * helpers refuse with an assertion.
 */
#include "base/rtl/math.h"

#include "base/os/osfolder.h"
#include "base/rtl/mem.h"
#include "base/rtl/rtlmath.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace math_test {

namespace {

struct RoundCase {
    float x;
    s32 round, ceil, floor;
};

// A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The table includes
// both ends of the signed range, 0x1FFFFF and its negative; near them a float still holds halves
// exactly, so ties exist there too.
TEST(Math, SignedRoundingTiesToEven) {
    const RoundCase cases[] = {
        {2.5f, 2, 3, 2},
        {3.5f, 4, 4, 3},
        {-2.5f, -2, -2, -3},
        {2.0f, 2, 2, 2},
        {-0.5f, 0, 0, -1},
        {0.5f, 0, 1, 0},
        {1.25f, 1, 2, 1},
        {-1.75f, -2, -1, -2},
        {0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF},
        {-0x1FFFFF, -0x1FFFFF, -0x1FFFFF, -0x1FFFFF},
        {0x1FFFFE + 0.5f, 0x1FFFFE, 0x1FFFFF, 0x1FFFFE},
        {-0.0f, 0, 0, 0},
    };
    for (const RoundCase &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(MathRoundToInt(c.x), c.round);
        EXPECT_EQ(MathCeilToInt(c.x), c.ceil);
        EXPECT_EQ(MathFloorToInt(c.x), c.floor);
        // The float forms may return -0 for an input such as -0.5, which compares equal to 0.
        EXPECT_EQ(MathRound(c.x), (float)c.round);
        EXPECT_EQ(MathCeil(c.x), (float)c.ceil);
        EXPECT_EQ(MathFloor(c.x), (float)c.floor);
    }
}

// Round and ceil accept -0.5 because the result is 0, which an unsigned value can hold; floor
// would give -1, so it refuses negative input. The range goes up to 0x3FFFFF, twice that of the
// signed forms.
TEST(Math, UnsignedRounding) {
    EXPECT_EQ(MathRoundToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathRoundToUnsigned(0.5f), 0u);
    EXPECT_EQ(MathRoundToUnsigned(1.5f), 2u);
    EXPECT_EQ(MathRoundToUnsigned(0x3FFFFF), 0x3FFFFFu);
    EXPECT_EQ(MathCeilToUnsigned(-0.5f), 0u);
    EXPECT_EQ(MathCeilToUnsigned(0.25f), 1u);
    EXPECT_EQ(MathCeilToUnsigned(7.0f), 7u);
    EXPECT_EQ(MathFloorToUnsigned(0.0f), 0u);
    EXPECT_EQ(MathFloorToUnsigned(0.5f), 0u);
    EXPECT_EQ(MathFloorToUnsigned(2.75f), 2u);
    EXPECT_EQ(MathFloorToUnsigned(0x3FFFFF), 0x3FFFFFu);
}

TEST(Math, RoundingAgreesWithTheLibraryOverTheRange) {
    // The uneven step changes the fraction from sample to sample. nearbyint follows the current
    // rounding mode, by default to nearest with ties to even, which is the rule the helper keeps.
    for (float x = -0x1FFFFF; x <= 0x1FFFFF; x += 997.37f) {
        ASSERT_EQ(MathRoundToInt(x), (s32)std::nearbyint(x)) << x;
        ASSERT_EQ(MathCeilToInt(x), (s32)std::ceil(x)) << x;
        ASSERT_EQ(MathFloorToInt(x), (s32)std::floor(x)) << x;
    }
}

TEST(Math, BitPositions) {
    // 0 and 1 give the same high position, so a caller that must tell them apart has to test for 0
    // first. The low position of 0 is 32, one past the last bit.
    EXPECT_EQ(MathHighBitPos(0), 0u);
    EXPECT_EQ(MathHighBitPos(1), 0u);
    EXPECT_EQ(MathHighBitPos(0x80000000), 31u);
    EXPECT_EQ(MathHighBitPos(0x00012345), 16u);
    EXPECT_EQ(MathLowBitPos(0), 32u);
    EXPECT_EQ(MathLowBitPos(1), 0u);
    EXPECT_EQ(MathLowBitPos(0x80000000), 31u);
    EXPECT_EQ(MathLowBitValue(0), 0u);
    EXPECT_EQ(MathLowBitValue(0x30), 0x10u);
    EXPECT_EQ(MathLowBitValue(0x80000000), 0x80000000u);
    EXPECT_EQ(MathLowBitPos(0x00012340), 6u);
}

TEST(Math, HeaderHelpers) {
    EXPECT_EQ(MathAlignUp(13u, 8u), 16u);
    EXPECT_EQ(MathAlignUp(16u, 8u), 16u);
    EXPECT_EQ(MathAlignUp(0u, 4u), 0u);
    // The result needs 33 bits, so this fails if the helper works in 32 bits.
    EXPECT_EQ(MathAlignUp<u64>(0x100000001ull, 0x1000ull), 0x100001000ull);
    EXPECT_TRUE(MathIsPow2(64u));
    EXPECT_FALSE(MathIsPow2(12u));
    EXPECT_EQ(MathBitMask(0), 0u);
    EXPECT_EQ(MathBitMask(5), 0x1Fu);
    // The full width is a case of its own: in C++ shifting a 32-bit value by 32 is undefined, so
    // (1 << 32) - 1 cannot produce this mask.
    EXPECT_EQ(MathBitMask(32), 0xFFFFFFFFu);
    // The rectangle helpers accept both ways of naming the sides and return the type of the
    // fields.
    struct EdgeRect {
        int left, top, right, bottom;
    } edge = {2, 3, 10, 7};
    struct CornerRect {
        float x0, y0, x1, y1;
    } corner = {1, 1, 4.5f, 2};
    EXPECT_EQ(MathRectWidth(edge), 8);
    EXPECT_EQ(MathRectHeight(edge), 4);
    EXPECT_EQ(MathRectWidth(corner), 3.5f);
    EXPECT_EQ(MathRectHeight(corner), 1.0f);
    // Left 5 lies past right 4, so this one is invalid; a rectangle of zero size is valid.
    EXPECT_FALSE(MathRectIsValid(EdgeRect{5, 0, 4, 0}));
    EXPECT_TRUE(MathRectIsValid(CornerRect{0, 0, 0, 0}));
}

// Relative error of an approximation over many magnitudes, both exponent parities and every table
// entry.
template <typename Approx, typename Exact> float WorstRelativeError(Approx approx, Exact exact) {
    float worst = 0;
    // Each step grows x by about 1/1024, which gives some 700 samples for every doubling.
    for (float x = 1e-6f; x < 1e6f; x *= 1.0009765f) {
        // The approximations overwrite their argument, so they get a copy and x stays intact for
        // the exact value and the loop.
        float value = x;
        approx(&value);
        worst = std::max(worst, std::fabs(value - exact(x)) / exact(x));
    }
    return worst;
}

TEST(Math, FastApproximations) {
    float x = 1.0f;
    MathSqrt(&x);
    // Even the root of 1 is off by 0.39 percent, close to the limit of 0.4 percent checked below,
    // so callers cannot expect exact results for simple inputs.
    EXPECT_NEAR(x, 1.0039f, 0.0001f);
    x = 1.0f;
    MathRsqrt(&x);
    EXPECT_NEAR(x, 0.9961f, 0.0001f);
    x = -4.0f;
    MathRecip(&x);
    EXPECT_NEAR(x, -0.25f, 0.001f);

    EXPECT_LT(WorstRelativeError(MathSqrt, [](float v) { return std::sqrt(v); }), 0.004f);
    EXPECT_LT(WorstRelativeError(MathRsqrt, [](float v) { return 1 / std::sqrt(v); }), 0.004f);
    EXPECT_LT(WorstRelativeError(MathRecip, [](float v) { return 1 / v; }), 0.004f);
}

TEST(Math, SegmentsAndLines) {
    MathVec3 out;
    // The nearest point on the endless line would be x = -5; it is held to the segment's start,
    // and 15 in the next call to its end.
    MathClosestPointOnSegment(&out, {-5, 1, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(out.x, 0);
    MathClosestPointOnSegment(&out, {15, 1, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(out.x, 10);
    MathClosestPointOnSegment(&out, {4, 3, 2}, {0, 0, 0}, {10, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 4);
    EXPECT_EQ(out.y, 0);
    // Both ends are the same point. The length is zero, so the helper must return that point
    // without dividing by it.
    MathClosestPointOnSegment(&out, {4, 3, 2}, {1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(out.x, 1);

    float t;
    EXPECT_FLOAT_EQ(MathSegmentDistSqParam({5, 3}, {0, 0}, {10, 0}, &t), 9);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // The point lies before the start, so t is held at 0 and the squared distance is 3 * 3 + 4 * 4
    // = 25.
    EXPECT_FLOAT_EQ(MathSegmentDistSqParam({-3, 4}, {0, 0}, {10, 0}, &t), 25);
    EXPECT_EQ(t, 0);
    EXPECT_FLOAT_EQ(MathSegmentDistSq({13, 4}, {0, 0}, {10, 0}), 25);

    float s;
    // Each line is a point and a direction, not two points: (0, 0) + 0.5 * (2, 0) and (1, -1) +
    // 0.25 * (0, 4) both give (1, 0).
    ASSERT_TRUE(MathLineIntersect({0, 0}, {2, 0}, {1, -1}, {0, 4}, &s, &t));
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.25f);
    EXPECT_FALSE(MathLineIntersect({0, 0}, {1, 1}, {0, 1}, {2, 2}, &s, &t));
    // Ends included; a near miss and parallel segments do not meet.
    EXPECT_TRUE(MathSegmentsIntersect({0, 0}, {2, 0}, {2, -1}, {0, 2}));
    EXPECT_FALSE(MathSegmentsIntersect({0, 0}, {2, 0}, {2.01f, -1}, {0, 2}));
    // These two overlap, yet parallel segments count as not meeting even then.
    EXPECT_FALSE(MathSegmentsIntersect({0, 0}, {2, 0}, {0, 0}, {1, 0}));
}

TEST(Math, Circles) {
    MathCircle circle = {0, 0, 1};
    float t1, t2;
    // The line starts at x = -2 and covers 4 units, so it enters the circle at x = -1, t = 0.25,
    // and leaves at x = 1, t = 0.75.
    ASSERT_TRUE(MathLineCircleIntersect(circle, {-2, 0}, {4, 0}, &t1, &t2));
    EXPECT_FLOAT_EQ(t1, 0.25f);
    EXPECT_FLOAT_EQ(t2, 0.75f);
    EXPECT_FALSE(MathLineCircleIntersect(circle, {-2, 2}, {4, 0}, &t1, &t2));
    // A zero direction gives no line, so the answer is false even though the point is the centre
    // of the circle.
    EXPECT_FALSE(MathLineCircleIntersect(circle, {0, 0}, {0, 0}, &t1, &t2));
    // A segment wholly inside, one that ends before the circle, and one that crosses its edge.
    EXPECT_TRUE(MathSegmentCircleIntersect(circle, {-0.2f, 0}, {0.4f, 0}, &t1, &t2));
    // This one runs from x = -4 to -3 and stops short of the edge at -1, though its endless line
    // would cross the circle.
    EXPECT_FALSE(MathSegmentCircleIntersect(circle, {-4, 0}, {1, 0}, &t1, &t2));
    EXPECT_TRUE(MathSegmentCircleIntersect(circle, {0.5f, 0}, {1, 0}, &t1, &t2));
}

TEST(Math, PlanesAndNormals) {
    MathPlane plane;
    MathPlaneFromPoints(&plane, {0, 0, 5}, {1, 0, 5}, {0, 1, 5});
    EXPECT_FLOAT_EQ(plane.normal.x, 0);
    EXPECT_FLOAT_EQ(plane.normal.y, 0);
    // (p2 - p1) x (p0 - p1) = (-1, 1, 0) x (-1, 0, 0) = (0, 0, 1).
    EXPECT_FLOAT_EQ(plane.normal.z, 1);
    // dist is minus the dot product of the normal with a point of the plane, so points on the
    // plane satisfy normal * p + dist = 0.
    EXPECT_FLOAT_EQ(plane.dist, -5);

    MathVec3 v;
    // A zero vector has no direction and stays zero; dividing by its length would give NaN.
    MathNormalize3d(&v, {0, 0, 0});
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 0);
    MathNormalize3d(&v, {3, 0, 4});
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    // Negative zero must count as zero length too.
    MathVec2 w = {-0.0f, 0};
    MathNormalize2dInPlace(&w);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    w = {0, -2};
    MathNormalize2dInPlace(&w);
    EXPECT_FLOAT_EQ(w.y, -1);
}

// The angle is in radians, and each axis in the table has length 1.
TEST(Math, RotateAboutAxis) {
    struct Case {
        MathVec3 v, axis;
        float angle;
        MathVec3 expect;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}, pi / 2, {0, 1, 0}},                 // right-handed about z
        {{0, 0, 5}, {0, 0, 1}, 1.0f, {0, 0, 5}},                   // along the axis: unchanged
        {{1, 0, 0}, {0, 1, 0}, pi / 3, {0.5f, 0, -0.8660254f}},    // 60 degrees about y
        {{1, 2, 3}, {1, 0, 0}, pi, {1, -2, -3}},                   // half a turn
    };
    for (const Case &c : cases) {
        MathVec3 out;
        MathVec3RotateAxis(&out, c.v, c.axis, c.angle);
        // The float pi is not exact, so components that should be 0 come out very slightly off.
        EXPECT_NEAR(out.x, c.expect.x, 1e-5f);
        EXPECT_NEAR(out.y, c.expect.y, 1e-5f);
        EXPECT_NEAR(out.z, c.expect.z, 1e-5f);
    }
}

// The sixth byte decides: 0x80 is above 0x7F only when bytes are unsigned, and the later 7 against
// 9 no longer matters. The result is exactly 1, -1 or 0.
TEST(Mem, CompareByFirstDifferingUnsignedByte) {
    const u8 a[] = {1, 2, 3, 4, 5, 0x80, 7};
    const u8 b[] = {1, 2, 3, 4, 5, 0x7F, 9};
    EXPECT_EQ(MemCmp(a, b, 7), 1);
    EXPECT_EQ(MemCmp(b, a, 7), -1);
    EXPECT_EQ(MemCmp(a, b, 5), 0);
    EXPECT_EQ(MemCmp(a, b, 0), 0);
    u8 buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Source and target overlap. A plain copy from front to back would overwrite bytes before
    // reading them and leave 1 instead of 5 in buffer[6].
    MemMove(buffer + 2, buffer, 5);
    EXPECT_EQ(buffer[2], 1);
    EXPECT_EQ(buffer[6], 5);
    MemSet(buffer, 0xAA, 3);
    EXPECT_EQ(buffer[2], 0xAA);
    MemZero(buffer, 8);
    EXPECT_EQ(buffer[7], 0);
    MemCopy(buffer, a, 0);
}

// The spring against its closed form: critically damped, x(t) = (d0 + (v0 + w d0) t) e^(-w t) with
// w = 2 / smooth time; the third-order step stays within 1 % of it over small steps and never overshoots.
TEST(Math, SmoothDampFollowsTheCriticallyDampedSpring) {
    // The fields are smooth time, value, target and velocity. 100 steps of 0.01 reach t = 1, where
    // the closed form gives 10 * 3 * e^-2, about 4.06.
    SmoothDamp spring = {1, 10, 0, 0};
    for (u32 i = 0; i < 100; ++i) {
        SmoothDampUpdate(&spring, 0.01f);
        EXPECT_GT(spring.value, 0);
    }
    const double exact = 10 * (1 + 2.0) * std::exp(-2.0);
    EXPECT_NEAR(spring.value, exact, exact * 0.01);
    // The value is still falling towards its target.
    EXPECT_LT(spring.velocity, 0);

    // One step of 0.5 s with smooth time 1: omega 2, x 1, k = 1 / (1 + 1 + 1/2 + 1/6) = 0.375.
    spring = {1, 4, 2, 1};
    SmoothDampUpdate(&spring, 0.5f);
    // d = 2, t = (1 + 4) * 0.5 = 2.5; value = 2 + 4.5 * 0.375; velocity = (1 - 5) * 0.375.
    EXPECT_FLOAT_EQ(spring.value, 2 + 4.5f * 0.375f);
    EXPECT_FLOAT_EQ(spring.velocity, -1.5f);
}

// The two- and three-value forms step each value exactly as the one-value form does.
TEST(Math, SmoothDampFormsAgree) {
    const float starts[3] = {-50, 75, 3}, targets[3] = {0, 35, -7}, velocities[3] = {1, -2, 0.5f};
    SmoothDamp one[3];
    for (u32 i = 0; i < 3; ++i) one[i] = {0.7f, starts[i], targets[i], velocities[i]};
    SmoothDamp2 two = {
        0.7f, {starts[0], starts[1]}, {targets[0], targets[1]}, {velocities[0], velocities[1]}};
    SmoothDamp3 three = {0.7f,
                         {starts[0], starts[1], starts[2]},
                         {targets[0], targets[1], targets[2]},
                         {velocities[0], velocities[1], velocities[2]}};
    // The steps range from a small fraction of the smooth time, 0.7, to more than all of it.
    for (float dt : {0.016f, 0.033f, 0.25f, 1.0f}) {
        for (SmoothDamp &spring : one) SmoothDampUpdate(&spring, dt);
        SmoothDampUpdate2(&two, dt);
        MathSmoothDampVec3(&three, dt);
    }
    for (u32 i = 0; i < 2; ++i) {
        // Exact equality, so a change to the arithmetic of one form must be made in the others as
        // well.
        EXPECT_EQ(two.value[i], one[i].value);
        EXPECT_EQ(two.velocity[i], one[i].velocity);
        EXPECT_EQ(two.target[i], targets[i]);
    }
    EXPECT_EQ(three.value.x, one[0].value);
    EXPECT_EQ(three.value.y, one[1].value);
    EXPECT_EQ(three.value.z, one[2].value);
    EXPECT_EQ(three.velocity.z, one[2].velocity);
    EXPECT_EQ(three.target.z, targets[2]);
}

TEST(Math, Vec2Lerp) {
    MathVec2 out;
    MathVec2Lerp(&out, {1, -2}, {3, 6}, 0.25f);
    // 1 + 0.25 * 2 = 1.5, and -2 + 0.25 * 8 = 0.
    EXPECT_FLOAT_EQ(out.x, 1.5f);
    EXPECT_FLOAT_EQ(out.y, 0);
    MathVec2Lerp(&out, {1, -2}, {3, 6}, 1);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.y, 6);
}

TEST(Math, Vec3SplineRunsFromTheMiddlePointToTheLast) {
    // The weights at t = 0.5 add up to 32/32. With p1 at the origin its term vanishes, so x is (-4
    // * -3 + 8 * 13) / 32 = 3.625.
    const MathVec3 p0 = {-4, 2, 10}, p1 = {0, 0, 0}, p2 = {8, -6, 2};
    struct Case {
        float t;
        MathVec3 expected;
    } cases[] = {
        {0, p1},
        {1, p2},
        // t = 0.5: w0 = -3/32, w1 = 22/32, w2 = 13/32.
        {0.5f, {(12 + 104) / 32.0f, (-6 - 78) / 32.0f, (-30 + 26) / 32.0f}},
    };
    for (const Case &c : cases) {
        MathVec3 out;
        MathVec3Spline(c.t, p0, p1, p2, &out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << c.t;
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << c.t;
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << c.t;
    }
    // It leaves p1 along (p2 - p0) / 2.
    MathVec3 a, b;
    const float h = 1e-3f;
    MathVec3Spline(h, p0, p1, p2, &a);
    MathVec3Spline(0, p0, p1, p2, &b);
    // A difference over a small step h only approximates the slope, hence the wide tolerance; in x
    // the slope should be (8 + 4) / 2 = 6.
    EXPECT_NEAR((a.x - b.x) / h, (p2.x - p0.x) / 2, 0.02f);
    EXPECT_NEAR((a.y - b.y) / h, (p2.y - p0.y) / 2, 0.02f);
    EXPECT_NEAR((a.z - b.z) / h, (p2.z - p0.z) / 2, 0.02f);
}

TEST(Math, Vec3NormalizeAndArithmetic) {
    struct Case {
        MathVec3 in, expected;
    } cases[] = {{{3, 0, -4}, {0.6f, 0, -0.8f}}, {{0, 0, 0}, {0, 0, 0}}, {{0, -7, 0}, {0, -1, 0}}};
    for (const Case &c : cases) {
        MathVec3 out;
        Vec3Normalize(&out, c.in);
        EXPECT_FLOAT_EQ(out.x, c.expected.x);
        EXPECT_FLOAT_EQ(out.y, c.expected.y);
        EXPECT_FLOAT_EQ(out.z, c.expected.z);
    }
    MathVec3 v;
    MathVec3Sub(&v, {5, 1, 2}, {1, 3, -2});
    // The output may also be an input. The chain runs (4, -2, 4), then (2, -1, 2), then (3, 0, 3).
    MathVec3Scale(&v, v, 0.5f);
    MathVec3Add(&v, v, {1, 1, 1});
    EXPECT_EQ(v.x, 3);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.z, 3);
    EXPECT_EQ(MathMaxFloat(-1, 2), 2);
    EXPECT_EQ(MathMinFloat(-1, 2), -1);
}

TEST(MathDeathTest, RangeAndMisuseAssert) {
    // 0x200000 is one past the largest value the signed rounding accepts.
    TestExpectAssertion([&] { MathRoundToInt(0x200000); }, "val <= 0x001FFFFF");
    TestExpectAssertion([&] { MathFloorToUnsigned(-0.25f); }, "val >= 0");
    // 6 is refused because the multiple must be a power of two.
    TestExpectAssertion([&] { MathAlignUp(5u, 6u); }, "MathIsPow2(multiple)");
}

} // namespace

} // namespace math_test
