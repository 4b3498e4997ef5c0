// The loading screen: its status and count lines, the capture size, the background chosen by map and
// flag, the layout with the count line hidden on overlap, the refresh rules, the server address and the
// fade; pictures read back from the software device.
#include "base/os/exe/exeaddr.h"
#include "base/rtl/time.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "game/const/constmanifest.h"
#include "game/const/constmission.h"
#include "game/download/dntrack.h"
#include "game/ui/loading/ldframe.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uidntestutil.h"
#include "tests/game/ui/uiseamtestutil.h"

#include <gtest/gtest.h>

namespace ldframe_test {

std::string Plain(const TextCoded *coded) {
    TestResult result;
    TextDecode(coded, TestResultFunc, &result);
    for (int i = 0; i < 50 && !result.calls; ++i) TextCacheUpdate(1000);
    std::string out;
    for (char16_t c : result.text) out += c < 128 ? (char)c : '?';
    return out;
}

std::vector<std::string> s_calls;
ExeAddr s_address;
u32 s_mapCreated;

class LdFrameTest : public UiDownloadTest {
protected:
    void SetUp() override {
        UiDownloadTest::SetUp();
        if (HasFatalFailure()) return;
        m_fake.state = FILECLI_STATE_CONNECTING;
        s_calls.clear();
        s_address = {};
        s_mapCreated = 0;
        m_hooks = UiSeamFakes();
        m_hooks.mission.missionCliGetServerAddress = [](ExeAddr *address) { *address = s_address; };
        m_hooks.map.mapIsCreated = [] { return s_mapCreated; };
        m_hooks.map.mapGetPreviewCamera = [](float eye[3], float target[3]) {
            s_calls.push_back("camera");
            eye[0] = eye[1] = eye[2] = 1;
            target[0] = target[1] = target[2] = 0;
        };
        m_hooks.map.mapRenderPreview = [](const float *, const float *, const float *up) {
            s_calls.push_back("render up " + std::to_string((int)up[2]));
        };
        m_hooks.av.avSuspendAgents = [] { s_calls.push_back("suspend"); };
        m_hooks.av.avResumeAgents = [] { s_calls.push_back("resume"); };
        m_hooks.Register();
        GrDeviceSetDefault(m_device);
    }
    void TearDown() override {
        if (m_frame && FrameIsValid(m_frame)) FrameDestroy(m_frame);
        GrDeviceSetDefault(nullptr);
        UiSeamFakes::Reset();
        UiDownloadTest::TearDown();
    }
    u32 Open(u32 mapId, u32 mapShown, FrameRect rect = {0, 0, (float)WIDTH, (float)HEIGHT}) {
        LdFrameCreateParam param{mapId, mapShown, 0};
        m_frame = Make(0, LdFrameProc, rect, 0, &param);
        return m_frame;
    }
    static void Tick() {
        FrameTickData tick{0.016f, 0.016f};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    std::string Label(u32 code) {
        Decode();
        TArray<wchar> text;
        CtlTextGetDecodedText(FrameGetChild(m_frame, code), &text);
        std::string out;
        for (u32 i = 0; i + 1 < text.Count(); ++i) out += (char)text[i];
        return out;
    }
    UiSeamFakes m_hooks;
    u32 m_frame = 0;
};

TEST_F(LdFrameTest, StatusAndCountLines) {
    struct Case {
        u32 phase, bytes, rate, remaining;
        const char *status, *count;
    } cases[] = {
        {2, 1023999, 511, 5, "Downloading: 999 KB (0 KB/s)", "Files left: 5"},
        {2, 1024000, 512, 0, "Downloading: 1.0 MB (1 KB/s)", "Files left: 0"},
        {2, 1536000, 1536, (u32)-1, "Downloading: 1.5 MB (2 KB/s)", " "},
        {0, 0, 0, (u32)-1, "Connecting...", " "},
        {3, 0, 0, 7, "Decompressing...", "Files left: 7"},
        {4, 0, 0, 7, "Loading...", "Files left: 7"},
        {5, 0, 0, 7, "The download failed.", "Files left: 7"},
    };
    for (const Case &c : cases) {
        TArray<TextCoded> status, count;
        LdFrameFormatStatus(c.phase, c.bytes, c.rate, c.remaining, &status, &count);
        EXPECT_EQ(Plain(status.Ptr()), c.status) << c.bytes;
        EXPECT_EQ(Plain(count.Ptr()), c.count) << c.remaining;
    }
    TArray<TextCoded> status, count;
    TestExpectAssertion([&] { LdFrameFormatStatus(1, 0, 0, 0, &status, &count); },
                        "No valid case for switch variable 'progress'");
}

// What the loading screen asks for (manifest 1) has bytes in the sample content: filler of 1 to 8 KiB that
// the archive writer stores as received.
TEST(LdFrameContent, FillerOfTheGameContentManifest) {
    u32 count = 0;
    const u32 *ids = ConstManifestGetFileIds(1, &count);
    ASSERT_GT(count, 3u);
    for (u32 i = 0; i < 3; ++i) {
        const std::vector<u8> bytes = UiContentFillerFile(ids[i]);
        EXPECT_GE(bytes.size(), 1024u);
        EXPECT_LT(bytes.size(), 8192u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "TNFILL");
        EXPECT_EQ(bytes, UiContentFillerFile(ids[i]));
    }
}

TEST_F(LdFrameTest, CaptureSidesAndRegionArt) {
    const u32 sides[][2] = {{1366, 1024}, {768, 1024}, {1024, 1024}, {800, 1024}, {600, 1024}, {300, 512},
                            {2048, 1024}, {1, 1}};
    for (const auto &s : sides) EXPECT_EQ(LdFrameCaptureSide(s[0]), s[1]) << s[0];
    EXPECT_EQ(LdFrameRegionArt(0), 134761u);
    EXPECT_EQ(LdFrameRegionArt(12), 205497u);
    EXPECT_EQ(LdFrameRegionArt(26), 369352u);
    EXPECT_EQ(LdFrameRegionArt(27), 134761u);
}

// The background picture is the whole screen under everything: its lower-left quarter at (100, 100).
TEST_F(LdFrameTest, RegionArtByMapAndNeverACaptureOfMap855) {
    struct Case {
        u32 mapId, shown, created, art;
    } cases[] = {
        {855, 1, 1, LdFrameRegionArt(ConstMissionGetClientData(855)->loadingArt)},
        {3, 0, 0, LdFrameRegionArt(ConstMissionGetClientData(3)->loadingArt)},
        // From the server: a map beyond the table, or a re-entry flag with no map, get the first art.
        {900, 0, 0, 134761},
        {3, 1, 0, 134761},
    };
    for (const Case &c : cases) {
        s_mapCreated = c.created;
        Open(c.mapId, c.shown);
        Render();
        EXPECT_TRUE(Near(PixelAt(ReadPixels(), 100, 100), ArtColor(c.art, 10, 100))) << c.mapId;
        EXPECT_TRUE(s_calls.empty());
        FrameDestroy(m_frame);
        m_frame = 0;
    }
}

TEST_F(LdFrameTest, ReEnteredMapIsCapturedWhenTheDeviceCan) {
    s_mapCreated = 1;
    Open(3, 1);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"camera", "suspend", "render up -1", "resume"}));
    FrameDestroy(m_frame);
    // Without the capture capability the region art stands in.
    s_calls.clear();
    GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS, GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & ~0x80000u);
    Open(3, 1);
    EXPECT_TRUE(s_calls.empty());
    Render();
    const u32 art = LdFrameRegionArt(ConstMissionGetClientData(3)->loadingArt);
    EXPECT_TRUE(Near(PixelAt(ReadPixels(), 100, 100), ArtColor(art, 10, 100)));
}

TEST_F(LdFrameTest, BarStatusBandAndTheCountLineHiddenOnOverlap) {
    Open(3, 0);
    Render();
    std::vector<u32> px = ReadPixels();
    // The bar: 320 wide at x 40, y 6.25; skin 1 at 0 %: the image's column 180 at the client's left edge.
    EXPECT_TRUE(Near(PixelAt(px, 60, 14), ArtColor(205420, 196, 8)));
    // The band along the bottom, left of the bar.
    EXPECT_TRUE(Near(PixelAt(px, 5, 20), UiContentArtColor(205453, 0)));
    // The bottom bar art along the top.
    EXPECT_TRUE(Near(PixelAt(px, 100, 290), ArtColor(205455, 134, 10)));
    EXPECT_EQ(Label(4), "Connecting...");
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_frame, 5)));
    // A narrow screen: the count line would overlap the status line.
    FrameSetPosition(m_frame, {0, 0}, {100, (float)HEIGHT});
    FrameUpdatePositions();
    Render();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, 5)));
}

TEST_F(LdFrameTest, RefreshAtMostEvery100MsOnAChangedKeyAndNotAfterTheFade) {
    Open(3, 0);
    TimeAdvance(1000);
    Tick();
    EXPECT_EQ(Label(4), "Connecting...");
    m_fake.state = FILECLI_STATE_CONNECT_FAILURE;
    TimeAdvance(50);
    Tick();
    EXPECT_EQ(Label(4), "Connecting...");
    TimeAdvance(50);
    Tick();
    EXPECT_EQ(Label(4), "The download failed.");
    // The address shows once known, without its port.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_frame, 1)));
    ExeAddrFromString(&s_address, u"10.1.2.3:6112", 0);
    Tick();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_frame, 1)));
    EXPECT_EQ(Label(1), "10.1.2.3");
    // After the fade-out message the lines keep their last values.
    FrameSendMessage(m_frame, LD_FRAME_MSG_FADE_OUT, nullptr, nullptr);
    m_fake.state = FILECLI_STATE_CONNECTING;
    TimeAdvance(500);
    Tick();
    EXPECT_EQ(Label(4), "The download failed.");
}

TEST_F(LdFrameTest, FrameRateCapWhileOpenAndOneAtATime) {
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT, 25);
    Open(3, 0);
    EXPECT_EQ(LdFrameGetId(), m_frame);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT), 60u);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE_LIMIT), 60u);
    LdFrameCreateParam param{3, 0, 0};
    TestExpectAssertion([&] { FrameCreate(0, 0, 1, LdFrameProc, &param, nullptr); }, "!count++");
    FrameDestroy(m_frame);
    m_frame = 0;
    EXPECT_EQ(LdFrameGetId(), 0u);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT), 25u);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_FRAME_RATE_LIMIT), 25u);
}

} // namespace ldframe_test
