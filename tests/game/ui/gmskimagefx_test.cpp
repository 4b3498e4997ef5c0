// The skill image's effects on a test clock (ticks sent by the test): the adrenaline fill's clamp and its
// blinking timer, the recharge clock's start and its end notice, the countdown bar's value and speed, the
// hotkey images, the requirement overlay's change answer, the capture flourish's end and a capture while it plays.
#include "base/rtl/log.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frint.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/controls/gmskimagefx.h"
#include "game/ui/game/gmclock.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace gmskimagefx_test {

std::vector<std::string> s_log;
void LogRecorder(u32, const wchar *text) {
    std::string line;
    for (const wchar *c = text; *c; ++c) line += (char)*c;
    s_log.push_back(line);
}

void *Value(u32 v) {
    return (void *)(unsigned_ptr)v;
}

class GmSkImageFxTest : public UiTest {
protected:
    u32 Image() { return Make(0, GmCtlSkImageProc, {100, 100, 164, 164}); }
    static void Tick(u32 id, float seconds) {
        FrameTickData tick{seconds, seconds};
        FrameMsgSend(FrameFromId(id), FRAME_MSG_TICK, &tick, nullptr);
    }
    static GmSkImageAdrenalineState State(u32 id) {
        GmSkImageAdrenalineState state{};
        EXPECT_TRUE(GmCtlSkImageFxGetAdrenaline(id, &state));
        return state;
    }
};

TEST_F(GmSkImageFxTest, AdrenalineFillIsClamped) {
    const u32 image = Image();
    const u32 charge[2] = {1, 2};
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_ADRENALINE, (void *)charge, nullptr);
    const u32 fx = FrameGetChild(image, GM_SKIMAGE_FX_ADRENALINE);
    struct Case {
        f32 in, stored;
    } cases[] = {{1.5f, 1}, {-0.2f, 0}, {0.25f, 0.25f}};
    for (const Case &c : cases) {
        f32 fill = c.in;
        FrameSendMessage(fx, GM_SKIMAGE_FX_MSG_SET, &fill, nullptr);
        EXPECT_EQ(State(fx).fill, c.stored) << c.in;
    }
}

TEST_F(GmSkImageFxTest, AdrenalineTimerBlinksFromFourSecondsAndStaysOnAtZero) {
    const u32 image = Image();
    const u32 charge[2] = {1, 2};
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_ADRENALINE, (void *)charge, nullptr);
    const u32 fx = FrameGetChild(image, GM_SKIMAGE_FX_ADRENALINE);
    // 2 s: the threshold is the timer itself, so the first tick blinks.
    f32 seconds = 2;
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_ADRENALINE_TIMER, &seconds, nullptr);
    EXPECT_EQ(State(fx).flashThreshold, 2.0f);
    EXPECT_EQ(State(fx).flash, 0u);
    Tick(fx, 0.01f);
    EXPECT_EQ(State(fx).flash, 1u);
    // 10 s: nothing until 4 s remain.
    seconds = 10;
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_ADRENALINE_TIMER, &seconds, nullptr);
    EXPECT_EQ(State(fx).flashThreshold, 4.0f);
    for (int i = 0; i < 59; ++i) Tick(fx, 0.1f); // 4.1 s left
    EXPECT_EQ(State(fx).flash, 0u);
    Tick(fx, 0.2f); // 3.9 s left
    EXPECT_EQ(State(fx).flash, 1u);
    EXPECT_NEAR(State(fx).flashThreshold, 3.9f - 1.0f / 3, 1e-3); // steps of at most a third of a second
    u32 toggles = 0, last = 1;
    for (int i = 0; i < 40; ++i) {
        Tick(fx, 0.1f);
        toggles += State(fx).flash != last;
        last = State(fx).flash;
    }
    EXPECT_GT(toggles, 4u); // faster towards the end
    EXPECT_LE(State(fx).timer, 0.0f);
    EXPECT_EQ(State(fx).flash, 1u);
    Tick(fx, 0.1f);
    EXPECT_EQ(State(fx).flash, 1u); // stays on
    // A negative timer counts as 0.
    seconds = -3;
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_ADRENALINE_TIMER, &seconds, nullptr);
    EXPECT_EQ(State(fx).timer, 0.0f);
}

TEST_F(GmSkImageFxTest, RechargeClockStartsAtZeroAndAsksToBeRemovedWhenDone) {
    const u32 image = Image();
    struct Case {
        f32 remaining, total, elapsed;
    } cases[] = {{5, 5, 0}, {7, 5, 0}, {2, 5, 3}};
    for (const Case &c : cases) {
        const f32 pair[2] = {c.remaining, c.total};
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_RECHARGE, (void *)pair, nullptr);
        const GmClock *clock = GmCtlSkImageFxGetClock(FrameGetChild(image, GM_SKIMAGE_FX_RECHARGE));
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->GetElapsed(), c.elapsed) << c.remaining << "/" << c.total;
        EXPECT_EQ(clock->GetTotal(), c.total);
    }
    // 2 s left: the clock runs out on the tick that reaches its total and the image removes it.
    const u32 fx = FrameGetChild(image, GM_SKIMAGE_FX_RECHARGE);
    Tick(fx, 1);
    EXPECT_TRUE(FrameIsValid(fx));
    Tick(fx, 1.5f);
    EXPECT_FALSE(FrameGetChild(image, GM_SKIMAGE_FX_RECHARGE));
}

TEST_F(GmSkImageFxTest, CountdownBarValueAndSpeed) {
    const u32 image = Image();
    const f32 inf = std::numeric_limits<f32>::infinity();
    struct Case {
        f32 remaining, total;
        u32 value;
    } cases[] = {{inf, 4, 10000}, {1, 4, 2500}, {3, 0, 0}};
    for (const Case &c : cases) {
        const f32 pair[2] = {c.remaining, c.total};
        FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_COUNTDOWN, (void *)pair, nullptr);
        const u32 bar = FrameGetChild(FrameGetChild(image, GM_SKIMAGE_FX_COUNTDOWN), 0);
        ASSERT_NE(bar, 0u);
        EXPECT_EQ(CtlProgressGetMax(bar), 10000u);
        EXPECT_EQ(CtlQueryMsg70(bar), c.value) << c.remaining;
    }
    const f32 done[2] = {0, 4};
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_COUNTDOWN, (void *)done, nullptr);
    EXPECT_FALSE(FrameGetChild(image, GM_SKIMAGE_FX_COUNTDOWN));
}

TEST_F(GmSkImageFxTest, HotkeyImages) {
    struct Case {
        u32 key, image;
    } cases[] = {{49, 0}, {57, 8},  {96, 0},  {104, 8},      {48, 9},
                 {95, 9}, {32, 10}, {43, 21}, {44, (u32)-1}, {0, (u32)-1}};
    for (const Case &c : cases) EXPECT_EQ(GmCtlSkImageFxGetHotkeyImage(c.key), c.image) << c.key;
}

TEST_F(GmSkImageFxTest, RequirementOverlayAnswersWhetherItChanged) {
    const u32 image = Image();
    const u32 fx = GmCtlSkImageFxCreate(image, GM_SKIMAGE_FX_REQUIREMENTS, nullptr);
    u32 failed = 0;
    FrameSendMessage(fx, GM_SKIMAGE_FX_MSG_SET, nullptr, &failed);
    EXPECT_EQ(failed, 1u); // starts failed
    GmSkImageRequirements msg = {2, 6, 9, 0};
    u32 changed = 0;
    FrameSendMessage(fx, GM_SKIMAGE_FX_MSG_SET2, &msg, &changed);
    EXPECT_EQ(changed, 1u);
    FrameSendMessage(fx, GM_SKIMAGE_FX_MSG_SET2, &msg, &changed);
    EXPECT_EQ(changed, 0u);
    msg.requiredWeaponType = 10;
    TestExpectAssertion([&] { FrameSendMessage(fx, GM_SKIMAGE_FX_MSG_SET2, &msg, &changed); },
                        "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
}

TEST_F(GmSkImageFxTest, CaptureFlourishEndsAfterThreeSeconds) {
    const u32 image = Image();
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_CAPTURE, nullptr, nullptr);
    const u32 fx = FrameGetChild(image, GM_SKIMAGE_FX_CAPTURE);
    ASSERT_NE(fx, 0u);
    f32 dt = 1.5f;
    FrameMsgSend(FrameFromId(fx), FRAME_MSG_RENDER, &dt, nullptr);
    FrameMsgSend(FrameFromId(fx), FRAME_MSG_RENDER, &dt, nullptr);
    EXPECT_TRUE(FrameIsValid(fx)); // exactly 3 s: still there
    dt = 0.1f;
    FrameMsgSend(FrameFromId(fx), FRAME_MSG_RENDER, &dt, nullptr);
    EXPECT_FALSE(FrameGetChild(image, GM_SKIMAGE_FX_CAPTURE));
}

// Captures follow the server's changes of the skill bar and may come while a flourish plays: the running
// flourish goes on to its end (a log line tells of the one not shown), and a capture after it plays anew.
TEST_F(GmSkImageFxTest, CaptureWhileTheFlourishPlaysKeepsTheRunningOne) {
    const u32 image = Image();
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_CAPTURE, nullptr, nullptr);
    const u32 fx = FrameGetChild(image, GM_SKIMAGE_FX_CAPTURE);
    ASSERT_NE(fx, 0u);
    f32 dt = 2.0f;
    FrameMsgSend(FrameFromId(fx), FRAME_MSG_RENDER, &dt, nullptr);
    s_log.clear();
    LogSinkAdd(LogRecorder);
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_CAPTURE, nullptr, nullptr);
    LogSinkRemove(LogRecorder);
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_NE(s_log[0].find("a capture flourish is still playing"), std::string::npos) << s_log[0];
    EXPECT_EQ(FrameGetChild(image, GM_SKIMAGE_FX_CAPTURE), fx);
    dt = 1.1f;
    FrameMsgSend(FrameFromId(fx), FRAME_MSG_RENDER, &dt, nullptr);
    EXPECT_FALSE(FrameGetChild(image, GM_SKIMAGE_FX_CAPTURE));
    FrameSendMessage(image, GM_CTL_SKIMAGE_MSG_CAPTURE, nullptr, nullptr);
    EXPECT_TRUE(FrameGetChild(image, GM_SKIMAGE_FX_CAPTURE));
}

} // namespace gmskimagefx_test
