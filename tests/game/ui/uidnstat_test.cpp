// The network and download status icon: quality by ping, the tooltip's text, and the download picture
// that shows while downloads are requested and for 3 seconds after the last progress change.
#include "engine/frame/frint.h"
#include "game/download/dntrack.h"
#include "game/ui/uidnstat.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uidntestutil.h"

#include <gtest/gtest.h>

namespace uidnstat_test {

// Decodes a coded text to plain ASCII. Decoding may finish later through TestResultFunc, so the
// cache is updated up to 50 times until the callback has been counted; if it never comes, the
// result is an empty string. Any character of 128 or above becomes '?'.
std::string Plain(const TextCoded *coded) {
    TestResult result;
    TextDecode(coded, TestResultFunc, &result);
    for (int i = 0; i < 50 && !result.calls; ++i) TextCacheUpdate(1000);
    std::string out;
    for (char16_t c : result.text) out += c < 128 ? (char)c : '?';
    return out;
}

TEST(DnStatQualityTest, ByTheLastPing) {
    // Each row is last ping, average, expected quality. 250 and 750 already belong to the worse
    // step, and the average decides only whether a last ping of 0 means no data (0/0) or quality 0
    // (0/100).
    const u32 cases[][3] = {{0, 0, DNSTAT_QUALITY_NONE}, {1, 0, 0}, {249, 300, 0}, {250, 100, 1},
                            {749, 10, 1},               {750, 10, 2}, {0, 100, 0}};
    for (const auto &c : cases) EXPECT_EQ(DnStatQuality(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

class DnStatTest : public UiDownloadTest {
protected:
    void SetUp() override {
        UiDownloadTest::SetUp();
        if (HasFatalFailure()) return;
        DnStatSetEnabled(1);
    }
    void TearDown() override {
        // Whatever the test left, the icon's setting ends switched on.
        DnStatSetEnabled(0);
        DnStatSetEnabled(1);
        UiDownloadTest::TearDown();
    }
    // Sends one tick to the frames with the same value in both time fields, so a test moves the
    // icon's clock by exact amounts.
    static void Tick(float seconds) {
        FrameTickData tick{seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
};

TEST_F(DnStatTest, TooltipText) {
    struct Case {
        u32 frame, last, average;
        const wchar *address;
        u32 progress;
        // A last ping of 0 drops the ping part, an empty address the server part and 0 bytes the
        // download part. 900 * 1024 bytes read as 900 KB, so a KB is 1024 bytes.
        const char *text;
    } cases[] = {
        {16, 0, 0, u"", 0, "Frame time: 16 ms"},
        {16, 250, 200, u"10.1.2.3", 0, "Frame time: 16 ms\n\nPing: 250 ms (average 200 ms)Server: 10.1.2.3"},
        {20, 0, 0, u"", 1536000, "Frame time: 20 ms1.5 MB"},
        {20, 0, 0, u"", 900 * 1024, "Frame time: 20 ms900 KB"},
    };
    for (const Case &c : cases) {
        TArray<TextCoded> text;
        DnStatBuildTip(c.frame, c.last, c.average, c.address, c.progress, &text);
        EXPECT_EQ(Plain(text.Ptr()), c.text);
    }
}

TEST_F(DnStatTest, DownloadPictureWhileRequestedAndThreeSecondsAfterTheLastChange) {
    const u32 icon = Make(0, DnStatProc, {380, 280, 396, 296});
    const u32 picture = FrameGetChild(icon, 0);
    EXPECT_EQ(FrameMeasure(icon, {100, 100}).x, 16);
    EXPECT_TRUE(FrameHasTip(icon));
    EXPECT_FALSE(FrameIsShown(picture));
    // No ping: no quality image, the picture hidden: black.
    Render();
    EXPECT_EQ(PixelAt(ReadPixels(), 388, 288), 0xFF000000u);

    // Two files with none finished keep the request open.
    m_fake.progress.totalFileCount = 2;
    const u32 ids[] = {42};
    DownloadRequest(1, ids, 0);
    Tick(0.1f);
    EXPECT_TRUE(FrameIsShown(picture));
    Render();
    EXPECT_TRUE(Near(PixelAt(ReadPixels(), 388, 288), UiContentArtColor(8976, 0)));
    // Bytes arrive, then everything is downloaded: the request ends, the picture stays 3 s.
    m_fake.progress.receivedBytes = 4096;
    Tick(1);
    // Both indices reach the total of 2, which ends the request and is also the last progress
    // change. The tick that notices it counts towards the three seconds: 1 + 1 + 1 = 3 still shows
    // the picture, 3.5 does not.
    m_fake.progress.downloadIndex = m_fake.progress.bloatIndex = 2;
    Tick(1);
    EXPECT_FALSE(DownloadWasRequested());
    Tick(1);
    Tick(1);
    EXPECT_TRUE(FrameIsShown(picture));
    Tick(0.5f);
    EXPECT_FALSE(FrameIsShown(picture));
    // Disabled, a new request shows nothing.
    DnStatSetEnabled(0);
    DownloadRequest(1, ids, 0);
    // Two of three files are finished, so this request stays open and the first tick after
    // enabling shows the picture again.
    m_fake.progress.totalFileCount = 3;
    Tick(0.1f);
    EXPECT_FALSE(FrameIsShown(picture));
    DnStatSetEnabled(1);
    Tick(0.1f);
    EXPECT_TRUE(FrameIsShown(picture));
    FrameDestroy(icon);
}

TEST_F(DnStatTest, RegistrationGivesThePregameItsIcon) {
    DnStatRegister();
    EXPECT_EQ(g_uiDnStatSeam.Get()->dnStatProc, DnStatProc);
    // Registering null puts back the default hooks, whose icon procedure is null.
    g_uiDnStatSeam.Register(nullptr);
    EXPECT_EQ(g_uiDnStatSeam.Get()->dnStatProc, nullptr);
}

} // namespace uidnstat_test
