#include "engine/sound/sndreverb.h"

#include "engine/sound/sndhooks.h"
#include "tests/engine/sound/sndtestfixture.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace sndreverb_test {

class SndReverbTest : public SndTestFixture {
protected:
    void SetUp() override {
        SndTestFixture::SetUp();
        std::ofstream(m_dir.File("eax.ini"), std::ios::binary)
            << "[cave]\n"
               "[hall]\nRoomEffect=-5000\nDecayTime=10\nReverb=2000\nAirAbsorptionHF=-5\n";
        SndLoadReverbPresets((m_dir.WidePath() + u"eax.ini").c_str());
        SndFakeSetScript(u"zone");
    }
    void TearDown() override {
        SndFakeScriptsUnregister();
        SndTestFixture::TearDown();
    }
    // A reverb zone: a scripted sound whose effective volume is volumeMb.
    HSound Zone(i32 volumeMb) {
        SndPlayInfo info;
        info.flags = SND_TYPE_EFFECT | SND_FLAG_VOLUME;
        info.volumeEnvelopeLevel = volumeMb;
        return SndPlayFile(u"zone", info);
    }
    TestTempDir m_dir;
};

// Zones at full volume and at -2000 mB weigh 1.0 and 0.1 above the base record.
TEST_F(SndReverbTest, ZonesBlendByLevel) {
    SndFakeScriptsRegister({0, 1});
    Start(SND_DEVICE_FMOD);
    SndSetEaxEnabled(1);
    m_device.Reset();
    HSound full = Zone(0), quiet = Zone(-2000);
    Step(200);
    EXPECT_EQ(SndFakeScriptRuns(), 2u);
    ASSERT_EQ(m_device.Calls("SetReverb"), 1u);
    const SndReverbProperties &blend = m_device.m_reverb;
    EXPECT_EQ(blend.room, -10000 + 9000 + 500);
    EXPECT_EQ(blend.roomHF, 0); // 890 above its maximum
    EXPECT_EQ(blend.reverb, -10000 + 10200 + 1200);
    EXPECT_NEAR(blend.decayTime, 0.1f + 1.39f + 0.99f, 1e-5f);
    EXPECT_NEAR(blend.reflectionsDelay, 0.0077f, 1e-6f);
    // Over the maximum: clamped.
    EXPECT_EQ(blend.airAbsorptionHF, 0.0f);
    EXPECT_EQ(memcmp(&blend, &SndReverbGetCurrent(), sizeof(blend)), 0);
    // An unchanged blend is not sent again; with no zone left the reverb stays.
    Step(1000);
    EXPECT_EQ(m_device.Calls("SetReverb"), 1u);
    SndStop(full, 0);
    SndStop(quiet, 0);
    Step(200);
    EXPECT_EQ(m_device.Calls("SetReverb"), 1u);
    EXPECT_EQ(memcmp(&blend, &SndReverbGetCurrent(), sizeof(blend)), 0);
    // Turning the switch off sends the silent room.
    SndSetEaxEnabled(0);
    EXPECT_EQ(m_device.m_reverb.room, -10000);
    EXPECT_EQ(m_device.m_reverb.roomHF, 0);
    EXPECT_EQ(m_device.m_reverb.decayTime, 1.49f);
    HandleClose(full);
    HandleClose(quiet);
}

// A zone whose preset the file lacks takes no part.
TEST_F(SndReverbTest, UnknownPresetDropsTheZone) {
    SndFakeScriptsRegister({7, 0, -1});
    Start(SND_DEVICE_FMOD);
    SndSetEaxEnabled(1);
    m_device.Reset();
    HSound a = Zone(0), b = Zone(-2000), c = Zone(0);
    Step(200);
    ASSERT_EQ(m_device.Calls("SetReverb"), 1u);
    EXPECT_EQ(m_device.m_reverb.room, -10000 + 900);
    EXPECT_NEAR(m_device.m_reverb.decayTime, 0.1f + 0.1f * 1.39f, 1e-5f);
    for (HSound handle : {a, b, c}) HandleClose(handle);
}

// The map's sight test, hitting at a fraction.
struct MapRecord {
    u32 created = 1;
    float hit = 0.5f;
    u32 tests = 0;
};
MapRecord s_map;
u32 MapCreated() {
    return s_map.created;
}
u32 MapIntersect(const MathVec3 &from, const MathVec3 &to, u32 flags, float *nearest, float radius) {
    ++s_map.tests;
    EXPECT_EQ(flags, 0x1Cu);
    EXPECT_EQ(from.z, -120.0f);
    *nearest = s_map.hit;
    return s_map.hit < 1.0f;
}

class SndOcclusionTest : public SndTestFixture {
protected:
    void SetUp() override {
        SndTestFixture::SetUp();
        s_map = {};
        g_sndMapSeam.Register(&m_procs);
        Start(SND_DEVICE_MUTE);
        Step(100);
        SndSetEaxEnabled(1);
        SndSetDetailLevel(3);
    }
    void TearDown() override {
        g_sndMapSeam.Register(nullptr);
        SndTestFixture::TearDown();
    }
    // A voice's first pass at a source d units from the ear along x.
    SndEffectProperties First(float d, float *target) {
        SndEffectProperties effect;
        SndEffectDefaults(&effect);
        float next = 0;
        *target = 1.0f;
        SndOcclusionBeginPass();
        SndUpdateOcclusion({d, 0, -120}, -700, &effect, target, &next);
        return effect;
    }
    const SndMapProcs m_procs = {MapCreated, MapIntersect};
};

TEST_F(SndOcclusionTest, TargetsByDistanceAndDetail) {
    const float far = std::sqrt(2.0f * 35942400.0f), nearThreshold = std::sqrt(57601.0f);
    const struct {
        float distance;
        u32 detail;
        float hit;
        u32 created;
        float target;
        u32 tests;
    } cases[] = {
        {200, 3, 0.5f, 1, 1.0f, 0},
        {far, 2, 0.5f, 1, 1.0f, 0},
        {far, 3, 0.5f, 0, 1.0f, 0},
        {far, 4, 0.5f, 1, 0.2f, 1},
        {nearThreshold, 3, 0.5f, 1, 0.4f - 0.2f * 57601.0f / 35942400.0f, 1},
        {far, 3, 0.8f, 1, 1.0f, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " detail " << c.detail);
        s_map = {c.created, c.hit, 0};
        SndSetDetailLevel(c.detail);
        float target;
        const SndEffectProperties effect = First(c.distance, &target);
        EXPECT_NEAR(target, c.target, 1e-6f);
        EXPECT_EQ(s_map.tests, c.tests);
        EXPECT_EQ(effect.occlusion, SndLinearToMb(target));
        EXPECT_EQ(effect.room, -700);
        EXPECT_EQ(effect.unclampedRatio, 1.5f);
    }
}

TEST_F(SndOcclusionTest, CeilingCapsEveryVoice) {
    SndOcclusionFade(0.3f, 0);
    float target;
    const SndEffectProperties clear = First(100, &target);
    EXPECT_EQ(clear.occlusion, (i32)(2000 * std::log10(0.3)));
    // Without the reverb switch there is no send and no sight test.
    SndSetEaxEnabled(0);
    const SndEffectProperties off = First(5000, &target);
    EXPECT_EQ(off.room, -10000);
    EXPECT_EQ(off.roomHF, -10000);
    EXPECT_EQ(s_map.tests, 0u);
}

// After its first pass a voice's level moves by at most 0.5 a second; three voices are tested a pass,
// besides those never tested.
TEST_F(SndOcclusionTest, LevelsMoveSlowlyAndTestsAreRationed) {
    const float far = 6000;
    SndEffectProperties effects[5];
    float targets[5], next[5];
    for (u32 i = 0; i < 5; ++i) {
        SndEffectDefaults(&effects[i]);
        targets[i] = 1.0f;
        next[i] = 0;
    }
    s_map.hit = 1.0f;
    SndOcclusionBeginPass();
    for (u32 i = 0; i < 5; ++i) SndUpdateOcclusion({far, 0, -120}, 0, &effects[i], &targets[i], &next[i]);
    EXPECT_EQ(s_map.tests, 5u);
    EXPECT_EQ(effects[0].occlusion, 0);
    // Two seconds on every voice is due again; the map now blocks.
    Step(2000);
    s_map = {1, 0.5f, 0};
    SndOcclusionBeginPass();
    for (u32 i = 0; i < 5; ++i) SndUpdateOcclusion({far, 0, -120}, 0, &effects[i], &targets[i], &next[i]);
    EXPECT_EQ(s_map.tests, 3u);
    EXPECT_LT(targets[0], 0.4f);
    EXPECT_EQ(targets[4], 1.0f);
    // 0.2 s elapsed: from clear by 0.1 toward the target.
    EXPECT_EQ(effects[0].occlusion, SndLinearToMb(0.9f));
    EXPECT_EQ(effects[4].occlusion, 0);
}

} // namespace sndreverb_test
