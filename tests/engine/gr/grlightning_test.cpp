/*
 * Drives the lightning effect through its public calls and checks both its inner state and the
 * vertices and indices it puts out. A test adds targets and sources, then updates: source timers
 * advance and fire bolts, bolts age and die, and the output turns the live ones into ribbons. The
 * two masks of an update limit which sources may fire and which targets may be hit. Timers, paths
 * and end points draw from one shared random generator, so tests that need equal runs seed it
 * first. The last tests cover the random and key helpers directly.
 */
#include "engine/gr/grlightning.h"

#include "base/rtl/random.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "tests/engine/gr/grfxtest.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace grlightning_test {

namespace {

using Vertex = CIGrLightning::Vertex;

// The defaults give plain, predictable bolts: straight, without flicker, and with a life of
// exactly 10 s, longer than one update can age them. A test changes just the fields it is about.
struct LightningSpec {
    GrRange life = {10, 10};
    f32 flickerRate = 0;
    u32 segmentCount = 1;
    f32 scrollRate = 0;
    f32 textureLength = 1;
    f32 halfWidth = 1;
    f32 jagAmplitude = 0;
    u32 flags = 0;
};

class GrLightningTest : public GrFxTest {
protected:
    // The effects are closed before the base fixture takes down what it set up.
    void TearDown() override {
        for (HGrLightning lightning : m_effects) HandleClose(lightning);
        GrFxTest::TearDown();
    }
    // A refused specification gives null, which is returned but not kept, so TearDown closes valid
    // handles only.
    HGrLightning Create(const LightningSpec &spec = {}) {
        HGrLightning lightning =
            GrLightningCreate(0, &spec.life, spec.flickerRate, spec.segmentCount, spec.scrollRate,
                              spec.textureLength, spec.halfWidth, spec.jagAmplitude, spec.flags);
        if (lightning) m_effects.push_back(lightning);
        return lightning;
    }
    // One source at (-5, 10, 0) firing every period at one target at (5, 10, 0), points exact.
    HGrLightning Simple(const LightningSpec &spec = {}, f32 period = 0) {
        // The two adds return the index of the new entry, 0 for the first. A range of {0, 0}
        // removes the random offset from an end point, and the mask ~0u lets the source hit any
        // target.
        HGrLightning lightning = Create(spec);
        EXPECT_EQ(GrLightningAddTarget(lightning, GR_LIGHTNING_SPHERE, {0, 0}, {5, 10, 0}), 0);
        EXPECT_EQ(GrLightningAddSource(lightning, GR_LIGHTNING_SPHERE, period, {0, 0}, {-5, 10, 0}, ~0u), 0);
        return lightning;
    }
    static CIGrLightning *Object(HGrLightning lightning) { return IGrLightningGetObject(lightning); }
    static FxOutput<Vertex> Output(HGrLightning lightning, u32 drawParam = 0) {
        return FxOutputOf<Vertex>(Object(lightning), GrMatrixIdentity(), drawParam);
    }
    std::vector<HGrLightning> m_effects;
};

// A bolt starts and ends in a single vertex and has a left and right pair at each point between,
// so it takes 2 x segments + 2 vertices: 4 for one segment. The second bolt repeats the index
// pattern shifted by 4.
TEST_F(GrLightningTest, SegmentCountOneGivesFourVerticesAndTwoTrianglesPerBolt) {
    HGrLightning lightning = Simple();
    // Period 0 is raised to 0.01 s: 0.02 s fire two bolts.
    EXPECT_TRUE(GrLightningUpdate(lightning, 0.02f, ~0u, ~0u));
    ASSERT_EQ(Object(lightning)->m_bolts.Count(), 2u);
    FxOutput<Vertex> out = Output(lightning);
    ASSERT_EQ(out.vertices.size(), 8u);
    EXPECT_EQ(out.indices, (std::vector<u16>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}));
    EXPECT_EQ(out.pretransformed, 0u);

    // A straight bolt along +x, seen from the origin: the ribbon's sides lie along z.
    const Vertex &start = out.vertices[0], &left = out.vertices[1], &right = out.vertices[2],
                 &end = out.vertices[3];
    EXPECT_EQ(start.x, -5);
    EXPECT_EQ(start.y, 10);
    EXPECT_EQ(start.u, 0);
    EXPECT_EQ(start.v, 0.5f);
    EXPECT_EQ(left.x, 0);
    // The sides are one half width, 1, away from the centre line.
    EXPECT_NEAR(left.z, 1, 0.005);
    EXPECT_NEAR(right.z, -1, 0.005);
    EXPECT_EQ(left.u, 5); // half the length over a texture length of 1
    EXPECT_EQ(left.v, 0);
    EXPECT_EQ(right.v, 1);
    EXPECT_EQ(end.x, 5);
    // The bolt is 10 long and the texture length 1, so u runs to 10 at the end.
    EXPECT_EQ(end.u, 10);
    EXPECT_EQ(end.v, 0.5f);
    for (const Vertex &v : out.vertices) EXPECT_EQ(v.color, 0xFFFFFFFFu);
    // This draw parameter takes white down to 0x7F in all four channels, alpha included.
    EXPECT_EQ(Output(lightning, 0x2000).vertices[0].color, 0x7F7F7F7Fu);
}

TEST_F(GrLightningTest, IndicesRunAlongTheRibbon) {
    LightningSpec spec;
    spec.segmentCount = 3;
    HGrLightning lightning = Simple(spec, 0.5f);
    GrLightningUpdate(lightning, 1, ~0u, ~0u);
    ASSERT_EQ(Object(lightning)->m_bolts.Count(), 2u);
    FxOutput<Vertex> out = Output(lightning);
    ASSERT_EQ(out.vertices.size(), 16u);
    // Three segments give 8 vertices and 6 triangles, so 18 indices a bolt. The triangles
    // alternate their vertex order to keep one winding along the strip.
    const std::vector<u16> one = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7};
    ASSERT_EQ(out.indices.size(), 36u);
    for (u32 i = 0; i < 18; ++i) {
        EXPECT_EQ(out.indices[i], one[i]);
        EXPECT_EQ(out.indices[18 + i], one[i] + 8);
    }
}

TEST_F(GrLightningTest, AnUpdateAboveOneSecondCountsAsOneSecond) {
    std::vector<std::vector<u8>> bytes;
    for (f32 elapsed : {5.0f, 1.0f}) {
        // The same seed before both runs gives them the same start timer and random draws, so
        // their output can be compared byte for byte. Without the limit, 5 s at a period of 0.3 s
        // would fire at least 16 bolts instead of 3.
        RandCrtSeed(7);
        HGrLightning lightning = Simple({}, 0.3f);
        GrLightningUpdate(lightning, elapsed, ~0u, ~0u);
        EXPECT_EQ(Object(lightning)->m_bolts.Count(), 3u) << elapsed;
        // A second update shows that timers and ages agree as well, not just the number of bolts.
        GrLightningUpdate(lightning, 0.5f, ~0u, ~0u);
        bytes.push_back(Output(lightning).Bytes());
    }
    EXPECT_EQ(bytes[0], bytes[1]);
}

TEST_F(GrLightningTest, PathsKeepTheirShapeWithoutFlicker) {
    struct Case {
        f32 flickerRate;
        bool changes;
    } const cases[] = {{0, false}, {5, true}};
    for (const Case &c : cases) {
        LightningSpec spec;
        spec.flickerRate = c.flickerRate;
        spec.segmentCount = 8;
        spec.jagAmplitude = 1;
        HGrLightning lightning = Simple(spec, 0.5f);
        GrLightningUpdate(lightning, 0.6f, ~0u, ~0u);
        CIGrLightning *ptr = Object(lightning);
        ASSERT_EQ(ptr->m_bolts.Count(), 1u);
        // A path has segments + 2 points, here 10. The end points are expected without offset even
        // at a jag amplitude of 1, so the bolt stays attached to its source and target.
        const std::vector<GrVec2> before(ptr->m_bolts[0].path, ptr->m_bolts[0].path + 10);
        EXPECT_EQ(before.front().x, 0);
        EXPECT_EQ(before.back().y, 0);
        // The source mask 0 keeps new bolts from firing, so entry 0 is still the same bolt when it
        // is read again.
        GrLightningUpdate(lightning, 0.25f, 0, ~0u);
        const std::vector<GrVec2> after(ptr->m_bolts[0].path, ptr->m_bolts[0].path + 10);
        EXPECT_EQ(memcmp(before.data(), after.data(), 10 * sizeof(GrVec2)) != 0, c.changes) << c.flickerRate;
    }
}

TEST_F(GrLightningTest, TargetMasksChooseWhatFires) {
    // Timers still advance and wrap when nothing may fire.
    HGrLightning lightning = Simple({}, 0.1f);
    CIGrLightning *ptr = Object(lightning);
    f32 timer = ptr->m_sources[0].timer;
    EXPECT_LT(timer, 0.1f);
    EXPECT_FALSE(GrLightningUpdate(lightning, 0.35f, ~0u, 0));
    // Repeats the subtraction step by step, because the comparison is exact and a single remainder
    // operation could round differently. A timer of 0.03 becomes 0.38, then 0.28, 0.18 and 0.08.
    for (timer += 0.35f; timer > 0.1f;) timer -= 0.1f;
    EXPECT_EQ(ptr->m_sources[0].timer, timer);
    EXPECT_EQ(ptr->m_bolts.Count(), 0u);

    // No target common to the source and the allowed set: no bolt.
    HGrLightning two = Create();
    GrLightningAddTarget(two, GR_LIGHTNING_SPHERE, {0, 0}, {5, 10, 0});
    GrLightningAddTarget(two, GR_LIGHTNING_SPHERE, {0, 0}, {5, 10, 5});
    // The mask 0x2 allows target 1 alone. Combined with the update's 0x1 it leaves nothing; with
    // ~0u it leaves target 1, the one at z = 5.
    GrLightningAddSource(two, GR_LIGHTNING_SPHERE, 0.1f, {0, 0}, {-5, 10, 0}, 0x2);
    EXPECT_FALSE(GrLightningUpdate(two, 1, ~0u, 0x1));
    EXPECT_TRUE(GrLightningUpdate(two, 1, ~0u, ~0u));
    for (const GrLightningBolt &bolt : FxItems(Object(two)->m_bolts)) {
        EXPECT_EQ(bolt.target, 1u);
        EXPECT_EQ(bolt.end.z, 5);
    }
}

// The source mask of an update has 32 bits, so a source with index 32 can be added but has no bit.
// Its timer does not even advance.
TEST_F(GrLightningTest, OnlyTheFirst32SourcesFire) {
    HGrLightning lightning = Create();
    GrLightningAddTarget(lightning, GR_LIGHTNING_SPHERE, {0, 0}, {5, 10, 0});
    for (u32 i = 0; i < 33; ++i)
        EXPECT_EQ(GrLightningAddSource(lightning, GR_LIGHTNING_RING, 0.5f, {0, 0}, {-5, 10, (f32)i}, ~0u),
                  (i32)i);
    CIGrLightning *ptr = Object(lightning);
    const f32 lastTimer = ptr->m_sources[32].timer;
    GrLightningUpdate(lightning, 0.5f, ~0u, ~0u); // every timer passes its period once
    EXPECT_EQ(ptr->m_bolts.Count(), 32u);
    for (const GrLightningBolt &bolt : FxItems(ptr->m_bolts)) EXPECT_LT(bolt.source, 32u);
    EXPECT_EQ(ptr->m_sources[32].timer, lastTimer);
}

// The key colours are resampled into a table over the longest life. Sample 3 of 16, for example,
// has blue 255 x 3 / 15 = 51 and alpha 255 - 127 x 3 / 15 = 229.6, rounded to 230, which makes
// 0xE6000033.
TEST_F(GrLightningTest, ColoursFollowTheCurveOverTheBoltsAge) {
    LightningSpec spec;
    spec.life = {0.5f, 1};
    HGrLightning lightning = Simple(spec, 0.3f);
    const f32 times[2] = {0, 1};
    const u32 colors[2] = {0xFF000000, 0x800000FF};
    GrLightningSetColors(lightning, 2, times, colors);
    CIGrLightning *ptr = Object(lightning);
    ASSERT_EQ(ptr->m_colors.Count(), 16u); // a life maximum of 1 s
    EXPECT_EQ(ptr->m_colorScale, 15);
    for (u32 j = 0; j < 16; ++j) {
        const u32 blue = (u32)std::lround(255.0 * j / 15), alpha = (u32)std::lround(255 - 127.0 * j / 15);
        EXPECT_EQ(ptr->m_colors[j], alpha << 24 | blue) << j;
    }
    GrLightningUpdate(lightning, 0.4f, ~0u, ~0u);
    // With a scale of 15 samples a second, an age of 0.2 s gives 0.2 x 15 = 3.
    GrLightningUpdate(lightning, 0.2f, ~0u, ~0u); // the first bolt is 0.2 s old: sample 3
    FxOutput<Vertex> out = Output(lightning);
    ASSERT_FALSE(out.vertices.empty());
    EXPECT_EQ(out.vertices[0].color, ptr->m_colors[3]);

    // One key: one colour for the whole life.
    const u32 one = 0xFF102030;
    GrLightningSetColors(lightning, 1, times, &one);
    // The table shrinks to one entry, so the sample index has to stay 0 at any age.
    EXPECT_EQ(ptr->m_colors.Count(), 1u);
    for (const Vertex &v : Output(lightning).vertices) EXPECT_EQ(v.color, one);
}

TEST_F(GrLightningTest, MovingASourceOrTargetMovesItsBolts) {
    LightningSpec spec;
    spec.life = {1, 1};
    HGrLightning lightning = Simple(spec, 0.5f);
    GrLightningUpdate(lightning, 0.6f, ~0u, ~0u);
    // The new positions must reach bolts that are already in flight, not just those fired later.
    GrLightningSetSource(lightning, 0, GR_LIGHTNING_SPHERE, 0.5f, {0, 0}, {-5, 10, 3}, ~0u);
    GrLightningSetTarget(lightning, 0, GR_LIGHTNING_SPHERE, {0, 0}, {5, 12, 0});
    const GrLightningBolt &bolt = Object(lightning)->m_bolts[0];
    EXPECT_EQ(bolt.start.z, 3);
    EXPECT_EQ(bolt.end.y, 12);
    // The box of the surviving bolts becomes the bound.
    GrLightningUpdate(lightning, 0.1f, 0, 0);
    const GrBound &bound = Object(lightning)->m_bound;
    EXPECT_EQ(bound.m_center.x, 0);
    EXPECT_EQ(bound.m_center.y, 11);
    EXPECT_EQ(bound.m_boxExtent.x, 5);
    EXPECT_EQ(bound.m_boxExtent.z, 1.5f);
    // Dead bolts hand their paths to the spares, which the next bolt takes.
    EXPECT_FALSE(GrLightningUpdate(lightning, 20, 0, 0));
    EXPECT_EQ(Object(lightning)->m_sparePaths.Count(), 1u);
    GrLightningUpdate(lightning, 0.6f, ~0u, ~0u);
    EXPECT_EQ(Object(lightning)->m_sparePaths.Count(), 0u);
}

// An end point's range is its least and greatest distance from the centre, so {2, 2} fixes the
// ring's radius at 2 and {1, 3} keeps the source points between 1 and 3.
TEST_F(GrLightningTest, EndpointShapesPlaceTheBoltEnds) {
    HGrLightning lightning = Create();
    GrLightningAddTarget(lightning, GR_LIGHTNING_RING, {2, 2}, {5, 10, 0});
    GrLightningAddSource(lightning, GR_LIGHTNING_HEMISPHERE, 0.01f, {1, 3}, {-5, 10, 0}, ~0u);
    GrLightningUpdate(lightning, 1, ~0u, ~0u);
    CIGrLightning *ptr = Object(lightning);
    ASSERT_GE(ptr->m_bolts.Count(), 99u); // a bolt every 10 ms
    for (const GrLightningBolt &bolt : FxItems(ptr->m_bolts)) {
        // The ring lies flat in the plane of constant z through its centre.
        EXPECT_EQ(bolt.end.z, 0);
        EXPECT_NEAR(std::hypot(bolt.end.x - 5, bolt.end.y - 10), 2, 1e-4);
        // The offset from the source's centre at (-5, 10, 0). The target lies towards +x from
        // there, so a point on the facing half has x >= 0.
        const GrVec3 d = {bolt.start.x + 5, bolt.start.y - 10, bolt.start.z};
        const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        EXPECT_GE(length, 0.99f);
        EXPECT_LE(length, 3.01f);
        EXPECT_GE(d.x, 0); // the half facing the target
    }
}

// Bad values are answered with null or -1 rather than an assertion, since they can come from data.
// The specification is made valid again before the life cases, so that each refusal has one cause.
TEST_F(GrLightningTest, ParametersFromModelFilesAreRefused) {
    LightningSpec spec;
    spec.segmentCount = 0;
    EXPECT_EQ(Create(spec), nullptr);
    spec.segmentCount = GR_LIGHTNING_MAX_SEGMENTS + 1;
    EXPECT_EQ(Create(spec), nullptr);
    spec.segmentCount = GR_LIGHTNING_MAX_SEGMENTS;
    EXPECT_NE(Create(spec), nullptr);
    spec.segmentCount = 4;
    spec.life = {2, 1};
    EXPECT_EQ(Create(spec), nullptr);
    spec.life = {std::numeric_limits<f32>::quiet_NaN(), 1};
    EXPECT_EQ(Create(spec), nullptr);

    HGrLightning lightning = Create();
    const f32 inf = std::numeric_limits<f32>::infinity();
    struct Case {
        u32 shape;
        GrRange range;
        bool accepted;
    } const cases[] = {
        {GR_LIGHTNING_RING, {0, 0}, true},
        {GR_LIGHTNING_SPHERE, {1, 2}, true},
        {3, {0, 0}, false},
        {GR_LIGHTNING_RING, {2, 1}, false},
        {GR_LIGHTNING_RING, {0, inf}, false},
        {GR_LIGHTNING_RING, {0, 2e6f}, false},
    };
    // Sources and targets share the same rules: a known shape and an ordered, finite range within
    // a limit. 2e6 is finite but already too large.
    for (const Case &c : cases) {
        EXPECT_EQ(GrLightningAddSource(lightning, c.shape, 1, c.range, {0, 0, 0}, 1) >= 0, c.accepted);
        EXPECT_EQ(GrLightningAddTarget(lightning, c.shape, c.range, {0, 0, 0}) >= 0, c.accepted);
    }
    // Fills up the places left after the accepted cases above. The loop ends only because each of
    // these adds succeeds; the next one has to fail.
    while (Object(lightning)->m_targets.Count() < GR_LIGHTNING_MAX_TARGETS)
        GrLightningAddTarget(lightning, GR_LIGHTNING_RING, {0, 0}, {0, 0, 0});
    EXPECT_EQ(GrLightningAddTarget(lightning, GR_LIGHTNING_RING, {0, 0}, {0, 0, 0}), -1);
    // A refused setter leaves the source as it was; no colour keys are refused.
    GrLightningSetSource(lightning, 0, 7, 1, {0, 0}, {1, 1, 1}, 1);
    EXPECT_EQ(Object(lightning)->m_sources[0].ep.position.x, 0);
    GrLightningSetColors(lightning, 0, nullptr, nullptr);
    EXPECT_EQ(Object(lightning)->m_colors[0], 0xFFFFFFFFu);
}

TEST_F(GrLightningTest, BoltsStopAtWhatSixteenBitIndicesReach) {
    LightningSpec spec;
    // 2 x 8191 + 2 is 16384, and four times that is 65536, the number of vertices that indices 0
    // to 65535 can reach. The update below would otherwise fire far more than four bolts.
    spec.segmentCount = 8191; // 16384 vertices a bolt: four bolts fill the indices
    HGrLightning lightning = Simple(spec, 0.01f);
    GrLightningUpdate(lightning, 1, ~0u, ~0u);
    EXPECT_EQ(Object(lightning)->m_bolts.Count(), 4u);
    EXPECT_EQ(Object(lightning)->GetVertexCount(), 65536u);
}

// The first case passes a geoset's handle as a lightning handle, which the type check has to
// catch. The second sets target 0 of an effect without targets: unlike a bad shape, a bad index is
// a caller error and asserts.
TEST_F(GrLightningTest, MisuseIsAsserted) {
    TestExpectAssertion(
        [] {
            const f32 vertex[3] = {};
            const u16 indices[3] = {};
            HGrGeoset geoset = GrGeosetCreate(1, GR_FVF_POSITION, vertex, 3, indices, 0);
            GrLightningUpdate((HGrLightning)geoset, 1, 0, 0);
        },
        "ptr->m_type == type");
    TestExpectAssertion(
        [] {
            const GrRange life = {1, 1};
            HGrLightning lightning = GrLightningCreate(0, &life, 0, 1, 0, 1, 1, 0, 0);
            GrLightningSetTarget(lightning, 0, 0, {0, 0}, {0, 0, 0});
        },
        "index < m_targets.Count()");
}

TEST(GrFxRandomTest, ShellPointsKeepToTheirRanges) {
    RandCrtSeed(RAND_CRT_DEFAULT_SEED);
    const GrVec3 zero = IGrRandShellPoint({0, 0});
    EXPECT_EQ(zero.x, 0);
    // The first number after seeding still comes out, so the zero range did not use up a draw.
    // Other code shares the sequence and would shift with it.
    EXPECT_EQ(RandCrtNext(), 16838u); // the origin draws nothing
    for (u32 i = 0; i < 200; ++i) {
        const GrVec3 ball = IGrRandShellPoint({0, 2});
        EXPECT_LE(ball.x * ball.x + ball.y * ball.y + ball.z * ball.z, 4.0f);
        // Here the range is a start and a width, so {1, 1} reaches from 1 to 2, unlike the least
        // and greatest distance given for an end point.
        const GrVec3 shell = IGrRandShellPointFacing({1, 1}, {0, 0, 1});
        const f32 length = std::sqrt(shell.x * shell.x + shell.y * shell.y + shell.z * shell.z);
        EXPECT_GE(length, 0.99f);
        EXPECT_LE(length, 2.01f);
        EXPECT_GE(shell.z, 0);
        const f32 unit = IGrRandUnit(), signedUnit = IGrRandSigned();
        EXPECT_TRUE(unit >= 0 && unit <= 1);
        EXPECT_TRUE(signedUnit >= -1 && signedUnit <= 1);
    }
    // A ball whose span is not a number ends at once.
    const GrVec3 nan = IGrRandShellPoint({0, std::numeric_limits<f32>::quiet_NaN()});
    EXPECT_TRUE(std::isnan(nan.x));
    // Seeds again, so the draws made here do not influence a later test.
    RandCrtSeed(RAND_CRT_DEFAULT_SEED);
}

// Times outside the keys take the first or last value, and between keys the value is interpolated:
// t = 2 lies halfway from 1 to 3 and gives 25. Unordered, equal or NaN times still have to give
// one of the stored values, with no division by a zero span and no read outside the array.
TEST(GrFxKeysTest, KeysAreReadWithinTheirValues) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    struct Case {
        std::vector<f32> times;
        f32 t;
        f32 expected;
    } const cases[] = {
        {{0, 1, 3}, -1, 10}, {{0, 1, 3}, 0.5f, 15}, {{0, 1, 3}, 2, 25},   {{0, 1, 3}, 9, 30},
        {{3, 1, 0}, 2, 10},  {{0, nan, 3}, 1, 20},  {{0, 1, 3}, nan, 30}, {{0, 0, 3}, 0, 20},
    };
    const f32 values[3] = {10, 20, 30};
    for (const Case &c : cases) EXPECT_EQ(IGrKeyValueAt(3, c.times.data(), values, c.t), c.expected) << c.t;
    const f32 times[2] = {0, 1};
    const u32 colors[2] = {0x00000000, 0xFF8001FF};
    // The last argument selects rounding. Half of 0xFF is 127.5 and half of 0x01 is 0.5: truncated
    // they give 0x7F and 0x00, rounded 0x80 and 0x01.
    EXPECT_EQ(IGrKeyColorAt(2, times, colors, 0.5f, false), 0x7F40007Fu);
    EXPECT_EQ(IGrKeyColorAt(2, times, colors, 0.5f, true), 0x80400180u);

    struct Index {
        f32 x;
        u32 expected;
    } const indices[] = {{-3, 0}, {0.49f, 0}, {0.5f, 1}, {6.6f, 7}, {9, 9}, {1e30f, 9}, {inf, 9}, {nan, 0}};
    // Rounds to the nearest sample and limits the result to 0 to 9. Huge and infinite inputs have
    // to be limited before the conversion to an integer, which C++ leaves undefined for values out
    // of range; NaN goes to 0.
    for (const Index &i : indices) EXPECT_EQ(IGrSampleIndex(i.x, 10), i.expected) << i.x;

    // The box starts inside out, so the first point becomes both of its corners without a special
    // case.
    GrVec3 lo = {inf, inf, inf}, hi = {-inf, -inf, -inf};
    IGrGrowBox(&lo, &hi, {1, 2, 3});
    EXPECT_EQ(lo.x, 1);
    EXPECT_EQ(hi.z, 3);
    IGrGrowBox(&lo, &hi, {-1, 5, 3});
    EXPECT_EQ(lo.x, -1);
    EXPECT_EQ(hi.y, 5);

    TArray<f32> samples;
    TArray<u32> companion;
    companion.Add(0xAB);
    const f32 keyTimes[2] = {0, 1}, keyValues[2] = {-1, 3};
    // The middle sample lies halfway between -1 and 3. The companion array is brought to the same
    // count, and its last value, 0xAB, fills the new places.
    EXPECT_EQ(IGrResampleKeys(2, keyTimes, keyValues, 2, 3, &samples, &companion), 3);
    ASSERT_EQ(samples.Count(), 3u);
    EXPECT_EQ(samples[1], 1);
    ASSERT_EQ(companion.Count(), 3u);
    EXPECT_EQ(companion[2], 0xABu);
    const f32 negative[1] = {-2};
    // A single key gives its own value back and needs no samples, so those of the call before have
    // to be cleared.
    EXPECT_EQ(IGrResampleKeys(1, keyTimes, negative, 2, 3, &samples, &companion), -2);
    EXPECT_EQ(samples.Count(), 0u);
}

} // namespace

} // namespace grlightning_test
