#include "base/os/exe/exetime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/sound/mixdev/mixdev.h"
#include "engine/sound/sndhooks.h"
#include "engine/sound/sndmain.h"
#include "game/pref/prapi.h"
#include "game/seam/sndseam.h"
#include "game/ui/options/dlgoptpages.h"
#include "game/ui/options/dlgoptsound.h"
#include "tests/game/ui/options/optionstestutil.h"
#include "tests/game/ui/uiseamtestutil.h"

#include <cstdlib>

namespace optionstest {
namespace dlgoptsound_test {
namespace {

class DlgOptSoundTest : public OptionsTest {
protected:
    u32 Checked(u32 code) const { return CtlBtnIsChecked(Child(code)); }
    std::string Text(u32 code) const {
        Decode();
        TArray<wchar> decoded;
        CtlTextGetDecodedText(Child(code), &decoded);
        return decoded.Count() ? Utf8(decoded.Ptr()) : "<pending>";
    }
};

// The hardware 3-D and EAX boxes by what the device offers (more than 15 hardware 3-D voices, an EAX level)
// and what is switched on.
TEST_F(DlgOptSoundTest, DeviceSwitches) {
    struct Case {
        u32 voices, eaxLevel, hardware3d, eax;
        bool box20Enabled, box20Checked, box21Enabled, box21Checked;
    };
    const Case cases[] = {
        {15, 1, 1, 1, false, false, false, false}, // too few hardware voices
        {16, 1, 0, 1, true, false, false, false},  // EAX without hardware 3-D
        {16, 0, 1, 0, true, true, false, false},   // hardware 3-D, no EAX on the device
        {32, 1, 1, 0, true, true, true, false},    {32, 2, 1, 1, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.voices << c.eaxLevel << c.hardware3d << c.eax);
        StartSound(SND_DEVICE_FMOD, c.voices, c.eaxLevel);
        SndSetHardware3d(c.hardware3d);
        SndSetEaxEnabled(c.eax);
        MakePage(DlgOptSoundProc);
        EXPECT_EQ(Enabled(DLG_SOUND_CHILD_HARDWARE_3D), c.box20Enabled);
        EXPECT_EQ(Checked(DLG_SOUND_CHILD_HARDWARE_3D) != 0, c.box20Checked);
        EXPECT_EQ(Enabled(DLG_SOUND_CHILD_EAX), c.box21Enabled);
        EXPECT_EQ(Checked(DLG_SOUND_CHILD_EAX) != 0, c.box21Checked);
        EXPECT_TRUE(Enabled(DLG_SOUND_CHILD_STEREO));
        FrameDestroy(m_page);
    }
}

TEST_F(DlgOptSoundTest, SlidersShowTheSoundSystem) {
    PrefSetValue(PrefValue::VolMaster, 40);
    SndSetTypeVolume(SND_TYPE_BACKGROUND, 0.109f);
    SndSetTypeVolume(SND_TYPE_MUSIC, 0.5f);
    SndSetDetailLevel(4);
    SndSetGlobalFocus(1);
    MakePage(DlgOptSoundProc);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_MASTER), 40u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_BACKGROUND), 10u); // truncated
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_MUSIC), 50u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_DETAIL), 4u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_GLOBAL_FOCUS), 0u); // shows the negation
}

// The output line names the device the sound system runs on (SndGetDeviceCode): the kit's, DirectSound's, the
// mute device, or none (sound off).
TEST_F(DlgOptSoundTest, OutputNames) {
    const std::pair<u32, const char *> cases[] = {{SND_DEVICE_FMOD, "Output: Speakers"},
                                                  {SND_DEVICE_DSOUND, "Output: Headphones"},
                                                  {SND_DEVICE_MUTE, "Output: Surround"},
                                                  {SND_DEVICE_NONE, "Output: Silent"}};
    for (const auto &[code, expected] : cases) {
        StartSound(code);
        ASSERT_EQ(SndGetDeviceCode(), code);
        MakePage(DlgOptSoundProc);
        EXPECT_EQ(Text(DLG_SOUND_CHILD_OUTPUT), expected) << code;
        FrameDestroy(m_page);
    }
}

TEST_F(DlgOptSoundTest, MusicLibraryIcon) {
    const struct {
        u32 status;
        i32 image; // -1: no picture
    } cases[] = {{0, -1}, {1, 1}, {2, 3}, {3, 0}, {4, -1}};
    for (const auto &c : cases) {
        s_libraryState = c.status;
        MakePage(DlgOptSoundProc);
        const u32 icon = Child(DLG_SOUND_CHILD_LIBRARY);
        ASSERT_EQ(FrameGetChildByName(m_page, u"DirectSongStatus"), icon);
        const u32 picture = FrameGetChild(icon, 0);
        EXPECT_EQ(picture != 0, c.image >= 0) << c.status;
        if (picture) {
            HFrameImageList list = nullptr;
            u32 index = 99;
            CtlImageListGetImage(picture, &list, &index);
            EXPECT_EQ(index, (u32)c.image);
            EXPECT_NE(list, nullptr);
            if (list) HandleClose(list);
            EXPECT_EQ(FrameMeasureUnbounded(icon).x, 64);
        } else {
            EXPECT_EQ(FrameMeasureUnbounded(icon).x, 0);
        }
        FrameDestroy(m_page);
    }
}

// What the page's controls set reaches the sound system (read back through its own getters) and the
// preferences.
TEST_F(DlgOptSoundTest, ChangesGoToTheSoundSystemAndThePreferences) {
    SndSetGlobalFocus(1);
    MakePage(DlgOptSoundProc);
    Notify(Child(DLG_SOUND_CHILD_MASTER), 7, 30);
    Notify(Child(DLG_SOUND_CHILD_DIALOG), 7, 60);
    Notify(Child(DLG_SOUND_CHILD_DIALOG), 8, 61); // released: nothing more
    Notify(Child(DLG_SOUND_CHILD_EFFECT), 7, 0);
    Notify(Child(DLG_SOUND_CHILD_DETAIL), 7, 1);
    Notify(Child(DLG_SOUND_CHILD_GLOBAL_FOCUS), 7);
    Notify(Child(DLG_SOUND_CHILD_STEREO), 7);
    EXPECT_NEAR(SndGetTypeVolume(SND_TYPE_DIALOG), 0.60f, 0.001f);
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_EFFECT) <= SND_MB_SILENCE, true);
    EXPECT_NEAR(SndGetTypeVolume(SND_TYPE_MUSIC), 0.80f, 0.001f); // untouched
    EXPECT_EQ(SndGetDetailLevel(), 1u);
    EXPECT_EQ(SndGetGlobalFocus(), 0u);
    EXPECT_EQ(SndGetOptimizeStereo(), 1u);
    // Stereo optimisation is a device option: the running device started again with it.
    EXPECT_EQ(s_kitDevice.Calls("Init"), 2u);
    // The master volume scales every type once the faders have run.
    ExeTimeTestClockSet(0x10000000);
    for (u32 step = 0; step < 20; ++step) {
        ExeTimeTestClockAdvance(100);
        SndUpdate();
    }
    ExeTimeTestClockClear();
    EXPECT_EQ(SndGetTypeVolumeMb(SND_TYPE_MUSIC), SndLinearToMb(0.8f) + SndLinearToMb(0.3f));
    EXPECT_EQ(PrefGetValue(PrefValue::VolMaster), 30u);
    EXPECT_EQ(PrefGetValue(PrefValue::VolDialog), 60u);
    EXPECT_EQ(PrefGetValue(PrefValue::SoundQuality), 1u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundGlobalFocus), 0u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundOptimizeStereo), 1u);
}

// Unchecking hardware 3-D disables and clears the EAX box but leaves the sound system's EAX setting.
TEST_F(DlgOptSoundTest, UncheckingHardware3d) {
    SndSetHardware3d(1);
    SndSetEaxEnabled(1);
    PrefSetFlag(PrefFlag::SoundEax, 1);
    MakePage(DlgOptSoundProc);
    ASSERT_EQ(Checked(DLG_SOUND_CHILD_EAX), 1u);
    CtlBtnSetChecked(Child(DLG_SOUND_CHILD_HARDWARE_3D), 0);
    Notify(Child(DLG_SOUND_CHILD_HARDWARE_3D), 8);
    EXPECT_FALSE(Enabled(DLG_SOUND_CHILD_EAX));
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_EAX), 0u);
    EXPECT_EQ(SndGetHardware3d(), 0u);
    // The page leaves the EAX preference; the sound system itself drops EAX with hardware 3-D.
    EXPECT_EQ(SndGetEaxEnabled(), 0u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundEax), 1u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundHardware3d), 0u);
    // Checking it again offers the EAX box where the device has EAX.
    Notify(Child(DLG_SOUND_CHILD_HARDWARE_3D), 7);
    EXPECT_TRUE(Enabled(DLG_SOUND_CHILD_EAX));
    EXPECT_EQ(SndGetHardware3d(), 1u);
}

// Restore defaults: the sound system's defaults into the preferences, the master volume at 100 whatever the
// sound system's own.
TEST_F(DlgOptSoundTest, RestoreDefaults) {
    PrefSetValue(PrefValue::VolMaster, 20);
    for (u32 type = 0; type < SND_NUM_TYPES; ++type) SndSetTypeVolume(type, 0.1f * (type + 1));
    SndSetDetailLevel(4);
    SndSetOptimizeStereo(1);
    SndSetHardware3d(1);
    SndSetEaxEnabled(1);
    SndSetGlobalFocus(1);
    PrefSetFlag(PrefFlag::SoundEax, 1);
    MakePage(DlgOptSoundProc);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_BACKGROUND), 10u);
    Notify(Child(DLG_SOUND_CHILD_RESET), 6);
    // The sound system's defaults: every type at 80 %, detail 2, every switch off.
    for (u32 type = 0; type < SND_NUM_TYPES; ++type)
        EXPECT_NEAR(SndGetTypeVolume(type), 0.8f, 0.001f) << type;
    EXPECT_EQ(SndGetDetailLevel(), 2u);
    EXPECT_EQ(SndGetHardware3d() | SndGetEaxEnabled() | SndGetOptimizeStereo() | SndGetGlobalFocus(), 0u);
    // The preferences take them, the master volume at 100 whatever the sound system's.
    EXPECT_EQ(PrefGetValue(PrefValue::VolMaster), 100u);
    for (u32 pref : {PrefValue::VolBackground, PrefValue::VolEffect, PrefValue::VolUi, PrefValue::VolMusic,
                     PrefValue::VolDialog})
        EXPECT_EQ(PrefGetValue(pref), 80u);
    EXPECT_EQ(PrefGetValue(PrefValue::SoundQuality), 2u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundOptimizeStereo), 0u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundHardware3d), 0u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundEax), 0u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundGlobalFocus), 0u);
    // The controls follow.
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_MASTER), 100u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_BACKGROUND), 80u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_DETAIL), 2u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_STEREO), 0u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_GLOBAL_FOCUS), 1u); // shows the negation
}

// On the platform's own devices (the mixer writing a WAV file) the output line names the kit's or
// DirectSound's device, and both switches are unavailable: the mixer has no hardware voices and no EAX.
TEST_F(DlgOptSoundTest, MixerDevices) {
    const std::pair<u32, const char *> cases[] = {{SND_DEVICE_FMOD, "Output: Speakers"},
                                                  {SND_DEVICE_DSOUND, "Output: Headphones"}};
    setenv(MIX_OUTPUT_ENV, ("wav:" + m_dir.File("out.wav")).c_str(), 1);
    for (const auto &[code, expected] : cases) {
        SndShutdown();
        MixDevRegister();
        SndSetDevicePreference(code);
        SndSetHardware3d(1);
        SndInitialize(1);
        ASSERT_EQ(SndGetDeviceCode(), code);
        MakePage(DlgOptSoundProc);
        EXPECT_EQ(Text(DLG_SOUND_CHILD_OUTPUT), expected) << code;
        EXPECT_FALSE(Enabled(DLG_SOUND_CHILD_HARDWARE_3D)) << code;
        EXPECT_FALSE(Enabled(DLG_SOUND_CHILD_EAX)) << code;
        FrameDestroy(m_page);
    }
    unsetenv(MIX_OUTPUT_ENV);
}

// With the sound off (no output device) the page shows the none device, which offers neither hardware
// voices nor EAX, and the volumes the sound system keeps; without the music library's bridge, no icon.
TEST_F(DlgOptSoundTest, SoundOff) {
    StopSound();
    g_gameSoundSeam.Register(nullptr);
    SndSetHardware3d(1);
    SndInitialize(1);
    ASSERT_TRUE(SndIsOff());
    MakePage(DlgOptSoundProc);
    EXPECT_FALSE(Enabled(DLG_SOUND_CHILD_HARDWARE_3D));
    EXPECT_FALSE(Enabled(DLG_SOUND_CHILD_EAX));
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_HARDWARE_3D), 0u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_MUSIC), 80u);
    EXPECT_EQ(Text(DLG_SOUND_CHILD_OUTPUT), "Output: Silent");
    EXPECT_FALSE(FrameGetChild(Child(DLG_SOUND_CHILD_LIBRARY), 0));
}

} // namespace
} // namespace dlgoptsound_test
} // namespace optionstest
