// The crash dialog on a virtual display of the test's own.
#include "base/os/exe/errdump/edreport.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/xvfb.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace eddialog_x11_test {

namespace {

// Filled by X11Step while the dialog runs and compared by the test after it has closed.
struct X11Script {
    std::vector<u32> steps;
    i32 shownHeight = 0, detailsHeight = 0;
};

i32 ClientHeight(PwWindow window) {
    PwRect rect{};
    PwGetClientRect(window, &rect);
    return rect.bottom - rect.top;
}

// Plays the user from inside the dialog: each step it reports triggers the click that leads to the
// next one, so no second thread is needed. Without the final click the dialog would stay open.
void X11Step(PwWindow window, u32 step, const char *text, void *param) {
    auto *script = (X11Script *)param;
    script->steps.push_back(step);
    if (step == ERR_DIALOG_STEP_SHOWN) {
        script->shownHeight = ClientHeight(window);
        // The positions are fixed points of the window's layout, so moving a button means changing
        // them here.
        PwTestMouseButton(window, 0, true, 75, 90); // Show details
        PwTestMouseButton(window, 0, false, 75, 90);
    } else if (step == ERR_DIALOG_STEP_DETAILS) {
        script->detailsHeight = ClientHeight(window);
        // The details scroll with the wheel, also past their end and back above their start.
        for (i32 delta : {-120, -120 * 40, 120 * 50}) PwTestWheel(window, delta, 300, 300);
        PwTestMouseButton(window, 0, true, 654, 90); // Don't send
        PwTestMouseButton(window, 0, false, 654, 90);
    }
}

TEST(ErrCrashDialogX11, ShowsOnTheDisplayGrowsForTheDetailsAndEndsWithDontSend) {
#ifndef TN_HAVE_X11
    GTEST_SKIP() << "built without libX11";
#else
    VirtualDisplay display;
    std::string why;
    // A machine without a usable virtual display skips the test instead of failing it.
    if (!StartDisplayOrExplain(&display, {"Xvfb"}, &why)) GTEST_SKIP() << why;
    PwTestReset();
    ASSERT_TRUE(PwTestResetBackend());
    ASSERT_TRUE(PwHasDisplay());
    X11Script script;
    // Has to be set before the dialog opens. The script is a local variable, so the control is
    // cleared again afterwards.
    ErrDialogSetTestControl(false, X11Step, &script);
    std::vector<char> text(ERR_REPORT_TEXT_BYTES, 0);
    strcpy(text.data(), "*--> Crash <--*\r\nAssertion: on a display\r\n");
    EXPECT_EQ(ErrShowCrashDialog("tarnhollow", "Assertion", "a.cpp", 1, (u32)text.size(), text.data()), 0);
    ErrDialogSetTestControl(false, nullptr, nullptr);
    // The exact list also rules out a repeated step.
    EXPECT_EQ(script.steps,
              (std::vector<u32>{ERR_DIALOG_STEP_SHOWN, ERR_DIALOG_STEP_DETAILS, ERR_DIALOG_STEP_ENDED}));
    EXPECT_GT(script.detailsHeight, script.shownHeight);
    EXPECT_TRUE(PwTestResetBackend());
#endif
}

} // namespace

} // namespace eddialog_x11_test
