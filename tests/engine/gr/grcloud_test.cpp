/*
 * Checks the particle clouds by driving them through the public calls and then reading the cloud
 * object's own arrays and fields. Most tests build a cloud and an emitter from spec structs, step
 * them with GrCloudUpdate and compare positions, ages and counts with values worked out by hand.
 * Others put particles straight into the array, so that drawing, sorting, bounds and expiry can be
 * tested without emission. Draw tests capture the vertices a cloud writes and compare them with
 * the particles. The fixture keeps the handles it creates and closes them after each test.
 */
#include "engine/gr/grcloud.h"

#include "base/rtl/random.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "tests/engine/gr/grfxtest.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace grcloud_test {

namespace {

// Creation arguments with harmless defaults, so a test states only what it varies. Equal lifetime
// limits give each particle exactly 10 seconds, which keeps ages and survival predictable despite
// the random ranges.
struct CloudSpec {
    f32 size = 1;
    GrVec3 force = {0, 0, 0};
    GrVec3 acceleration = {0, 0, 0};
    f32 drag = 0;
    GrRange lifetime = {10, 10};
    u32 flags = 0;
};

// With zero extent and zero speeds a particle is born on the emitter and stays there, so any
// movement seen comes from the setting under test. The period and the lower mass must stay above
// zero, or the emitter is refused.
struct EmitterSpec {
    u32 shape = GR_CLOUD_BALL;
    f32 period = 1;
    GrRange extent = {0, 0};
    GrVec3 baseVelocity = {0, 0, 0};
    GrRange pathSpeed = {0, 0};
    GrRange radialSpeed = {0, 0};
    GrRange randomVelocity = {0, 0};
    GrRange mass = {1, 1};
};

// Enable flags, indexed by emitter. The count passed to the update beside this array decides how
// many of them apply.
const u32 ON[4] = {1, 1, 1, 1};

// Builds a particle at rest with no acceleration, so an update ages it without moving it. Only age
// and lifetime then decide when it goes.
GrCloudParticle Particle(GrVec3 position, f32 age = 0, f32 lifetime = 10) {
    return {position, {0, 0, 0}, {0, 0, 0}, 1, age, lifetime, 0};
}

GrVec3 Minus(const CloudVertex &v, const GrVec3 &p) {
    return {v.x - p.x, v.y - p.y, v.z - p.z};
}

f32 Length(const GrVec3 &v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Owns the clouds made through Create. A handle made by calling GrCloudCreate directly is not
// recorded here, so such a test has to close it itself.
class GrCloudTest : public GrFxTest {
protected:
    // The clouds are closed before the base fixture is torn down, while whatever that fixture set
    // up is still in place.
    void TearDown() override {
        for (HGrCloud cloud : m_clouds) HandleClose(cloud);
        GrFxTest::TearDown();
    }
    HGrCloud Create(const CloudSpec &spec = {}) {
        HGrCloud cloud = GrCloudCreate(0, spec.size, spec.force, spec.acceleration, spec.drag, spec.lifetime,
                                       0, nullptr, spec.flags);
        // A refused cloud is null and is not recorded, so tests of bad parameters can call Create
        // and TearDown still closes only real handles.
        if (cloud) m_clouds.push_back(cloud);
        return cloud;
    }
    static i32 Emitter(HGrCloud cloud, const EmitterSpec &e = {}) {
        return GrCloudAddEmitter(cloud, e.shape, e.period, e.extent, e.baseVelocity, e.pathSpeed,
                                 e.radialSpeed, e.randomVelocity, e.mass);
    }
    static CIGrCloud *Object(HGrCloud cloud) { return IGrCloudGetObject(cloud); }
    // This is the live array, not a copy. Tests add, clear and truncate through it, and an update
    // or a blended draw changes what an index refers to.
    static TArray<GrCloudParticle> &Particles(HGrCloud cloud) { return Object(cloud)->m_particleArray; }
    static FxOutput<CloudVertex> Output(HGrCloud cloud, u32 drawParam = 0,
                                        const GrMatrix &transform = GrMatrixIdentity()) {
        return FxOutputOf<CloudVertex>(Object(cloud), transform, drawParam);
    }
    std::vector<HGrCloud> m_clouds;
};

// The accumulator starts out holding one full period, so the first step of any length above zero
// emits at once instead of after a second.
TEST_F(GrCloudTest, ANewEmitterEmitsInItsFirstUpdate) {
    HGrCloud cloud = Create();
    ASSERT_EQ(Emitter(cloud), 0);
    EXPECT_EQ(GrCloudUpdate(cloud, 0.1f, nullptr, 1, ON), 1u);
    ASSERT_EQ(Particles(cloud).Count(), 1u);
    EXPECT_FLOAT_EQ(Particles(cloud)[0].age, 0.1f); // born at the start of the step
    // Disabled, or beyond the flags: no more particles until a period has passed.
    const u32 off[1] = {0};
    EXPECT_EQ(GrCloudUpdate(cloud, 2, nullptr, 1, off), 1u);
    EXPECT_EQ(GrCloudUpdate(cloud, 2, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(Particles(cloud).Count(), 1u);
    // Enabled again: the periods since its last emission, one particle each.
    EXPECT_EQ(GrCloudUpdate(cloud, 5, nullptr, 1, ON), 1u);
    // Six is the first particle, now aged 0.1 + 2 + 2 + 5 = 9.1 of its 10 seconds, plus five from
    // the 5-second step at one a second. The 4 seconds spent disabled add none.
    EXPECT_EQ(Particles(cloud).Count(), 6u);
}

TEST_F(GrCloudTest, AZeroStepOnlyCountsAndStarts) {
    HGrCloud cloud = Create();
    Emitter(cloud);
    CIGrCloud *ptr = Object(cloud);
    Particles(cloud).Add(Particle({1, 2, 3}, 0.5f));
    Particles(cloud).Add(Particle({1, 2, 3}, 0.5f));
    // The counter is global and other tests may have raised it, so only the difference is
    // compared.
    const u32 counted = g_grCounter[GR_COUNTER_CULL];
    EXPECT_FALSE(ptr->m_started);
    EXPECT_EQ(GrCloudUpdate(cloud, 0, nullptr, 1, ON), 1u);
    EXPECT_TRUE(ptr->m_started);
    EXPECT_EQ(g_grCounter[GR_COUNTER_CULL], counted + 2);
    EXPECT_EQ(Particles(cloud).Count(), 2u);
    EXPECT_EQ(Particles(cloud)[0].age, 0.5f);
    // The accumulator still holds its initial full period of 1. The emitter is due, but a zero
    // step neither emits nor uses up that credit.
    EXPECT_EQ(ptr->m_emitters[0]->time, 1);
}

// Births within a step are spread over the path between two emitter transforms, rather than
// bunched at its end. The particles have no speed of their own, so each one still marks the place
// where it was born.
TEST_F(GrCloudTest, ParticlesFollowTheEmittersHermitePath) {
    HGrCloud cloud = Create();
    EmitterSpec spec;
    spec.period = 0.1f;
    Emitter(cloud, spec);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrCloudSetEmitterTransform(cloud, 0);
    // This short step uses the initial period of 0.1 and leaves 0.05 in the accumulator. The next
    // births therefore fall at 0.05, 0.15 and so on up to 0.95 seconds into the following step.
    GrCloudUpdate(cloud, 0.05f, nullptr, 1, ON);
    ASSERT_EQ(Particles(cloud).Count(), 1u);
    // From rest at the origin to (10, 0, 0) in one second: x = 20 s^2 - 10 s^3 at birth instant s.
    GrTransformTranslate(GR_TRANSFORM_WORLD, {10, 0, 0});
    GrCloudSetEmitterTransform(cloud, 0);
    GrCloudSetEmitterTransform(cloud, 7); // ignored
    GrCloudUpdate(cloud, 1, nullptr, 1, ON);
    ASSERT_EQ(Particles(cloud).Count(), 11u);
    for (u32 i = 1; i <= 10; ++i) {
        const GrCloudParticle &p = Particles(cloud)[i];
        // Age gives back the birth instant, as the step lasts one second. For i = 1 the age is
        // 0.95, so s = 0.05 and x = 20 * 0.0025 - 10 * 0.000125 = 0.04875.
        const f32 s = (1 - p.age) / 1;
        EXPECT_NEAR(p.position.x, 20 * s * s - 10 * s * s * s, 1e-4) << i;
        EXPECT_EQ(p.position.y, 0);
        EXPECT_NEAR(p.age, 1.05f - 0.1f * (f32)i, 1e-4);
    }
    // The end velocity is the distance moved over the step, 10 units in 1 second. It is kept as
    // the start velocity of the next curve, so the path has no kink between steps.
    EXPECT_EQ(Object(cloud)->m_emitters[0]->prevVelocity.x, 10);
}

// Offsets are random, so the test checks limits instead of exact places. The rectangle's limit of
// 2.24 is its far corner, sqrt(1 * 1 + 2 * 2) = 2.236, rounded up.
TEST_F(GrCloudTest, ShapesAndSpeedsPlaceTheParticles) {
    struct Case {
        u32 shape;
        GrRange extent;
        f32 minDistance, maxDistance;
        bool inPlane; // in the emitter's x-y plane
    } const cases[] = {
        {GR_CLOUD_RING, {2, 2}, 2, 2, true},          {GR_CLOUD_SEGMENT, {-1, 3}, 0, 3, true},
        {GR_CLOUD_RECTANGLE, {1, 2}, 0, 2.24f, true}, {GR_CLOUD_BALL, {0, 2}, 0, 2, false},
        {GR_CLOUD_BALL, {1, 2}, 0.99f, 2, false},
    };
    for (const Case &c : cases) {
        HGrCloud cloud = Create();
        EmitterSpec spec;
        spec.shape = c.shape;
        spec.period = 0.01f;
        spec.extent = c.extent;
        spec.radialSpeed = {1, 1}; // moves outward by its offset per second
        Emitter(cloud, spec);
        GrCloudUpdate(cloud, 1, nullptr, 1, ON);
        // A 0.01 period over one second gives about 100 births. The lower limit of 99 leaves room
        // for rounding in the accumulator.
        ASSERT_GE(Particles(cloud).Count(), 99u);
        for (const GrCloudParticle &p : FxItems(Particles(cloud))) {
            // position = offset (1 + age): the offset is the velocity.
            const f32 distance = Length(p.velocity);
            EXPECT_GE(distance, c.minDistance - 1e-4f) << c.shape;
            EXPECT_LE(distance, c.maxDistance + 1e-4f) << c.shape;
            if (c.inPlane) EXPECT_EQ(p.velocity.z, 0) << c.shape;
            if (c.shape == GR_CLOUD_SEGMENT) EXPECT_EQ(p.velocity.y, 0);
            EXPECT_NEAR(p.position.x, p.velocity.x * (1 + p.age), 1e-4);
        }
    }
}

// Force is divided by mass but acceleration and drag are not. With mass 2 the z acceleration is 4
// / 2 = 2, while x keeps its 1 and drag still takes 0.5 * 2 = 1 from the y acceleration.
TEST_F(GrCloudTest, ForcesDragAndMassMoveTheParticles) {
    CloudSpec spec;
    spec.force = {0, 0, 4};
    spec.acceleration = {1, 0, 0};
    spec.drag = 0.5f;
    HGrCloud cloud = Create(spec);
    EmitterSpec emitter;
    emitter.mass = {2, 2};
    emitter.baseVelocity = {0, 2, 0};
    Emitter(cloud, emitter);
    GrCloudUpdate(cloud, 0.5f, nullptr, 1, ON);
    const GrCloudParticle &p = Particles(cloud)[0];
    EXPECT_EQ(p.inverseMass, 0.5f);
    EXPECT_EQ(p.acceleration.x, 1);
    EXPECT_EQ(p.acceleration.z, 2);
    // dv = t (a - drag v); p += t (v + dv / 2).
    EXPECT_FLOAT_EQ(p.velocity.y, 2 + 0.5f * (0 - 0.5f * 2));
    EXPECT_FLOAT_EQ(p.position.y, 0.5f * (2 + 0.5f * (-0.5f * 2) / 2));
    EXPECT_FLOAT_EQ(p.position.z, 0.5f * (0.5f * 2 / 2));
}

// Unhindered, the particle would fall from 0 to -1 in the step and meet the plane halfway, at
// -0.5. A full bounce mirrors the remaining 0.5 back up to 0. Damping of 0.5 halves both the
// rebound and the speed, giving -0.25 and 5.
TEST_F(GrCloudTest, ObstaclesBounceStickAndKill) {
    struct Case {
        u32 type;
        f32 damping;
        u32 survivors;
        f32 z, vz;
    } const cases[] = {
        {GR_CLOUD_KILL, 0, 0, 0, 0},     {GR_CLOUD_STICK, 0, 1, -0.5f, 0},
        {GR_CLOUD_BOUNCE, 0, 1, 0, 10},  {GR_CLOUD_BOUNCE, 0.5f, 1, -0.25f, 5},
        {GR_CLOUD_SLIDE, 0, 1, -1, -10},
    };
    for (const Case &c : cases) {
        HGrCloud cloud = Create();
        EmitterSpec emitter;
        emitter.baseVelocity = {0, 0, -10};
        Emitter(cloud, emitter);
        const GrPlane plane = {0, 0, 1, 0.5f}; // in front above z = -0.5
        GrCloudSetObstacles(cloud, 1, &plane, &c.type, &c.damping);
        GrCloudUpdate(cloud, 0.1f, nullptr, 1, ON);
        ASSERT_EQ(Particles(cloud).Count(), c.survivors) << c.type;
        // A killed particle leaves the array empty, so there is no element 0 to inspect.
        if (!c.survivors) continue;
        EXPECT_NEAR(Particles(cloud)[0].position.z, c.z, 1e-5) << c.type;
        EXPECT_NEAR(Particles(cloud)[0].velocity.z, c.vz, 1e-5) << c.type;
    }
}

TEST_F(GrCloudTest, StopDropsTheEmittersAndTellsTheLongestLifeLeft) {
    HGrCloud cloud = Create();
    Emitter(cloud);
    Emitter(cloud);
    EXPECT_EQ(GrCloudStop(cloud), 0);
    EXPECT_EQ(Object(cloud)->m_emitters.Count(), 0u);
    Particles(cloud).Add(Particle({0, 0, 0}, 1, 3));
    Particles(cloud).Add(Particle({0, 0, 0}, 2, 5));
    // The remaining lives are 3 - 1 = 2 and 5 - 2 = 3 seconds, and the longer one is returned. A
    // caller can use it to tell how long the cloud must still be updated.
    EXPECT_EQ(GrCloudStop(cloud), 3);
    // With the emitters gone, the result depends on the particles alone. After 2.5 seconds the
    // second is at 4.5 of 5 and keeps the cloud alive; one second later it has expired too and the
    // update returns 0.
    EXPECT_EQ(GrCloudUpdate(cloud, 2.5f, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(GrCloudUpdate(cloud, 1, nullptr, 0, nullptr), 0u);
}

// The room is the longest lifetime over the period, plus one: 2 / 0.5 + 1 = 5. The second emitter
// would need about 2001 by that rule but adds only 128, so a tiny period can't force a huge
// allocation. Each emitter adds to what is already reserved.
TEST_F(GrCloudTest, EmittersReserveRoomForTheirParticles) {
    CloudSpec spec;
    spec.lifetime = {1, 2};
    HGrCloud cloud = Create(spec);
    EmitterSpec emitter;
    emitter.period = 0.5f;
    Emitter(cloud, emitter);
    EXPECT_EQ(Particles(cloud).m_alloc, 5u);
    emitter.period = 0.001f;
    Emitter(cloud, emitter);
    EXPECT_EQ(Particles(cloud).m_alloc, 5u + 128u);
}

// Colours and scales are sampled at the same rate and looked up by age, so their tables must have
// equal length whenever both exist. The order of the calls below checks that setting either ramp
// keeps this true.
TEST_F(GrCloudTest, ColourAndScaleRampsShareOneTable) {
    CloudSpec spec;
    spec.lifetime = {1, 1};
    spec.size = 2;
    HGrCloud cloud = Create(spec);
    CIGrCloud *ptr = Object(cloud);
    const f32 times[2] = {0, 1};
    const u32 colors[2] = {0xFF0000FF, 0x0000FF00};
    GrCloudSetColorRamp(cloud, 1, times, colors);
    ASSERT_EQ(ptr->m_colors.Count(), 1u);
    EXPECT_EQ(ptr->m_sampleRate, 0);
    GrCloudSetColorRamp(cloud, 2, times, colors);
    ASSERT_EQ(ptr->m_colors.Count(), 61u); // 60 a second of the longest lifetime, plus one
    EXPECT_EQ(ptr->m_sampleRate, 60);
    EXPECT_EQ(ptr->m_colors[30], 0x7F007F7Fu); // halfway, truncated
    EXPECT_EQ(ptr->m_colors[60], 0x0000FF00u);

    const f32 scales[2] = {1, 3};
    GrCloudSetScaleRamp(cloud, 1, times, scales);
    // A single scale needs no table. It replaces the particle size, so the 2 given at creation is
    // lost and the size becomes 1.
    EXPECT_EQ(ptr->m_scales.Count(), 0u);
    EXPECT_EQ(ptr->m_particleSize, 1);
    // With no scale table present, this cuts the colours back to one entry. The two-key scale ramp
    // that follows then has to stretch them to 61 again.
    GrCloudSetColorRamp(cloud, 1, times, colors + 1);
    GrCloudSetScaleRamp(cloud, 2, times, scales);
    ASSERT_EQ(ptr->m_scales.Count(), 61u);
    EXPECT_FLOAT_EQ(ptr->m_scales[30], 2);
    // With a table, the particle size holds the largest scale, so an extent computed from it
    // covers a particle at any age.
    EXPECT_EQ(ptr->m_particleSize, 3);
    ASSERT_EQ(ptr->m_colors.Count(), 61u);
    // With a scale table a one-key colour ramp fills every sample.
    GrCloudSetColorRamp(cloud, 1, times, colors);
    ASSERT_EQ(ptr->m_colors.Count(), 61u);
    for (u32 j = 0; j < 61; ++j) EXPECT_EQ(ptr->m_colors[j], 0xFF0000FFu);

    EmitterSpec emitter;
    // A period longer than the 0.5-second step yields exactly one particle, born at its start and
    // so aged 0.5. That falls on sample 30, where the scale is 2.
    emitter.period = 0.6f;
    Emitter(cloud, emitter);
    GrCloudUpdate(cloud, 0.5f, nullptr, 1, ON);
    FxOutput<CloudVertex> out = Output(cloud);
    ASSERT_EQ(out.vertices.size(), 3u);
    for (const CloudVertex &v : out.vertices) EXPECT_EQ(v.color, 0xFF0000FFu);
    const GrVec3 w = Particles(cloud)[0].position;
    EXPECT_NEAR(Length(Minus(out.vertices[0], w)), 1.5f * 2, 1e-5); // the scale at age 0.5
    EXPECT_EQ(Output(cloud, GR_CLOUD_DRAW_HALF_COLOR).vertices[0].color, 0x7F00007Fu);
}

// The default camera looks along y, so a sprite facing it has no y offset between its corners and
// its centre.
TEST_F(GrCloudTest, TrianglesAndQuadsFaceTheCamera) {
    for (u32 flags : {0u, GR_CLOUD_QUAD_GEOMETRY}) {
        CloudSpec spec;
        spec.flags = flags;
        HGrCloud cloud = Create(spec);
        Particles(cloud).Add(Particle({0, 10, 0}));
        Particles(cloud).Add(Particle({1, 5, 0}));
        // A cloud placed at twice the scale: corners grow with it, positions come out in world space.
        GrMatrix m = GrMatrixIdentity();
        // Elements 0, 5 and 10 are the diagonal and 11 is the z translation. The first particle at
        // (0, 10, 0) therefore lands at (0, 20, 5).
        for (u32 i : {0, 5, 10}) m.m[i] = 2;
        m.m[11] = 5;
        FxOutput<CloudVertex> out = Output(cloud, 0, m);
        EXPECT_EQ(out.pretransformed, 1u);
        const GrVec3 w = {0, 20, 5};
        if (!flags) {
            ASSERT_EQ(out.vertices.size(), 6u);
            EXPECT_TRUE(out.indices.empty());
            // For size 1 the apex is 1.5 above the centre and the base corners are at (±1, -0.5),
            // sqrt(1.25) away; the matrix doubles these to 3 and sqrt(5). The texture coordinates
            // run past 0 and 1 so that the unit square in the middle is the sprite itself.
            const f32 lengths[3] = {3, std::sqrt(5.0f), std::sqrt(5.0f)};
            const f32 us[3] = {0.5f, 1.5f, -0.5f}, vs[3] = {-1, 1, 1};
            for (u32 c = 0; c < 3; ++c) {
                const GrVec3 d = Minus(out.vertices[c], w);
                EXPECT_NEAR(Length(d), lengths[c], 1e-5) << c;
                EXPECT_NEAR(d.y, 0, 1e-6); // in the view plane
                EXPECT_EQ(out.vertices[c].u, us[c]);
                EXPECT_EQ(out.vertices[c].v, vs[c]);
            }
            EXPECT_NEAR(out.vertices[0].z - w.z, 3, 1e-5); // the apex points up
            continue;
        }
        ASSERT_EQ(out.vertices.size(), 8u);
        // Each quad is two triangles that share the edge from corner 1 to corner 3. The second
        // particle's indices start at 4, after the first one's corners.
        EXPECT_EQ(out.indices, (std::vector<u16>{0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}));
        for (u32 c = 0; c < 4; ++c) {
            const GrVec3 d = Minus(out.vertices[c], w);
            EXPECT_NEAR(Length(d), std::sqrt(2.0f), 1e-5);
            EXPECT_NEAR(d.y, 0, 1e-6);
        }
        EXPECT_EQ(out.vertices[2].u, 1);
        EXPECT_EQ(out.vertices[3].v, 1);
    }
}

TEST_F(GrCloudTest, FlatQuadsLieInTheGroundPlaneAndKeepTheirTurn) {
    CloudSpec spec;
    spec.flags = GR_CLOUD_FLAT_ROTATED;
    HGrCloud cloud = Create(spec);
    // Flat sprites need four corners, so creation adds the quad flag by itself.
    EXPECT_EQ(Object(cloud)->m_flags, GR_CLOUD_FLAT_ROTATED | GR_CLOUD_QUAD_GEOMETRY);
    EmitterSpec emitter;
    emitter.period = 0.25f;
    Emitter(cloud, emitter);
    GrCloudUpdate(cloud, 1, nullptr, 1, ON);
    const u32 count = Particles(cloud).Count();
    // The initial full period plus the one-second step makes 1.25, which holds five periods of
    // 0.25.
    ASSERT_EQ(count, 5u);
    const FxOutput<CloudVertex> first = Output(cloud);
    GrCloudUpdate(cloud, 0.5f, nullptr, 0, nullptr);
    const FxOutput<CloudVertex> later = Output(cloud);
    for (u32 i = 0; i < count; ++i) {
        const GrCloudParticle &p = Particles(cloud)[i];
        // Each rotation unit turns the sprite by minus an eighth of pi. A rotation of 4 is a
        // quarter turn and puts corner 0 at (0, -0.5) from the centre.
        const GrVec2 turn = {0.5f * std::cos(-(f32)p.rotation * 3.1415927f / 8),
                             0.5f * std::sin(-(f32)p.rotation * 3.1415927f / 8)};
        const CloudVertex &v = later.vertices[4 * i];
        EXPECT_NEAR(v.x - p.position.x, turn.x, 1e-6);
        EXPECT_NEAR(v.y - p.position.y, turn.y, 1e-6);
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_EQ(later.vertices[4 * i + c].z, p.position.z);
            // Exact equality holds because the turn is stored with the particle and these
            // particles don't move. A turn drawn anew for each output, or one that grew with age,
            // would fail here.
            EXPECT_EQ(first.vertices[4 * i + c].x - first.vertices[4 * i].x,
                      later.vertices[4 * i + c].x - later.vertices[4 * i].x);
        }
    }
}

TEST_F(GrCloudTest, TextureAnimationPicksTheFrameByAge) {
    HGrCloud cloud = Create();
    GrCloudSetTextureAnimation(cloud, 4, 2, 1, 3, 10);
    EXPECT_TRUE(Object(cloud)->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    const GrCloudTextureAnimation &anim = *Object(cloud)->m_textureAnimation;
    // Three frames of four corners each. They are worked out when the animation is set, so a draw
    // only has to choose a group of four.
    ASSERT_EQ(anim.frames.Count(), 12u);
    EXPECT_EQ(anim.frames[0].x, 0.25f); // cell 1
    EXPECT_EQ(anim.frames[1].x, 0.5f);
    EXPECT_EQ(anim.frames[2].y, 0.5f);
    struct Case {
        f32 age;
        u32 frame;
    } const cases[] = {{0, 1}, {0.1f, 2}, {0.26f, 1}, {0.46f, 0}, {7.0f, 2}};
    for (const Case &c : cases) {
        Particles(cloud).Clear();
        Particles(cloud).Add(Particle({0, 10, 0}, c.age));
        FxOutput<CloudVertex> out = Output(cloud);
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_EQ(out.vertices[k].u, anim.frames[4 * c.frame + k].x) << c.age;
            EXPECT_EQ(out.vertices[k].v, anim.frames[4 * c.frame + k].y) << c.age;
        }
    }
    // A cell past the first row lies in the second.
    GrCloudSetTextureAnimation(cloud, 4, 2, 3, 2, 10);
    // Frames count on from cell 3, so the second one is cell 4. With four columns that is column 0
    // of row 1, half way down the two rows.
    EXPECT_EQ(Object(cloud)->m_textureAnimation->frames[4].x, 0.0f);
    EXPECT_EQ(Object(cloud)->m_textureAnimation->frames[4].y, 0.5f);
}

// Sorting reorders the particle array itself, not a separate list, so an index or reference taken
// before a blended draw may name another particle afterwards.
TEST_F(GrCloudTest, BlendedDrawsSortFarParticlesFirst) {
    HGrCloud cloud = Create();
    for (f32 y : {5.0f, 20.0f, 10.0f, 15.0f, 1.0f}) Particles(cloud).Add(Particle({0, y, 0}));
    Output(cloud);
    EXPECT_EQ(Particles(cloud)[0].position.y, 5); // opaque draws keep the order
    FxOutput<CloudVertex> out = Output(cloud, 0x20000);
    const f32 expected[5] = {20, 15, 10, 5, 1};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(Particles(cloud)[i].position.y, expected[i]);
        EXPECT_NEAR(out.vertices[3 * i].y, expected[i], 1e-5);
    }
}

TEST_F(GrCloudTest, TheBoundCoversTheParticlesWithinLimits) {
    CloudSpec spec;
    spec.size = 2;
    HGrCloud cloud = Create(spec);
    Particles(cloud).Add(Particle({-1, 10, 0}));
    Particles(cloud).Add(Particle({1, 12, 4}));
    GrCloudUpdate(cloud, 0.1f, nullptr, 0, nullptr);
    const GrBound &bound = Object(cloud)->m_bound;
    EXPECT_EQ(bound.m_center.y, 11);
    // The particles span 2 in x, half of which is 1. The margin of 3 is 1.5 times the size of 2,
    // the distance to a triangle's apex, so no corner sticks out of the box.
    EXPECT_EQ(bound.m_boxExtent.x, 1 + 3);
    EXPECT_EQ(bound.m_boxExtent.z, 2 + 3);
    Particles(cloud).Add(Particle({2000000, 0, 0}));
    GrCloudUpdate(cloud, 0.1f, nullptr, 0, nullptr);
    // A particle this far out makes the bound useless, and a zero radius marks it as absent.
    EXPECT_EQ(Object(cloud)->m_bound.m_sphereRadius, 0);
    // A particle size that is not finite publishes no bound either.
    Particles(cloud).Truncate(2);
    Object(cloud)->m_particleSize = std::numeric_limits<f32>::quiet_NaN();
    GrCloudUpdate(cloud, 0.1f, nullptr, 0, nullptr);
    EXPECT_EQ(Object(cloud)->m_bound.m_sphereRadius, 0);
}

TEST_F(GrCloudTest, EmissionIsBoundedByWhatADrawCanIndex) {
    CloudSpec spec;
    spec.lifetime = {100, 100};
    HGrCloud cloud = Create(spec);
    EmitterSpec emitter;
    // Taking 1e-12 from a float near 1 leaves it unchanged, so a loop that subtracts one period
    // per birth would never finish. The emission count must have its own limit.
    emitter.period = 1e-12f; // far below the accumulator's precision
    Emitter(cloud, emitter);
    GrCloudUpdate(cloud, 1, nullptr, 1, ON);
    EXPECT_EQ(Particles(cloud).Count(), GR_CLOUD_MAX_PARTICLES);
    // The births that didn't fit are dropped. Were they kept, the accumulator would hold a backlog
    // and flood the cloud as soon as room appeared.
    EXPECT_LT(Object(cloud)->m_emitters[0]->time, 1e-12f);
    GrCloudUpdate(cloud, 1, nullptr, 1, ON);
    EXPECT_EQ(Particles(cloud).Count(), GR_CLOUD_MAX_PARTICLES);
    EXPECT_EQ(Object(cloud)->GetVertexCount(), 3 * GR_CLOUD_MAX_PARTICLES);
}

TEST_F(GrCloudTest, ParametersFromModelFilesAreRefused) {
    CloudSpec spec;
    spec.lifetime = {0, 1};
    EXPECT_EQ(Create(spec), nullptr);
    spec.lifetime = {2, 1};
    EXPECT_EQ(Create(spec), nullptr);
    // A rebirth probability without a cloud to spawn into is refused. With one, 0.5 is stored as
    // an integer, 0.5 * 32768 = 16384.
    EXPECT_EQ(GrCloudCreate(0, 1, {}, {}, 0, {1, 1}, 0.5f, nullptr, 0), nullptr);
    HGrCloud cloud = Create();
    HGrCloud reborn = GrCloudCreate(0, 1, {}, {}, 0, {1, 1}, 0.5f, cloud, 0);
    ASSERT_NE(reborn, nullptr);
    EXPECT_EQ(IGrCloudGetObject(reborn)->m_rebirthProbability, 16384u);
    HandleClose(reborn);

    struct Case {
        EmitterSpec spec;
        bool accepted;
    };
    // The vector value-initialises its elements, so accepted starts out false and only the two
    // good cases have to set it.
    std::vector<Case> cases(7);
    cases[1].spec.shape = 5;
    cases[2].spec.period = 0;
    cases[3].spec.mass = {0, 1};
    cases[4].spec.extent = {2, 1};
    cases[5].spec.randomVelocity = {0, std::numeric_limits<f32>::quiet_NaN()};
    cases[6].spec.shape = GR_CLOUD_MODEL_SURFACE;
    cases[0].accepted = cases[6].accepted = true;
    for (const Case &c : cases) EXPECT_EQ(Emitter(cloud, c.spec) >= 0, c.accepted) << c.spec.shape;

    GrCloudSetTextureAnimation(cloud, 0, 2, 0, 1, 1);
    GrCloudSetTextureAnimation(cloud, 2, 0, 0, 1, 1);
    GrCloudSetTextureAnimation(cloud, 2, 2, 0, 0, 1);
    GrCloudSetTextureAnimation(cloud, 2, 2, 0, GR_CLOUD_MAX_FRAMES + 1, 1);
    EXPECT_EQ(Object(cloud)->m_textureAnimation, nullptr);
    const GrPlane planes[2] = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    const u32 types[2] = {GR_CLOUD_KILL, 4};
    const f32 damping[2] = {0, 0};
    // The second type is invalid, and that rejects the whole set: the valid first obstacle isn't
    // kept either. Passed alone, it is accepted.
    GrCloudSetObstacles(cloud, 2, planes, types, damping);
    EXPECT_EQ(Object(cloud)->m_obstacles.Count(), 0u);
    GrCloudSetObstacles(cloud, 1, planes, types, damping);
    EXPECT_EQ(Object(cloud)->m_obstacles.Count(), 1u);
    GrCloudSetColorRamp(cloud, 0, nullptr, nullptr);
    GrCloudSetScaleRamp(cloud, 2, nullptr, nullptr);
    EXPECT_EQ(Object(cloud)->m_colors.Count(), 1u);
    const u32 submodel = 0;
    // A nonzero result means refusal. A submodel count needs its array, but a null model is
    // allowed.
    EXPECT_EQ(GrCloudSetEmitterModel(cloud, 0, nullptr, 1, nullptr), 1u);
    EXPECT_EQ(Object(cloud)->m_emitters[0]->submodels.Count(), 0u);
    EXPECT_EQ(GrCloudSetEmitterModel(cloud, 0, nullptr, 1, &submodel), 0u);
    EXPECT_EQ(Object(cloud)->m_emitters[0]->submodels.Count(), 1u);
}

TEST_F(GrCloudTest, ModelSurfacesEmitFromTheirVertices) {
    GrMaterialRegister();
    GrModelRegister();
    auto *texture = new CIGrIdObject(DDI_ID_TEXTURE);
    HGrTexture textureHandle =
        (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
    const u32 op = GR_TEXOP_LOAD, texFlags = 0;
    const i32 texTransform = -1;
    HGrMaterial material =
        GrMaterialCreate(1, &textureHandle, &op, &texFlags, nullptr, &texTransform, 0, GR_SORT_OPAQUE);
    struct PositionNormal {
        GrVec3 p, n;
    } const vertices[3] = {{{0, 30, 0}, {0, 0, 1}}, {{1, 30, 0}, {0, 0, 1}}, {{0, 30, 1}, {0, 0, 1}}};
    const u16 indices[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION | GR_FVF_NORMAL, vertices, 3, indices, 0);
    HGrModel model = GrModelCreate(1, (const void *const *)&geoset, &material, nullptr, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, {0, 0, 2});
    // The model takes the world transform as it stands now, which raises its vertices to z = 2 and
    // above.
    GrModelSetTransform(model, 0);

    HGrCloud cloud = Create();
    EmitterSpec spec;
    spec.shape = GR_CLOUD_MODEL_SURFACE;
    spec.period = 0.1f;
    spec.extent = {0, 0.5f};
    Emitter(cloud, spec);
    const u32 submodels[2] = {0, 9}; // 9 names no submodel: no points, the emitter's own path
    EXPECT_EQ(GrCloudSetEmitterModel(cloud, 0, model, 2, submodels), 0u);
    HandleClose(model); // the emitter keeps its reference
    GrCloudUpdate(cloud, 1, nullptr, 1, ON);
    u32 onSurface = 0;
    for (const GrCloudParticle &p : FxItems(Particles(cloud))) {
        // Particles from the missing submodel are born at the emitter's own origin and are passed
        // over. The count below makes sure that some did come from the surface and were checked.
        if (p.position.y == 0 && p.position.x == 0 && p.position.z == 0) continue;
        ++onSurface;
        EXPECT_NEAR(p.position.y, 30, 0.5f);
        EXPECT_GE(p.position.z, 2); // the extent turned to the normal's side, above the moved model
    }
    EXPECT_GT(onSurface, 0u);
    // The fixture closes the cloud only in TearDown, after the model seam has been cleared below.
    // Stopping it here drops the emitter and its model reference while the seam is still
    // registered.
    GrCloudStop(cloud); // releases the model
    HandleClose(geoset);
    HandleClose(material);
    HandleClose(textureHandle);
    g_grMaterialSeam.Register(nullptr);
    g_grModelSeam.Register(nullptr);
}

// The expected strings are the text of the asserted expressions, so rewording either assertion
// means changing it here too. The lambdas capture nothing and so can't use the fixture's Create.
TEST_F(GrCloudTest, MisuseIsAsserted) {
    TestExpectAssertion(
        [] {
            const f32 vertex[3] = {};
            const u16 indices[3] = {};
            HGrGeoset geoset = GrGeosetCreate(1, GR_FVF_POSITION, vertex, 3, indices, 0);
            GrCloudStop((HGrCloud)geoset);
        },
        "ptr->m_type == type");
    TestExpectAssertion(
        [] {
            HGrCloud cloud = GrCloudCreate(0, 1, {}, {}, 0, {1, 1}, 0, nullptr, 0);
            std::vector<CloudVertex> vertices(3);
            u32 flag;
            const GrMatrix m = GrMatrixIdentity();
            // The new cloud has no particles, so the only vertex count that fits is 0 and asking
            // for 3 trips the assertion.
            IGrCloudGetObject(cloud)->OutputVertices(3, vertices.data(), CloudVertex::Fvf, 0, nullptr, &m,
                                                     GrViewGetCurrent(), &flag, 0);
        },
        "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * "
        "m_particleArray.Count())");
}

} // namespace

} // namespace grcloud_test
