// A real X11 window on a virtual display of its own (Xvfb), typed into by xdotool.
#include "base/os/osinput.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/xvfb.h"

#include <gtest/gtest.h>

namespace osinput_x11_test {

namespace {

TEST(OsInputX11, ARealWindowReportsASynthesizedKeyByItsPosition) {
#ifndef TN_HAVE_X11
    GTEST_SKIP() << "built without libX11: windows are headless";
#endif
    VirtualDisplay display;
    std::string why;
    if (!StartDisplayOrExplain(&display, {"Xvfb", "xdotool"}, &why)) GTEST_SKIP() << why;
    PwTestReset();
    ASSERT_TRUE(PwTestResetBackend());

    PwClass windowClass{"TnX11Game", OsInputGameWindowProc, 0, 0};
    PwRegisterClass(&windowClass);
    PwWindow window =
        PwCreateWindow("TnX11Game", "tn-x11-key-test", PW_STYLE_VISIBLE, 20, 20, 200, 100, nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(PwTestIsX11());
    ASSERT_TRUE(PwTestWaitShown(window, 10000));

    // The Q key; the display's key code reaches the input layer as the PC scan code 0x10.
    const char *argv[] = {"xdotool", "key", "q", nullptr};
    EXPECT_EQ(RunTool(argv), 0);
    bool down = false, up = false;
    char16_t typed = 0;
    for (int i = 0; i < 100 && !(down && up); ++i) {
        PwWaitMessage(100);
        int quit;
        while (OsInputPumpWindows(&quit)) {
        }
        OsInputMsg msg;
        while (OsInputGetNext(&msg)) {
            if (msg.type == OS_INPUT_KEY_DOWN && msg.value == 81) down = true;
            if (msg.type == OS_INPUT_KEY_UP && msg.value == 81) up = true;
            if (msg.type == OS_INPUT_CHAR) typed = (char16_t)msg.value;
        }
    }
    EXPECT_TRUE(down);
    EXPECT_TRUE(up);
    EXPECT_EQ(typed, u'q');

    PwDestroyWindow(window);
    int quit;
    while (OsInputPumpWindows(&quit)) {
    }
    OsInputMsg msg;
    while (OsInputGetNext(&msg)) {
    }
    EXPECT_TRUE(PwTestResetBackend());
    PwTestReset();
}

} // namespace

} // namespace osinput_x11_test
