#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "game/pref/prapi.h"
#include "game/ui/options/dlgoptpages.h"
#include "game/ui/options/dlgoptsound.h"
#include "tests/game/ui/options/optionstestutil.h"
#include "tests/game/ui/uiseamtestutil.h"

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

// The hardware 3-D and EAX boxes by what the device offers and what is switched on.
TEST_F(DlgOptSoundTest, DeviceSwitches) {
    struct Case {
        u32 voices, eaxSupport, hardware3d, eax;
        bool box20Enabled, box20Checked, box21Enabled, box21Checked;
    };
    const Case cases[] = {
        {0, 1, 1, 1, false, false, false, false}, // no hardware voices
        {1, 1, 0, 1, true, false, false, false},  // EAX without hardware 3-D
        {1, 0, 1, 0, true, true, false, false},   // hardware 3-D, no EAX on the device
        {1, 1, 1, 0, true, true, true, false},    {1, 1, 1, 1, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.voices << c.eaxSupport << c.hardware3d << c.eax);
        s_sound.supportsHardware3d = c.voices;
        s_sound.supportsEax = c.eaxSupport;
        s_sound.hardware3d = c.hardware3d;
        s_sound.eax = c.eax;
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
    s_sound.volumes[0] = 0.109f;
    s_sound.volumes[3] = 0.5f;
    s_sound.detail = 4;
    s_sound.globalFocus = 1;
    MakePage(DlgOptSoundProc);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_MASTER), 40u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_BACKGROUND), 10u); // truncated
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_MUSIC), 50u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_DETAIL), 4u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_GLOBAL_FOCUS), 0u); // shows the negation
}

TEST_F(DlgOptSoundTest, OutputNames) {
    const std::pair<u32, const char *> cases[] = {{1, "Output: Speakers"}, {2, "Output: Headphones"},
                                                  {3, "Output: Surround"}, {4, "Output: Silent"},
                                                  {0, "Output: Other"},    {5, "Output: Other"}};
    for (const auto &[kind, expected] : cases) {
        s_sound.outputKind = kind;
        MakePage(DlgOptSoundProc);
        EXPECT_EQ(Text(DLG_SOUND_CHILD_OUTPUT), expected) << kind;
        FrameDestroy(m_page);
    }
}

TEST_F(DlgOptSoundTest, MusicLibraryIcon) {
    const struct {
        u32 status;
        i32 image; // -1: no picture
    } cases[] = {{0, -1}, {1, 1}, {2, 3}, {3, 0}, {4, -1}};
    for (const auto &c : cases) {
        s_sound.libraryStatus = c.status;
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

TEST_F(DlgOptSoundTest, ChangesGoToTheSoundSystemAndThePreferences) {
    MakePage(DlgOptSoundProc);
    Notify(Child(DLG_SOUND_CHILD_MASTER), 7, 30);
    Notify(Child(DLG_SOUND_CHILD_DIALOG), 7, 60);
    Notify(Child(DLG_SOUND_CHILD_DIALOG), 8, 61); // released: nothing more
    Notify(Child(DLG_SOUND_CHILD_DETAIL), 7, 1);
    Notify(Child(DLG_SOUND_CHILD_GLOBAL_FOCUS), 7);
    Notify(Child(DLG_SOUND_CHILD_STEREO), 7);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"SndSetMasterVolume(0.3)", "SndSetTypeVolume(4, 0.6)",
                                                 "SndSetDetailLevel(1)", "SndSetGlobalFocus(0)",
                                                 "SndSetStereoOptimized(1)"}));
    EXPECT_EQ(PrefGetValue(PrefValue::VolMaster), 30u);
    EXPECT_EQ(PrefGetValue(PrefValue::VolDialog), 60u);
    EXPECT_EQ(PrefGetValue(PrefValue::SoundQuality), 1u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundGlobalFocus), 0u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundOptimizeStereo), 1u);
}

// Unchecking hardware 3-D disables and clears the EAX box but leaves the sound system's EAX setting.
TEST_F(DlgOptSoundTest, UncheckingHardware3d) {
    s_sound.hardware3d = 1;
    s_sound.eax = 1;
    PrefSetFlag(PrefFlag::SoundEax, 1);
    MakePage(DlgOptSoundProc);
    ASSERT_EQ(Checked(DLG_SOUND_CHILD_EAX), 1u);
    CtlBtnSetChecked(Child(DLG_SOUND_CHILD_HARDWARE_3D), 0);
    Notify(Child(DLG_SOUND_CHILD_HARDWARE_3D), 8);
    EXPECT_FALSE(Enabled(DLG_SOUND_CHILD_EAX));
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_EAX), 0u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"SndSetHardware3dEnabled(0)"}));
    EXPECT_EQ(s_sound.eax, 1u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundEax), 1u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundHardware3d), 0u);
    // Checking it again offers the EAX box where the device has EAX.
    s_calls.clear();
    Notify(Child(DLG_SOUND_CHILD_HARDWARE_3D), 7);
    EXPECT_TRUE(Enabled(DLG_SOUND_CHILD_EAX));
    EXPECT_EQ(s_calls, (std::vector<std::string>{"SndSetHardware3dEnabled(1)"}));
}

// Restore defaults: the sound system's defaults into the preferences, the master volume at 100 whatever the
// sound system's own.
TEST_F(DlgOptSoundTest, RestoreDefaults) {
    PrefSetValue(PrefValue::VolMaster, 20);
    MakePage(DlgOptSoundProc);
    Notify(Child(DLG_SOUND_CHILD_RESET), 6);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"SndResetOptions"}));
    EXPECT_EQ(PrefGetValue(PrefValue::VolMaster), 100u);
    EXPECT_EQ(PrefGetValue(PrefValue::VolBackground), 50u);
    EXPECT_EQ(PrefGetValue(PrefValue::VolEffect), 25u);
    EXPECT_EQ(PrefGetValue(PrefValue::VolUi), 33u);
    EXPECT_EQ(PrefGetValue(PrefValue::VolMusic), 100u);
    EXPECT_EQ(PrefGetValue(PrefValue::VolDialog), 99u);
    EXPECT_EQ(PrefGetValue(PrefValue::SoundQuality), 3u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundOptimizeStereo), 1u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundHardware3d), 0u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundEax), 1u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::SoundGlobalFocus), 1u);
    // The controls follow.
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_MASTER), 100u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_BACKGROUND), 50u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_DETAIL), 3u);
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_STEREO), 1u);
}

// Without a sound system the page shows a silent device.
TEST_F(DlgOptSoundTest, NoSoundSystem) {
    UiSeamFakes::Reset();
    MakePage(DlgOptSoundProc);
    EXPECT_FALSE(Enabled(DLG_SOUND_CHILD_HARDWARE_3D));
    EXPECT_FALSE(Enabled(DLG_SOUND_CHILD_EAX));
    EXPECT_EQ(Checked(DLG_SOUND_CHILD_MUSIC), 0u);
    EXPECT_FALSE(FrameGetChild(Child(DLG_SOUND_CHILD_LIBRARY), 0));
}

} // namespace
} // namespace dlgoptsound_test
} // namespace optionstest
