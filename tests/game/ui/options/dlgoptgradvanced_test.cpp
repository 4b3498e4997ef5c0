// The advanced graphics panel: gamma between slider and device, the frame-rate list and the command line,
// which values a change applies (the dirty bits), auto-detect, and its picture.
#include "game/param/paramtest.h"
#include "tests/game/ui/options/dlgoptgrtestutil.h"

namespace dlgoptgrtest {
namespace dlgoptgradvanced_test {
namespace {

class DlgOptGrAdvancedTest : public DlgOptGrTest {
protected:
    void TearDown() override {
        ParamTestReset();
        DlgOptGrTest::TearDown();
    }
    // The panel alone in a host frame, as the page holds it.
    u32 MakePanel() {
        m_host = Make(0, frinput::Proc, {0, 0, (float)SCREEN_W, (float)SCREEN_H});
        const u32 panel = FrameCreate(m_host, 0, 0, DlgOptGrAdvancedProc, nullptr, nullptr);
        FrameSetPosition(panel, {300, 100}, {420, 560});
        FrameUpdatePositions();
        RecordNotes(m_host);
        return panel;
    }
    // The user sets a list to the item with the value.
    static void PickValue(u32 panel, u32 code, u32 value) {
        const u32 list = Child(panel, code);
        const i32 index = ItemOf(list, value);
        ASSERT_GE(index, 0) << value;
        Pick(list, (u32)index);
    }
    static void Click(u32 panel, u32 code) {
        const u32 box = Child(panel, code);
        CtlBtnSetChecked(box, CtlBtnIsChecked(box) ? 0 : 1);
        FrameNotifyParent(box, CtlBtnIsChecked(box) ? 7 : 8, 0, 0);
    }
    static u32 Both(u32 metric) {
        const u32 full = GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric);
        EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, metric), full) << metric;
        return full;
    }
};

TEST_F(DlgOptGrAdvancedTest, GammaBetweenSliderAndDevice) {
    struct Case {
        i32 position;
        u32 gamma;
    } cases[] = {{0, 32768}, {1000, 229376}, {166, 65404}, {500, 131072}};
    const u32 panel = MakePanel();
    const u32 slider = Child(panel, DLG_OPT_GR_ADV_GAMMA);
    for (const Case &c : cases) {
        CtlBtnSetChecked(slider, (u32)c.position);
        FrameNotifyParent(slider, 7, (u32)c.position, 0);
        EXPECT_EQ(Both(GR_METRIC_GAMMA), c.gamma) << c.position;
        EXPECT_EQ(PrefGetValue(PrefValue::FullscreenGamma), c.gamma) << c.position;
    }
    // A released thumb changes nothing more.
    FrameNotifyParent(slider, 8, 0, 0);
    EXPECT_EQ(Both(GR_METRIC_GAMMA), 131072u);
    // A stored 0 means gamma 1.0.
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA, 0);
    FrameSendMessage(panel, DLG_OPT_GR_ADVANCED_MSG_READ, nullptr, nullptr);
    EXPECT_EQ(CtlBtnIsChecked(slider), 166u);
}

TEST_F(DlgOptGrAdvancedTest, AFrameRateOnTheCommandLineDisablesTheList) {
    struct Case {
        const wchar *commandLine;
        bool enabled;
    } cases[] = {{u"", true}, {u"-fps 30", false}};
    for (const Case &c : cases) {
        ParamTestReset();
        ParamTestParse(c.commandLine);
        EXPECT_EQ(FrameIsEnabled(Child(MakePanel(), DLG_OPT_GR_ADV_FPS)), c.enabled);
        FrameDestroy(m_host);
    }
    // The list's value is stored and capped at 3 when read.
    const u32 panel = MakePanel();
    PickValue(panel, DLG_OPT_GR_ADV_FPS, 2);
    EXPECT_EQ(PrefGetEnum(PrefEnum::FpsLimit), 2u);
}

// A change applies every list and switch but the shader, texture, vertical-sync and gamma values, which
// wait for their own control; each change tells the page.
TEST_F(DlgOptGrAdvancedTest, OnlyChangedValuesOfTheirOwnKindApply) {
    const u32 panel = MakePanel();
    // The device as something else left it.
    for (u32 metric : {GR_METRIC_SHADER_QUALITY, GR_METRIC_TEXTURE_QUALITY, GR_METRIC_VSYNC, GR_METRIC_GAMMA})
        for (u32 mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED}) GrDeviceSetModeMetric(nullptr, mode, metric, 7);
    PickValue(panel, DLG_OPT_GR_ADV_TERRAIN, 2);
    PickValue(panel, DLG_OPT_GR_ADV_REFLECTIONS, 3);
    s_calls.clear();
    PickValue(panel, DLG_OPT_GR_ADV_SHADOWS, 4);
    EXPECT_EQ(s_avPrefs[0], 4u);
    EXPECT_EQ(s_mapPrefs[2], 2u);
    EXPECT_EQ(s_mapPrefs[1], 3u);
    EXPECT_EQ(s_mapPrefs[3], 0u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"MapApplyTerrainPrefs"}));
    EXPECT_EQ(PrefGetEnum(PrefEnum::ShadowQuality), 4u);
    for (u32 metric : {GR_METRIC_SHADER_QUALITY, GR_METRIC_TEXTURE_QUALITY, GR_METRIC_VSYNC, GR_METRIC_GAMMA})
        EXPECT_EQ(Both(metric), 7u) << metric;
    EXPECT_EQ(Both(GR_METRIC_TEXTURE_FILTER), 0u);

    struct Case {
        u32 code, value, metric;
    } cases[] = {
        {DLG_OPT_GR_ADV_SHADER, 2, GR_METRIC_SHADER_QUALITY},
        {DLG_OPT_GR_ADV_TEXTURE, 1, GR_METRIC_TEXTURE_QUALITY},
    };
    for (const Case &c : cases) {
        PickValue(panel, c.code, c.value);
        EXPECT_EQ(Both(c.metric), c.value) << c.code;
    }
    EXPECT_EQ(PrefGetEnum(PrefEnum::ShaderQuality), 2u);
    EXPECT_EQ(PrefGetValue(PrefValue::TextureLod), 1u);
    // The vertical sync waits for its own box; other boxes apply at once.
    Click(panel, DLG_OPT_GR_ADV_CHK_NO_LOD);
    EXPECT_EQ(s_mapPrefs[3], 1u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::NoLod), 1u);
    EXPECT_EQ(Both(GR_METRIC_VSYNC), 7u);
    const u32 vsync = CtlBtnIsChecked(Child(panel, DLG_OPT_GR_ADV_CHK_VSYNC)) ? 0 : 1;
    Click(panel, DLG_OPT_GR_ADV_CHK_VSYNC);
    EXPECT_EQ(Both(GR_METRIC_VSYNC), vsync);
    EXPECT_EQ(PrefGetFlag(PrefFlag::VerticalSync), vsync);
    Click(panel, DLG_OPT_GR_ADV_CHK_POST_PROCESS);
    EXPECT_EQ(PostProcIsInitialized(), CtlBtnIsChecked(Child(panel, DLG_OPT_GR_ADV_CHK_POST_PROCESS)) != 0);
    // Every change told the page 6.
    EXPECT_EQ(Notes(panel).size(), 8u);
    for (const auto &note : Notes(panel)) EXPECT_EQ(note.first, 6u);
}

TEST_F(DlgOptGrAdvancedTest, AutoDetectAppliesTheRecommendedSettings) {
    const u32 panel = MakePanel();
    PrefGraphicsDefaults defaults{};
    PrefComputeGraphicsDefaults(1, &defaults);
    Click(panel, DLG_OPT_GR_ADV_CHK_PLAYER_RESOLUTION);
    EXPECT_EQ(PrefGetFlag(PrefFlag::PlayerResolution), 1u);
    FrameNotifyParent(Child(panel, DLG_OPT_GR_ADV_BTN_AUTO_DETECT), 6, 0, 0);
    EXPECT_EQ(s_avPrefs[0], defaults.shadowQuality);
    EXPECT_EQ(s_mapPrefs[2], defaults.terrainQuality);
    EXPECT_EQ(s_mapPrefs[1], defaults.reflections);
    EXPECT_EQ(Both(GR_METRIC_TEXTURE_QUALITY), defaults.textureLod);
    EXPECT_EQ(Both(GR_METRIC_TEXTURE_FILTER), defaults.forceFiltering);
    EXPECT_EQ(PostProcIsInitialized(), defaults.postProcess != 0);
    EXPECT_EQ(Both(GR_METRIC_VSYNC), 1u);
    EXPECT_EQ(Both(GR_METRIC_GAMMA), 65404u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::PlayerResolution), 0u);
    EXPECT_EQ(PrefGetFlag(PrefFlag::NoLod), 0u);
}

// The panel at 1024 x 768 read back from the device: its lists in the drop list's art, in rows.
TEST_F(DlgOptGrAdvancedTest, Picture) {
    const u32 panel = MakePanel();
    EXPECT_NE(Child(panel, DLG_OPT_GR_ADV_TXT_INTERFACE), 0u); // the software device is Direct3D 9
    Decode();
    FrameUpdatePositions();
    const std::vector<u32> px = RenderPage();
    Keep(px, "options-graphics-advanced", SCREEN_W, SCREEN_H);
    float above = 1e9f;
    for (u32 code = DLG_OPT_GR_ADV_TERRAIN; code <= DLG_OPT_GR_ADV_FPS; ++code) {
        const FrameRect r = FrameGetFrameRect(Child(panel, code));
        ASSERT_GT(r.x1 - r.x0, 20) << code;
        EXPECT_LE(r.y1, above) << code;
        above = r.y0;
        EXPECT_TRUE(Near(Pixel(px, (u32)r.x0 + 3, (u32)r.y0 + 3), GridColor(134713, 0, 2))) << code;
        EXPECT_TRUE(Near(Pixel(px, (u32)r.x1 - 3, (u32)r.y1 - 3), GridColor(134713, 2, 0))) << code;
    }
}

} // namespace
} // namespace dlgoptgradvanced_test
} // namespace dlgoptgrtest
