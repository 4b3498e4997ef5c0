// The graphics page: its lists from the adapter's modes, applying and confirming display modes with the
// countdown on frame time, reverting, the device refusing a mode, the quality slider, and its picture.
#include "engine/controls/ctltext.h"
#include "engine/event/eventtest.h"
#include "game/alert/alert.h"
#include "game/alert/alertctl.h"
#include "platform/d3d9/pd3dtest.h"
#include "platform/window/pwtest.h"
#include "tests/game/ui/options/dlgoptgrtestutil.h"

namespace dlgoptgrtest {
namespace dlgoptgr_test {
namespace {

using Texts16 = std::vector<std::u16string>;

TEST_F(DlgOptGrTest, ListsFromTheAdaptersModes) {
    const u32 page = MakePage();
    const u32 resolution = Child(page, DLG_OPT_GR_RESOLUTION);
    // Three windowed styles, then one entry per true-colour size from 800 x 600 up, by width and height.
    EXPECT_EQ(Texts(resolution), (Texts16{u"Window", u"Window without border", u"Full-size window",
                                          u"Full screen 800 x 600", u"Full screen 1024 x 768",
                                          u"Full screen 1280 x 1024"}));
    // The window the device is in.
    EXPECT_EQ(Selected(resolution), 0u);
    const u32 refresh = Child(page, DLG_OPT_GR_REFRESH);
    EXPECT_EQ(Texts(refresh), (Texts16{u"Default"}));
    EXPECT_FALSE(FrameIsEnabled(refresh));
    // Multisampling: none, and the levels the adapter's capability bits offer.
    const u32 multiSample = Child(page, DLG_OPT_GR_MULTISAMPLE);
    const std::vector<u32> levels = Values(multiSample);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels[0], 0u);
    const u32 caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    for (u32 level = 1; level <= 4; ++level) {
        const bool offered = caps & (0x200u << level);
        EXPECT_EQ(ItemOf(multiSample, level) >= 0, offered) << level;
    }
    EXPECT_EQ(Texts(Child(page, DLG_OPT_GR_SCALE)), (Texts16{u"Small", u"Normal", u"Large", u"Larger"}));
    EXPECT_EQ(Values(Child(page, DLG_OPT_GR_SCALE)), (std::vector<u32>{(u32)-1, 0, 1, 2}));
    EXPECT_TRUE(FrameHasClass(Child(page, DLG_OPT_GR_ADVANCED), DlgOptGrAdvancedProc));
}

// A size's rates: the default first, then its modes' rates ascending, each once; 16-bit rates are not.
TEST_F(DlgOptGrTest, RatesOfAFullScreenSize) {
    struct Case {
        std::u16string size;
        Texts16 rates;
    } cases[] = {
        {u"1280 x 1024", {u"Default", u"60 Hz", u"75 Hz", u"85 Hz"}},
        {u"1024 x 768", {u"Default", u"60 Hz"}},
    };
    const u32 page = MakePage();
    for (const Case &c : cases) {
        Pick(Child(page, DLG_OPT_GR_RESOLUTION), EntryOf(page, c.size));
        EXPECT_EQ(Texts(Child(page, DLG_OPT_GR_REFRESH)), c.rates);
        EXPECT_TRUE(FrameIsEnabled(Child(page, DLG_OPT_GR_REFRESH)));
        ASSERT_NE(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
        Press(Child(page, DLG_OPT_GR_COUNTDOWN), DLG_MSG_CHILD_BTN_6);
        EXPECT_EQ(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    }
}

TEST_F(DlgOptGrTest, AWindowedEntryAppliesAtOnce) {
    const u32 page = MakePage();
    Pick(Child(page, DLG_OPT_GR_RESOLUTION), 2);
    EXPECT_EQ(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_STYLE), 2u);
    EXPECT_EQ(PrefGetValue(PrefValue::ScreenBorderless), 2u);
}

// Full screen waits for the user: kept, it stays; left to run out, the previous entry and rate return.
TEST_F(DlgOptGrTest, FullScreenIsConfirmedOrRevertedWhenTheCountdownRunsOut) {
    const u32 page = MakePage();
    const u32 resolution = Child(page, DLG_OPT_GR_RESOLUTION);
    Pick(resolution, EntryOf(page, u"1280 x 1024"));
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_FULLSCREEN);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 1280u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT), 1024u);
    const u32 countdown = Child(page, DLG_OPT_GR_COUNTDOWN);
    ASSERT_NE(countdown, 0u);
    FrameTimerAdvanceAll(0);
    EXPECT_EQ(Body(countdown), u"Keep this display mode?\n\nGoing back in 15 seconds.");
    Seconds(14);
    EXPECT_EQ(Body(countdown), u"Keep this display mode?\n\nGoing back in 1 seconds.");
    Seconds(1);
    EXPECT_FALSE(FrameIsValid(countdown));
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_WINDOWED);
    EXPECT_EQ(Selected(resolution), 0u);
    EXPECT_EQ(Texts(Child(page, DLG_OPT_GR_REFRESH)), (Texts16{u"Default"}));
    EXPECT_EQ(PrefGetFlag(PrefFlag::Windowed), 1u);

    // Kept, the full-screen entry is what a later revert returns to: a new rate, then the revert button.
    Pick(resolution, EntryOf(page, u"1280 x 1024"));
    Press(Child(page, DLG_OPT_GR_COUNTDOWN), DLG_MSG_CHILD_BTN_6);
    const u32 refresh = Child(page, DLG_OPT_GR_REFRESH);
    Pick(refresh, (u32)ItemOf(refresh, 85));
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), 85u);
    EXPECT_EQ(PrefGetValue(PrefValue::Refresh), 85u);
    ASSERT_NE(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    Press(Child(page, DLG_OPT_GR_COUNTDOWN), DLG_MSG_CHILD_BTN_4);
    EXPECT_EQ(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_FULLSCREEN);
    EXPECT_EQ(Selected(resolution), (u32)EntryOf(page, u"1280 x 1024"));
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE), 0u);
    EXPECT_EQ(Selected(refresh), 0u);
}

// The multisample level is part of what a revert restores: the committed level, not the tentative one.
TEST_F(DlgOptGrTest, ARevertRestoresTheCommittedMultisampleLevel) {
    const u32 page = MakePage();
    const u32 multiSample = Child(page, DLG_OPT_GR_MULTISAMPLE);
    ASSERT_GE(CtlDropListGetCount(multiSample), 2u) << "the adapter offers no multisampling";
    const u32 level = CtlDropListGetItemValue(multiSample, 1);
    Pick(multiSample, 1);
    EXPECT_EQ(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE), level);
    EXPECT_EQ(PrefGetEnum(PrefEnum::MultiSample), level);
    // A full-screen change, then multisampling off while the countdown runs; the countdown runs out.
    Pick(Child(page, DLG_OPT_GR_RESOLUTION), EntryOf(page, u"800 x 600"));
    Pick(multiSample, 0);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MULTISAMPLE), 0u);
    ASSERT_NE(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    Seconds(17);
    EXPECT_EQ(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_WINDOWED);
    EXPECT_EQ(Selected(multiSample), 1u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE), level);
    EXPECT_EQ(PrefGetEnum(PrefEnum::MultiSample), level);
}

// Closing the page while a countdown runs leaves the tentative mode in force, without a revert.
TEST_F(DlgOptGrTest, ClosingThePageDuringTheCountdownKeepsTheMode) {
    const u32 page = MakePage();
    Pick(Child(page, DLG_OPT_GR_RESOLUTION), EntryOf(page, u"1024 x 768"));
    ASSERT_NE(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    FrameDestroy(page);
    Seconds(20);
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_FULLSCREEN);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 1024u);
}

u32 s_alerts;

// A mode the device refuses is reverted and reported; when not even the previous settings take, the
// alert says so and the program quits.
TEST_F(DlgOptGrTest, ARefusedModeIsRevertedAndReported) {
    s_alerts = 0;
    AlertTestSetShownProc(
        [](AlertWindow *window, void *) {
            ++s_alerts;
            PwTestClose(window->m_window);
        },
        nullptr);
    const u32 page = MakePage();
    Pick(Child(page, DLG_OPT_GR_RESOLUTION), 1);
    // The device cannot be reset to the new mode, for both depth formats, at the switch and when validated.
    Pd3dTestInjectResult("IDirect3DDevice9::Reset", 1, 4, D3DERR_INVALIDCALL);
    Pick(Child(page, DLG_OPT_GR_RESOLUTION), EntryOf(page, u"1280 x 1024"));
    EXPECT_EQ(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    const u32 box = Child(page, DLG_OPT_GR_REFUSED);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(Body(box), u"The display cannot use these settings. The previous ones were restored.");
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_WINDOWED);
    EXPECT_EQ(Selected(Child(page, DLG_OPT_GR_RESOLUTION)), 1u);
    EXPECT_EQ(s_alerts, 0u);
    Press(box, DLG_MSG_CHILD_BTN_5);
    EXPECT_EQ(Child(page, DLG_OPT_GR_REFUSED), 0u);

    Pd3dTestInjectResult("IDirect3DDevice9::Reset", 1, 0, D3DERR_INVALIDCALL);
    Pick(Child(page, DLG_OPT_GR_RESOLUTION), EntryOf(page, u"1280 x 1024"));
    EXPECT_EQ(s_alerts, 1u);
    EXPECT_TRUE(EventTestQuitAllRequested());
    AlertTestSetShownProc(nullptr, nullptr);
}

// The quality slider sets the six detail settings of its step, stores them, and the advanced panel
// follows; the slider reads back from the stored settings.
TEST_F(DlgOptGrTest, QualityPresets) {
    struct Case {
        u32 quality;
        u32 terrain, reflections, shader, filter, shadows, lod, post, playerResolution;
    } cases[] = {
        {0, 1, 0, 1, 0, 1, 1, 0, 0},
        {1, 2, 1, 2, 0, 2, 0, 0, 0},
        {2, 3, 2, 3, 0, 3, 0, 1, 0},
        {3, 3, 3, 3, 1, 4, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quality);
        const u32 page = MakePage();
        s_calls.clear();
        FrameNotifyParent(Child(page, DLG_OPT_GR_QUALITY), 7, c.quality, 0);
        EXPECT_EQ(s_mapPrefs[2], c.terrain);
        EXPECT_EQ(s_mapPrefs[1], c.reflections);
        EXPECT_EQ(s_avPrefs[0], c.shadows);
        for (u32 mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED}) {
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_SHADER_QUALITY), c.shader);
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_FILTER), c.filter);
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_QUALITY), c.lod);
        }
        EXPECT_EQ(PrefGetEnum(PrefEnum::TerrainQuality), c.terrain);
        EXPECT_EQ(PrefGetEnum(PrefEnum::Reflections), c.reflections);
        EXPECT_EQ(PrefGetEnum(PrefEnum::ShaderQuality), c.shader);
        EXPECT_EQ(PrefGetEnum(PrefEnum::ShadowQuality), c.shadows);
        EXPECT_EQ(PrefGetValue(PrefValue::TexFilterMode), c.filter);
        EXPECT_EQ(PrefGetValue(PrefValue::TextureLod), c.lod);
        EXPECT_EQ(PostProcIsInitialized(), c.post != 0);
        EXPECT_EQ(PrefGetFlag(PrefFlag::PostProcess), c.post);
        EXPECT_EQ(PrefGetFlag(PrefFlag::PlayerResolution), c.playerResolution);
        EXPECT_EQ(s_calls, (std::vector<std::string>{"MapApplyTerrainPrefs"}));
        // The advanced panel read the new settings.
        const u32 advanced = Child(page, DLG_OPT_GR_ADVANCED);
        const u32 shadows = Child(advanced, DLG_OPT_GR_ADV_SHADOWS);
        EXPECT_EQ(CtlDropListGetItemValue(shadows, Selected(shadows)), c.shadows);
        FrameDestroy(m_host);
        // A new page's slider shows the step.
        EXPECT_EQ(CtlBtnIsChecked(Child(MakePage(), DLG_OPT_GR_QUALITY)), c.quality);
        FrameDestroy(m_host);
    }
    // Step 3 needs both the reflections at 3 and the shadows at 4; post-processing alone is step 2.
    PrefSetEnum(PrefEnum::ShadowQuality, 3);
    EXPECT_EQ(CtlBtnIsChecked(Child(MakePage(), DLG_OPT_GR_QUALITY)), 2u);
    FrameDestroy(m_host);
    // Terrain levels no step sets (an edited profile) read as the nearest step.
    PostProcReset();
    for (const auto &[terrain, quality] : std::vector<std::pair<u32, u32>>{{0, 0}, {4, 2}}) {
        PrefSetEnum(PrefEnum::TerrainQuality, terrain);
        EXPECT_EQ(CtlBtnIsChecked(Child(MakePage(), DLG_OPT_GR_QUALITY)), quality) << terrain;
        FrameDestroy(m_host);
    }
}

TEST_F(DlgOptGrTest, ScaleListFollowsTheScreen) {
    const u32 page = MakePage();
    const u32 scale = Child(page, DLG_OPT_GR_SCALE);
    EXPECT_TRUE(FrameIsEnabled(scale));
    EXPECT_EQ(CtlDropListGetItemValue(scale, Selected(scale)), 0u);
    Pick(scale, 2);
    EXPECT_EQ(FrameRefreshTextScale(), 1);
    EXPECT_EQ(PrefGetEnum(PrefEnum::UiScale), 1u);
    // At 800 x 600 the interface keeps its size.
    Pick(Child(page, DLG_OPT_GR_RESOLUTION), EntryOf(page, u"800 x 600"));
    FrameMsgBroadcast(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(scale));
    EXPECT_EQ(Selected(scale), 0u);
    FrameSetTextScale(0);
}

// The page at 1024 x 768 read back from the device: every list in the drop list's art (the refresh list
// disabled in a window), the slider and the advanced panel's lists.
TEST_F(DlgOptGrTest, Picture) {
    const u32 page = MakePage();
    Decode();
    FrameUpdatePositions();
    Decode();
    const std::vector<u32> px = RenderPage();
    Keep(px, "options-graphics", SCREEN_W, SCREEN_H);
    struct Probe {
        u32 frame, art;
    } probes[] = {
        {Child(page, DLG_OPT_GR_RESOLUTION), 134713},
        {Child(page, DLG_OPT_GR_REFRESH), 300838},
        {Child(page, DLG_OPT_GR_MULTISAMPLE), 134713},
        {Child(page, DLG_OPT_GR_SCALE), 134713},
        {Child(Child(page, DLG_OPT_GR_ADVANCED), DLG_OPT_GR_ADV_TERRAIN), 134713},
        {Child(Child(page, DLG_OPT_GR_ADVANCED), DLG_OPT_GR_ADV_FPS), 134713},
    };
    for (const Probe &p : probes) {
        const FrameRect r = FrameGetFrameRect(p.frame);
        ASSERT_GT(r.x1 - r.x0, 20) << p.frame;
        EXPECT_TRUE(Near(Pixel(px, (u32)r.x0 + 3, (u32)r.y0 + 3), GridColor(p.art, 0, 2))) << p.frame;
        EXPECT_TRUE(Near(Pixel(px, (u32)r.x1 - 3, (u32)r.y1 - 3), GridColor(p.art, 2, 0))) << p.frame;
    }
    // The rows stand one above the other, the advanced panel under the quality slider.
    const FrameRect resolution = FrameGetFrameRect(Child(page, DLG_OPT_GR_RESOLUTION));
    const FrameRect refresh = FrameGetFrameRect(Child(page, DLG_OPT_GR_REFRESH));
    const FrameRect slider = FrameGetFrameRect(Child(page, DLG_OPT_GR_QUALITY));
    const FrameRect advanced = FrameGetFrameRect(Child(page, DLG_OPT_GR_ADVANCED));
    EXPECT_GT(resolution.y0, refresh.y1 - 1);
    EXPECT_GT(slider.y0, advanced.y1 - 1);
}

} // namespace
} // namespace dlgoptgr_test
} // namespace dlgoptgrtest
