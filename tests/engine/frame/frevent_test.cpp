// The frame system's event handlers without an event context: smoothing of the tick, the UI screen size
// of a window, the window-size event's display state, and application events checked before use.
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frint.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace frevent_test {

namespace {

std::vector<u32> g_seen; // message ids the listener got
FrameAppEventData g_app;
std::vector<u8> g_appBytes;

i32 Listener(const FrameMsgHdr &hdr, void *data, void *out) {
    g_seen.push_back(hdr.msgId);
    if (hdr.msgId == FRAME_MSG_APP_EVENT) {
        g_app = *(const FrameAppEventData *)data;
        g_appBytes.assign((const u8 *)g_app.data, (const u8 *)g_app.data + g_app.bytes);
    }
    return FrameDefProc(hdr, data, out);
}

class FrameEventTest : public testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        FrameCoreStartup(800, 600, 1);
        m_listener = FrameCreate(0, 0, 1, Listener, nullptr, nullptr);
        for (u32 msg : {FRAME_MSG_TICK, FRAME_MSG_SCREEN_SIZE, FRAME_MSG_UPDATE, FRAME_MSG_APP_EVENT})
            FrameRegisterMessage(m_listener, msg);
        FrameSystemSetSmoothing(0.03f, 0);
    }
    void TearDown() override { FrameCoreShutdown(); }
    void Tick(u32 ms) {
        EventInfo info{0, EVENT_TICK, 4, nullptr, nullptr};
        FrameOnTick(&info, &ms);
    }
    u32 Seen(u32 msg) { return (u32)std::count(g_seen.begin(), g_seen.end(), msg); }
    u32 m_listener = 0;
};

TEST_F(FrameEventTest, SmoothedStepsSumToTheRawStepsLessTheCarry) {
    std::mt19937 random(12345);
    for (int run = 0; run < 20; ++run) {
        FrameSystemSetSmoothing(0.03f, 0);
        double raw = 0, smoothed = 0;
        int ticks = 1 + (int)(random() % 200);
        for (int i = 0; i < ticks; ++i) {
            u32 ms = random() % 249; // short steps only
            Tick(ms);
            raw += ms / 1000.0;
            smoothed += FrameSystemGetState().smoothed;
        }
        EXPECT_NEAR(smoothed, raw - FrameSystemGetState().carry, 1e-4) << "run " << run;
    }
}

TEST_F(FrameEventTest, LongStepsPassThroughAndEmptyStepsDoNothing) {
    FrameSystemSetSmoothing(0.02f, 0.015f);
    Tick(400);
    EXPECT_FLOAT_EQ(FrameSystemGetState().smoothed, 0.415f);
    EXPECT_FLOAT_EQ(FrameSystemGetState().carry, 0);
    EXPECT_FLOAT_EQ(FrameSystemGetState().average, 0.02f);
    EXPECT_EQ(Seen(FRAME_MSG_TICK), 1u);

    // 0 ms with a carry of 0 and an average of 0: no sweep, no tick message.
    u32 doomed = FrameCreate(0, 0, 2, Listener, nullptr, nullptr);
    FrameDestroy(doomed);
    FrameSystemSetSmoothing(0, 0);
    Tick(0);
    EXPECT_FLOAT_EQ(FrameSystemGetState().smoothed, 0);
    EXPECT_EQ(Seen(FRAME_MSG_TICK), 1u);
    EXPECT_NE(FrameCreate(0, 0, 3, Listener, nullptr, nullptr), doomed); // not swept
    Tick(10);
    EXPECT_EQ(Seen(FRAME_MSG_TICK), 2u);
    EXPECT_EQ(FrameCreate(0, 0, 4, Listener, nullptr, nullptr), doomed); // swept by the real tick

    EventInfo bad{0, EVENT_TICK, 8, nullptr, nullptr};
    u32 two[2] = {5, 5};
    FrameOnTick(&bad, two); // refused
    EXPECT_EQ(Seen(FRAME_MSG_TICK), 2u);
}

TEST_F(FrameEventTest, ScreenSizeOfAWindow) {
    struct Case {
        u32 w, h;
        float uiW, uiH, pixel;
    };
    const Case cases[] = {
        {800, 600, 888.889f, 666.667f, 1.11111f}, // diagonal 1000: the 0.9 factor
        {640, 480, 792, 594, 1},                  // small: as if 792 wide
        {700, 1000, 792, 1131.43f, 1},            // narrow: k = 700 / 792
        {1024, 768, 1024, 768, 1},                // diagonal exactly 1280: no factor
        {1920, 1080, 1920, 1080, 1},
    };
    for (const Case &c : cases) {
        FrameSetScreenSize(c.w, c.h);
        FrameVec2 ui = FrameGetScreenSize();
        EXPECT_NEAR(ui.x, c.uiW, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(ui.y, c.uiH, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(FrameGetPixelSize(), c.pixel, 1e-4f) << c.w << "x" << c.h;
    }
    g_seen.clear();
    FrameSetScreenSize(1000, 700);
    FrameSetScreenSize(1000, 700);
    EXPECT_EQ(Seen(FRAME_MSG_SCREEN_SIZE), 1u);
}

TEST_F(FrameEventTest, UpdatesWithoutADisplayGatherTheirTime) {
    u32 pair[2] = {0, 0};
    EventInfo update{0, EVENT_UPDATE, 4, nullptr, pair};
    u32 ms = 20;
    Tick(ms);
    float smoothed = FrameSystemGetState().smoothed;
    FrameOnUpdate(&update, &ms);
    FrameOnUpdate(&update, &ms);
    EXPECT_EQ(Seen(FRAME_MSG_UPDATE), 2u);
    EXPECT_FALSE(FrameSystemGetState().displayKnown);
    EXPECT_FLOAT_EQ(FrameSystemGetState().renderAccumulator, 2 * smoothed);
    EventInfo noParam{0, EVENT_UPDATE, 4, nullptr, nullptr};
    FrameOnUpdate(&noParam, &ms); // refused: "param"
    EXPECT_EQ(Seen(FRAME_MSG_UPDATE), 2u);
    // An unusable size keeps the display unknown; a wrong payload is refused.
    u32 zero[2] = {0, 600};
    EventInfo size{0, EVENT_WINDOW_SIZE, 8, nullptr, nullptr};
    FrameOnDisplaySize(&size, zero);
    EXPECT_FALSE(FrameSystemGetState().displayKnown);
    EventInfo badSize{0, EVENT_WINDOW_SIZE, 4, nullptr, nullptr};
    FrameOnDisplaySize(&badSize, zero);
    EXPECT_FALSE(FrameSystemGetState().displayKnown);
}

std::vector<std::u16string> g_logged; // the frame-time lines logged

void FrameTimeSink(u32, const wchar *text) {
    const std::u16string line(text);
    if (line.find(u"Frame: ") == 0 && line.find(u"frame time") != std::u16string::npos)
        g_logged.push_back(line);
}

// Once a minute of frame time, one line: the passes, how many drew, the average and the longest step; a
// minute's record starts afresh after its line.
TEST_F(FrameEventTest, TheFrameTimeIsLoggedOnceAMinute) {
    struct Case {
        u32 ms, passes; // passes of this step
        u32 lastMs;     // then one more pass of this step, which ends the minute
        const char16_t *line;
    };
    const Case cases[] = {
        {20, 2999, 20,
         u"Frame: 3000 passes in the last 60.0 s, 0 drawn; frame time 20.0 ms on average (50.0 frames a "
         u"second), the longest 20 ms; a drawn pass took 0.0 ms on average"},
        {30, 1999, 300,
         u"Frame: 2000 passes in the last 60.3 s, 0 drawn; frame time 30.1 ms on average (33.2 frames a "
         u"second), the longest 300 ms; a drawn pass took 0.0 ms on average"},
    };
    u32 pair[2] = {0, 0};
    EventInfo update{0, EVENT_UPDATE, 4, nullptr, pair};
    auto pass = [&](u32 ms) {
        Tick(ms);
        FrameOnUpdate(&update, &ms);
    };
    ASSERT_TRUE(LogSinkAdd(FrameTimeSink));
    pass(60000); // whatever an earlier test left ends with this minute
    for (const Case &c : cases) {
        g_logged.clear();
        for (u32 i = 0; i < c.passes; ++i) pass(c.ms);
        EXPECT_TRUE(g_logged.empty()) << c.ms;
        pass(c.lastMs);
        ASSERT_EQ(g_logged.size(), 1u) << c.ms;
        EXPECT_EQ(g_logged[0], c.line);
    }
    LogSinkRemove(FrameTimeSink);
}

TEST_F(FrameEventTest, ApplicationEventsMustHoldTheBytesTheyName) {
    struct Case {
        std::vector<u32> words;
        bool delivered;
    };
    const Case cases[] = {
        {{7, 1, 8, 0x11111111, 0x22222222}, true},   // head and the 8 bytes it names
        {{7, 1, 0}, true},                           // no data
        {{7, 1, 12, 0x11111111, 0x22222222}, false}, // names 12, holds 8
        {{7, 1}, false},                             // shorter than the head
        {{7, 1, 0xFFFFFFFF}, false},                 // names far too much
    };
    for (const Case &c : cases) {
        g_seen.clear();
        EventInfo info{EVENT_INFO_FROM_STREAM, EVENT_APP, (u32)(c.words.size() * 4), nullptr, nullptr};
        FrameOnAppEvent(&info, c.words.data());
        EXPECT_EQ(Seen(FRAME_MSG_APP_EVENT), c.delivered ? 1u : 0u) << c.words.size();
        if (c.delivered) {
            EXPECT_EQ(g_app.code, 7u);
            EXPECT_EQ(g_app.source, 1u);
            EXPECT_EQ(g_appBytes.size(), c.words[2]);
        }
    }
}

} // namespace

} // namespace frevent_test
