/*
 * Drives the window layer with scripted input, a test clock and pixels read back, so no real
 * display is needed. OsWindowCreate ties a window to an OsWindowOwner; from then on painting,
 * input and idle time come back as calls on that owner, and TestOwner records them or passes them
 * on. Scripted input reaches the owner through OsWindowProcessMessages, so a test queues its input
 * first, runs Pump and then looks at what the owner received.
 */
#include "base/os/osansi.h"
#include "base/os/osutil.h"
#include "base/os/oswindow.h"
#include "base/rtl/str.h"
#include "platform/window/pwtest.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <vector>

namespace oswindow_test {

namespace {

class TestOwner : public OsWindowOwner {
public:
    PwWindow m_window = nullptr;
    std::function<void(u8 *, u32)> m_paint;
    std::vector<OsInputMsg> m_inputs;
    int m_idles = 0;
    void Idle() override { ++m_idles; }
    void Input(const OsInputMsg *msg) override { m_inputs.push_back(*msg); }
    void Paint(u8 *pixels, u32 width) override {
        if (m_paint) m_paint(pixels, width);
    }
};

class OsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Scripted input only: no display of the developer's may take part.
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
    }
    // Destroys whatever windows a test left open. Asking for the current one again on each pass
    // ends the loop once there is none, so the next test starts without a window.
    void TearDown() override {
        while (OsWindowGetCurrent()) OsWindowDestroy(OsWindowGetCurrent());
        PwTestReset();
    }
    // Handles messages until none is waiting or OsWindowProcessMessages returns 0, as it does once
    // the last window is gone. The peek only asks whether another message waits; the next pass
    // handles it.
    void Pump() {
        while (OsWindowProcessMessages(0)) {
            PwMsg msg;
            if (!PwPeekMessage(&msg, false)) break;
        }
    }
    // Columns of the client area holding a pixel of the colour within rows [top, bottom).
    static std::vector<i32> Columns(PwWindow window, i32 width, i32 top, i32 bottom, PwColor color) {
        // Columns are scanned from the left and each is added once, so front and back are the
        // edges of the drawing.
        std::vector<i32> columns;
        for (i32 x = 0; x < width; ++x) {
            for (i32 y = top; y < bottom; ++y) {
                PwColor c;
                if (PwTestReadPixel(window, x, y, &c) && c == color) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }
};

TEST_F(OsWindowTest, ClientSizeIsRoundedUpToFourAndTheWindowIsCentred) {
    TestOwner owner;
    PwWindow window = OsWindowCreate(&owner, "Plain", 101, 50, 0);
    ASSERT_TRUE(window);
    PwRect client, outer;
    ASSERT_TRUE(PwGetClientRect(window, &client));
    // 101 and 50 go up to the next multiples of four, 104 and 52; on the 1024 by 768 screen that
    // puts the corner at 460, 358.
    EXPECT_EQ(client.right, 104);
    EXPECT_EQ(client.bottom, 52);
    PwGetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, (1024 - 104) / 2);
    EXPECT_EQ(outer.top, (768 - 52) / 2);
    EXPECT_EQ(OsWindowGetCurrent(), window);
    char title[32];
    PwGetWindowText(window, title, sizeof(title));
    EXPECT_STREQ(title, "Plain");
}

TEST_F(OsWindowTest, PaintFillsTheFaceColourAndShowsWhatTheOwnerDrew) {
    TestOwner owner;
    PwWindow window = OsWindowCreate(&owner, "Plain", 64, 32, 0);
    owner.m_paint = [](u8 *pixels, u32 width) {
        pixels[0] = 0;   // blue
        pixels[1] = 0;   // green
        pixels[2] = 255; // red: the top-left pixel
    };
    EXPECT_FALSE(OsWindowPaint(window));
    PwColor c;
    ASSERT_TRUE(PwTestReadPixel(window, 0, 0, &c));
    EXPECT_EQ(c, PwRgb(255, 0, 0));
    // The owner wrote one pixel only, so this one shows the fill, which has to come before the
    // owner's paint or the red pixel would be lost.
    ASSERT_TRUE(PwTestReadPixel(window, 10, 10, &c));
    EXPECT_EQ(c, PwGetSysColor(PW_COLOR_BTNFACE));
    OsWindowDestroy(window);
    // True tells the caller that the window is gone; for the live window the result was false.
    EXPECT_TRUE(OsWindowPaint(window));
}

TEST_F(OsWindowTest, DrawTextAlignsWithinTheRectangleOnlyDuringPaint) {
    TestOwner owner;
    PwWindow window = OsWindowCreate(&owner, "Plain", 200, 40, 0);
    u32 font = OsWindowAddFont(window, -18, 0, 0);
    EXPECT_EQ(OsWindowFontHeight(window, font), 18u);
    PwRect rect{20, 0, 180, 40};
    const OsWindowColor black{0, 0, 0};
    // Outside a paint nothing is drawn.
    OsWindowDrawText(window, font, black, &rect, 0, "Hi", nullptr);
    for (u32 flags : {0u, (u32)OS_TEXT_RIGHT, (u32)OS_TEXT_CENTER}) {
        SCOPED_TRACE(flags);
        owner.m_paint = [&](u8 *, u32) {
            OsWindowDrawText(window, font, black, &rect, flags | OS_TEXT_VCENTER, "Hi", nullptr);
        };
        OsWindowPaint(window);
        auto columns = Columns(window, 200, 0, 40, PwRgb(0, 0, 0));
        ASSERT_FALSE(columns.empty());
        i32 width = OsWindowTextWidth(window, font, "Hi");
        EXPECT_GT(width, 0);
        if (flags == 0) {
            EXPECT_EQ(columns.front(), 20);
        } else if (flags == OS_TEXT_RIGHT) {
            EXPECT_LE(columns.back(), 180);
            // A glyph may have blank space at its right side, so the last inked column can fall
            // short of 180; half the text width is allowed for that.
            EXPECT_GE(columns.back(), 180 - width / 2);
        } else {
            i32 middle = (columns.front() + columns.back()) / 2;
            EXPECT_NEAR(middle, 100, width / 4);
        }
    }
}

TEST_F(OsWindowTest, WrappedTextBreaksAtTheLastBlankThatFits) {
    TestOwner owner;
    PwWindow window = OsWindowCreate(&owner, "Plain", 200, 40, 0);
    u32 font = OsWindowAddFont(window, 15, 1, 1);
    // The rectangle is exactly as wide as "hello w", so the first line must go back to the blank
    // before "world".
    i32 word = OsWindowTextWidth(window, font, "hello w");
    PwRect rect{0, 0, word, 40};
    const char *text = "hello world again\nnext";
    std::vector<std::string> lines;
    owner.m_paint = [&](u8 *, u32) {
        const char *line = text;
        while (*line) {
            const char *next;
            OsWindowDrawText(window, font, {0, 0, 0}, &rect, OS_TEXT_WRAP, line, &next);
            // next points at the start of the following line, so each piece keeps the blank or
            // newline that ended it. The loop ends only because next moves forward on each call.
            lines.emplace_back(line, next);
            line = next;
        }
    };
    OsWindowPaint(window);
    std::vector<std::string> expected = {"hello ", "world ", "again\n", "next"};
    EXPECT_EQ(lines, expected);
}

TEST_F(OsWindowTest, InputReachesTheOwnerAndDeactivationLowersThePriority) {
    TestOwner owner;
    PwWindow window = OsWindowCreate(&owner, "Plain", 64, 32, 1);
    Pump();
    // Drops the messages that creating the window caused, so that the exact comparison below sees
    // the scripted input alone.
    owner.m_inputs.clear();
    PwTestKey(0x1C, false, true);
    PwTestMouseButton(window, 0, true, 3, 4);
    PwTestMouseButton(window, 0, false, 3, 4);
    Pump();
    std::vector<u32> types;
    for (auto &m : owner.m_inputs) types.push_back(m.type);
    std::vector<u32> expected = {OS_INPUT_KEY_DOWN, OS_INPUT_BUTTON_DOWN, OS_INPUT_BUTTON_UP};
    EXPECT_EQ(types, expected);
    // The key sent as 0x1C reaches the owner as 20, so the value is translated on the way.
    EXPECT_EQ(owner.m_inputs[0].value, 20u);

    PwTestFocus(nullptr);
    Pump();
    EXPECT_EQ(OsGetPriorityClass(), OS_PRIORITY_IDLE);
    PwTestFocus(window);
    Pump();
    EXPECT_EQ(OsGetPriorityClass(), OS_PRIORITY_NORMAL);
    PwTestKey(0x1C, false, false);
    Pump();
}

TEST_F(OsWindowTest, TimerAndIdleAndTheEndOfTheLastWindow) {
    // Static, so that the lambda below can read it without a capture.
    static u32 now = 5000;
    PwTestSetClock([] { return now; });
    TestOwner owner;
    PwWindow window = OsWindowCreate(&owner, "Plain", 64, 32, 0);
    Pump();
    owner.m_inputs.clear();
    OsWindowSetTimer(window, 500);
    EXPECT_EQ(OsWindowProcessMessages(0), 1);
    EXPECT_GT(owner.m_idles, 0);
    EXPECT_TRUE(owner.m_inputs.empty());
    // The clock stood at 5000 when the timer was set, so no timer message was due before; 5500
    // makes exactly one due.
    now += 500;
    Pump();
    ASSERT_EQ(owner.m_inputs.size(), 1u);
    EXPECT_EQ(owner.m_inputs[0].type, OS_INPUT_TIMER);
    OsWindowKillTimer(window);
    // The user closes it: the window goes and so does the pump's reason to run.
    PwTestClose(window);
    Pump();
    EXPECT_FALSE(PwIsWindow(window));
    EXPECT_EQ(OsWindowProcessMessages(0), 0);
    // The handle no longer names a window; the call must cope with that, and no current window may
    // remain after it.
    OsWindowDestroy(window);
    EXPECT_EQ(OsWindowGetCurrent(), nullptr);
}

TEST_F(OsWindowTest, MinimiseAndRestore) {
    TestOwner owner;
    PwWindow window = OsWindowCreate(&owner, "Plain", 64, 32, 0);
    OsWindowMinimize(window);
    EXPECT_TRUE(PwIsIconic(window));
    OsWindowRestore(window);
    EXPECT_FALSE(PwIsIconic(window));
    // Moves the window off centre first, so that the corner at 480, 368 can only come from
    // OsWindowCenter.
    PwMoveWindow(window, 2000, -50, 64, 32);
    OsWindowCenter(window);
    PwRect rect;
    PwGetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, (1024 - 64) / 2);
    EXPECT_EQ(rect.top, (768 - 32) / 2);
}

TEST_F(OsWindowTest, WindowTextAndTheOtherInstancesWindowThroughTheTextLayer) {
    TestOwner owner;
    PwWindow window = OsWindowCreate(&owner, "Tarnhollow-Instance", 64, 32, 0);
    wchar title[64];
    EXPECT_EQ(OsGetWindowText(window, title, arrsize(title)), 19u);
    EXPECT_EQ(StrCmp(title, u"Tarnhollow-Instance"), 0);
    EXPECT_TRUE(OsSetWindowText(window, u"Tarnhollow-\u00e9"));
    char narrow[32];
    PwGetWindowText(window, narrow, sizeof(narrow));
    EXPECT_STREQ(narrow, "Tarnhollow-\xc3\xa9");
    // Minimised first, so that the search below can be seen to restore the window it finds.
    OsWindowMinimize(window);
    EXPECT_FALSE(PwFindWindow("Kestrova", "Tarnhollow-Instance", true));
    EXPECT_TRUE(PwFindWindow("Kestrova", "Tarnhollow-\xc3\xa9", true));
    EXPECT_FALSE(PwIsIconic(window)); // found and brought back
}

} // namespace

} // namespace oswindow_test
