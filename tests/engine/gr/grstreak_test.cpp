/*
 * Checks the drop rings, curve, bound and vertex output of a streak by feeding its emitters
 * positions and time steps and comparing the result with worked numbers. Each fixture test starts
 * with an empty streak and an empty log. Emitters are added first, then updated, and after that
 * the object behind the handle is read: its rings through Drops, its buffers through Draw. Drops
 * run from the oldest to a temporary one at the current position, and every expected index or
 * alpha relies on that order.
 */
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grstreak.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace grstreak_test {

namespace {

std::vector<std::string> s_log;

// Narrows each character by a cast, so only ASCII text survives intact. That is enough here, since
// these tests count messages and do not read them.
void Sink(u32, const wchar *text) {
    std::string line;
    for (const wchar *c = text; *c; ++c) line += (char)*c;
    s_log.push_back(line);
}

class GrStreakTest : public testing::Test {
protected:
    // The sink goes in before the streak is made, so a message from its creation would also reach
    // the log.
    void SetUp() override {
        s_log.clear();
        LogSinkAdd(Sink);
        m_streak = GrStreakCreate(0);
    }
    void TearDown() override {
        HandleClose(m_streak);
        LogSinkRemove(Sink);
    }
    // Looks the object up from the handle on each call. The pointer is for use only while m_streak
    // is open.
    CIGrStreak *Object() const { return (CIGrStreak *)HandleGetObject(m_streak, GR_GEOMETRY_ACCESS_KEY); }
    GrStreakEmitter *Emitter(u32 index) const { return Object()->m_emitters[index]; }
    // The live drops from the oldest.
    std::vector<GrStreakDrop> Drops(u32 index) const {
        // The ring wraps, hence the modulo: with 7 slots, oldest 5 and 4 live drops, slots 5, 6, 0
        // and 1 are read in that order.
        const GrStreakEmitter *e = Emitter(index);
        std::vector<GrStreakDrop> drops;
        for (u32 k = 0; k < e->liveCount; ++k) drops.push_back(e->ring[(e->oldest + k) % e->ring.Count()]);
        return drops;
    }
    // Point b sits one unit above point a in z and shares its velocity, so every cross-section of
    // the streak is one unit tall. The checks of b.z and of the second vertex depend on this.
    void Update(u32 emitter, f32 t, GrVec3 a, GrVec3 velocity = {0, 0, 0}) {
        GrStreakUpdateEmitter(m_streak, emitter, t, a, velocity, {a.x, a.y, a.z + 1}, velocity);
    }
    struct Output {
        std::vector<GrStreakVertex> vertices;
        std::vector<u16> indices;
    };
    // Sizes both buffers from the object's own counts, because OutputVertices asserts that the
    // vertex count equals two per live drop. The flag starts at 9 so that reading 0 afterwards
    // proves the call wrote it.
    Output Draw(u32 drawParam = 0) const {
        CIGrStreak *ptr = Object();
        Output out;
        out.vertices.resize(ptr->GetVertexCount());
        out.indices.resize(ptr->GetIndexCount());
        u32 pretransformed = 9;
        ptr->OutputVertices((u32)out.vertices.size(), out.vertices.data(), ptr->GetFvf(),
                            (u32)out.indices.size(), out.indices.data(), nullptr, nullptr, &pretransformed,
                            drawParam);
        EXPECT_EQ(pretransformed, 0u);
        return out;
    }

    HGrStreak m_streak = nullptr;
};

// A ring has the lifetime over the period, rounded up, plus three slots: 1 / 0.25 gives 4 + 3 = 7,
// and 2 / 3 rounds up to 1 and gives 4.
TEST_F(GrStreakTest, RingsHoldTheLifetimeOverThePeriodAndThree) {
    struct Case {
        f32 lifetime, period;
        u32 ring;
    } const cases[] = {{1, 0.25f, 7}, {1, 0.1f, 13}, {2, 3, 4}, {0.5f, 0.125f, 7}};
    for (const Case &c : cases) {
        const i32 index = GrStreakAddEmitter(m_streak, c.lifetime, c.period, 1, 0);
        ASSERT_GE(index, 0);
        EXPECT_EQ(Emitter((u32)index)->ring.Count(), c.ring) << c.lifetime << " / " << c.period;
        EXPECT_EQ(Emitter((u32)index)->color, 0xFFFFFFFFu);
    }
    EXPECT_EQ(GrStreakVertex::Fvf, 0x109u);
    EXPECT_EQ(sizeof(GrStreakVertex), 24u);
    EXPECT_EQ(Object()->GetFvf(), 0x109u);
    EXPECT_TRUE(s_log.empty());
}

TEST_F(GrStreakTest, AFirstUpdateLeavesDropsOnThePathAndTheTemporaryDrop) {
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1, 0.1f, 1, 0), 0);
    Update(0, 0.25f, {10, 0, 0}, {1, 0, 0});
    const std::vector<GrStreakDrop> drops = Drops(0);
    // With a period of 0.1, an update of 0.25 passes the marks 0.1 and 0.2, and the temporary drop
    // at 0.25 makes three. Life falls by age over lifetime, so an age of 0.15 leaves 0.85.
    ASSERT_EQ(drops.size(), 3u);
    // Left 0.15 and 0.05 ago: moved on by that time at their own velocity.
    const f32 lives[3] = {0.85f, 0.95f, 1}, marks[3] = {0.1f, 0.2f, 0.25f}, x[3] = {10.15f, 10.05f, 10};
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_NEAR(drops[k].life, lives[k], 1e-5) << k;
        EXPECT_NEAR(drops[k].mark, marks[k], 1e-5) << k;
        EXPECT_NEAR(drops[k].a.x, x[k], 1e-5) << k;
        EXPECT_NEAR(drops[k].b.z, 1, 1e-6) << k;
        EXPECT_EQ(drops[k].velocityA.x, 1);
    }
    // Three drops make six vertices, and the two quads between them take six indices each.
    EXPECT_EQ(Object()->m_totalSegments, 3u);
    EXPECT_EQ(Object()->GetVertexCount(), 6u);
    EXPECT_EQ(Object()->GetIndexCount(), 12u);
}

TEST_F(GrStreakTest, DropsLieOnTheCurveThroughTheLastThreePositions) {
    // Steps of 5/16 and a period of 1/8 keep the arithmetic exact: the third update leaves drops 5/16,
    // 3/16 and 1/16 before its end, at x = 0, 0.4 and 0.8 of the curve.
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 4, 0.125f, 1, 0), 0);
    const GrVec3 path[3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    for (const GrVec3 &p : path) Update(0, 0.3125f, p);
    const std::vector<GrStreakDrop> drops = Drops(0);
    ASSERT_GE(drops.size(), 4u);
    const f32 x[3] = {0, 0.4f, 0.8f};
    // The last entry is the temporary drop, so the three drops of the final update start four from
    // the end. For k = 1 the age is 0.1875 and the lifetime 4, which leaves a life of 0.953125.
    for (u32 k = 0; k < 3; ++k) {
        const GrStreakDrop &drop = drops[drops.size() - 4 + k];
        const GrVec3 expected = GrStreakCurvePoint(x[k], path[0], path[1], path[2]);
        EXPECT_NEAR(drop.a.x, expected.x, 1e-6) << k;
        EXPECT_NEAR(drop.a.y, expected.y, 1e-6) << k;
        EXPECT_NEAR(drop.life, 1 - (0.3125f - 0.125f * (f32)k) / 4, 1e-6) << k;
    }
    EXPECT_EQ(drops[drops.size() - 4].a.x, 1);
    EXPECT_EQ(drops.back().a.x, 2);
    EXPECT_EQ(drops.back().life, 1);

    // The curve runs from the previous point to the current one.
    struct Case {
        f32 x;
        GrVec3 expected;
    } const cases[] = {{0, {1, 0, 0}}, {1, {2, 1, 0}}, {0.5f, {1.5f, 0.40625f, 0}}};
    // Half way, y is 0.40625 and not the 0.5 of a straight line, so a plain linear blend of the
    // last two positions would fail here.
    for (const Case &c : cases) {
        const GrVec3 p = GrStreakCurvePoint(c.x, path[0], path[1], path[2]);
        EXPECT_NEAR(p.x, c.expected.x, 1e-6) << c.x;
        EXPECT_NEAR(p.y, c.expected.y, 1e-6) << c.x;
    }
}

TEST_F(GrStreakTest, OldDropsDieAndTheTailFades) {
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1, 0.1f, 1, 0), 0);
    // Forty steps of 0.05 last twice the lifetime, so early drops must have expired and their
    // slots in the 13-slot ring been used again. Drops 0.1 apart over a lifetime of 1 leave about
    // ten alive.
    for (u32 frame = 0; frame < 40; ++frame) Update(0, 0.05f, {(f32)frame, 0, 0});
    const std::vector<GrStreakDrop> drops = Drops(0);
    ASSERT_LE(drops.size(), Emitter(0)->ring.Count());
    EXPECT_GE(drops.size(), 10u);
    for (u32 k = 1; k < drops.size(); ++k) EXPECT_GE(drops[k].life, drops[k - 1].life) << k;
    EXPECT_LT(drops.front().life, 0.15f);
    EXPECT_EQ(drops.back().life, 1);
    EXPECT_EQ(Object()->m_totalSegments, drops.size());
}

TEST_F(GrStreakTest, DistanceStepsWaitForPointAToMove) {
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1, 0.1f, 1, GR_STREAK_DISTANCE_STEPS), 0);
    Update(0, 0.02f, {0, 0, 0});
    Update(0, 0.02f, {0.25f, 0, 0}); // 0.25 units: two drops
    const std::vector<GrStreakDrop> moved = Drops(0);
    ASSERT_EQ(moved.size(), 4u);
    // Ten more updates add 0.2 of time but no movement. Drops aged by time would lose 0.2 of their
    // life; with this flag age is counted in distance, so nothing changes.
    for (u32 frame = 0; frame < 10; ++frame) Update(0, 0.02f, {0.25f, 0, 0});
    const std::vector<GrStreakDrop> still = Drops(0);
    ASSERT_EQ(still.size(), moved.size());
    for (u32 k = 0; k < still.size(); ++k) EXPECT_EQ(still[k].life, moved[k].life) << k;
}

TEST_F(GrStreakTest, OutputJoinsDropsIntoQuadsWithFadingAlpha) {
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1, 0.1f, 2, 0), 0);
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1, 0.1f, 1, GR_STREAK_FULL_ALPHA | GR_STREAK_FIXED_TEXTURE), 1);
    const u32 color = 0x80402010;
    GrStreakSetColor(m_streak, 0, &color);
    GrStreakSetColor(m_streak, 1, &color);
    Update(0, 0.25f, {0, 0, 0});
    Update(1, 0.25f, {0, 0, 0});
    const Output out = Draw();
    ASSERT_EQ(out.vertices.size(), 12u);
    ASSERT_EQ(out.indices.size(), 24u);
    // Alpha floor(life x 0x80): lives 0.85, 0.95, 1; the second emitter keeps full alpha.
    const u32 alphas[6] = {108, 121, 128, 255, 255, 255};
    // Vertices come in pairs, point a with v = 0 and then point b with v = 1, both in the drop's
    // colour. For the first drop 0.85 x 128 is 108.8, cut to 108. The colour's own alpha of 0x80
    // does not enter the second emitter's result.
    for (u32 k = 0; k < 6; ++k) {
        EXPECT_EQ(out.vertices[2 * k].color, alphas[k] << 24 | 0x402010) << k;
        EXPECT_EQ(out.vertices[2 * k + 1].color, out.vertices[2 * k].color);
        EXPECT_EQ(out.vertices[2 * k].v, 0);
        EXPECT_EQ(out.vertices[2 * k + 1].v, 1);
    }
    // The texture follows the emitter (newest drop at u = 1) or sticks to the marks.
    EXPECT_NEAR(out.vertices[0].u, (0.1f - 0.25f) * 2 + 1, 1e-5);
    // The first emitter's scale is 2, so its oldest drop has u = 0.7 and its newest exactly 1. The
    // second emitter has a scale of 1 and uses the mark itself.
    EXPECT_EQ(out.vertices[4].u, 1);
    EXPECT_NEAR(out.vertices[6].u, 0.1f, 1e-6);
    EXPECT_NEAR(out.vertices[10].u, 0.25f, 1e-6);
    // Each quad is two triangles over the pairs of neighbouring drops. The second emitter starts
    // at vertex 6, and no triangle uses both 4 or 5 and 6 or 7, so separate streaks are never
    // joined.
    const u16 indices[24] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 6, 8, 9, 6, 9, 7, 8, 10, 11, 8, 11, 9};
    EXPECT_EQ(out.indices, std::vector<u16>(indices, indices + 24));

    // Every channel is halved and rounded down, alpha included: 0x80 becomes 0x40 and 0xFF becomes
    // 0x7F.
    const Output halved = Draw(GR_STREAK_DRAW_HALF_COLOR);
    EXPECT_EQ(halved.vertices[4].color, 0x40201008u);
    EXPECT_EQ(halved.vertices[10].color, 0x7F201008u);
}

TEST_F(GrStreakTest, OneLiveDropDrawsTwoVerticesAndNoTriangle) {
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1, 0.5f, 1, 0), 0);
    // The step of 0.1 is shorter than the period of 0.5, so only the temporary drop exists. A quad
    // needs two drops, so there is nothing to index.
    Update(0, 0.1f, {1, 2, 3});
    EXPECT_EQ(Object()->GetVertexCount(), 2u);
    EXPECT_EQ(Object()->GetIndexCount(), 0u);
    const Output out = Draw();
    EXPECT_EQ(out.vertices[0].x, 1);
    EXPECT_EQ(out.vertices[1].z, 4);
}

TEST_F(GrStreakTest, TheBoundCoversEveryEmitterAndStaysWithoutEmitters) {
    GrStreakUpdateBound(m_streak);
    EXPECT_EQ(Object()->m_bound.m_sphereRadius, 0);
    Object()->m_bound.m_sphereRadius = 5; // no emitters: left unchanged
    GrStreakUpdateBound(m_streak);
    EXPECT_EQ(Object()->m_bound.m_sphereRadius, 5);

    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1, 0.1f, 1, 0), 0);
    ASSERT_EQ(GrStreakAddEmitter(m_streak, 1, 0.1f, 1, 0), 1);
    // Unlike a streak with no emitters, one whose emitters hold no drops has its radius reset,
    // here from 5 to 0.
    GrStreakUpdateBound(m_streak); // no emitter updated yet: nothing to bound
    EXPECT_EQ(Object()->m_bound.m_sphereRadius, 0);
    Update(0, 0.05f, {-2, 0, 0});
    Update(1, 0.05f, {4, 2, 0});
    GrStreakUpdateBound(m_streak);
    // The points span x from -2 to 4, y from 0 to 2 and z from 0 to 1, which gives the centre (1,
    // 1, 0.5) and a half width of 3. Being a reference, b also shows the next update of the bound.
    const GrBound &b = Object()->m_bound;
    EXPECT_EQ(b.m_center.x, 1);
    EXPECT_EQ(b.m_center.y, 1);
    EXPECT_EQ(b.m_center.z, 0.5f);
    EXPECT_EQ(b.m_boxExtent.x, 3);
    // A position millions of units away gives a radius of 0 instead of a huge sphere.
    Update(1, 0.05f, {4e6f, 0, 0});
    GrStreakUpdateBound(m_streak);
    EXPECT_EQ(b.m_sphereRadius, 0);
}

TEST_F(GrStreakTest, ModelFileValuesThatBreakTheRingAreRefused) {
    struct Case {
        f32 lifetime, period;
    } const cases[] = {
        {0, 0.1f},   {-1, 0.1f},    {1, 0},        {1, -0.5f},
        {NAN, 0.1f}, {1, INFINITY}, {INFINITY, 1}, {1, 1e-5f}, // 100,000 drops: past 16-bit vertex indices
    };
    // Each refusal returns -1, logs exactly one message and adds no emitter.
    for (const Case &c : cases) {
        s_log.clear();
        EXPECT_EQ(GrStreakAddEmitter(m_streak, c.lifetime, c.period, 1, 0), -1)
            << c.lifetime << " " << c.period;
        EXPECT_EQ(s_log.size(), 1u);
    }
    EXPECT_EQ(Object()->m_emitters.Count(), 0u);
    // The rings of all emitters together: 32,768 drops are 65,536 vertices.
    s_log.clear();
    // Two vertices per drop and 16-bit indices limit the whole streak to 32,768 drops. 16,387 +
    // 16,382 is one too many, while 16,378 + 3 = 16,381 fits exactly. The refused emitter uses up
    // no index, so the next one is 1.
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 1, 1.0f / 16384, 1, 0), 0); // 16,387 drops
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 16379, 1, 1, 0), -1);       // 16,382 more
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 16378, 1, 1, 0), 1);
    EXPECT_EQ(Emitter(0)->ring.Count() + Emitter(1)->ring.Count(), 32768u);
    EXPECT_EQ(s_log.size(), 1u);
    // Filled, the indices still address every vertex.
    for (u32 frame = 0; frame < 4; ++frame) {
        // Together the steps last 1.6, longer than the first emitter's lifetime of 1, so its ring
        // fills with over 16,000 live drops.
        Update(0, 0.4f, {(f32)frame, 0, 0});
        Update(1, 0.4f, {(f32)frame, 0, 0});
    }
    const Output out = Draw();
    for (u16 index : out.indices) ASSERT_LT(index, out.vertices.size());
    EXPECT_GT(out.vertices.size(), 32000u);
}

TEST_F(GrStreakTest, MisuseIsAsserted) {
    TestExpectAssertion(
        [] {
            HGrStreak streak = GrStreakCreate(0);
            GrStreakUpdateEmitter(streak, 0, 0.1f, {}, {}, {}, {});
        },
        "emitter < m_emitters.Count()");
    TestExpectAssertion(
        [] {
            HGrStreak streak = GrStreakCreate(0);
            GrStreakAddEmitter(streak, 1, 0.5f, 1, 0);
            GrStreakUpdateEmitter(streak, 0, 0.1f, {}, {}, {}, {});
            CIGrStreak *ptr = (CIGrStreak *)HandleGetObject(streak, GR_GEOMETRY_ACCESS_KEY);
            GrStreakVertex vertices[4];
            u32 pretransformed;
            // One live drop needs two vertices; offering four trips the check even though the
            // buffer is larger than needed.
            ptr->OutputVertices(4, vertices, 0x109, 0, nullptr, nullptr, nullptr, &pretransformed, 0);
        },
        "vertexCount == m_totalSegments * 2");
}

// Compares raw bytes, so even a difference in the last bit of a float fails. The buffer starts
// zeroed, which keeps any byte left unwritten equal in both runs.
TEST_F(GrStreakTest, ReplaysGiveTheSameVertexBytes) {
    auto run = [] {
        HGrStreak streak = GrStreakCreate(0);
        GrStreakAddEmitter(streak, 0.6f, 0.05f, 3, 0);
        GrStreakAddEmitter(streak, 2.0f, 0.3f, 1, GR_STREAK_DISTANCE_STEPS | GR_STREAK_FIXED_TEXTURE);
        for (u32 frame = 0; frame < 120; ++frame) {
            const f32 angle = (f32)frame * 0.1f;
            for (u32 e = 0; e < 2; ++e) {
                GrStreakUpdateEmitter(streak, e, 1.0f / 60, {std::cos(angle), std::sin(angle), (f32)e},
                                      {-std::sin(angle), std::cos(angle), 0},
                                      {2 * std::cos(angle), 2 * std::sin(angle), (f32)e},
                                      {-2 * std::sin(angle), 2 * std::cos(angle), 0});
            }
        }
        CIGrStreak *ptr = (CIGrStreak *)HandleGetObject(streak, GR_GEOMETRY_ACCESS_KEY);
        std::vector<u8> bytes(ptr->GetVertexCount() * sizeof(GrStreakVertex) + ptr->GetIndexCount() * 2);
        u32 pretransformed;
        ptr->OutputVertices(ptr->GetVertexCount(), bytes.data(), 0x109, ptr->GetIndexCount(),
                            (u16 *)(bytes.data() + ptr->GetVertexCount() * sizeof(GrStreakVertex)), nullptr,
                            nullptr, &pretransformed, 0);
        HandleClose(streak);
        return bytes;
    };
    const std::vector<u8> first = run();
    // Guards against two empty outputs comparing equal.
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, run());
}

} // namespace

} // namespace grstreak_test
