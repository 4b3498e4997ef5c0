/*
 * Drives an alert window with simulated keys, mouse and time, and checks where the focus goes,
 * when the alert closes and what it answers. Most tests call Open, post input and pump, so that
 * the messages are handled before the state is read. AlertAsk and AlertRun run a loop of their
 * own, so their tests act from the shown procedure instead. The clock and the opened addresses
 * live in statics that the hooks reach and SetUp resets. The last test blends into a plain pixel
 * buffer without a window.
 */
#include "base/os/oswindow.h"
#include "game/alert/alert.h"
#include "game/alert/alertctl.h"
#include "platform/shell/pshell.h"
#include "platform/window/pwtest.h"
#include "tests/game/download/dngolden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace alert_test {

namespace {

constexpr u32 SCAN_TAB = 0x0F, SCAN_ENTER = 0x1C, SCAN_SHIFT = 0x2A;
constexpr u32 URL_ID = 3;

// Static, like s_opened, because the hooks are lambdas without captures and can reach only
// statics.
u32 s_now;
std::vector<std::string> s_opened;

class AlertTest : public testing::Test {
protected:
    void SetUp() override {
        // DISPLAY names the X server; it is removed before the backend is reset, so nothing
        // created later finds one in the environment.
        unsetenv("DISPLAY");
        PwTestResetBackend();
        PwTestReset();
        s_now = 1000;
        PwTestSetClock([] { return s_now; });
        s_opened.clear();
        PsTestSetOpenRecorder([](const char *url, void *) { s_opened.push_back(url); }, nullptr);
    }
    void TearDown() override {
        // Null in the tests that never call Open, where the delete does nothing. The alert goes
        // before the hooks and the window backend are reset.
        delete m_alert;
        PsTestSetOpenRecorder(nullptr, nullptr);
        AlertTestSetShownProc(nullptr, nullptr);
        PwTestReset();
        // The quit state outlives the window that raised it and would otherwise carry over into
        // the next test.
        OsWindowTestClearQuit();
    }
    void Open(const char *question = nullptr) {
        m_alert = IAlertCreate("Something went wrong.", question, URL_ID);
        ASSERT_TRUE(m_alert->m_window);
        PwTestFocus(m_alert->m_window);
        Pump();
    }
    // The peek only tells whether a message waits; OsWindowProcessMessages handles it. The loop
    // ends when none waits or a quit is reported, and only then is the alert redrawn.
    void Pump() {
        PwMsg msg;
        while (PwPeekMessage(&msg, false) && OsWindowProcessMessages(0)) {
        }
        m_alert->ShowIfDirty();
    }
    void Key(u32 scan, bool down = true) {
        PwTestKey(scan, false, down);
        Pump();
    }
    void Tap(u32 scan) {
        Key(scan, true);
        Key(scan, false);
    }
    // The id of the focused control (0 for none).
    u32 Focused() {
        AlertControl *c = AlertFindControlByFlags(m_alert, ALERT_CTL_FOCUSED);
        return c ? c->m_id : 0;
    }
    AlertWindow *m_alert = nullptr;
};

// The OK alert opens focused on OK (2); Tab moves to the link (1) and wraps back; Shift+Tab goes backwards.
TEST_F(AlertTest, FocusStartsOnOkAndTabWraps) {
    Open();
    struct Step {
        bool shift;
        u32 focused;
    };
    // Each step starts where the last one ended: from OK (2) the focus goes 1, 2, 1, 2.
    const Step steps[] = {{false, 1}, {false, 2}, {true, 1}, {true, 2}};
    EXPECT_EQ(Focused(), 2u);
    EXPECT_TRUE(AlertFindControlByFlags(m_alert, ALERT_CTL_CURRENT_DEFAULT)->m_id == 2);
    for (const Step &step : steps) {
        if (step.shift) Key(SCAN_SHIFT, true);
        Tap(SCAN_TAB);
        if (step.shift) Key(SCAN_SHIFT, false);
        EXPECT_EQ(Focused(), step.focused);
    }
}

TEST_F(AlertTest, EnterOnTheLinkOpensItsAddressAndEnterOnOkCloses) {
    Open();
    Tap(SCAN_TAB);
    ASSERT_EQ(Focused(), 1u);
    Tap(SCAN_ENTER);
    ASSERT_EQ(s_opened.size(), 1u);
    EXPECT_NE(s_opened[0].find("http"), std::string::npos);
    EXPECT_FALSE(m_alert->m_closed);
    Tap(SCAN_TAB);
    Tap(SCAN_ENTER);
    EXPECT_TRUE(m_alert->m_closed);
    EXPECT_EQ(s_opened.size(), 1u);
}

TEST_F(AlertTest, Resting500MsOnTheLinkMovesTheFocusToIt) {
    Open();
    PwTestMouseMove(m_alert->m_window, 40, 136);
    Pump();
    AlertControl *link = AlertFindControlAt(m_alert, 40, 136);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->m_flags & ALERT_CTL_UNDER_MOUSE);
    EXPECT_EQ(Focused(), 2u);
    // The clock goes from 1000 to 1499, one short of the delay, then to 1500: exactly 500 ms is
    // already enough.
    s_now += 499;
    Pump();
    EXPECT_EQ(Focused(), 2u);
    s_now += 1;
    Pump();
    EXPECT_EQ(Focused(), 1u);
    // Leaving it for the plain text stops the hover.
    PwTestMouseMove(m_alert->m_window, 40, 40);
    Pump();
    EXPECT_FALSE(link->m_flags & ALERT_CTL_UNDER_MOUSE);
}

TEST_F(AlertTest, PressingOkAndReleasingOutsideLeavesItOpen) {
    Open();
    PwTestMouseButton(m_alert->m_window, 0, true, 300, 178);
    Pump();
    EXPECT_TRUE(AlertFindControlByFlags(m_alert, ALERT_CTL_PRESSED));
    PwTestMouseButton(m_alert->m_window, 0, false, 500, 60);
    Pump();
    EXPECT_FALSE(m_alert->m_closed);
    EXPECT_FALSE(AlertFindControlByFlags(m_alert, ALERT_CTL_PRESSED));
    // Press and release are queued together here, and one Pump handles both in order.
    PwTestMouseButton(m_alert->m_window, 0, true, 300, 178);
    PwTestMouseButton(m_alert->m_window, 0, false, 300, 178);
    Pump();
    EXPECT_TRUE(m_alert->m_closed);
}

TEST_F(AlertTest, TheQuestionAnswersYesNoAndAClosedWindow) {
    struct Case {
        i32 x; // where the mouse clicks; -1 closes the window
        u32 answer;
    };
    for (const Case &c : {Case{250, 1}, Case{340, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.x);
        // The shown procedure cannot capture c, so each round copies it into this static first.
        static Case s_case;
        s_case = c;
        // AlertAsk returns only once it has an answer, so the click must be queued from inside,
        // when the window is shown.
        AlertTestSetShownProc(
            [](AlertWindow *window, void *) {
                PwTestFocus(window->m_window);
                if (s_case.x < 0) {
                    PwTestClose(window->m_window);
                } else {
                    PwTestMouseButton(window->m_window, 0, true, s_case.x, 178);
                    PwTestMouseButton(window->m_window, 0, false, s_case.x, 178);
                }
            },
            nullptr);
        EXPECT_EQ(AlertAsk("Graphics trouble.", "Do you want to continue?", URL_ID), c.answer);
    }
}

TEST_F(AlertTest, AQuitEndsTheAlertsLoop) {
    // That the test ends at all shows that the quit broke the loop.
    AlertTestSetShownProc([](AlertWindow *, void *) { OsWindowQuitAll(); }, nullptr);
    AlertRun("Quitting.", URL_ID);
    EXPECT_TRUE(OsWindowIsQuitting());
}

TEST_F(AlertTest, TheAlertMatchesItsGolden) {
    Open();
    Tap(SCAN_TAB);
    OsWindowPaint(m_alert->m_window);
    DnExpectGolden(std::string(TN_GAME_GOLDEN_DIR) + "/alert.ppm", m_alert->m_window, 600, 200);
}

TEST(AlertBlend, BlendsEachChannelWithTheAlpha) {
    u8 pixels[4 * 3 + 4] = {}; // a 2 x 2 buffer, rows padded to 8 bytes
    for (u8 &p : pixels) p = 200;
    // Only the right column is covered. Its bytes lie blue, green, red, so red is at 5, and at 8 +
    // 5 in the second row.
    AlertBlendRect(pixels, 2, 2, {1, 0, 2, 2}, 0x80FF0000);
    // (c * a + p * (255 - a) + 128) / 255 with a = 128: red (255 * 128 + 200 * 127 + 128) / 255 = 228,
    // green and blue (0 + 200 * 127 + 128) / 255 = 100.
    EXPECT_EQ(pixels[0], 200);
    EXPECT_EQ(pixels[3], 100);
    EXPECT_EQ(pixels[4], 100);
    EXPECT_EQ(pixels[5], 228);
    EXPECT_EQ(pixels[8 + 5], 228);
}

} // namespace

} // namespace alert_test
