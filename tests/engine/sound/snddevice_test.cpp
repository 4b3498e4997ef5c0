/*
 * Checks the sound device layer from three sides: the none device's fixed answers, the mute
 * device's byte cursors and its single lock, and how a device is chosen, reported, shut down on
 * failure and re-started. The fixture tests bring sound up with Start, move time with Step, and
 * read the outcome from the engine's getters and from m_device, which counts the calls it
 * receives. Those counts add up through a test, so a check on one phase alone calls
 * m_device.Reset() before it.
 */
#include "engine/sound/snddevice.h"

#include "base/os/ossysinfo.h"
#include "engine/sound/sndmain.h"
#include "tests/engine/sound/sndtestfixture.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace snddevice_test {

// Two 16-bit channels make 4 bytes a frame, and 44100 such frames make 176400 bytes a second, so
// the cursor tests can turn milliseconds straight into bytes.
constexpr SndWaveFormat STEREO_44K = {SND_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

TEST(SndNoneDevice, AnswersNothing) {
    SndDevice *none = SndGetNoneDevice();
    EXPECT_STREQ(none->GetName(), "Unknown Device");
    EXPECT_STREQ(none->GetVendor(), "Unknown Vendor");
    EXPECT_FALSE(none->Init());
    EXPECT_EQ(none->CreateSound(0, STEREO_44K, 1000, nullptr), nullptr);
    EXPECT_EQ(none->DuplicateBuffer(nullptr), nullptr);
    u32 position = 7;
    EXPECT_FALSE(none->GetPosition(nullptr, &position));
    void *region = nullptr;
    u32 length = 0;
    EXPECT_FALSE(none->Lock(nullptr, 0, 10, &region, &length, nullptr, nullptr));
    // The six answers are unsigned and expected to be zero, so one sum checks them together.
    EXPECT_EQ(none->HasFailed() + none->GetEaxLevel() + none->GetHardware2dChannels() +
                  none->GetHardware3dChannels() + none->GetHardwareBufferCount() + none->GetSpeakerConfig(),
              0u);
}

class SndMuteDeviceTest : public SndTestFixture {};

// A one-shot of one second's bytes ends once a second has passed, a looping one wraps.
TEST_F(SndMuteDeviceTest, CursorsFollowTheFrames) {
    Start(SND_DEVICE_MUTE);
    SndDevice *mute = SndGetDevice();
    ASSERT_EQ(SndGetDeviceCode(), SND_DEVICE_MUTE);
    SndVoice *once = mute->CreateSound(0, STEREO_44K, 176400, nullptr);
    SndVoice *looping = mute->CreateSound(SND_FLAG_LOOPING, STEREO_44K, 176400, nullptr);
    SndVoice *timed = mute->CreateSound(SND_FLAG_LOOP_TIMED, STEREO_44K, 176400, nullptr);
    SndPlayInfo info;
    for (SndVoice *voice : {once, looping, timed}) mute->Play(info, STEREO_44K, voice);
    u32 position = 0;
    Step(800);
    EXPECT_TRUE(mute->IsPlaying(once));
    ASSERT_TRUE(mute->GetPosition(once, &position));
    // 800 ms at 176400 bytes a second is 141120 bytes.
    EXPECT_EQ(position, 141120u);
    Step(200);
    EXPECT_FALSE(mute->IsPlaying(once));
    mute->GetPosition(once, &position);
    // A one-shot that has ended reports its last byte, 176400 - 1, rather than its length or 0.
    EXPECT_EQ(position, 176399u);
    Step(200);
    EXPECT_TRUE(mute->IsPlaying(looping));
    mute->GetPosition(looping, &position);
    // 1200 ms is 211680 bytes; taking off one full pass of 176400 leaves 35280.
    EXPECT_EQ(position, 35280u);
    EXPECT_TRUE(mute->IsPlaying(timed));
    // A voice told to stop looping ends at its next pass's end.
    mute->StopLooping(looping);
    // The loop stopped at 1200 ms is in its second pass, which ends at 2000 ms; this step reaches
    // 2200 ms.
    Step(1000);
    EXPECT_FALSE(mute->IsPlaying(looping));
    // Duplicates are the voice itself, with one more reference.
    EXPECT_EQ(mute->DuplicateBuffer(timed), timed);
    // Pays back the reference DuplicateBuffer added; the loop below drops the one from
    // CreateSound.
    mute->Release(timed);
    for (SndVoice *voice : {once, looping, timed}) mute->Release(voice);
}

TEST_F(SndMuteDeviceTest, LockHandsOutTheScratchOnce) {
    Start(SND_DEVICE_MUTE);
    SndDevice *mute = SndGetDevice();
    SndVoice *ring = mute->CreateSound(SND_FLAG_STREAMING, STEREO_44K, 65536, nullptr);
    // The second region starts out non-null with a length of 99, so the checks below show that
    // Lock itself writes the null and the 0.
    void *region1 = nullptr, *region2 = &region1;
    u32 length1 = 0, length2 = 99;
    // Larger than the scratch Init made: it grows.
    ASSERT_TRUE(mute->Lock(ring, 4096, 5000000, &region1, &length1, &region2, &length2));
    EXPECT_EQ(length1, 5000000u);
    EXPECT_EQ(region2, nullptr);
    EXPECT_EQ(length2, 0u);
    // Filling the whole length touches the grown scratch up to its last byte, not just its start.
    memset(region1, 0x55, length1);
    mute->Unlock(ring, region1, length1, region2, length2);
    // Depends on the Unlock above, since a second Lock while one is held breaks the device's
    // invariant.
    ASSERT_TRUE(mute->Lock(ring, 0, 100, &region1, &length1, &region2, &length2));
    mute->Unlock(ring, region1, length1, region2, length2);
    mute->Release(ring);
}

TEST_F(SndMuteDeviceTest, SecondLockIsABrokenInvariant) {
    TestExpectAssertion(
        [] {
            SndDevice *mute = SndGetMuteDevice();
            mute->Init();
            SndVoice *ring = mute->CreateSound(SND_FLAG_STREAMING, STEREO_44K, 4096, nullptr);
            void *region = nullptr;
            u32 length = 0;
            mute->Lock(ring, 0, 100, &region, &length, nullptr, nullptr);
            mute->Lock(ring, 0, 100, &region, &length, nullptr, nullptr);
        },
        "!s_bufferLocked");
    // Unlock without a Lock trips the opposite check. That needs the flag to be clear here, so the
    // lock taken in the block above must not carry over.
    TestExpectAssertion(
        [] {
            SndDevice *mute = SndGetMuteDevice();
            mute->Unlock(nullptr, nullptr, 0, nullptr, 0);
        },
        "s_bufferLocked");
}

class SndDeviceChoiceTest : public SndTestFixture {};

struct ChoiceCase {
    u32 code;
    u32 hardware3d;
    u32 expected; // the device code that is current after the start
};

// The kit device is the test device; the other output device is missing and counts as none.
TEST_F(SndDeviceChoiceTest, StartChoosesByCode) {
    // The automatic code leads to the kit device without hardware 3-D and to the other one with
    // it, which ends as none here. An explicit code ignores the setting, and 7, which is no device
    // code, gives none.
    const ChoiceCase cases[] = {
        {SND_DEVICE_AUTO, 0, SND_DEVICE_FMOD},   {SND_DEVICE_AUTO, 1, SND_DEVICE_NONE},
        {SND_DEVICE_FMOD, 0, SND_DEVICE_FMOD},   {SND_DEVICE_FMOD, 1, SND_DEVICE_FMOD},
        {SND_DEVICE_DSOUND, 0, SND_DEVICE_NONE}, {SND_DEVICE_MUTE, 1, SND_DEVICE_MUTE},
        {SND_DEVICE_NONE, 0, SND_DEVICE_NONE},   {7, 0, SND_DEVICE_NONE},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " hardware 3-D " << c.hardware3d);
        SndSetHardware3d(c.hardware3d);
        Start(c.code);
        EXPECT_EQ(SndGetDeviceCode(), c.expected);
        EXPECT_EQ(SndIsOff(), c.expected == SND_DEVICE_NONE);
        // Sound has to be off before the next row, or its SndSetHardware3d would re-start the
        // device of this one.
        SndShutdown();
        EXPECT_TRUE(SndIsOff());
    }
}

TEST_F(SndDeviceChoiceTest, NoneDeviceMakesNoVoice) {
    Start(SND_DEVICE_NONE);
    HSound handle = SndPlay(u"anything", SND_TYPE_EFFECT);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(SndIsPlaying(handle));
    SndSetVolume(handle, 0.5f);
    EXPECT_FALSE(SndSetPosition(handle, {1, 2, 3}));
    EXPECT_EQ(SndGetLevel(handle), 0.0f);
    EXPECT_EQ(SndPlay(u"anything", SND_TYPE_EFFECT | SND_FLAG_NO_HANDLE), nullptr);
    // The fake cache makes an entry even for a name it was not told about, so a count of 0 shows
    // that neither play got as far as the cache.
    EXPECT_EQ(SndFakeEntryCount(), 0u);
    HandleClose(handle);
}

TEST_F(SndDeviceChoiceTest, FailedInitTurnsSoundOff) {
    m_device.m_initResult = false;
    Start(SND_DEVICE_FMOD);
    EXPECT_TRUE(SndIsOff());
    EXPECT_EQ(m_device.Calls("Init"), 1u);
    // Shutdown is expected even though Init failed.
    EXPECT_EQ(m_device.Calls("Shutdown"), 1u);
    EXPECT_EQ(Logged(u"Sound failed to init").size(), 1u);
}

// The device is reported to the hardware record: its name, vendor, voices and EAX level.
TEST_F(SndDeviceChoiceTest, StartReportsTheDevice) {
    m_device.m_hardware2d = 30;
    m_device.m_hardware3d = 20;
    m_device.m_eaxLevel = 3;
    Start(SND_DEVICE_FMOD);
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_STREQ(info.soundText1, "Test Device");
    // The EAX level sits below bit 4, the 2-D count starts at bit 4 and the 3-D count at bit 16: 3
    // + 30 * 16 + 20 * 65536 = 1311203.
    EXPECT_EQ(info.soundValues, 3u | ((30u | 20u << 12) << 4));
    EXPECT_TRUE(SndIsEaxAvailable());
    EXPECT_TRUE(SndIsHardware3dAvailable());
    // Changed after the start, which shows that the answer follows the device's present count: 20
    // voices are enough, 15 are not.
    m_device.m_hardware3d = 15;
    EXPECT_FALSE(SndIsHardware3dAvailable());
}

// A device that reports failure is shut down once, and nothing reaches it afterwards.
TEST_F(SndDeviceChoiceTest, FailureIsActedOnOnce) {
    Start(SND_DEVICE_FMOD);
    HSound looping = SndPlay(u"loop", SND_FLAG_LOOPING);
    m_device.m_failed = 1;
    SndUpdate();
    EXPECT_TRUE(SndIsOff());
    EXPECT_EQ(Logged(u"A serious sound error occurred, turning off sound.").size(), 1u);
    EXPECT_FALSE(SndIsPlaying(looping));
    // Reset forgets the calls but leaves m_failed at 1. HasFailed counts itself too, so the empty
    // map below shows that the device is not even polled again.
    m_device.Reset();
    for (int i = 0; i < 3; ++i) Step(100);
    HSound later = SndPlay(u"loop", SND_FLAG_LOOPING);
    SndSetTypeVolume(SND_TYPE_EFFECT, 0.3f);
    SndSetRolloff(2, 0.5f, 50, 100);
    EXPECT_TRUE(m_device.m_calls.empty());
    EXPECT_EQ(Logged(u"A serious sound error").size(), 1u);
    HandleClose(later);
    HandleClose(looping);
}

// Option changes re-start the device while sound is on; the reset re-starts it once for hardware 3-D.
TEST_F(SndDeviceChoiceTest, ResetWithHardware3dRestartsOnce) {
    SndSetHardware3d(1);
    Start(SND_DEVICE_FMOD);
    ASSERT_EQ(SndGetVoiceMode(), SND_VOICE_MODE_HARDWARE_FEW_2D);
    EXPECT_EQ(SndGetVoiceLimit(), 28u);
    m_device.Reset();
    SndResetOptions();
    EXPECT_EQ(m_device.Calls("Init"), 1u);
    EXPECT_EQ(m_device.Calls("Shutdown"), 1u);
    EXPECT_FALSE(SndIsOff());
    EXPECT_EQ(SndGetHardware3d(), 0u);
    EXPECT_EQ(SndGetVoiceMode(), SND_VOICE_MODE_SOFTWARE);
    EXPECT_EQ(SndGetVoiceLimit(), 44u);
    // The re-start applied the distance model of a start.
    EXPECT_EQ(m_device.m_rolloff[3], 1080.0f);
    m_device.Reset();
    // The second call sets the value already in force and must not re-start, hence a single Init.
    SndSetOptimizeStereo(1);
    SndSetOptimizeStereo(1);
    EXPECT_EQ(m_device.Calls("Init"), 1u);
}

} // namespace snddevice_test
