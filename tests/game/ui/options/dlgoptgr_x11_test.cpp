// The graphics page on a virtual display of the test's own (Xvfb): choosing a full-screen entry makes the
// game window EWMH full screen, and letting the countdown run out makes it a window again, as xprop reads
// the window's state. The display has no window manager: the test answers the window's state requests
// the way one does (it keeps _NET_WM_STATE), and the display's mode never changes.
#include "platform/window/pwinternal.h"
#include "platform/window/pwtest.h"
#include "tests/base/os/xvfb.h"
#include "tests/game/ui/options/dlgoptgrtestutil.h"

#include <cstdio>

// Last: Xlib's macros (None, Status, ...) are kept out of the headers above.
#include "tests/base/os/wmstate.h"

namespace dlgoptgrtest {
namespace dlgoptgr_x11_test {
namespace {

#ifdef TN_HAVE_X11
// What xprop reads of the window's _NET_WM_STATE.
std::string WindowState(unsigned long xid) {
    char command[96];
    snprintf(command, sizeof(command), "xprop -id 0x%lx _NET_WM_STATE", xid);
    FILE *pipe = popen(command, "r");
    if (!pipe) return "xprop did not start";
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    pclose(pipe);
    return out;
}
#endif

class DlgOptGrX11Test : public DlgOptGrTest {
protected:
    void SetUp() override {
#ifndef TN_HAVE_X11
        GTEST_SKIP() << "built without libX11: windows are headless";
#else
        std::string why;
        if (!StartDisplayOrExplain(&m_display, {"Xvfb", "xprop"}, &why)) GTEST_SKIP() << why;
        PwTestReset();
        ASSERT_TRUE(PwTestResetBackend());
        m_started = true;
        DlgOptGrTest::SetUp();
#endif
    }
    void TearDown() override {
        if (!m_started) return;
        DlgOptGrTest::TearDown();
        PwTestResetBackend();
        PwTestReset();
    }
    VirtualDisplay m_display;
    bool m_started = false;
};

TEST_F(DlgOptGrX11Test, FullScreenEntryAndTheCountdownRunningOut) {
#ifdef TN_HAVE_X11
    const PwWindow window = (PwWindow)GrDeviceGetWindow(nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(PwTestIsX11());
    ASSERT_TRUE(PwTestWaitShown(window, 10000));
    unsigned long xid = 0;
    {
        auto lock = PwLock();
        xid = PwFind(window)->xid;
    }
    ASSERT_NE(xid, 0u);
    WmStateKeeper keeper;
    ASSERT_TRUE(keeper.Open());
    EXPECT_EQ(WindowState(xid).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);

    const u32 page = MakePage();
    Pick(Child(page, DLG_OPT_GR_RESOLUTION), EntryOf(page, u"1024 x 768"));
    ASSERT_NE(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    EXPECT_TRUE(PwIsWindowFullScreen(window));
    ASSERT_TRUE(keeper.AnswerUntil(xid, true));
    EXPECT_NE(WindowState(xid).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << WindowState(xid);

    Seconds(16);
    EXPECT_EQ(Child(page, DLG_OPT_GR_COUNTDOWN), 0u);
    EXPECT_FALSE(PwIsWindowFullScreen(window));
    ASSERT_TRUE(keeper.AnswerUntil(xid, false));
    EXPECT_EQ(WindowState(xid).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << WindowState(xid);
#endif
}

} // namespace
} // namespace dlgoptgr_x11_test
} // namespace dlgoptgrtest
