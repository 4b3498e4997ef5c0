#include "engine/sound/sndsound.h"

#include "engine/sound/sndhooks.h"
#include "engine/sound/sndutility.h"
#include "tests/engine/sound/sndtestfixture.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

namespace sndsound_test {

class SndInstanceTest : public SndTestFixture {
protected:
    // Loads a category file of the given text.
    void Categories(const std::string &text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the loader opens it.
        std::ofstream(m_dir.File("cat.ini"), std::ios::binary) << text;
        SndLoadCategories((m_dir.WidePath() + u"cat.ini").c_str());
    }
    // Plays through a full SndPlayInfo because the category travels in its own field; the category
    // flag is added here, so callers pass only the other flags.
    HSound PlayIn(const wchar *name, u32 flags, u32 category, const MathVec3 &position) {
        SndPlayInfo info;
        info.flags = flags | SND_FLAG_CATEGORY;
        info.category = category;
        info.position = position;
        return SndPlayFile(name, info);
    }
    TestTempDir m_dir;
};

// With the voice queue full of background sounds, an effect replaces the least important, another
// background sound does not get in.
TEST_F(SndInstanceTest, FullQueueStealsOnlyForHigherRanks) {
    // 300 lies above the 256 sounds played below, so the limit met is the queue's and not the
    // category's.
    Categories("[default]\nMinSounds=300\nMaxSounds=300\n");
    Start(SND_DEVICE_MUTE);
    SndFakeSetPending(u"waiting");
    std::vector<HSound> waiting;
    for (int i = 0; i < 256; ++i) waiting.push_back(SndPlay(u"waiting", SND_TYPE_BACKGROUND));
    EXPECT_EQ(SndGetQueuedCount(), 256u);
    HSound effect = SndPlay(u"hit", SND_TYPE_EFFECT);
    EXPECT_TRUE(SndIsPlaying(effect));
    EXPECT_EQ(SndGetQueuedCount(), 256u);
    // The effect took the place of one waiting sound: 256 - 1 + 1 keeps the count, and 255 of the
    // old handles still play.
    EXPECT_EQ(std::count_if(waiting.begin(), waiting.end(), [](HSound h) { return SndIsPlaying(h); }), 255);
    HSound background = SndPlay(u"bed", SND_TYPE_BACKGROUND);
    // A refused play still gives back a handle, which reports not playing and is closed like the
    // others. Equal rank is not enough to push a sound out.
    EXPECT_FALSE(SndIsPlaying(background));
    EXPECT_EQ(SndGetQueuedCount(), 256u);
    for (HSound handle : waiting) HandleClose(handle);
    HandleClose(effect);
    HandleClose(background);
}

// A category's playing count caps its one-shots; a finished one-shot leaves at the next check.
TEST_F(SndInstanceTest, CategoryCapsOneShots) {
    Categories("[default]\nMinSounds=2\nMaxSounds=2\n");
    Start(SND_DEVICE_MUTE);
    SndFakeSetFile(u"short", 1, 8820); // 100 ms
    HSound a = SndPlay(u"short", SND_TYPE_EFFECT), b = SndPlay(u"short", SND_TYPE_EFFECT);
    HSound c = SndPlay(u"short", SND_TYPE_EFFECT);
    EXPECT_TRUE(SndIsPlaying(a) && SndIsPlaying(b));
    // The cap refuses the newcomer and leaves the two sounds of the same type playing.
    EXPECT_FALSE(SndIsPlaying(c));
    EXPECT_EQ(SndFindCategory(SND_CATEGORY_DEFAULT_ID)->GetNumPlaying(), 2);
    // Both end within the step; the check removes every finished one at the head.
    Step(200);
    // Step(200) is a single update, so this shorter step gives the check a later one in which to
    // find the ended sounds.
    Step(40);
    EXPECT_FALSE(SndIsPlaying(a) || SndIsPlaying(b));
    EXPECT_EQ(SndFindCategory(SND_CATEGORY_DEFAULT_ID)->GetNumPlaying(), 0);
    for (HSound handle : {a, b, c}) HandleClose(handle);
}

// A two-channel file asked for in 3-D is still played, but reaches the device without the 3-D and
// moving flags, and one line is logged.
TEST_F(SndInstanceTest, StereoThreeDPlaysFlat) {
    Start(SND_DEVICE_FMOD);
    SndFakeSetFile(u"wide", 2, 176400);
    HSound handle = SndPlayAt(u"wide", SND_TYPE_EFFECT | SND_FLAG_MOVING, {10, 0, 0}, 0);
    ASSERT_TRUE(SndIsPlaying(handle));
    ASSERT_EQ(m_device.m_played.size(), 1u);
    EXPECT_EQ(m_device.m_played[0].flags & (SND_FLAG_3D | SND_FLAG_MOVING), 0u);
    EXPECT_EQ(Logged(u"CSoundImp: 3d sound not mono (wide)").size(), 1u);
    HandleClose(handle);
}

// A looping 3-D sound out of range waits without a voice and gets one when the listener comes near.
TEST_F(SndInstanceTest, LoopingThreeDFollowsTheRange) {
    Start(SND_DEVICE_FMOD);
    HSound handle = SndPlayAt(u"fire", SND_FLAG_LOOPING, {200000, 0, 0}, 0);
    CSound *fire = InstanceOf(handle);
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->IsVirtual());
    Step(200);
    EXPECT_TRUE(fire->IsVirtual());
    EXPECT_EQ(fire->GetBuffer(), nullptr);
    // The sound is now 50000 units away instead of 200000. The change shows only after the next
    // step, when the instance gets its voice.
    SndSetListener({150000, 0, 0}, {0, 1, 0});
    Step(200);
    EXPECT_FALSE(fire->IsVirtual());
    ASSERT_NE(fire->GetBuffer(), nullptr);
    EXPECT_TRUE(SndTestDevice::Voice(fire->GetBuffer())->playing);
    SndSetListener({0, 0, 0}, {0, 1, 0});
    Step(200);
    EXPECT_TRUE(fire->IsVirtual());
    EXPECT_EQ(fire->GetBuffer(), nullptr);
    // A sound with a reference distance of its own is heard as far as that distance carries: 100 x 20.
    HSound near = SndPlayAt(u"fire", SND_FLAG_LOOPING, {1900, 0, 0}, 20);
    // With a range of 2000, the sound at 1900 is heard and this one at 2100 stays virtual.
    HSound far = SndPlayAt(u"fire", SND_FLAG_LOOPING, {2100, 0, 0}, 20);
    Step(200);
    EXPECT_FALSE(InstanceOf(near)->IsVirtual());
    EXPECT_TRUE(InstanceOf(far)->IsVirtual());
    // Closing the handle of a looping sound ends it.
    const u32 queued = SndGetQueuedCount();
    // The count is compared with the one just before, since the other two loops are still held.
    HandleClose(near);
    EXPECT_EQ(SndGetQueuedCount(), queued - 1);
    HandleClose(far);
    HandleClose(handle);
}

// Five looping 3-D sounds of a category that allows two: the two nearest play.
TEST_F(SndInstanceTest, VoiceManagerAdmitsTheNearest) {
    Categories("[ambloop]\nMinSounds=2\nMaxSounds=2\n[feet]\nMinSounds=1\nMaxSounds=1\n");
    Start(SND_DEVICE_FMOD);
    const u32 ambloop = SndMakeCategoryId("ambloop"), feet = SndMakeCategoryId("feet");
    const float distances[] = {500, 100, 400, 200, 300};
    std::vector<HSound> handles;
    for (float x : distances)
        handles.push_back(PlayIn(u"amb", SND_FLAG_LOOPING | SND_FLAG_3D, ambloop, {x, 0, 0}));
    // The farthest sound of all, but in a category with its own limit of one, so the nearer
    // ambloop sounds do not compete with it.
    HSound step = PlayIn(u"step", SND_FLAG_LOOPING | SND_FLAG_3D, feet, {900, 0, 0});
    Step(200);
    for (size_t i = 0; i < handles.size(); ++i) {
        const bool nearest = distances[i] <= 200;
        EXPECT_EQ(InstanceOf(handles[i])->IsVirtual(), !nearest) << distances[i];
        EXPECT_EQ(InstanceOf(handles[i])->GetBuffer() != nullptr, nearest) << distances[i];
    }
    EXPECT_FALSE(InstanceOf(step)->IsVirtual());
    // The listener moves: the nearest two change.
    SndSetListener({500, 0, 0}, {0, 1, 0});
    Step(200);
    // From 500 the distances become 0, 400, 100, 300 and 200, so the sounds at 500 and 400 play
    // and those below 400 wait.
    for (size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ(InstanceOf(handles[i])->IsVirtual(), distances[i] < 400) << distances[i];
    for (HSound handle : handles) HandleClose(handle);
    HandleClose(step);
}

// The end is exact to the millisecond: after 2999 ms the sound still plays, and one more reaches
// the loop time of 3000.
TEST_F(SndInstanceTest, LoopTimedEndsOnTime) {
    Start(SND_DEVICE_MUTE);
    SndPlayInfo info;
    info.flags = SND_TYPE_EFFECT | SND_FLAG_LOOP_TIMED;
    info.loopTime = 3000;
    HSound handle = SndPlayFile(u"rain", info);
    ASSERT_TRUE(SndIsPlaying(handle));
    Step(2999);
    EXPECT_TRUE(SndIsPlaying(handle));
    Step(1);
    EXPECT_FALSE(SndIsPlaying(handle));
    HandleClose(handle);
}

TEST_F(SndInstanceTest, ClosingAOneShotLetsItPlay) {
    Start(SND_DEVICE_MUTE);
    HSound once = SndPlay(u"bell", SND_TYPE_UI);
    HSound looping = SndPlay(u"hum", SND_TYPE_UI | SND_FLAG_LOOPING);
    ASSERT_EQ(SndGetQueuedCount(), 2u);
    HandleClose(once);
    EXPECT_EQ(SndGetQueuedCount(), 2u);
    HandleClose(looping);
    EXPECT_EQ(SndGetQueuedCount(), 1u);
    // A detached sound plays on without an owner.
    HSound detached = SndPlay(u"hum", SND_TYPE_UI | SND_FLAG_LOOPING);
    SndDetach(detached);
    // The handle has lost its instance and reports not playing, though the sound itself goes on.
    EXPECT_FALSE(SndIsPlaying(detached));
    HandleClose(detached);
    // The bell, still queued as no time has passed, and the detached hum.
    EXPECT_EQ(SndGetQueuedCount(), 2u);
}

struct FadeRecord {
    u32 fadeMs;
    i32 startMb;
};
// Kept outside the test because the hook is a plain function and can carry no state of its own;
// the test clears it before use.
std::vector<FadeRecord> s_fades;
void RecordFade(SndVoice *voice, u32 fadeMs, i32 startMb) {
    s_fades.push_back({fadeMs, startMb});
}

TEST_F(SndInstanceTest, StopFadesTheVoiceOut) {
    // Starting from the defaults replaces the fade hook alone and keeps the other decode
    // procedures working.
    SndDecodeProcs decode = g_sndDecodeSeam.Defaults();
    decode.fadeOutVoice = RecordFade;
    g_sndDecodeSeam.Register(&decode);
    s_fades.clear();
    Start(SND_DEVICE_FMOD);
    HSound a = SndPlay(u"hum", SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    HSound b = SndPlay(u"hum", SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    SndSetVolume(a, 0.5f);
    SndStop(a, 300);
    SndStop(b, 0);
    ASSERT_EQ(s_fades.size(), 1u);
    EXPECT_EQ(s_fades[0].fadeMs, 300u);
    // The fade starts from the sound's current volume: half is 2000 x log10(0.5), about -602 mB.
    // The stop with 0 ms recorded no fade.
    EXPECT_EQ(s_fades[0].startMb, -602);
    EXPECT_FALSE(SndIsPlaying(a));
    EXPECT_EQ(SndGetQueuedCount(), 0u);
    // Everything at once: every voice fades, every instance goes.
    HSound c = SndPlay(u"hum", SND_TYPE_EFFECT | SND_FLAG_LOOPING);
    HSound d = SndPlay(u"bell", SND_TYPE_UI);
    SndStopAll(500);
    // One record from before plus one each for the loop and the one-shot.
    EXPECT_EQ(s_fades.size(), 3u);
    EXPECT_FALSE(SndIsPlaying(c) || SndIsPlaying(d));
    for (HSound handle : {a, b, c, d}) HandleClose(handle);
    g_sndDecodeSeam.Register(nullptr);
}

// A volume envelope from 0 to -1000 mB over a second, stepped at the preset's fade step.
TEST_F(SndInstanceTest, VolumeEnvelope) {
    Start(SND_DEVICE_FMOD);
    SndPlayInfo info;
    info.flags = SND_TYPE_EFFECT | SND_FLAG_LOOPING | SND_FLAG_VOLUME | SND_FLAG_VOLUME_ENVELOPE |
                 SND_FLAG_PAN | SND_FLAG_PAN_ENVELOPE;
    // AddKey takes the value first and the time in milliseconds second.
    info.volumeEnvelope.AddKey(0, 0);
    info.volumeEnvelope.AddKey(-1000, 1000);
    info.panEnvelope.AddKey(-1.0f, 0);
    info.panEnvelope.AddKey(1.0f, 400);
    HSound handle = SndPlayFile(u"horn", info);
    SndTestVoice *voice = SndTestDevice::Voice(InstanceOf(handle)->GetBuffer());
    Step(500);
    // Halfway through the second the volume is -500; the pan passed its last key at 400 ms and
    // holds 1.
    EXPECT_EQ(voice->volume, -500);
    EXPECT_EQ(voice->pan, 1.0f);
    Step(500);
    EXPECT_EQ(voice->volume, -1000);
    // Both envelopes have ended, so with the record cleared a further step must send the device no
    // volume or pan call.
    m_device.Reset();
    Step(500);
    EXPECT_EQ(m_device.Calls("SetVolume") + m_device.Calls("SetPan"), 0u);
    HandleClose(handle);
}

// Evaluate adds its argument to the elapsed time before it reads the value, so the steps reach 0,
// 500, 750, 1000 and 6000 ms. The end counts as reached at exactly the last key's time, and later
// values stay at that key. An envelope without keys asserts.
TEST_F(SndInstanceTest, EnvelopeInterpolates) {
    TSndEnvelope<i32> envelope;
    envelope.AddKey(0, 0);
    envelope.AddKey(-1000, 1000);
    const struct {
        u32 advance;
        i32 value;
        bool atEnd;
    } steps[] = {
        {0, 0, false}, {500, -500, false}, {250, -750, false}, {250, -1000, true}, {5000, -1000, true}};
    for (const auto &s : steps) {
        EXPECT_EQ(envelope.Evaluate(s.advance), s.value) << envelope.m_elapsed;
        EXPECT_EQ(envelope.IsAtEnd(), s.atEnd) << envelope.m_elapsed;
    }
    TestExpectAssertion([] { TSndEnvelope<float>().Evaluate(1); }, "m_keys.Count()");
}

// Distance is measured from the last position passed on, not the last one asked for: 50 to 70 is
// 20 and is held back, then 80 is 30 from 50 and goes through, though only 10 from 70. The call
// answers true either way.
TEST_F(SndInstanceTest, MovingSoundsFollowBeyondTheThreshold) {
    Start(SND_DEVICE_FMOD);
    HSound moving = SndPlayAt(u"cart", SND_FLAG_LOOPING | SND_FLAG_MOVING, {0, 50, 0}, 0);
    HSound fixed = SndPlayAt(u"cart", SND_FLAG_LOOPING, {0, 50, 0}, 0);
    Step(200);
    SndVoice *voice = InstanceOf(moving)->GetBuffer();
    ASSERT_NE(voice, nullptr);
    // Moves below 24 units, and positions that are no point, are not passed on.
    const struct {
        MathVec3 to;
        // What the device has recorded, which stays 0 until a first move is passed on.
        float expectedY, expectedZ;
    } moves[] = {
        {{0, 70, 0}, 0, 0}, {{0, 80, 0}, 80, 0}, {{0, std::nanf(""), 0}, 80, 0}, {{0, 80, 30}, 80, 30}};
    for (const auto &move : moves) {
        EXPECT_TRUE(SndSetPosition(moving, move.to));
        EXPECT_EQ(SndTestDevice::Voice(voice)->position.y, move.expectedY) << move.to.y << "," << move.to.z;
        EXPECT_EQ(SndTestDevice::Voice(voice)->position.z, move.expectedZ) << move.to.y << "," << move.to.z;
    }
    // Without the moving flag the call still succeeds, but even a large move does not reach the
    // voice.
    EXPECT_TRUE(SndSetPosition(fixed, {0, 900, 0}));
    EXPECT_EQ(SndTestDevice::Voice(InstanceOf(fixed)->GetBuffer())->position.y, 0.0f);
    HandleClose(moving);
    HandleClose(fixed);
}

} // namespace sndsound_test
