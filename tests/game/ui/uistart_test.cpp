/*
 * Checks how the interface starts on a software Direct3D device: the choice of window or display
 * mode, the warning about video cards, the frame rate cap, and a complete start and stop. Each
 * test describes its adapter with SetAdapter, sets preferences inside InContext and then creates
 * the device from them. The adapter has to be set before the device is created, because the modes
 * and PCI ids are read from it. Alerts are answered by a callback as soon as they show, following
 * s_alertAnswerYes. The device is kept in m_device, and tests that create several close each one
 * before the next adapter or case.
 */
#include "base/rtl/file.h"
#include "engine/event/eventtest.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/sound/sndmain.h"
#include "game/alert/alert.h"
#include "game/alert/alertctl.h"
#include "game/ui/uiapi.h"
#include "game/ui/uilanguage.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/window/pwtest.h"
#include "tests/game/ui/uicoretestutil.h"
#include "tools/uicontent/uicontent.h"

namespace uitest {
namespace uistart_test {
namespace {

// What the alert was answered with: 1 yes, 0 the window closed (no); and how often one showed.
u32 s_alertAnswerYes;
u32 s_alerts;

// Adds test doubles for the window system, Direct3D and the alert window to the common fixture.
// The graphics modules are registered by hand here because the tests create a device without
// running the whole start.
class UiStartTest : public UiTest {
protected:
    void SetUp() override {
        // Without DISPLAY no X server can be reached, and the variable has to go before the window
        // back end is reset and chosen again.
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
        UiTest::SetUp();
        Pd3dTestReset();
        DxRegisterHandlers();
        GrTransformInit();
        GrMaterialRegister();
        GrTextureRegister();
        GrModelRegister();
        s_alerts = 0;
        // The answer must come from inside this callback: UiVideoCardCheck returns the user's
        // choice, so the test gets no turn between the alert showing and the call returning.
        AlertTestSetShownProc(
            [](AlertWindow *window, void *) {
                ++s_alerts;
                PwTestFocus(window->m_window);
                if (s_alertAnswerYes) {
                    // Press and release at one point make a click on the button that means yes.
                    // The coordinates follow the alert's layout and have to move with it.
                    PwTestMouseButton(window->m_window, 0, true, 250, 178);
                    PwTestMouseButton(window->m_window, 0, false, 250, 178);
                } else {
                    PwTestClose(window->m_window);
                }
            },
            nullptr);
    }
    void TearDown() override {
        AlertTestSetShownProc(nullptr, nullptr);
        // A fatal assertion can end a test before its own close, so a device may still be open
        // here. It is closed while the graphics seams and the Direct3D double are still in place.
        if (m_device) HandleClose(m_device);
        m_device = nullptr;
        g_grModelSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
        g_grMaterialSeam.Register(nullptr);
        GrTransformInit();
        Pd3dTestReset();
        UiTest::TearDown();
        PwTestReset();
    }
    // One adapter of the vendor and device with the modes "WxHxBITS@HZ".
    static void SetAdapter(u32 vendor, u32 device, std::vector<Pd3dMode> modes = {}) {
        // Starts from the built-in "soft" profile and changes only the first adapter's ids. An
        // empty mode list keeps the profile's own modes. A failing ASSERT leaves this helper
        // alone, and the calling test carries on.
        Pd3dProfile profile;
        ASSERT_TRUE(Pd3dProfileBuiltIn("soft", &profile));
        profile.adapters[0].vendorId = vendor;
        profile.adapters[0].deviceId = device;
        if (!modes.empty()) profile.adapters[0].modes = modes;
        Pd3dTestSetProfile(profile);
        // The back end lists the adapters once per binding of Direct3D.
        DxTestUnbindDirect3D();
    }
    HGrDevice m_device = nullptr;
};

constexpr D3DFORMAT X8 = D3DFMT_X8R8G8B8;

// The full-screen mode the start chooses from the stored size and refresh and the adapter's modes.
TEST_F(UiStartTest, DisplayModeFromPreferencesAndTheAdaptersModes) {
    // The size and the rate fall back separately. With 1280 x 1024 at 85 the size is kept and the
    // rate becomes 0. With 1400 x 1050 at 60 the size becomes 800 x 600 and the rate 0 as well,
    // even though 800 x 600 is offered at 60.
    struct Case {
        const char *name;
        u32 safe, width, height, refresh;
        u32 wantWidth, wantHeight, wantRefresh;
    } cases[] = {
        {"an offered size and rate", 0, 1280, 1024, 75, 1280, 1024, 75},
        {"a rate the size does not offer: the driver's default", 0, 1280, 1024, 85, 1280, 1024, 0},
        {"a size the adapter does not offer", 0, 1400, 1050, 60, 800, 600, 0},
        {"safe mode whatever the preferences", 1, 1280, 1024, 75, 800, 600, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 1280 x 1024 at 75 is listed twice, so duplicates must not disturb the choice. 800 x 600
        // stands last, which shows that the fallback is that size and not simply the first mode
        // offered.
        SetAdapter(0x10DE, 0x0324, {{1024, 768, 60, X8}, {1280, 1024, 60, X8}, {1280, 1024, 75, X8},
                                    {1280, 1024, 75, X8}, {800, 600, 60, X8}});
        InContext([&] {
            PrefSetFlag(PrefFlag::Windowed, 0);
            PrefSetValue(PrefValue::ScreenSizeX, c.width);
            PrefSetValue(PrefValue::ScreenSizeY, c.height);
            PrefSetValue(PrefValue::Refresh, c.refresh);
            ASSERT_TRUE(UiDeviceCreate(c.safe, &m_device));
            EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_FULLSCREEN);
            EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), c.wantWidth);
            EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT), c.wantHeight);
            EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), c.wantRefresh);
        });
        // The next round's SetAdapter unbinds Direct3D and the next device overwrites m_device, so
        // this one has to be closed first.
        HandleClose(m_device);
        m_device = nullptr;
    }
}

TEST_F(UiStartTest, WindowedPreferenceStartsInAWindow) {
    SetAdapter(0x10DE, 0x0324);
    InContext([&] {
        PrefSetFlag(PrefFlag::Windowed, 1);
        // Both the old and the new way of asking for a borderless window are in play: the old flag
        // goes in as 1, and after the start it is cleared and ScreenBorderless holds 2, which is
        // also the window style the device reports.
        PrefSetFlag(PrefFlag::WindowedFullscreen, 1);
        ASSERT_TRUE(UiDeviceCreate(0, &m_device));
        EXPECT_EQ(GrDeviceGetMode(m_device), GR_MODE_WINDOWED);
        // The borderless full-size window replaces the old flag.
        EXPECT_EQ(PrefGetValue(PrefValue::ScreenBorderless), 2u);
        EXPECT_EQ(PrefGetFlag(PrefFlag::WindowedFullscreen), 0u);
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE), 2u);
    });
}

// The unsupported-card warning by PCI ids and the remembered device, answered no or yes.
TEST_F(UiStartTest, VideoCardWarnings) {
    // goOn is the expected result of the check and storedDevice what LastDevice holds afterwards.
    // A listed card or an unknown vendor's card is stored even when the answer was no, so 0x7125
    // is remembered with goOn 0. The card 0x8D04 of the group that is warned about every time is
    // not stored: LastDevice stays 0 although the answer was yes.
    struct Case {
        const char *name;
        u32 vendor, device, lastDevice, answerYes;
        u32 alerts, goOn, storedDevice;
    } cases[] = {
        {"always warned, even when remembered", 0x10DE, 0x2A, 0x2A, 0, 1, 0, 0x2A},
        {"always warned, answered yes", 0x5333, 0x8D04, 0, 1, 1, 1, 0},
        {"the remembered device", 0x1234, 0x77, 0x77, 0, 0, 1, 0x77},
        {"a known vendor's card outside the list", 0x1002, 0x4E44, 0, 0, 0, 1, 0x4E44},
        {"a known vendor's listed card", 0x8086, 0x7125, 0, 0, 1, 0, 0x7125},
        {"an unknown vendor", 0x1234, 0x77, 0, 0, 1, 0, 0x77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetAdapter(c.vendor, c.device);
        // Counted per case, because the expected number is for a single check.
        s_alerts = 0;
        s_alertAnswerYes = c.answerYes;
        InContext([&] {
            PrefSetFlag(PrefFlag::Windowed, 1);
            PrefSetValue(PrefValue::LastDevice, c.lastDevice);
            ASSERT_TRUE(UiDeviceCreate(0, &m_device));
            EXPECT_EQ(UiVideoCardCheck(m_device), c.goOn != 0);
            EXPECT_EQ(PrefGetValue(PrefValue::LastDevice), c.storedDevice);
        });
        EXPECT_EQ(s_alerts, c.alerts);
        HandleClose(m_device);
        m_device = nullptr;
    }
    // An unknown vendor's card is warned once: the next start remembers it.
    SetAdapter(0x1234, 0x78);
    s_alerts = 0;
    s_alertAnswerYes = 1;
    // LastDevice is deliberately not set in this loop. It still holds 0x77 from the last case, so
    // 0x78 is new to the first start, which warns and stores it; the second start finds it and
    // stays silent, leaving one alert in total.
    for (int start = 0; start < 2; ++start) {
        InContext([&] {
            ASSERT_TRUE(UiDeviceCreate(0, &m_device));
            EXPECT_TRUE(UiVideoCardCheck(m_device));
        });
        HandleClose(m_device);
        m_device = nullptr;
    }
    EXPECT_EQ(s_alerts, 1u);
}

TEST_F(UiStartTest, FrameRateCaps) {
    // Limits 1 and 2 stand for 30 and 60, and a lower request wins: 20 under limit 1 gives 20,
    // while 90 under limit 2 gives 60. The command line is held within 15 to 400, so 10 becomes 15
    // and 500 becomes 400. With vertical sync on, a cap equal to the display's 60 is dropped to 0,
    // but a lower one such as 30 stays.
    struct Case {
        const char *name;
        const wchar *commandLine;
        u32 fpsLimit, vsync, requested;
        bool withDevice;
        u32 cap;
    } cases[] = {
        {"no device, highest", u"", 0, 0, 0, false, 400},
        {"limit 1, highest", u"", 1, 0, 0, false, 30},
        {"limit 1, 20 asked", u"", 1, 0, 20, false, 20},
        {"limit 2, 90 asked", u"", 2, 0, 90, false, 60},
        {"fps 10 on the command line", u"-fps 10", 0, 0, 0, false, 15},
        {"fps 500 on the command line", u"-fps 500", 0, 0, 0, false, 400},
        {"limit 3 at the display's rate with vertical sync: none", u"", 3, 1, 0, true, 0},
        {"limit 3 without vertical sync: the display's rate", u"", 3, 0, 0, true, 60},
        {"a background cap below the display's rate", u"", 0, 1, 30, true, 30},
    };
    SetAdapter(0x10DE, 0x0324);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's command line; otherwise its -fps value could still apply to a
        // case that gives none.
        ParamTestReset();
        ParamTestParse(c.commandLine);
        InContext([&] {
            PrefSetEnum(PrefEnum::FpsLimit, c.fpsLimit);
            // The cases without a device all stand before the ones that set a default device, so
            // they run with none set by this test.
            if (c.withDevice) {
                PrefSetFlag(PrefFlag::Windowed, 1);
                PrefSetFlag(PrefFlag::VerticalSync, c.vsync);
                ASSERT_TRUE(UiDeviceCreate(0, &m_device));
                GrDeviceSetDefault(m_device);
            }
            UiSetFrameRateCap(c.requested);
        });
        EXPECT_EQ(EventTestGetFrameRateLimit(), c.cap);
        if (m_device) HandleClose(m_device);
        m_device = nullptr;
    }
    ParamTestReset();
}

} // namespace
} // namespace uistart_test
} // namespace uitest

namespace uitest {
namespace uistart_test {
namespace {

// At file scope because the fakes that fill it are lambdas without captures, stored as plain
// function pointers.
std::vector<std::string> s_startCalls;

// The whole start on the software device: languages, the seams' settings from the start record, the form
// file from the archive placing the root's children; then the stop.
TEST_F(UiStartTest, StartCreateRootAndStop) {
    SetAdapter(0x10DE, 0x0324);
    InContext([] {
        // The form file has to be in the archive before the root is created, since the positions
        // of the root's children are read from it.
        const std::vector<u8> forms = UiContentFormFile();
        HFile file = FileOpenInArchive(nullptr, UI_CONTENT_FORM_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        FileWrite(file, forms.data(), (u32)forms.size());
        HandleClose(file);
    });
    UiSeamFakes hooks = RecordingHooks();
    s_startCalls.clear();
    // Both entries are replaced before Register, on top of the recording fakes, so s_calls keeps
    // the other calls and s_startCalls gets just these two kinds.
    hooks.model.modelLoadEffects = [](u32 id) {
        s_startCalls.push_back("ModelLoadEffects(" + std::to_string(id) + ")");
    };
    hooks.map.mapSetPref = [](u32 p, u32 v) {
        s_startCalls.push_back("MapSetPref(" + std::to_string(p) + "," + std::to_string(v) + ")");
    };
    hooks.Register();
    // The volumes are global to the sound system and would outlast this test, so they are saved
    // here and written back at the end.
    float volumes[SND_NUM_TYPES];
    for (u32 type = 0; type < SND_NUM_TYPES; ++type) volumes[type] = SndGetTypeVolume(type);
    GameStartRecord record = {};
    record.volMusic = 40;
    record.volUi = 90;
    record.reflections = 2;
    record.noLod = 7;
    // The start makes the frame system itself: the fixture's bare frame core goes first and comes back.
    FrameCoreShutdown();
    InContext([&] {
        PrefSetFlag(PrefFlag::Windowed, 1);
        PrefSetValue(PrefValue::Language, 3);
        PrefSetFlag(PrefFlag::LanguageAudioMatchText, 1);
        ASSERT_EQ(UiStartup(&record), 1u);
        EXPECT_TRUE(FrameSystemIsStarted());
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 3);
        // The audio language was not set itself; it becomes 3 because LanguageAudioMatchText makes
        // it follow the text language.
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 3);
        EXPECT_EQ(UiGetStartRecord()->volMusic, 40u);
        UiCreateRoot();
        const u32 root = FrameGetChildByName(FrameGetRootId(), u"Root");
        ASSERT_TRUE(root);
        // Positions are computed by this call, so the exit button's rectangle is read only after
        // it.
        FrameUpdatePositions();
        // The form SCREEN places the exit button in the top right corner, 28 x 20.
        const FrameRect exit = FrameGetFrameRect(FrameGetChildByName(root, u"BtnExit"));
        EXPECT_EQ(exit.x1 - exit.x0, 28);
        EXPECT_EQ(exit.y1 - exit.y0, 20);
        UiShutdown();
        EXPECT_FALSE(FrameSystemIsStarted());
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), LANGUAGE_NONE);
    });
    FrameCoreStartup(800, 600, 1);
    // The sound system took the record's volumes (linear, through millibels and back).
    EXPECT_NEAR(SndGetTypeVolume(SND_TYPE_MUSIC), 0.40f, 0.001f);
    EXPECT_NEAR(SndGetTypeVolume(SND_TYPE_UI), 0.90f, 0.001f);
    // The sound options back as they were (the record's zeros silenced the master volume).
    SndResetOptions();
    SndSetMasterVolume(1.0f);
    for (u32 type = 0; type < SND_NUM_TYPES; ++type) SndSetTypeVolume(type, volumes[type]);
    // The reflections value 2 arrives unchanged as preference 1. Preference 3 receives 1, although
    // no field of the record holds a 1, so the start does not hand every value on as it stands.
    // Their place in the list is left open; only the loading of the effects is required to come
    // last.
    EXPECT_NE(std::find(s_startCalls.begin(), s_startCalls.end(), "MapSetPref(1,2)"), s_startCalls.end());
    EXPECT_NE(std::find(s_startCalls.begin(), s_startCalls.end(), "MapSetPref(3,1)"), s_startCalls.end());
    EXPECT_EQ(s_startCalls.back(), "ModelLoadEffects(206255)");
    EXPECT_EQ(s_calls.front(), "GmContextCreate");
}

} // namespace
} // namespace uistart_test
} // namespace uitest
