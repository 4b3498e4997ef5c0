/*
 * Checks the main interface of the sound engine from outside: volume scales, detail presets, the
 * clock, the listener, play requests, variables, callbacks and voice limits. Tests that read the
 * engine's own state start it on the mute device. Those that look at what is handed on start it as
 * SND_DEVICE_FMOD and read the recording m_device or a voice's volume. Engine settings change
 * through the public calls, and timed effects are read after a Step. The recorders at namespace
 * scope and the fake's refresh counts outlive a single call, so a test resets them before the part
 * it measures.
 */
#include "engine/sound/sndmain.h"

#include "engine/sound/sndhooks.h"
#include "engine/sound/sndutility.h"
#include "tests/engine/sound/sndtestfixture.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sndmain_test {

TEST(SndVolumes, MillibelsOfScales) {
    const struct {
        float scale;
        // Hundredths of a decibel, 2000 * log10(scale) cut toward zero: 0.8 gives -193.8 and so
        // -193. Scales below 0.01 drop straight to the floor of -10000, although 0.0099 would
        // compute to about -4008.
        i32 millibels;
    } cases[] = {{1.0f, 0}, {0.8f, -193}, {0.5f, -602}, {0.01f, -4000}, {0.0099f, -10000}, {0.0f, -10000}};
    for (const auto &c : cases) {
        EXPECT_EQ(SndLinearToMb(c.scale), c.millibels) << c.scale;
        // The floor stands for a whole range of scales, so it cannot be turned back into the one
        // it came from and is left out of the round trip.
        if (c.millibels > -10000) EXPECT_NEAR(SndMbToLinear(c.millibels), c.scale, 0.001f) << c.scale;
    }
}

// Flags can outweigh the type: the priority flag lifts a background sound from 0 to 2, past a
// plain effect at 1, and looping lifts an effect from 1 to 6, past priority dialog at 5.
TEST(SndVolumes, PriorityRanks) {
    const struct {
        u32 flags, rank;
    } cases[] = {{SND_TYPE_BACKGROUND, 0},
                 {SND_TYPE_EFFECT, 1},
                 {SND_TYPE_BACKGROUND | SND_FLAG_PRIORITY, 2},
                 {SND_TYPE_UI, 3},
                 {SND_TYPE_MUSIC, 4},
                 {SND_TYPE_DIALOG | SND_FLAG_PRIORITY, 5},
                 {SND_TYPE_EFFECT | SND_FLAG_LOOPING, 6}};
    for (const auto &c : cases) EXPECT_EQ(SndGetPriorityRank(c.flags), c.rank) << c.flags;
}

class SndMainTest : public SndTestFixture {};

TEST_F(SndMainTest, TypeVolumesClampAndApplyOnChange) {
    Start(SND_DEVICE_MUTE);
    // Drops the refreshes made by the start, so that the counts below belong to the volume calls
    // alone.
    SndFakeResetCounts();
    SndSetTypeVolume(SND_TYPE_EFFECT, 0.5f);
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_EFFECT), -602);
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.5f);
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_EFFECT), 0);
    EXPECT_EQ(SndGetTypeVolume(SND_TYPE_EFFECT), 1.0f);
    EXPECT_EQ(SndFakeRefreshCount(SND_TYPE_EFFECT), 2u);
    // The clamp comes before the comparison with the stored volume: 1.5 becomes 1.0, which is
    // already set, so neither this call nor the next refreshes the playing sounds and the count
    // stays at 2.
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.5f);
    SndSetTypeVolume(SND_TYPE_EFFECT, 1.0f);
    EXPECT_EQ(SndFakeRefreshCount(SND_TYPE_EFFECT), 2u);
    SndSetTypeVolume(SND_TYPE_DIALOG, -1.0f);
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_DIALOG), -10000);
}

// Levels run from 0 to 4, so 7 lands on 4 and -3 on 0. A higher level allows more voices and uses
// a shorter fade step.
TEST_F(SndMainTest, DetailLevelsClamp) {
    const struct {
        i32 level;
        u32 expected, voiceLimit, fadeStep;
    } cases[] = {{7, 4, 92, 20}, {-3, 0, 28, 80}, {1, 1, 36, 60}, {3, 3, 60, 30}, {2, 2, 44, 40}};
    Start(SND_DEVICE_MUTE);
    for (const auto &c : cases) {
        SndSetDetailLevel(c.level);
        EXPECT_EQ(SndGetDetailLevel(), c.expected) << c.level;
        EXPECT_EQ(SndGetVoiceLimit(), c.voiceLimit) << c.level;
        EXPECT_EQ(SndGetDetailPreset().fadeStepMs, c.fadeStep) << c.level;
    }
}

// The first step counts from itself; a stall counts as 200 ms.
TEST_F(SndMainTest, StallAdvancesByTwoHundredMs) {
    SndSetDevicePreference(SND_DEVICE_MUTE);
    SndInitialize(1);
    ExeTimeTestClockAdvance(50);
    SndUpdate();
    // The 50 ms before the first update are not reported as elapsed, so nothing timed jumps ahead
    // at the start.
    EXPECT_EQ(SndGetElapsedMs(), 0u);
    ExeTimeTestClockAdvance(5000);
    SndUpdate();
    EXPECT_EQ(SndGetElapsedMs(), 200u);
    EXPECT_FLOAT_EQ(SndGetElapsedSeconds(), 0.2f);
    ExeTimeTestClockAdvance(16);
    SndUpdate();
    EXPECT_EQ(SndGetElapsedMs(), 16u);
    // Only the elapsed time is capped. The running time keeps the whole stall: 50 + 5000 + 16 ms =
    // 5.066 s.
    EXPECT_FLOAT_EQ(SndGetTimeSeconds(), 5.066f);
}

// At detail level 2 the listener follows moves beyond 24 units and turns beyond 12 degrees.
TEST_F(SndMainTest, ListenerThresholds) {
    Start(SND_DEVICE_MUTE);
    const float nan = std::nanf("");
    // The small cases lie just inside the thresholds: 23.9 units, and 0.2 radians, which is about
    // 11.5 degrees. An exact reversal of the facing is also expected to change nothing. A NaN in
    // either vector discards the whole call, so the last row's move of 1000 units is not taken
    // over.
    const struct {
        MathVec3 position, facing;
        bool changes;
    } cases[] = {
        {{20, 0, 0}, {0, 1, 0}, false},  {{0, 0, 23.9f}, {0, 1, 0}, false},
        {{0, 0, 0}, {0, -1, 0}, false},  {{0, 0, 0}, {std::sin(0.2f), std::cos(0.2f), 0}, false},
        {{25, 0, 0}, {0, 1, 0}, true},   {{0, 0, 0}, {1, 0, 0}, true},
        {{nan, 0, 0}, {0, 1, 0}, false}, {{1000, 0, 0}, {0, nan, 0}, false},
    };
    for (const auto &c : cases) {
        // A small correction back to the origin would itself be ignored. Jumping 1000 units out
        // and back exceeds the threshold both ways, so every case starts from the origin whatever
        // the one before left behind.
        SndSetListener({0, 0, 0}, {0, 1, 0});
        SndSetListener({1000, 0, 0}, {0, 1, 0});
        SndSetListener({0, 0, 0}, {0, 1, 0});
        SndSetListener(c.position, c.facing);
        const SndListener &listener = SndGetListener();
        // A stored NaN would also show up here, since it compares unequal to everything.
        const bool moved = listener.position.x != 0 || listener.position.z != 0 || listener.facing.y != 1;
        EXPECT_EQ(moved, c.changes) << c.position.x << "," << c.position.z << " facing " << c.facing.x << ","
                                    << c.facing.y;
    }
}

TEST_F(SndMainTest, PlayRequestsAdjustTheirFlags) {
    Start(SND_DEVICE_FMOD);
    SndSetListener({0, 0, 0}, {0, 1, 0});
    const struct {
        float distance;
        u32 flags;
        bool threeD, distanceFlag;
    } cases[] = {
        // A distance of 0 is the default reference distance.
        {0, SND_TYPE_EFFECT | SND_FLAG_3D | SND_FLAG_DISTANCE, true, false},
        {50, SND_TYPE_EFFECT | SND_FLAG_3D | SND_FLAG_DISTANCE, true, true},
        // Panned and positional: a panned 2-D sound.
        {50, SND_TYPE_EFFECT | SND_FLAG_3D | SND_FLAG_DISTANCE | SND_FLAG_PAN, false, true},
    };
    for (const auto &c : cases) {
        // Empties the record so that m_played[0] is this case's request.
        m_device.Reset();
        SndPlayInfo info;
        info.flags = c.flags;
        info.position = {10, 0, 0};
        info.distance = c.distance;
        info.pan = -1;
        HSound handle = SndPlayFile(u"shot", info);
        ASSERT_EQ(m_device.m_played.size(), 1u) << c.distance;
        const u32 played = m_device.m_played[0].flags;
        EXPECT_EQ((played & SND_FLAG_3D) != 0, c.threeD) << c.distance << " " << c.flags;
        EXPECT_EQ((played & SND_FLAG_DISTANCE) != 0, c.distanceFlag) << c.distance << " " << c.flags;
        EXPECT_TRUE(SndIsPlaying(handle));
        HandleClose(handle);
    }
    // SndPlayAt makes the request positional with its distance.
    m_device.Reset();
    HSound at = SndPlayAt(u"shot", SND_TYPE_EFFECT, {5, 5, 0}, 30);
    ASSERT_EQ(m_device.m_played.size(), 1u);
    EXPECT_EQ(m_device.m_played[0].flags & (SND_FLAG_3D | SND_FLAG_DISTANCE),
              SND_FLAG_3D | SND_FLAG_DISTANCE);
    EXPECT_EQ(m_device.m_played[0].distance, 30.0f);
    HandleClose(at);
}

// Each string is the text of the condition expected to fail, so rewording an assertion in the
// engine means changing it here too. The numbers are the first ones out of range: type 5 and
// rolloff 11. Start is not called, so the checks must hold without it.
TEST_F(SndMainTest, ContractViolationsAreFatal) {
    TestExpectAssertion([] { SndPlay(u"x", SND_FLAG_3D); }, "! (flags & NOT_ALLOWED)");
    TestExpectAssertion([] { SndPlayAt(u"x", SND_FLAG_PAN, {}, 0); }, "! (flags & NOT_ALLOWED)");
    TestExpectAssertion([] { SndPlay(nullptr, 0); }, "filename");
    TestExpectAssertion([] { SndPlay(u"x", SND_FLAG_NO_HANDLE | SND_FLAG_LOOPING); },
                        "(info.flags & SND_FLAG_LOOPING) == 0");
    TestExpectAssertion([] { SndSetTypeVolume(5, 1); }, "(unsigned)type < arrsize(s_volume)");
    TestExpectAssertion([] { SndSetRolloff(11, 0.3f, 100, 1080); }, "rolloff <= 10");
    TestExpectAssertion([] { SndSetVolume(nullptr, 0.5f); }, "handle");
    TestExpectAssertion([] { SndAddCallback(nullptr, 1, 0); }, "fn");
}

struct MusicRecord {
    std::vector<std::pair<u32, i32>> variables;
};
// The hooks are plain function pointers without a context argument, so what they record has to
// live at namespace scope. The test clears it before each part it compares.
MusicRecord s_music;
void RecordMusicVariable(u32 key, i32 value) {
    s_music.variables.push_back({key, value});
}
std::vector<unsigned_ptr> s_called;
void RecordCallback(unsigned_ptr value) {
    s_called.push_back(value);
}

TEST_F(SndMainTest, VariablesAndCallbacks) {
    // Begins with the default procedures and replaces only onVariable, which leaves the other
    // music hooks as they were.
    SndMusicProcs music = g_sndMusicSeam.Defaults();
    music.onVariable = RecordMusicVariable;
    g_sndMusicSeam.Register(&music);
    s_music = {};
    s_called.clear();
    // Set before the start: kept.
    EXPECT_EQ(SndSetGlobalVariable(SND_VAR_ASIO, 1), 1);
    Start(SND_DEVICE_MUTE);
    EXPECT_EQ(SndGetGlobalVariable(SND_VAR_ASIO), 1);
    // A key that was never set reads as 0 and is no error.
    EXPECT_EQ(SndGetGlobalVariable(0x12345678), 0);
    // The start set the music's three to 0, each forwarded.
    const std::vector<std::pair<u32, i32>> started = {
        {SND_VAR_MUSIC_STATE, 0}, {SND_VAR_MUSIC_STATE2, 0}, {SND_VAR_MAP, 0}};
    EXPECT_EQ(s_music.variables, started);
    s_music = {};
    SndSetMusicState(3, 9);
    SndSetMapVariable(248);
    // Only the music state, second state and map keys are forwarded. This one is stored without
    // reaching the recorder, as was SND_VAR_ASIO before the start.
    SndSetGlobalVariable(SND_VAR_WINMM, 1);
    const std::vector<std::pair<u32, i32>> forwarded = {
        {SND_VAR_MUSIC_STATE, 3}, {SND_VAR_MUSIC_STATE2, 9}, {SND_VAR_MAP, 248}};
    EXPECT_EQ(s_music.variables, forwarded);
    EXPECT_EQ(SndGetMusicState(), 3);

    // Several callbacks may share a key, and each removal takes away just one of them. Key 6 adds
    // 60, key 7 has no callback and does nothing, and key 5 runs once after the first removal and
    // not at all after the second: two calls in all.
    SndAddCallback(RecordCallback, 5, 50);
    SndAddCallback(RecordCallback, 5, 51);
    SndAddCallback(RecordCallback, 6, 60);
    SndCallCallback(6);
    SndCallCallback(7);
    SndRemoveCallback(5);
    SndCallCallback(5);
    SndRemoveCallback(5);
    SndCallCallback(5);
    ASSERT_EQ(s_called.size(), 2u);
    EXPECT_EQ(s_called[0], 60u);
    // Which of the two entries a removal takes is left open, so either survivor is accepted.
    EXPECT_TRUE(s_called[1] == 50 || s_called[1] == 51);

    // A stop frees them all.
    SndShutdown();
    EXPECT_EQ(SndGetGlobalVariable(SND_VAR_ASIO), 0);
    // The callback for key 6 was never removed by hand, so an unchanged count shows that the
    // shutdown dropped it.
    SndCallCallback(6);
    EXPECT_EQ(s_called.size(), 2u);
    g_sndMusicSeam.Register(nullptr);
}

TEST_F(SndMainTest, TypeFadesAndMaster) {
    Start(SND_DEVICE_MUTE);
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_EFFECT), 0);
    SndFadeTypeVolume(SND_TYPE_EFFECT, 0.5f, 1000);
    SndFakeResetCounts();
    Step(200);
    Step(200);
    Step(100);
    // Halfway through the fade, after 500 of 1000 ms, the linear scale is midway between 1.0 and
    // 0.5. The fade runs on the scale, not on millibels, where the midpoint would be -301.
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_EFFECT), SndLinearToMb(0.75f));
    EXPECT_GE(SndFakeRefreshCount(SND_TYPE_EFFECT), 3u);
    Step(600);
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_EFFECT), -602);
    SndFakeResetCounts();
    // Once the end is reached the fade is over, and further steps must not refresh the sounds
    // again.
    Step(200);
    EXPECT_EQ(SndFakeRefreshCount(SND_TYPE_EFFECT), 0u);
    // The master scales every type.
    SndSetMasterVolume(0.5f);
    Step(100);
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_UI), -602);
    // Master and type volume multiply: 0.5 * 0.5 = 0.25, or -1204 mB. The UI type, still at 1.0,
    // shows the master alone.
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_EFFECT), SndLinearToMb(0.25f));
}

// Used voices lower the headroom, which lowers the categories' limits.
TEST_F(SndMainTest, HeadroomFollowsTheVoices) {
    Start(SND_DEVICE_MUTE);
    EXPECT_EQ(SndGetHeadroom(), 1.0f);
    std::vector<HSound> handles;
    for (int i = 0; i < 8; ++i) handles.push_back(SndPlay(u"loop", SND_FLAG_LOOPING));
    EXPECT_EQ(SndGetStatistic(SND_STAT_VOICES), 8u);
    Step(200);
    // 8 of 44 voices: the target 0.82 lies more than 0.1 below, so the headroom falls by 0.18 a second.
    EXPECT_NEAR(SndGetHeadroom(), 1.0f - 0.2f * (8.0f / 44.0f), 1e-5f);
    // Without a category file a category allows 4 to 12 voices: 11.7 at this headroom.
    CSndCategory *category = SndGetCategory(SND_CATEGORY_DEFAULT_ID);
    // The limit is rounded to the nearest whole voice; cutting off the fraction would give 11.
    EXPECT_EQ(category->GetLimit(), 12);
    for (HSound handle : handles) HandleClose(handle);
    // Closing a handle gives its voice back at once, with no step in between.
    EXPECT_EQ(SndGetStatistic(SND_STAT_VOICES), 0u);
    EXPECT_EQ(SndGetStatistic(9), 0u);
}

TEST_F(SndMainTest, InactiveApplicationIsSilent) {
    Start(SND_DEVICE_FMOD);
    HSound handle = SndPlay(u"loop", SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    SndVoice *voice = InstanceOf(handle)->GetBuffer();
    ASSERT_NE(voice, nullptr);
    SndSetVolume(handle, 0.5f);
    EXPECT_EQ(SndTestDevice::Voice(voice)->volume, -602);
    SndSetAppActive(0);
    EXPECT_EQ(SndTestDevice::Voice(voice)->volume, -10000);
    // With global focus on, an inactive application keeps sounding. The voice returns to the -602
    // set earlier, so the silence did not overwrite the sound's own volume.
    SndSetGlobalFocus(1);
    SndSetAppActive(0);
    EXPECT_EQ(SndTestDevice::Voice(voice)->volume, -602);
    HandleClose(handle);
}

TEST_F(SndMainTest, DistanceCategoriesAreKeptAndLogged) {
    Start(SND_DEVICE_MUTE);
    u32 count = 0;
    SndDistanceCategory *rows = SndGetDistanceCategories(&count);
    ASSERT_EQ(count, 23u);
    EXPECT_STREQ(rows[0].name, "default");
    EXPECT_EQ(rows[0].nameHash, SND_CATEGORY_DEFAULT_ID);
    EXPECT_STREQ(rows[22].name, "speech");
    EXPECT_EQ(rows[22].nameHash, SndMakeCategoryId("speech"));
    // The rows are the engine's own table, not a copy: a value written here is seen by the next
    // step. The second step finds the same bad distance, yet it is logged only once.
    rows[3].distance = -2500;
    Step(100);
    Step(100);
    EXPECT_EQ(Logged(u"distance -2500 of category shrine").size(), 1u);
    rows[3].distance = 0;
    Step(100);
}

// What the game master's dialog moves: the distance model handed to the device.
TEST_F(SndMainTest, RolloffReachesTheDevice) {
    Start(SND_DEVICE_FMOD);
    EXPECT_EQ(SndGetAudibleRangeSq(), 108000.0f * 108000.0f);
    SndSetRolloff(2.5f, 0.4f, 12.0f, 90 * 12.0f);
    EXPECT_EQ(m_device.m_rolloff[0], 2.5f);
    EXPECT_EQ(m_device.m_rolloff[1], 0.4f);
    EXPECT_EQ(m_device.m_rolloff[2], 12.0f);
    EXPECT_EQ(m_device.m_rolloff[3], 1080.0f);
    // The range is the product of the last two arguments, 12 * 1080 = 12960 units, and is kept
    // squared.
    EXPECT_EQ(SndGetAudibleRangeSq(), 12960.0f * 12960.0f);
}

} // namespace sndmain_test
