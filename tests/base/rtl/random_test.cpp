/*
 * Compares three random generators with sequences worked out by hand or known from the C standard.
 * RandNext and its relatives draw from state kept in a slot of the current context, CRandom
 * carries its seed in the object, and the RandCrt functions share one state that must be reseeded
 * to be predictable. The fixture makes a new context current for each of its tests, so their draws
 * begin at the default seeds.
 */
#include "base/rtl/random.h"

#include "base/os/osfolder.h"
#include "base/rtl/prop.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace random_test {

namespace {

class RandContext : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        // The context is taken out of use before it is destroyed, so nothing current refers to it.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext *m_context = nullptr;
};

// Derived by hand from the generator's formulas. The first value from the default seeds:
//   z = 36969 * 0x55E5 + 0x159A = 812916871 (0x3073_2087 has low half 0x2087)
//   w = 18000 * 0x3BB5 + 0x1F12 = 275137954 = 0x106645A2
//   (z << 16) + w = 0x20870000 + 0x106645A2 = 0x30ED45A2
const u32 DEFAULT_SEQUENCE[] = {0x30ED45A2, 0x8AF31F06, 0xF0696900, 0xBCF1D885, 0x995A2466};

TEST_F(RandContext, AFreshGeneratorStartsFromTheDefaultSeeds) {
    auto *state = (RandState *)PropGet(PROP_SLOT_RANDOM);
    // A seed packs two halves: the low one, 0x3BB5, is multiplied and the high one, 0x1F12, is
    // added as the carry.
    EXPECT_EQ(state->seedW, 0x1F123BB5u);
    EXPECT_EQ(state->seedZ, 0x159A55E5u);
    for (u32 expected : DEFAULT_SEQUENCE) EXPECT_EQ(RandNext(), expected);
    // State after the five draws above; z and w advance while the seeds are stored separately.
    EXPECT_EQ(state->z, 1515281890u);
    EXPECT_EQ(state->w, 997729382u);
}

TEST_F(RandContext, SeedZeroRestoresTheDefaults) {
    // The first argument seeds w and the second seeds z.
    RandSeed(1, 2);
    u32 first = RandNext();
    // z = 36969 * 2 + 0 = 73938, w = 18000 * 1 + 0 = 18000.
    EXPECT_EQ(first, (73938u << 16) + 18000u);
    RandSeed(0, 0);
    for (u32 expected : DEFAULT_SEQUENCE) EXPECT_EQ(RandNext(), expected);
    // Zero is replaced for each seed separately: w keeps the 1 and z alone falls back to its
    // default.
    RandSeed(1, 0);
    auto *state = (RandState *)PropGet(PROP_SLOT_RANDOM);
    EXPECT_EQ(state->seedW, 1u);
    EXPECT_EQ(state->seedZ, 0x159A55E5u);
}

TEST_F(RandContext, RangesStayInsideTheirBounds) {
    for (int i = 0; i < 2000; ++i) {
        i32 r = RandRange(-3, 4);
        EXPECT_GE(r, -3);
        EXPECT_LT(r, 4);
        float f = RandFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        float g = RandFloatRange(2.0f, 3.0f);
        EXPECT_GE(g, 2.0f);
        // The upper bound is inclusive here: floats just below 3.0 are 2^-22 apart, so 2.0f plus a
        // fraction close to 1 can round up to 3.0f.
        EXPECT_LE(g, 3.0f);
    }
    RandSeed(0, 0);
    // The upper limit is excluded, giving a span of 7: 0x30ED45A2 = 820856226, which leaves 1
    // modulo 7, so the result is 11.
    EXPECT_EQ(RandRange(10, 17), (i32)(10 + DEFAULT_SEQUENCE[0] % 7));
}

TEST(Rand, EachContextHasItsOwnGenerator) {
    PropContext *a = PropContextCreate(0);
    PropContext *b = PropContextCreate(0);
    PropContextSet(a);
    EXPECT_EQ(RandNext(), DEFAULT_SEQUENCE[0]);
    EXPECT_EQ(RandNext(), DEFAULT_SEQUENCE[1]);
    // Two draws from the first context must not have moved the second one's generator.
    PropContextSet(b);
    EXPECT_EQ(RandNext(), DEFAULT_SEQUENCE[0]);
    PropContextSet(nullptr);
    PropContextDestroy(a);
    PropContextDestroy(b);
}

TEST(Rand, UsingAContextWithoutAGeneratorAsserts) {
    TestExpectAssertion(
        [&] {
            // The generator's slot stays null in such a context, so RandNext has no state to draw
            // from.
            PropContextSet(PropContextCreate(PROP_CONTEXT_NO_CREATE_PROCS));
            RandNext();
        },
        "context");
}

// Derived by hand: 123459876 = 2775 * 44488 + 5676, so t = 48271 * 5676 - 3399 * 2775 = 264553971.
TEST(CRandom, SeedZeroStartsFrom123459876) {
    CRandom random;
    random.Seed(0);
    EXPECT_EQ(random.GetSeed(), 123459876u);
    EXPECT_EQ(random.Next(), 264553971u);
    EXPECT_EQ(random.Next(), 1346969079u);
    EXPECT_EQ(random.Next(), 182032190u);
    EXPECT_EQ(random.Next(), 1520243613u);
    EXPECT_EQ(random.Next(), 2015741486u);
}

// One step splits the seed by 44488 into quotient q and remainder r and takes t = 48271 * r - 3399
// * q, adding 2^31 when t is negative.
TEST(CRandom, ANegativeIntermediateIsRaisedByTwoToThe31) {
    struct Case {
        u32 seed, next;
    } cases[] = {
        // 44488 = 1 * 44488 + 0: t = -3399, raised to 2147483648 - 3399 (not 2147483647 - 3399).
        {44488, 2147480249u},
        // 75184839 = 1690 * 44488 + 119: t = 48271 * 119 - 3399 * 1690 = -61.
        {75184839, 2147483587u},
        // Seeds above 2^31 are read as unsigned: 4294967295 = 96542 * 44488 + 6799, so
        // t = 48271 * 6799 - 3399 * 96542 = 328194529 - 328146258 = 48271.
        {4294967295u, 48271u},
    };
    for (const Case &c : cases) {
        CRandom random(c.seed);
        EXPECT_EQ(random.Next(), c.next) << c.seed;
    }
}

TEST(CRandom, FloatsAndRanges) {
    // 2^31 - 61 rounds to 2^31 as a float: exactly 1.0.
    CRandom high(75184839);
    EXPECT_EQ(high.NextFloat(), 1.0f);
    CRandom low(0);
    // The float is the next value divided by 2^31, about 0.123 here. As the case above shows, it
    // can reach 1.0, unlike RandFloat.
    EXPECT_EQ(low.NextFloat(), 264553971.0f / 2147483648.0f);

    CRandom random(7);
    for (int i = 0; i < 2000; ++i) {
        i32 r = random.NextRange(-2, 2);
        EXPECT_GE(r, -2);
        EXPECT_LE(r, 2);
    }
    CRandom same(7), again(7);
    // Both ends are included, so 100 to 199 spans 100 values. The twin generator with the same
    // seed predicts the draw.
    EXPECT_EQ(same.NextRange(100, 199), (i32)(100 + again.Next() % 100));
    EXPECT_EQ(same.NextRange(5, 5), 5);
}

TEST(RandCrt, FollowsTheCStandardsReferenceSequence) {
    // The C standard's sample generator from seed 1, and again after reseeding with 1; seed 0 differs.
    const u32 expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};
    for (int round = 0; round < 2; ++round) {
        RandCrtSeed(RAND_CRT_DEFAULT_SEED);
        for (u32 value : expected) EXPECT_EQ(RandCrtNext(), value);
    }
    RandCrtSeed(0);
    // From 0 the step leaves 12345, and dividing that by 65536 gives 0.
    EXPECT_EQ(RandCrtNext(), 0u);
    EXPECT_EQ(RandCrtNext(), 21468u);
    // This state belongs to no object or context, so the default seed is put back for whatever
    // runs next.
    RandCrtSeed(RAND_CRT_DEFAULT_SEED);
}

} // namespace

} // namespace random_test
