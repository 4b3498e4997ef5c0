// Screenshots: the file numbering in the "Screens" folder, the JPEG and BMP files against the device's own
// capture, the chat lines, and the settings raised for the shot and restored after it.
#include "base/os/install/install.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfile.h"
#include "game/param/param.h"
#include "game/ui/uiscreen.h"
#include "game/ui/uiseam.h"
#include "platform/gdiplus/pgptest.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/engine/gr/img/imgtoolrun.h"
#include "tests/game/ui/uiseamtestutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <vector>

namespace uiscreen_test {

std::vector<std::string> s_calls;
std::vector<std::u16string> s_chat;
u32 s_shadowQuality = 1;

void Call(const std::string &call) {
    s_calls.push_back(call);
}

const UiSeamFakes &Hooks() {
    // The fakes are built once and registered again for each test. Their functions capture nothing
    // and work on the file's own variables, which SetUp resets.
    static UiSeamFakes s_hooks = [] {
        UiSeamFakes h;
        h.av.avSuspendAgents = [] { Call("AvSuspendAgents"); };
        h.av.avResumeAgents = [] { Call("AvResumeAgents"); };
        h.av.avGetPref = [](u32 pref) { return pref == 0 ? s_shadowQuality : 0u; };
        h.av.avSetPref = [](u32 pref, u32 value) {
            Call("AvSetPref(" + std::to_string(pref) + "," + std::to_string(value) + ")");
        };
        // Every map setting reads as its own number plus 10, so a restored value shows which
        // setting it was read from: setting 2 must come back as 12 and setting 1 as 11.
        h.map.mapGetPref = [](u32 pref) { return pref + 10; };
        h.map.mapSetPref = [](u32 pref, u32 value) {
            Call("MapSetPref(" + std::to_string(pref) + "," + std::to_string(value) + ")");
        };
        h.map.mapApplyTerrainPrefs = [] { Call("MapApplyTerrainPrefs"); };
        h.model.modelDisableImpostors = [](u32 on) {
            Call("ModelDisableImpostors(" + std::to_string(on) + ")");
        };
        h.comm.commCliWriteChannel = [](u32 channel, const TextCoded *text) {
            EXPECT_EQ(channel, 10u);
            s_chat.push_back(text);
        };
        return h;
    }();
    return s_hooks;
}

// Two solid blocks over a cleared screen, so that the picture has edges to compare.
i32 BlockProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT && (((const FramePaintData *)data)->layers & 1)) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const u32 color = FrameGetUserData(hdr.frameId);
        HGrMaterial fill = GrMaterialCreateSolidColorFlags(color, 0x3e0, 0);
        FrameAddTexture(hdr.frameId, paint.client, fill, {1, 1}, {0, 0}, 0, nullptr);
        // Each paint creates a new material, so its handle has to be closed here or every paint
        // would leave one behind.
        HandleClose(fill);
    }
    return FrameDefProc(hdr, data, out);
}

class UiScreenTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        // Points the user's documents at this test's temporary folder. It has to come before
        // InGetUserDataPath, so that shots land there and the numbering starts from an empty
        // folder.
        setenv("XDG_DOCUMENTS_DIR", m_dir.Path().c_str(), 1);
        ImgRegister();
        s_calls.clear();
        s_chat.clear();
        s_shadowQuality = 1;
        Hooks().Register();
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        wchar screens[MAX_PATH];
        InGetUserDataPath(screens, MAX_PATH);
        PathCombine(screens, screens, u"Screens", MAX_PATH);
        // The trailing slash lets the tests append a bare file name.
        m_screens = std::string(screens, screens + StrLen(screens)) + "/";
    }
    void TearDown() override {
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        UiSeamFakes::Reset();
        CtlFrameTest::TearDown();
    }
    void Touch(const std::string &name) {
        // The result is ignored on purpose, as the folder already exists from the second file on.
        mkdir(m_screens.c_str(), 0700);
        std::ofstream(m_screens + name) << "x";
    }
    std::u16string MakePath() {
        wchar path[MAX_PATH];
        // An empty string stands for "no number is free"; otherwise only the file name is
        // returned, because the folder differs from run to run.
        if (!UiScreenMakePath(MAX_PATH, path)) return u"";
        return std::u16string(PathGetFileName(path));
    }
    void DrawBlocks() {
        const u32 red = Make(0, BlockProc, {20, 30, 200, 150});
        FrameSetUserData(red, 0xFFC02010);
        // The second block starts at 150, 100, inside the first, so the picture also has an edge
        // between the two colours and not only edges against the background.
        const u32 blue = Make(0, BlockProc, {150, 100, 380, 280});
        FrameSetUserData(blue, 0xFF2050E0);
        FrameInvalidate(red);
        FrameInvalidate(blue);
        Render(0xFF30A040);
    }
    TestTempDir m_dir;
    std::string m_screens;
};

TEST_F(UiScreenTest, NumbersTheNextFreeShot) {
    // The next number is one above the highest in use, not the first gap: 001 and 005 give 006.
    // Once 999 is taken, the first gap is used instead: with 001 and 002 also taken that is 003.
    // JPG and BMP files share one numbering, and names that are not tn, three digits and one of
    // these extensions don't count.
    struct Case {
        std::vector<std::string> files;
        std::u16string next; // empty: no name is free
    } cases[] = {
        {{}, u"tn001.jpg"},
        {{"tn001.jpg", "tn005.bmp"}, u"tn006.jpg"},
        {{"tn998.jpg"}, u"tn999.jpg"},
        {{"tn999.jpg", "tn001.jpg", "tn002.bmp"}, u"tn003.jpg"},
        {{"tnabc.jpg", "tn1x3.jpg", "tn007.txt.bak", "xx009.jpg"}, u"tn001.jpg"},
    };
    for (const Case &c : cases) {
        std::string command = "rm -rf '" + m_screens + "'";
        // The folder is removed before each case, or the files of the case before would shift the
        // numbers.
        ASSERT_EQ(system(command.c_str()), 0);
        for (const std::string &file : c.files) Touch(file);
        EXPECT_EQ(MakePath(), c.next) << (c.files.empty() ? "none" : c.files[0]);
    }
    for (u32 n = 1; n <= 999; ++n) {
        char name[16];
        snprintf(name, sizeof(name), "tn%03u.jpg", n);
        Touch(name);
    }
    EXPECT_EQ(MakePath(), u"");
    // Every number taken: the chat says so and nothing is written; the settings come back all the same.
    UiScreenPrepare(1);
    UiScreenCapture();
    ASSERT_EQ(s_chat.size(), 1u);
    EXPECT_EQ(s_chat[0], std::u16string(TextEncodeId(1863)));
    EXPECT_FALSE(UiScreenIsPending());
}

TEST_F(UiScreenTest, JpegMatchesTheCapture) {
    if (!PgTestEncoderBuilt()) GTEST_SKIP() << "built without libjpeg (libjpeg62-turbo-dev)";
    const std::string djpeg = TestToolPath({"/usr/bin/djpeg"});
    if (djpeg.empty()) GTEST_SKIP() << "djpeg is not installed (libjpeg-turbo-progs; build.sh installs it)";
    DrawBlocks();
    // The pixels are read before the shot is prepared, so they hold the same drawn picture that
    // the file is compared with.
    const std::vector<u32> expected = ReadPixels();
    UiScreenPrepare(1);
    UiScreenCapture();
    const std::string path = m_screens + "tn001.jpg";
    ASSERT_EQ(s_chat.size(), 1u);
    const std::u16string widePath(path.begin(), path.end());
    EXPECT_EQ(s_chat[0], std::u16string(TextEncode(1862, {TextParamText(7, widePath.c_str())})));
    std::vector<u8> ppm;
    // djpeg writes a binary PPM: a text header with the width, the height and the maximum 255,
    // then three bytes for red, green and blue per pixel.
    ASSERT_EQ(RunCommand(djpeg + " -pnm '" + path + "'", &ppm), "");
    const std::string header = "P6\n" + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + "\n255\n";
    // The size is checked first, because the loop below indexes the bytes without a check of its
    // own.
    ASSERT_GE(ppm.size(), header.size() + WIDTH * HEIGHT * 3);
    ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + (long)header.size()), header);
    // JPEG at quality 95: small differences on the whole, larger ones only in the few pixels along the
    // blocks' edges, where the colour planes are subsampled.
    u64 total = 0;
    u32 far = 0;
    for (u32 i = 0; i < WIDTH * HEIGHT; ++i) {
        for (u32 c = 0; c < 3; ++c) {
            // The capture holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so c =
            // 0, 1, 2 shifts by 16, 8 and 0: 0xFFC02010 gives C0, 20 and 10.
            const int want = (int)(expected[i] >> (16 - 8 * c) & 0xFF);
            const int got = ppm[header.size() + i * 3 + c];
            const u32 d = (u32)std::abs(want - got);
            total += d;
            if (d > 24) ++far;
        }
    }
    // The mean difference per colour value must stay below 1.5 of 255, and fewer than one value in
    // a hundred may differ by more than 24.
    EXPECT_LT((double)total / (WIDTH * HEIGHT * 3), 1.5);
    EXPECT_LT(far, WIDTH * HEIGHT * 3 / 100);
}

TEST_F(UiScreenTest, BmpFlagWritesExactPixels) {
    ParamSetFlag(PARAM_FLAG_BMP, 1);
    DrawBlocks();
    const std::vector<u32> expected = ReadPixels();
    UiScreenPrepare(1);
    UiScreenCapture();
    const std::string path = m_screens + "tn001.bmp";
    ASSERT_EQ(s_chat.size(), 1u);
    const std::u16string widePath(path.begin(), path.end());
    EXPECT_EQ(s_chat[0], std::u16string(TextEncode(1862, {TextParamText(7, widePath.c_str())})));
    void **levels = nullptr;
    u32 format = 0, levelCount = 0;
    ImgDims dims{};
    ASSERT_TRUE(GrImageLoad(widePath.c_str(), &levels, nullptr, &format, &dims, &levelCount));
    EXPECT_EQ(format, (u32)GR_FORMAT_RGB888);
    ASSERT_EQ(dims.cx, WIDTH);
    ASSERT_EQ(dims.cy, HEIGHT);
    const u8 *bytes = (const u8 *)levels[0];
    u32 mismatches = 0;
    for (u32 i = 0; i < WIDTH * HEIGHT; ++i) {
        // The loaded image stores blue, green, red, so the bytes 10 20 C0 become 0xFFC02010. Alpha
        // is set on both sides because the file has none to compare.
        const u32 got = 0xFF000000 | bytes[i * 3 + 2] << 16 | bytes[i * 3 + 1] << 8 | bytes[i * 3];
        if (got != (expected[i] | 0xFF000000)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    GrImageFree(levels);
    // The next shot takes the next number, whatever the extension.
    EXPECT_EQ(MakePath(), u"tn002.jpg");
}

TEST_F(UiScreenTest, ShotRaisesDetailAndRestoresIt) {
    // Shadow quality 5 is already above the 3 that a shot asks for, so it must stay at 5 and not
    // be lowered.
    s_shadowQuality = 5;
    // The two modes get different values, so that a restore that mixed them up would show.
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY, 2);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_QUALITY, 1);
    ASSERT_TRUE(FrameIsUiShown());
    // With 0 the interface is hidden for the shot and the agents are suspended; with 1, as further
    // down, the interface stays and no suspend call is made.
    UiScreenPrepare(0);
    EXPECT_TRUE(UiScreenIsPending());
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY), 0u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_QUALITY), 0u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"AvSuspendAgents", "ModelDisableImpostors(1)", "MapSetPref(2,3)",
                                                 "MapSetPref(1,3)", "AvSetPref(0,5)", "MapApplyTerrainPrefs"}));
    // A second press before the frame is drawn changes nothing.
    s_calls.clear();
    UiScreenPrepare(1);
    // Had the second call run again, it would have saved the raised values as the ones to restore.
    EXPECT_TRUE(s_calls.empty());
    UiScreenCapture();
    EXPECT_FALSE(UiScreenIsPending());
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY), 2u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_QUALITY), 1u);
    // The map settings return to 12 and 11, the values the fakes reported before the shot.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"AvResumeAgents", "ModelDisableImpostors(0)", "MapSetPref(2,12)",
                                                 "MapSetPref(1,11)", "AvSetPref(0,5)", "MapApplyTerrainPrefs"}));
    // Shadows below the shot's quality are raised to it.
    s_shadowQuality = 1;
    s_calls.clear();
    UiScreenPrepare(1);
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_EQ(s_calls[0], "ModelDisableImpostors(1)");
    // Without the suspend call the list starts with the impostors, then two map settings, so the
    // shadow setting is at index 3. Quality 1 is raised to 3.
    EXPECT_EQ(s_calls[3], "AvSetPref(0,3)");
    // Ends the pending shot, so that its raised settings don't carry over into the next test.
    UiScreenCapture();
}

TEST_F(UiScreenTest, CaptureWithoutPrepareIsFatal) {
    // A capture is only allowed while a prepared shot is pending; the text names the condition
    // expected in the assertion.
    TestExpectAssertion([] { UiScreenCapture(); }, "s_waitComplete");
}

} // namespace uiscreen_test
