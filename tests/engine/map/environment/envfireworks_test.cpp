#include "base/rtl/random.h"
#include "engine/map/environment/envapi.h"
#include "engine/map/environment/envfireworks.h"
#include "tests/engine/map/environment/envpicture.h"

#include <gtest/gtest.h>

namespace envfireworks_test {

using namespace envtest;

namespace {

u32 Particles(const EnvFireworks *fireworks, u32 row) {
    return fireworks->rows[row].particles.Count();
}

u32 Carriers(const EnvFireworks *fireworks) {
    u32 count = 0;
    for (const EnvFireworksRow &row : fireworks->rows)
        for (u32 i = 0; i < row.particles.Count(); ++i) count += row.particles[i].lightCarrier;
    return count;
}

class EnvFireworksTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_device.Ok());
        RandSeed(0, 0);
        RandCrtSeed(RAND_CRT_DEFAULT_SEED);
        m_fireworks = EnvFireworksCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    void TearDown() override {
        EnvFireworksDestroy(m_fireworks);
        EXPECT_EQ(EnvFireworksLiveShells(), 0u);
    }

    HiddenDevice m_device;
    EnvFireworks *m_fireworks = nullptr;
};

} // namespace

TEST(EnvFireworksMath, OpacityAndSkyPoints) {
    struct Case {
        f32 j, fadeIn, hold, opacity;
    };
    const Case cases[] = {
        {0.05f, 0.1f, 0.3f, 0.5f}, {0.2f, 0.1f, 0.3f, 1},   {0.7f, 0.1f, 0.3f, 0.5f},
        {1, 0.1f, 0.3f, 0},        {0, 0, 0, 1},            {0.5f, 0, 0, 0.5f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(EnvFireworksOpacity(c.j, c.fadeIn, c.hold), c.opacity, 1e-6f) << c.j << " " << c.fadeIn;
    RandSeed(0, 0);
    for (u32 i = 0; i < 50; ++i) {
        const MathVec3 p = EnvFireworksSkyPoint();
        // Always 14036 away horizontally, on the side of negative y, between 1/16 and 2/5 of a half turn up.
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 14036, 0.05f);
        EXPECT_LE(p.y, 0.001f);
        EXPECT_LE(p.z, -14036 * std::sin(0.19634955f) + 0.5f);
        EXPECT_GE(p.z, -14036 * std::sin(1.2566371f) - 0.5f);
    }
}

TEST_F(EnvFireworksTest, FirstUpdateLaunchesOneOfEachKind) {
    EnvFireworksUpdate(m_fireworks, 0.01f, {0, 0, 0}, {0, 1, 0});
    // The flash burnt at once; the ring and the sphere shell fly.
    EXPECT_EQ(m_fireworks->shells.Count(), 2u);
    EXPECT_EQ(EnvFireworksLiveShells(), 2u);
    EXPECT_EQ(Particles(m_fireworks, 0), 1u);
    EXPECT_EQ(m_fireworks->rows[0].particles[0].color, 0xFFFFFFFFu);
    // The flash carries the light.
    EXPECT_EQ(Carriers(m_fireworks), 1u);
    EXPECT_TRUE(m_fireworks->lightCarried);
    for (f32 timer : m_fireworks->timers) EXPECT_GT(timer, 0);
}

TEST_F(EnvFireworksTest, ShellBurstsAtTheEndOfItsFlight) {
    EnvFireworksLaunch(m_fireworks, 1);
    ASSERT_EQ(m_fireworks->shells.Count(), 1u);
    EnvFireworksShell *shell = m_fireworks->shells[0];
    // Steps of 0.25 s: the fourth brings the flight time to exactly 1.0.
    EXPECT_TRUE(shell->Update(0.25f));
    EXPECT_TRUE(shell->Update(0.25f));
    EXPECT_TRUE(shell->Update(0.25f));
    const u32 puffs = Particles(m_fireworks, 2);
    EXPECT_EQ(puffs, 3u); // one puff per step longer than 1/40 s
    EXPECT_FALSE(shell->Update(0.25f));
    // The ring burst: a flash and 60 stars; the last star, of size 0 and at rest, carries the light.
    EXPECT_EQ(Particles(m_fireworks, 0), 61u);
    const EnvFireworksParticle &last = m_fireworks->rows[0].particles[60];
    EXPECT_EQ(last.lightCarrier, 1u);
    EXPECT_EQ(last.startSize, 0);
    EXPECT_EQ(last.velocity.x, 0);
    // The other stars spread at one speed between 1200 and 2500.
    const MathVec3 &v = m_fireworks->rows[0].particles[1].velocity;
    const f32 speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    EXPECT_GE(speed, 1199.9f);
    EXPECT_LE(speed, 2500.1f);
    m_fireworks->shells.Clear();
    delete shell;
}

TEST_F(EnvFireworksTest, TwentiethShellIsDropped) {
    for (u32 i = 0; i < 25; ++i) EnvFireworksLaunch(m_fireworks, 2);
    EXPECT_EQ(m_fireworks->shells.Count(), 19u);
    EXPECT_EQ(EnvFireworksLiveShells(), 19u);
}

TEST_F(EnvFireworksTest, LightStaysWithItsCarrierUntilItDies) {
    EnvFireworksLaunch(m_fireworks, 2);
    EnvFireworksLaunch(m_fireworks, 2);
    EnvFireworksShell *first = m_fireworks->shells[0], *second = m_fireworks->shells[1];
    EXPECT_FALSE(first->Update(1.0f));
    EXPECT_EQ(Carriers(m_fireworks), 1u);
    EXPECT_FALSE(second->Update(1.0f));
    // The second burst's last star does not take the light.
    EXPECT_EQ(Carriers(m_fireworks), 1u);
    EXPECT_EQ(m_fireworks->rows[1].particles[99].lightCarrier, 1u);
    EXPECT_EQ(m_fireworks->rows[1].particles[199].lightCarrier, 0u);
    m_fireworks->shells.Clear();
    delete first;
    delete second;
    // Past the stars' lifetime of 2 s every particle is gone and the light has no carrier (no launcher
    // fires meanwhile).
    for (f32 &timer : m_fireworks->timers) timer = 100;
    EnvFireworksUpdate(m_fireworks, 1.5f, {0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(m_fireworks->lightCarried);
    EnvFireworksUpdate(m_fireworks, 1.0f, {0, 0, 0}, {0, 1, 0});
    for (u32 row = 0; row < ENV_FIREWORKS_ROWS; ++row) EXPECT_EQ(Particles(m_fireworks, row), 0u);
    EXPECT_FALSE(m_fireworks->lightCarried);
}

TEST(EnvFireworksPicture, NightShow) {
    EnvPicture picture;
    ASSERT_NE(picture.Start(), nullptr);
    const std::u16string star = picture.Texture("star", 8, 8, [](u32 x, u32 y) {
        const i32 dx = (i32)x * 2 - 7, dy = (i32)y * 2 - 7;
        return dx * dx + dy * dy < 40 ? 0xFFFFFFFFu : 0x00000000u;
    });
    Environment *environment = Load(MapGenEnvironmentDefaults());
    ASSERT_NE(environment, nullptr);
    RandSeed(0, 0);
    RandCrtSeed(RAND_CRT_DEFAULT_SEED);
    EnvStartFireworks(environment, star.c_str(), star.c_str(), star.c_str(), star.c_str(), nullptr, nullptr, 0);
    ASSERT_NE(environment->fireworks, nullptr);
    // Looking south (negative y), where the show is, and up.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5707964f, 60000, (f32)EnvPicture::WIDTH / EnvPicture::HEIGHT,
                           GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {0, -1, -0.6f}, {0, 0, -1});
    for (u32 i = 0; i < 14; ++i) EnvUpdate(environment, nullptr, 0.1f, {0, 0, 0}, {0, -1, 0});
    const std::vector<u32> pixels = picture.Frame(environment, {0, 0, 0});
    u32 lit = 0;
    for (u32 pixel : pixels) lit += (pixel & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 0u);
    EnvPicture::Golden(pixels, "fireworks", 4);
    EnvStopFireworks(environment);
    EXPECT_EQ(environment->fireworks, nullptr);
    EnvDestroy(environment);
    picture.Stop();
}

} // namespace envfireworks_test
